#pragma once
// The commands of orvanta-audit. Each command is one entry of commands():
// its name, its arguments as shown in the help, a line of explanation and the
// function that runs it. A new command is one more entry.

#include "base/commandline.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <vector>

namespace orv::audit {

// A file that cannot be read or written: the message goes to stderr and the
// tool exits with kExitFailure. A wrong call is a CommandLineError.
struct RunError {
    QString message;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = kWrongCallStatus;

// An option of a command, given at most once anywhere after the command's name:
// "--name VALUE" or "--name=VALUE" when it takes a value, "--name" alone otherwise.
struct Option {
    QString name;      // without its dashes: "nominal", "o"
    QString valueName; // as the help shows the value ("N"); empty for a switch
};

// What a command is called with: its arguments in order (minArgs to maxArgs of
// them) and the options given.
struct Call {
    QStringList args;
    const CommandLine& line;
    [[nodiscard]] bool has(const QString& option) const { return line.isSet(option); }
    [[nodiscard]] QString value(const QString& option) const {
        return line.value(option).value_or(QString());
    }
};

struct Command {
    QString name;
    QString arguments; // as shown in the usage line, e.g. "FILE"
    QString help;      // what the command prints
    int minArgs;
    int maxArgs;
    // Runs with what followed the command's name; returns the exit code.
    std::function<int(const Call& call, std::FILE* out)> run;
    // Without options every word after the name is an argument ("-" included).
    std::vector<Option> options = {};
};

[[nodiscard]] const std::vector<Command>& commands();

// The whole tool: argv without the program name. Writes to `out` and `err`.
int runTool(const QStringList& args, std::FILE* out, std::FILE* err);

} // namespace orv::audit
