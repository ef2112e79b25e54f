// The window's command line: what each part of the program is handed, and the
// message for a wrong call.

#include "app/windowoptions.h"

#include <QDir>
#include <gtest/gtest.h>

namespace orv {
namespace {

QStringList words(const char* text) {
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

// Each case gives the words and what read() must hand back, an empty optional meaning that part
// must be absent. A single-dash -debug or /debug sets debug in any letter case, while --debug does
// not. A review brings a band that defaults to 1.75 and 0.05. --mqtt takes its port after a colon,
// defaults to 1883 and loses the brackets around an IPv6 host. A relative --audit-dir is made
// absolute.
TEST(WindowOptions, HandsEachPartItsValues) {
    struct Band {
        double nominal;
        double tolerance;
    };
    struct Case {
        const char* words;
        bool debug;
        std::optional<QString> review;
        std::optional<Band> band;
        std::optional<MqttOptions> mqtt;
        std::optional<QString> auditDir;
    };
    // The expected absolute audit directory is built from the working directory at test time, so
    // the case passes from any directory.
    const QString here = QDir::currentPath();
    const Case cases[] = {
        {"", false, {}, {}, {}, {}},
        {"-debug x", true, {}, {}, {}, {}},
        {"COM3 /DEBUG", true, {}, {}, {}, {}},
        {"--debug", false, {}, {}, {}, {}},
        // A value is never a switch of the window.
        {"--review /debug", false, QStringLiteral("/debug"), Band{1.75, 0.05}, {}, {}},
        {"--review=a.txt --nominal 1.5 --tolerance=0.125 -debug",
         true,
         QStringLiteral("a.txt"),
         Band{1.5, 0.125},
         {},
         {}},
        // Without a review the band is there only when asked for.
        {"--tolerance 0", false, {}, Band{1.75, 0}, {}, {}},
        {"--nominal=2.5", false, {}, Band{2.5, 0.05}, {}, {}},
        {"--line Extruder-3 -debug --mqtt 10.0.0.5:65535",
         true,
         {},
         {},
         MqttOptions{QStringLiteral("10.0.0.5"), 65535, QStringLiteral("Extruder-3")},
         {}},
        {"--mqtt=[::1] --line=-debug",
         false,
         {},
         {},
         MqttOptions{QStringLiteral("::1"), 1883, QStringLiteral("-debug")},
         {}},
        {"--audit-dir /srv/audit -debug", true, {}, {}, {}, QStringLiteral("/srv/audit")},
        {"--audit-dir=runs", false, {}, {}, {}, here + QStringLiteral("/runs")},
        // Qt's own options and the words no option knows are left alone.
        {"-style /debug --audit-directory x -platform offscreen", false, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        // A fresh WindowCommandLine for each case keeps nothing over from the case before.
        WindowCommandLine line;
        WindowOptions options;
        // ASSERT_NO_THROW ends the test at the first case that throws instead of checking the
        // fields of an unread result.
        ASSERT_NO_THROW(options = line.read(words(c.words)));
        EXPECT_FALSE(options.help);
        EXPECT_EQ(options.debug, c.debug);
        EXPECT_EQ(options.reviewFile, c.review);
        // Presence is asserted first, so the band below is only dereferenced when both sides hold
        // one.
        ASSERT_EQ(options.band.has_value(), c.band.has_value());
        if (c.band) {
            // Exact equality holds here because the parsed text and the literal give the same
            // double, 0.05 included.
            EXPECT_EQ(options.band->nominal, c.band->nominal);
            EXPECT_EQ(options.band->tolerance, c.band->tolerance);
        }
        EXPECT_EQ(options.mqtt, c.mqtt);
        EXPECT_EQ(options.auditDir, c.auditDir);
    }
}

// Each wrong call must throw a CommandLineError whose message matches word for word. An empty
// value after = counts as a missing value, and --mqtt and --line each need the other.
TEST(WindowOptions, AWrongCallSaysWhy) {
    struct Case {
        const char* words;
        const char* message;
    };
    const Case cases[] = {
        {"--review", "--review needs a value: --review FILE"},
        {"--review a --review=b", "--review is given twice"},
        {"--review a --nominal", "--nominal needs a value: --nominal N"},
        {"--nominal 0",
         "--nominal N: the nominal width must be a number of millimetres above 0, not \"0\""},
        {"--tolerance=-0.5",
         "--tolerance T: the tolerance must be a number of millimetres 0 or above, not \"-0.5\""},
        {"-debug --audit-dir", "--audit-dir needs a value: --audit-dir DIR"},
        {"--audit-dir=", "--audit-dir needs a value: --audit-dir DIR"},
        {"--audit-dir /a --audit-dir=/b", "--audit-dir is given twice"},
        {"--mqtt broker", "--mqtt needs --line NAME as well"},
        {"--line L1", "--line needs --mqtt HOST[:PORT] as well"},
        {"--line L1 --mqtt", "--mqtt needs a value: --mqtt HOST[:PORT]"},
        {"--mqtt a --mqtt b --line L", "--mqtt is given twice"},
        {"--mqtt b:0 --line L",
         "--mqtt HOST[:PORT]: the port must be a number from 1 to 65535, not \"0\""},
        {"--mqtt b --line hall/L1",
         "--line NAME: the name must not hold \"+\", \"#\" or \"/\": \"hall/L1\""},
        {"--mqtt b --line=", "--line needs a value: --line NAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        WindowCommandLine line;
        try {
            (void)line.read(words(c.words));
            ADD_FAILURE() << "accepted";
        } catch (const CommandLineError& e) {
            EXPECT_EQ(e.message, QString::fromUtf8(c.message));
        }
    }
}

TEST(WindowOptions, TheHelpNamesEveryOptionAndNothingElseIsLookedAt) {
    WindowCommandLine line;
    // "--nominal 0" alone is an error (see the test above). With --help beside it, read() still
    // returns, with help set.
    const WindowOptions options = line.read(words("--nominal 0 --help"));
    EXPECT_TRUE(options.help);
    const QString help = line.help();
    for (const char* option :
         {"-debug, /debug", "--audit-dir DIR", "--mqtt HOST[:PORT]", "--line NAME", "--review FILE",
          "--nominal N", "--tolerance T", "--help, -h", "Exit status"}) {
        EXPECT_TRUE(help.contains(QString::fromUtf8(option))) << option;
    }
    // The help must not mention Qt's own -platform option, which the window leaves to Qt.
    EXPECT_FALSE(help.contains(QStringLiteral("platform")));
}

} // namespace
} // namespace orv
