#pragma once
// The commands of orvanta-audit. Each command is one entry of commands():
// its name, its arguments as shown in the help, a line of explanation and the
// function that runs it. A new command is one more entry.

#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <vector>

namespace orv::audit {

// A wrong call or a file that cannot be read: the message goes to stderr and
// the tool exits with kExitFailure.
struct UsageError {
    QString message;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 2;

struct Command {
    QString name;
    QString arguments; // as shown in the usage line, e.g. "FILE"
    QString help;      // what the command prints
    int minArgs;
    int maxArgs;
    // Runs with the arguments after the command's name; returns the exit code.
    std::function<int(const QStringList& args, std::FILE* out)> run;
};

[[nodiscard]] const std::vector<Command>& commands();

// The whole tool: argv without the program name. Writes to `out` and `err`.
int runTool(const QStringList& args, std::FILE* out, std::FILE* err);

} // namespace orv::audit
