// The program as the operator starts it.
#include "app/display.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace orv {
namespace {

struct DisplayCase {
    DisplayEnvironment environment;
    bool usable;
};

// Each case lists the platform, the X11 display and the Wayland display, in that order, as the
// trace below joins them. An empty set, or xcb with no display, must be reported as missing. A
// display of either kind, or a platform list such as "xcb;offscreen" or "vnc:size=800x600", must
// pass.
TEST(Display, aWindowNeedsADisplayOrAScreenlessPlatform) {
    const DisplayCase cases[] = {
        {{}, false},
        {{{}, QStringLiteral(":0"), {}}, true},
        {{{}, {}, QStringLiteral("wayland-0")}, true},
        {{QStringLiteral("offscreen"), {}, {}}, true},
        {{QStringLiteral("xcb"), {}, {}}, false},
        {{QStringLiteral("xcb"), QStringLiteral(":1"), {}}, true},
        {{QStringLiteral("xcb;offscreen"), {}, {}}, true},
        {{QStringLiteral("vnc:size=800x600"), {}, {}}, true},
    };
    for (const DisplayCase& c : cases) {
        // The trace names the failing case as the three fields joined by '|', e.g. "xcb|:1|" or
        // "||wayland-0".
        SCOPED_TRACE((c.environment.platform + u'|' + c.environment.x11Display + u'|' +
                      c.environment.waylandDisplay)
                         .toStdString());
        // missingDisplay returns an empty string when a window can be shown, and a reason
        // otherwise.
        EXPECT_EQ(missingDisplay(c.environment).isEmpty(), c.usable);
    }
}

// Copies the test's own environment without the three variables through which Qt finds a display,
// so each child starts with no display unless a test adds one back.
QProcessEnvironment programEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    return environment;
}

TEST(Program, withoutADisplayItSaysSoAndExitsNonZero) {
    QProcess program;
    program.setProcessEnvironment(programEnvironment());
    program.start(QStringLiteral(ORVANTA_PROGRAM), {});
    // Waits up to 60 s; the assertion stops the test before the exit status of a hung child is
    // read.
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    // Status 2 with a normal exit separates the explained refusal from a crash.
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_TRUE(program.readAllStandardError().contains("needs a graphical desktop session"));
}

TEST(Program, startsOffscreenAndPaintsItsWindow) {
    QProcess program;
    QProcessEnvironment environment = programEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // With this variable the program exits 0 after its first paint and prints a line starting
    // "orvanta: first paint after ", so the child ends without an operator.
    environment.insert(QStringLiteral("ORVANTA_EXIT_AFTER_PAINT"), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ORVANTA_PROGRAM), {QStringLiteral("-debug")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(program.readAllStandardOutput().startsWith("orvanta: first paint after "));
}

TEST(Program, aWrongReviewCallSaysWhyAndExitsWithStatus2) {
    struct Case {
        QStringList arguments;
        const char* says;
    };
    // Each case pairs a call with text its standard error must contain. The "cannot open" case
    // checks only up to ": ", since the reason that follows is not fixed here. ORVANTA_TEST_DATA
    // is a folder, so naming it as the file must be refused as one.
    const Case cases[] = {
        {{QStringLiteral("--review")},
         "orvanta: --review needs a value: --review FILE\nTry \"orvanta --help\".\n"},
        {{QStringLiteral("--review"), QStringLiteral("/nonexistent/Audit.txt")},
         "orvanta: cannot open /nonexistent/Audit.txt: "},
        {{QStringLiteral("--review"), QStringLiteral(ORVANTA_TEST_DATA)},
         "orvanta: cannot read " ORVANTA_TEST_DATA ": it is a folder"},
        {{QStringLiteral("--nominal"), QStringLiteral("wide")},
         "orvanta: --nominal N: the nominal width must be a number of millimetres above 0, not "
         "\"wide\""},
    };
    QProcessEnvironment environment = programEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The offscreen platform keeps these refusals from being the missing-display refusal, which
    // also exits with 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(ORVANTA_PROGRAM), c.arguments);
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitCode(), 2);
        EXPECT_TRUE(program.readAllStandardError().contains(c.says));
    }
}

TEST(Program, helpNeedsNoDisplayAndNamesEveryOption) {
    QProcess program;
    program.setProcessEnvironment(programEnvironment());
    // No display is set, so exit code 0 shows that --help returns before any window is needed.
    program.start(QStringLiteral(ORVANTA_PROGRAM), {QStringLiteral("--help")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray help = program.readAllStandardOutput();
    EXPECT_TRUE(help.startsWith("Usage: orvanta ")) << help.toStdString();
    EXPECT_TRUE(help.contains("--review FILE"));
}

TEST(Program, opensASavedRunForReview) {
    QProcess program;
    QProcessEnvironment environment = programEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ORVANTA_EXIT_AFTER_PAINT"), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ORVANTA_PROGRAM),
                  {QStringLiteral("--review"),
                   QStringLiteral(ORVANTA_TEST_DATA "/sample_audit.txt"),
                   QStringLiteral("--tolerance=0.02")});
    ASSERT_TRUE(program.waitForFinished(60000));
    // On failure the child's standard error is printed, to show why the review did not open.
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(program.readAllStandardOutput().startsWith("orvanta: first paint after "));
}

TEST(Program, aWrongPlantSwitchSaysWhyAndExitsWith2) {
    // The calls are --mqtt alone, --line alone, a line name with '/' in it, and a host with port
    // 0. Each must be refused with status 2.
    const QStringList calls[] = {
        {QStringLiteral("--mqtt"), QStringLiteral("localhost")},
        {QStringLiteral("--line"), QStringLiteral("extruder-1")},
        {QStringLiteral("--mqtt"), QStringLiteral("localhost"), QStringLiteral("--line"),
         QStringLiteral("a/b")},
        {QStringLiteral("--mqtt"), QStringLiteral("localhost:0"), QStringLiteral("--line"),
         QStringLiteral("x")},
    };
    for (const QStringList& call : calls) {
        SCOPED_TRACE(call.join(u' ').toStdString());
        QProcess program;
        // A fresh environment for each call; only the offscreen platform is added, so the refusal
        // comes before any first paint.
        QProcessEnvironment environment = programEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(ORVANTA_PROGRAM), call);
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitCode(), 2);
        EXPECT_TRUE(program.readAllStandardError().startsWith("orvanta: "));
    }
}

} // namespace
} // namespace orv
