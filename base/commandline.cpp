/*
 * Lays the project's command-line rules over QCommandLineParser and keeps its own entries beside
 * the parser's options for spelling, help and the checks the parser does not make. Options are
 * registered first, then parse() runs: it strips Windows-style switches by hand, refuses switches
 * given a value, lets the parser read the rest and turns its failures into CommandLineError. It
 * then refuses options given twice or with an empty value. Later queries read the parser, except
 * for Windows switches, which answer from the list the stripping step filled.
 */
#include "base/commandline.h"

#include <QCommandLineOption>
#include <algorithm>

namespace orv {
namespace {

// The help stands beside its option from this column on.
constexpr qsizetype kHelpColumn = 20;

// An option's name as written: "-o", "--review".
QString dashed(const QString& name) {
    // A one-character name gets one dash, any longer name two: "o" gives "-o", "review" gives
    // "--review".
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

} // namespace

CommandLine::CommandLine(QString program) : program_(std::move(program)) {
    // With this mode, "-name" reaches the parser as the long option "name" instead of as
    // single-letter switches.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

void CommandLine::addOption(const QString& name, const QString& valueName, const QString& help) {
    parser_.addOption(QCommandLineOption(name, help, valueName));
    entries_.push_back({name, valueName, help, false, false, {}});
}

void CommandLine::addSwitch(const QStringList& names, const QString& help) {
    parser_.addOption(QCommandLineOption(names, help));
    // The first name is the entry's name and the rest are aliases, which find() and the
    // twice-given check treat as the same switch.
    entries_.push_back({names.front(), {}, help, false, false, names.mid(1)});
}

void CommandLine::addWindowsSwitch(const QString& name, const QString& help) {
    // This is not registered with the parser. takeWindowsSwitches removes such words before the
    // parser sees them.
    entries_.push_back({name, {}, help, true, false, {}});
}

void CommandLine::addForeignOption(const QString& name) {
    QCommandLineOption option(name, QString(), QStringLiteral("VALUE"));
    // It is registered with a value so the parser consumes the next word. The foreign flag keeps
    // it out of the help and out of the missing-value and twice-given checks.
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser_.addOption(option);
    entries_.push_back({name, QStringLiteral("VALUE"), {}, false, true, {}});
}

void CommandLine::stopAtFirstArgument() {
    // Once the first argument is seen, every following word, even one starting with "-", is an
    // argument.
    parser_.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
}

const CommandLine::Entry* CommandLine::find(const QString& name) const {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.name == name || e.aliases.contains(name);
    });
    // When nothing matches, the result is nullptr.
    return it != entries_.end() ? &*it : nullptr;
}

QString CommandLine::spelling(const Entry& entry) const {
    if (entry.windows) {
        // A Windows switch always has one dash, whatever its length: "-debug".
        return u'-' + entry.name;
    }
    return dashed(entry.name);
}

QString CommandLine::usage(const Entry& entry) const {
    return entry.valueName.isEmpty() ? spelling(entry) : spelling(entry) + u' ' + entry.valueName;
}

// Takes the Windows-style switches out of `words`, leaving the values of options
// where they are.
void CommandLine::takeWindowsSwitches(QStringList& words) {
    windowsSwitchesGiven_.clear();
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        if (word == u"--") {
            // Every word after "--" is an argument, so no switch is taken from there on.
            return;
        }
        // A bare "-" or "/" and every word not led by them stays for the parser.
        if (word.size() < 2 || (word[0] != u'-' && word[0] != u'/')) {
            continue;
        }
        const QString name = word.mid(word.startsWith(u"--") ? 2 : 1);
        if (word[0] == u'-') {
            if (const Entry* entry = find(name); entry != nullptr && !entry->valueName.isEmpty()) {
                // This skips the value so that "--out /debug" keeps "/debug" as the value, not as
                // a switch.
                ++i; // the next word is this option's value
                continue;
            }
        }
        for (const Entry& entry : entries_) {
            // The word[1] test rules out "--debug". The name after the first character is compared
            // in any case, so "/DEBUG" and "-Debug" both match "debug".
            if (entry.windows && word[1] != u'-' &&
                QStringView(word).mid(1).compare(entry.name, Qt::CaseInsensitive) == 0) {
                windowsSwitchesGiven_.append(entry.name);
                // The decrement cancels the loop's increment, so the word that moves into slot i
                // is examined next.
                words.removeAt(i--);
                break;
            }
        }
    }
}

