#pragma once
// The window's command line, read once at start-up; each part of the program
// gets its values from here:
//   -debug, /debug        the Connect and Log pages' tabs (any case)
//   --audit-dir DIR       where audit files go
//   --mqtt HOST[:PORT] --line NAME   publishing to a broker (both or neither)
//   --review FILE         the review of a saved run, without the link
//   --nominal N, --tolerance T       the tolerance band (always in a review)
//   --help                the help
// Other words (Qt's own options, a stray argument) are left alone.

#include "base/commandline.h"
#include "mqtt/options.h"
#include "report/figures.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace orv {

struct WindowOptions {
    bool help = false;
    bool debug = false;
    // Qt's own "-platform NAME": the window may need no configured display.
    bool platformGiven = false;
    // The audit folder chosen, made absolute against the working folder.
    std::optional<QString> auditDir;
    std::optional<MqttOptions> mqtt;
    std::optional<QString> reviewFile;
    // The tolerance band the chart shows: always in a review, in the live window
    // only when --nominal or --tolerance is given.
    std::optional<report::Tolerance> band;
};

class WindowCommandLine {
public:
    WindowCommandLine();

    // Reads `arguments` (without the program's name); throws CommandLineError
    // for a wrong call. With --help, nothing else is looked at.
    [[nodiscard]] WindowOptions read(const QStringList& arguments);

    [[nodiscard]] QString help() const;
    // What the program prints for a wrong call.
    [[nodiscard]] QString report(const CommandLineError& error) const {
        return line_.report(error);
    }

private:
    CommandLine line_;
};

} // namespace orv
