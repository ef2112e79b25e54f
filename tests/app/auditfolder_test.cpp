// Where audit files go: the rule, the program called wrongly, the folder made at Start Log
// and the status bar that shows it.

#include "app/auditfolder.h"
#include "log_support.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <optional>

namespace orv {
namespace {

// Each case gives the folder the program runs from, an optional chosen folder and the expected
// result: with no choice, a folder at or under /usr yields the Documents folder plus Orvanta, any
// other folder is used as it stands, and a choice is returned whatever the program's folder is.
// The trailing-slash case checks that /usr/bin/ still counts as installed.
TEST(AuditFolder, installedProgramsUseDocumentsBuildFoldersTheirOwnAndAChoiceWinsForBoth) {
    const QString docs = QStringLiteral("/home/op/Documents");
    struct Case {
        const char* executableDir;
        std::optional<QString> chosen;
        QString expected;
    };
    const Case cases[] = {
        {"/usr/bin", std::nullopt, docs + QStringLiteral("/Orvanta")},
        {"/usr/local/bin", std::nullopt, docs + QStringLiteral("/Orvanta")},
        {"/usr/bin/", std::nullopt, docs + QStringLiteral("/Orvanta")},
        {"/home/op/orvanta/build/release/app", std::nullopt,
         QStringLiteral("/home/op/orvanta/build/release/app")},
        // Only the folder /usr itself and what lies below it counts as installed.
        {"/usr2/bin", std::nullopt, QStringLiteral("/usr2/bin")},
        {"/home/op/usr/bin", std::nullopt, QStringLiteral("/home/op/usr/bin")},
        {"/usr/bin", QStringLiteral("/srv/audit"), QStringLiteral("/srv/audit")},
        {"/home/op/build/app", QStringLiteral("/srv/audit"), QStringLiteral("/srv/audit")},
    };
    for (const Case& c : cases) {
        // All cases run inside one test, so the trace names the one that failed.
        SCOPED_TRACE(c.executableDir);
        EXPECT_EQ(auditFolderFor(QString::fromLatin1(c.executableDir), docs, c.chosen), c.expected);
    }
}

TEST(AuditFolder, theProgramRefusesTheSwitchWithoutAFolderAndSaysWhy) {
    // The bare switch and the switch with an empty value must be refused in the same way.
    for (const QStringList& arguments : {QStringList{QStringLiteral("--audit-dir")},
                                         QStringList{QStringLiteral("--audit-dir=")}}) {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program start without a display; it must still stop on
        // its own within the 60-second wait, with exit code 2 and the usage hint at the very start
        // of its error output.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(ORVANTA_PROGRAM), arguments);
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 2);
        EXPECT_TRUE(program.readAllStandardError().startsWith(
            "orvanta: --audit-dir needs a value: --audit-dir DIR\nTry \"orvanta --help\".\n"));
    }
}

class AuditLocation : public test::LogWindowFixture {
protected:
    [[nodiscard]] QString shown() const { return child<QLabel>(window, "auditLocation")->text(); }
};

// The folder is two levels deep and does not exist yet, so Start Log has to create all of it;
// exactly one Audit_*.txt file is expected there, and the status bar switches from the folder to
// that file's full path until the second click ends the log.
TEST_F(AuditLocation, StartLogMakesAMissingFolderAndTheStatusBarNamesTheFileWhileItRuns) {
    const QString nested = folder + QStringLiteral("Documents/Orvanta");
    window.setAuditFolder(nested);
    EXPECT_EQ(shown(), QStringLiteral("Audit files go to ") + nested);
    ASSERT_FALSE(QDir(nested).exists());

    clickStart();
    ASSERT_TRUE(logging());
    const QStringList files =
        QDir(nested).entryList({QStringLiteral("Audit_*.txt")}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(window.auditFilePath(), nested + u'/' + files.first());
    EXPECT_EQ(shown(), QStringLiteral("Audit file: ") + window.auditFilePath());

    clickStart();
    EXPECT_FALSE(logging());
    EXPECT_EQ(shown(), QStringLiteral("Audit files go to ") + nested);
}

TEST_F(AuditLocation, TheSixPanelsKeepTheirPlacesAndTheLocationTakesTheSpaceRightOfThem) {
    const QList<QLabel*> panels = statusPanels(window);
    const QLabel* location = child<QLabel>(window, "auditLocation");
    for (int i = 0; i < panels.size(); ++i) {
        EXPECT_EQ(panels[i]->width(), 50);
        if (i > 0) {
            EXPECT_GT(panels[i]->x(), panels[i - 1]->x());
        }
    }
    // The location label must begin right of the last panel's right edge; the 400-character path
    // then must neither widen the window nor push the label's right edge outside it.
    EXPECT_GT(location->x(), panels.last()->x() + panels.last()->width() - 1);
    // A path longer than the window cuts off instead of widening the window.
    const int width = window.width();
    window.setAuditFolder(QStringLiteral("/") + QString(400, u'x'));
    QApplication::processEvents();
    EXPECT_EQ(window.width(), width);
    EXPECT_LE(location->geometry().right(), window.width());
}

} // namespace
} // namespace orv