void CommandLine::parse(const QStringList& words) {
    // The scan works on a copy, so the caller's list is left unchanged.
    QStringList rest = words;
    takeWindowsSwitches(rest);

    // A switch given a value, which the parser only counts as set.
    for (const QString& word : std::as_const(rest)) {
        if (word == u"--") {
            break;
        }
        const qsizetype equals = word.indexOf(u'=');
        if (!word.startsWith(u'-') || equals < 0) {
            continue;
        }
        // The name lies between the dashes and "=": "--csv=yes" looks up "csv". For a Windows
        // switch, "-debug=1" throws "-debug takes no value".
        const Entry* entry = find(word.first(equals).mid(word.startsWith(u"--") ? 2 : 1));
        if (entry != nullptr && entry->valueName.isEmpty()) {
            throw CommandLineError{spelling(*entry) + QStringLiteral(" takes no value")};
        }
    }

    // QCommandLineParser takes the first word as the program's name, so program_ goes in front.
    if (!parser_.parse(QStringList{program_} + rest)) {
        // The parser stops short only at an option with no word left for its value.
        const QString last = rest.isEmpty() ? QString() : rest.last();
        const QString lastName = last.mid(last.startsWith(u"--") ? 2 : 1);
        // For words ending in "--out", with FILE as the value name, this leads to "--out needs a
        // value: --out FILE".
        const Entry* entry = last.startsWith(u'-') ? find(lastName) : nullptr;
        if (entry != nullptr && !entry->valueName.isEmpty()) {
            if (!entry->foreign) { // a foreign option is its owner's to refuse
                throw CommandLineError{spelling(*entry) + QStringLiteral(" needs a value: ") +
                                       usage(*entry)};
            }
        } else if (const QStringList unknown = parser_.unknownOptionNames(); unknown.isEmpty()) {
            // With no missing value and no unknown option, the parser's own wording is passed on.
            throw CommandLineError{parser_.errorText()};
        } else if (!ignoreUnknown_) {
            // Only the first unknown option is named. When unknown options are ignored, parse goes
            // on to the checks below.
            throw CommandLineError{QStringLiteral("unknown option ") + dashed(unknown.front())};
        }
    }

    // An option found more than once appears that many times here, so counting over the name and
    // its aliases catches "--help -h" as twice.
    const QStringList given = parser_.optionNames();
    for (const Entry& entry : entries_) {
        // The parser knows nothing of Windows switches, and foreign options are checked by their
        // owner.
        if (entry.windows || entry.foreign) {
            continue;
        }
        const auto times = std::count_if(given.begin(), given.end(), [&](const QString& name) {
            return name == entry.name || entry.aliases.contains(name);
        });
        if (times > 1) {
            throw CommandLineError{spelling(entry) + QStringLiteral(" is given twice")};
        }
        // "--nominal=" parses but leaves an empty value, which is refused like a missing one.
        if (times == 1 && !entry.valueName.isEmpty() && parser_.value(entry.name).isEmpty()) {
            throw CommandLineError{spelling(entry) + QStringLiteral(" needs a value: ") +
                                   usage(entry)};
        }
    }
}

bool CommandLine::isSet(const QString& name) const {
    const Entry* entry = find(name);
    if (entry != nullptr && entry->windows) {
        // Windows switches are answered from what takeWindowsSwitches collected; everything else
        // comes from the parser.
        return windowsSwitchesGiven_.contains(entry->name);
    }
    return parser_.isSet(name);
}

std::optional<QString> CommandLine::value(const QString& name) const {
    // When the option was not given, the result is nullopt rather than an empty string.
    if (!parser_.isSet(name)) {
        return std::nullopt;
    }
    return parser_.value(name);
}

QStringList CommandLine::arguments() const {
    return parser_.positionalArguments();
}

CommandLineError CommandLine::wrongValue(const QString& name, const QString& reason) const {
    const Entry* entry = find(name);
    // A name with no entry appears bare in the message.
    return {(entry != nullptr ? usage(*entry) : name) + QStringLiteral(": ") + reason};
}

void CommandLine::refuseTogether(const QString& first, const QString& second) const {
    if (isSet(first) && isSet(second)) {
        // Both names must be registered entries, because find()'s result is dereferenced here.
        throw CommandLineError{spelling(*find(first)) + QStringLiteral(" and ") +
                               spelling(*find(second)) +
                               QStringLiteral(" cannot be given together")};
    }
}

void CommandLine::requireTogether(const QString& first, const QString& second) const {
    // Both directions are checked. The message names the option that was given and the usage of
    // the one that is missing.
    for (const auto& [given, missing] : {std::pair{first, second}, std::pair{second, first}}) {
        if (isSet(given) && !isSet(missing)) {
            throw CommandLineError{spelling(*find(given)) + QStringLiteral(" needs ") +
                                   usage(*find(missing)) + QStringLiteral(" as well")};
        }
    }
}

QString CommandLine::optionsHelp() const {
    QString text;
    const QString indent(kHelpColumn, u' ');
    for (const Entry& entry : entries_) {
        if (entry.foreign) {
            continue;
        }
        QString left = QStringLiteral("  ") + usage(entry);
        if (entry.windows) {
            // A Windows switch is listed with both spellings: "-debug, /debug".
            left += QStringLiteral(", /") + entry.name;
        }
        for (const QString& alias : entry.aliases) {
            left += QStringLiteral(", ") + dashed(alias);
        }
        // A left part shorter than 20 characters is padded to column 20 with the help beside it,
        // as with "  --csv" (7 characters plus 13 spaces). A longer one ends its line, and the
        // help starts on the next line at column 20.
        text += left.size() < kHelpColumn ? left.leftJustified(kHelpColumn) : left + u'\n' + indent;
        // Each newline in the help is followed by the indent, so later lines of the help also
        // start at column 20.
        text += QString(entry.help).replace(u'\n', u'\n' + indent) + u'\n';
    }
    return text;
}

QString CommandLine::report(const CommandLineError& error) const {
    // Both %1 take the program name, giving for example "orvanta-audit: unknown option --x" and
    // then "Try "orvanta-audit --help".".
    return QStringLiteral("%1: %2\nTry \"%1 --help\".\n").arg(program_, error.message);
}

} // namespace orv
