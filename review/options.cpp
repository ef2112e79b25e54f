/*
 * Scans the arguments once for three options, each written as a separate next argument or after
 * "=", keeping their values in slots indexed like names; any other argument goes to rest
 * unchanged. Afterwards a tolerance band is built from report::Tolerance's defaults and the
 * report's argument readers whenever any of the three was given.
 */
#include "review/options.h"

#include "base/errors.h"

#include <array>

namespace orv::review {
namespace {

const QString kReview = QStringLiteral("--review");
const QString kNominal = QStringLiteral("--nominal");
const QString kTolerance = QStringLiteral("--tolerance");

} // namespace

std::variant<WindowOptions, WindowArgumentError>
parseWindowArguments(const QStringList& arguments) {
    const std::array<QString, 3> names = {kReview, kNominal, kTolerance};
    std::array<std::optional<QString>, 3> values;
    WindowOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // names.size() stands for no option matched.
        std::size_t option = names.size();
        std::optional<QString> value;
        for (std::size_t n = 0; n < names.size(); ++n) {
            if (argument == names[n]) {
                option = n;
                if (i + 1 < arguments.size()) {
                    // The next argument is consumed whatever it is, so "--review --nominal" takes
                    // "--nominal" as the file; at the list's end the value stays empty and is
                    // reported below.
                    value = arguments[++i];
                }
            } else if (argument.startsWith(names[n] + u'=')) {
                option = n;
                value = argument.sliced(names[n].size() + 1);
            }
        }
        if (option == names.size()) {
            options.rest.append(argument);
            continue;
        }
        if (values[option]) {
            return WindowArgumentError{names[option] + QStringLiteral(" is given twice")};
        }
        // An empty value, as from "--nominal=", is the same error as none.
        if (!value || value->isEmpty()) {
            return WindowArgumentError{names[option] + (option == 0
                                                            ? QStringLiteral(" needs a file")
                                                            : QStringLiteral(" needs a value"))};
        }
        values[option] = value;
    }

    options.reviewFile = values[0];
    // A review always gets a band; the live window only when a width option was given.
    if (options.reviewFile || values[1] || values[2]) {
        report::Tolerance band;
        try {
            if (values[1]) {
                band.nominal = report::nominalArgument(*values[1]);
            }
            if (values[2]) {
                band.tolerance = report::toleranceArgument(*values[2]);
            }
        } catch (const ArgumentError& e) {
            return WindowArgumentError{e.message()};
        }
        options.band = band;
    }
    return options;
}

} // namespace orv::review
