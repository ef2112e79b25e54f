// The one way the programs read their command lines.

#include "base/commandline.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// A program with an option, a switch with a short name, a Windows-style switch
// and a foreign option (one of Qt's).
void declare(CommandLine& line) {
    // "review" and "o" each take a value word. A one-letter name is written with one dash in
    // messages ("-o OUT") and longer names with two ("--review FILE"), as the error cases below
    // expect.
    line.addOption(QStringLiteral("review"), QStringLiteral("FILE"), QStringLiteral("a file"));
    line.addOption(QStringLiteral("o"), QStringLiteral("OUT"), QStringLiteral("the output"));
    // "csv" is a plain switch. "help" also answers to "h", and both spellings count as the same
    // switch: "-h --help" is reported as "--help is given twice".
    line.addSwitch({QStringLiteral("csv")}, QStringLiteral("as CSV"));
    line.addSwitch({QStringLiteral("help"), QStringLiteral("h")}, QStringLiteral("help"));
    // The Windows-style switch is matched only as "-debug" or "/debug", in any letter case. The
    // error cases show that "--debug" is an unknown option.
    line.addWindowsSwitch(QStringLiteral("debug"), QStringLiteral("the tabs"));
    // A foreign option is accepted and takes the next word as its value, but nothing reads it
    // here. So "-style /debug" leaves debug unset and no arguments.
    line.addForeignOption(QStringLiteral("style"));
}

