#pragma once
// The window's command-line options, beside its debug switch:
//   --review FILE   opens the saved audit file FILE for review, without the link
//   --nominal N     the nominal width in mm (above 0), 1.75 when not given
//   --tolerance T   the tolerance either side of it in mm (0 or above), 0.05 when not given
// Each takes its value as the next argument or after "=" ("--nominal=1.75"); the
// value is taken as it stands, whatever it starts with. An option given twice or
// without a value, or a width that is not such a number, is an error. Every other
// argument is left to the rest of the program.

#include "report/figures.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace orv::review {

struct WindowOptions {
    std::optional<QString> reviewFile;
    // The tolerance band the chart shows: always in a review, in the live window
    // only when --nominal or --tolerance is given.
    std::optional<report::Tolerance> band;
    // The arguments without these options and their values: where the window looks
    // for its switches, so that a value ("--review /debug") is never taken for one.
    QStringList rest;
};

// The message the program prints before it exits with status 2.
struct WindowArgumentError {
    QString message;
};

// `arguments` without the program's own name.
[[nodiscard]] std::variant<WindowOptions, WindowArgumentError>
parseWindowArguments(const QStringList& arguments);

} // namespace orv::review
