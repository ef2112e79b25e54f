#pragma once
// The command line of each of the project's programs, read one way on top of
// QCommandLineParser:
// - an option takes its value as the next word or after "=" ("--nominal 1.5",
//   "--nominal=1.5"); the next word is the value whatever it starts with, and an
//   empty value is no value;
// - a switch stands alone ("--csv");
// - a Windows-style switch is "-" or "/" and its name in any case ("-debug",
//   "/DEBUG"), never "--debug" and never the value of an option;
// - "-name" is read as "--name" ("-o OUT").
// A wrong call throws CommandLineError, worded the same in every program; the
// program prints report() and exits with kWrongCallStatus.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace orv {

// A wrong call; `message` says why, without the program's name.
struct CommandLineError {
    QString message;
};

// The exit status of a program called wrongly (or given a file it cannot read).
inline constexpr int kWrongCallStatus = 2;

class CommandLine {
public:
    // `program` names the program in messages ("orvanta-audit").
    explicit CommandLine(QString program);

    // "--name VALUE"; `valueName` stands for the value in the help and in
    // messages ("FILE", "HOST[:PORT]").
    void addOption(const QString& name, const QString& valueName, const QString& help);
    // "--name" alone; every name in `names` means the same switch ({"help", "h"}).
    void addSwitch(const QStringList& names, const QString& help);
    // "-name" or "/name" in any case.
    void addWindowsSwitch(const QString& name, const QString& help);
    // An option another part of the program reads (Qt's own "-style STYLE"): its
    // value is taken for no switch and no argument. Not in the help.
    void addForeignOption(const QString& name);
    // Options the program does not know are left alone instead of refused.
    void ignoreUnknownOptions() { ignoreUnknown_ = true; }
    // Every word from the first argument on is an argument: a command and its words.
    void stopAtFirstArgument();

    // Reads `words` (without the program's name); throws CommandLineError for an
    // option that lacks its value, a switch given a value, an option or switch
    // given twice, or an unknown option (unless ignored).
    void parse(const QStringList& words);

    [[nodiscard]] bool isSet(const QString& name) const;
    [[nodiscard]] std::optional<QString> value(const QString& name) const;
    // The words that are no option, no value and no switch, in order.
    [[nodiscard]] QStringList arguments() const;

    // "--name VALUE: reason": the value of an option is wrong.
    [[nodiscard]] CommandLineError wrongValue(const QString& name, const QString& reason) const;
    // Throws when both options are given.
    void refuseTogether(const QString& first, const QString& second) const;
    // Throws when either option is given without the other.
    void requireTogether(const QString& first, const QString& second) const;

    // The options as the help shows them: a line each with the option and its
    // value, the help beside it (or under it when the option is long).
    [[nodiscard]] QString optionsHelp() const;
    // What the program prints for a wrong call: "program: message" and where help is.
    [[nodiscard]] QString report(const CommandLineError& error) const;

private:
    struct Entry {
        QString name;
        QString valueName; // empty for a switch
        QString help;
        bool windows = false;
        bool foreign = false;
        QStringList aliases;
    };
    [[nodiscard]] const Entry* find(const QString& name) const;
    [[nodiscard]] QString spelling(const Entry& entry) const;
    [[nodiscard]] QString usage(const Entry& entry) const;
    void takeWindowsSwitches(QStringList& words);

    QString program_;
    QCommandLineParser parser_;
    std::vector<Entry> entries_;
    QStringList windowsSwitchesGiven_;
    bool ignoreUnknown_ = false;
};

} // namespace orv