// Splits on single spaces and drops empty parts, so "" gives an empty list, which is the expected
// argument list for cases that have none.
QStringList words(const char* text) {
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

TEST(CommandLine, ReadsOptionsSwitchesAndArgumentsOneWay) {
    struct Case {
        const char* words;
        const char* review; // nullptr: not given
        bool csv;
        bool debug;
        // The positional words left over, split the same way as the input words.
        const char* arguments;
    };
    // "-review" shows a long option also works with one dash. "-debugx" vanishes only because
    // unknown options are ignored here. A lone "-" stays an argument. "--" ends the options, so a
    // "--csv" after it is an argument.
    const Case cases[] = {
        {"", nullptr, false, false, ""},
        {"--review a.txt --csv x", "a.txt", true, false, "x"},
        {"--review=a.txt -o out.pdf", "a.txt", false, false, ""},
        // A value is the next word, whatever it starts with: never a switch.
        {"--review /debug", "/debug", false, false, ""},
        {"--review -debug", "-debug", false, false, ""},
        {"-review a.txt", "a.txt", false, false, ""},
        // The Windows-style switch: "-" or "/" and the name in any case, nothing more.
        {"-debug", nullptr, false, true, ""},
        {"/DEBUG COM3", nullptr, false, true, "COM3"},
        {"-DeBuG", nullptr, false, true, ""},
        {"//debug", nullptr, false, false, "//debug"},
        {"debug", nullptr, false, false, "debug"},
        {"-debugx", nullptr, false, false, ""},
        // Qt's own option keeps its value.
        {"-style /debug", nullptr, false, false, ""},
        {"- x", nullptr, false, false, "- x"},
        {"-- --csv", nullptr, false, false, "--csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        CommandLine line(QStringLiteral("prog"));
        declare(line);
        // Without this call "-debugx" would throw "unknown option", as it does for "--pdf" in the
        // next test.
        line.ignoreUnknownOptions();
        ASSERT_NO_THROW(line.parse(words(c.words)));
        // value() gives nullopt when the option was not on the line, so the nullptr cases compare
        // against nullopt.
        EXPECT_EQ(line.value(QStringLiteral("review")),
                  c.review ? std::optional(QString::fromUtf8(c.review)) : std::nullopt);
        EXPECT_EQ(line.isSet(QStringLiteral("csv")), c.csv);
        EXPECT_EQ(line.isSet(QStringLiteral("debug")), c.debug);
        EXPECT_EQ(line.arguments(), words(c.arguments));
    }
}

TEST(CommandLine, AWrongCallSaysWhyInOneWording) {
    struct Case {
        const char* words;
        const char* message;
    };
    // The missing-value message repeats the placeholder given in declare. An empty "--review="
    // counts as no value. "x -p" shows that options are still read after an argument unless
    // stopAtFirstArgument was called.
    const Case cases[] = {
        {"--review", "--review needs a value: --review FILE"},
        {"--csv --review", "--review needs a value: --review FILE"},
        {"--review=", "--review needs a value: --review FILE"},
        {"-o", "-o needs a value: -o OUT"},
        {"--review a --review=b", "--review is given twice"},
        {"--csv --csv", "--csv is given twice"},
        {"-h --help", "--help is given twice"},
        {"--csv=yes", "--csv takes no value"},
        {"--pdf", "unknown option --pdf"},
        {"x -p", "unknown option -p"},
        {"--debug", "unknown option --debug"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        CommandLine line(QStringLiteral("prog"));
        declare(line);
        // The case fails if parse returns normally (ADD_FAILURE) and also if it throws anything
        // other than CommandLineError.
        try {
            line.parse(words(c.words));
            ADD_FAILURE() << "accepted";
        } catch (const CommandLineError& e) {
            EXPECT_EQ(e.message, QString::fromUtf8(c.message));
        }
    }
}

TEST(CommandLine, OptionsThatGoTogetherOrNotAndWrongValuesAreWordedAlike) {
    CommandLine line(QStringLiteral("prog"));
    declare(line);
    line.parse(words("--review a --csv"));
    // wrongValue builds the error without throwing it, in the form "option PLACEHOLDER: reason".
    EXPECT_EQ(line.wrongValue(QStringLiteral("review"), QStringLiteral("no such file")).message,
              QStringLiteral("--review FILE: no such file"));
    // Calls the given member check with the two option names and returns its thrown message, or an
    // empty string if the check passes.
    const auto says = [&](auto check, const char* a, const char* b) {
        try {
            (line.*check)(QString::fromLatin1(a), QString::fromLatin1(b));
        } catch (const CommandLineError& e) {
            return e.message;
        }
        return QString();
    };
    // csv and review were both given, so refuseTogether throws. For csv with o it passes, because
    // o was not given.
    EXPECT_EQ(says(&CommandLine::refuseTogether, "csv", "review"),
              QStringLiteral("--csv and --review cannot be given together"));
    EXPECT_EQ(says(&CommandLine::refuseTogether, "csv", "o"), QString());
    // csv was given without o, so the message names csv as needing "-o OUT". review was given, so
    // the second check passes.
    EXPECT_EQ(says(&CommandLine::requireTogether, "o", "csv"),
              QStringLiteral("--csv needs -o OUT as well"));
    EXPECT_EQ(says(&CommandLine::requireTogether, "review", "csv"), QString());
    // report puts the program name before the reason and adds a line that points to --help.
    EXPECT_EQ(line.report({QStringLiteral("why")}),
              QStringLiteral("prog: why\nTry \"prog --help\".\n"));
}

TEST(CommandLine, AfterTheFirstArgumentEveryWordIsAnArgument) {
    CommandLine line(QStringLiteral("prog"));
    line.addSwitch({QStringLiteral("help")}, QStringLiteral("help"));
    // Once the first argument "report" is read, every later word is an argument, so "--help" is
    // not taken as the switch.
    line.stopAtFirstArgument();
    line.parse(words("report FILE --nominal 1 --help"));
    EXPECT_FALSE(line.isSet(QStringLiteral("help")));
    EXPECT_EQ(line.arguments(), words("report FILE --nominal 1 --help"));
}

TEST(CommandLine, TheHelpListsEachOptionWithItsValueAndItsText) {
    CommandLine line(QStringLiteral("prog"));
    line.addOption(QStringLiteral("link"), QStringLiteral("PATH"),
                   QStringLiteral("also make a link\nto the device"));
    line.addOption(QStringLiteral("return-after"), QStringLiteral("S"), QStringLiteral("seconds"));
    line.addOption(QStringLiteral("mqtt"), QStringLiteral("HOST[:PORT]"), QStringLiteral("broker"));
    line.addWindowsSwitch(QStringLiteral("debug"), QStringLiteral("the tabs"));
    line.addSwitch({QStringLiteral("help"), QStringLiteral("h")}, QStringLiteral("this text"));
    line.addForeignOption(QStringLiteral("style"));
    // Each name and value is padded to a text column 20 characters in. When they leave no gap
    // before that column ("--mqtt HOST[:PORT]"), the text moves to the next line. Further lines of
    // a text are indented to that column. The Windows switch shows both spellings, aliases follow
    // the name, and the foreign option is not listed.
    EXPECT_EQ(line.optionsHelp(), QStringLiteral("  --link PATH       also make a link\n"
                                                 "                    to the device\n"
                                                 "  --return-after S  seconds\n"
                                                 "  --mqtt HOST[:PORT]\n"
                                                 "                    broker\n"
                                                 "  -debug, /debug    the tabs\n"
                                                 "  --help, -h        this text\n"));
}

} // namespace
} // namespace orv
