// Runs the built orvanta-audit on the checked-in sample audit file.

#include "tests/support/process.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

using ToolRun = orv::test::ProgramRun;

// ORVANTA_AUDIT_EXE is a build-time path to the tool; input, if given, is fed to its standard
// input.
ToolRun runTool(const QStringList& args, const QByteArray& input = {}) {
    return orv::test::runProgram(QStringLiteral(ORVANTA_AUDIT_EXE), args, input);
}

// ORVANTA_TEST_DATA is joined to the file name by literal concatenation at compile time.
QString sample() {
    return QStringLiteral(ORVANTA_TEST_DATA "/sample_audit.txt");
}

// Splitting output that ends in a newline leaves an empty last piece, which is dropped so the size
// counts rows. For example, "a\nb\n" gives a, b and an empty piece, then just a and b.
QList<QByteArray> rows(const QByteArray& out) {
    QList<QByteArray> r = out.split('\n');
    if (!r.isEmpty() && r.last().isEmpty()) {
        r.removeLast();
    }
    return r;
}

TEST(AuditTool, CsvOfTheSampleRunStartsAfterTheSpoolChange) {
    const ToolRun run = runTool({QStringLiteral("csv"), sample()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    const auto r = rows(run.out);
    // One header row and 150 data rows.
    ASSERT_EQ(r.size(), 1 + 150);
    EXPECT_EQ(r[0], "length_mm,current_mm,average_mm,minimum_mm,maximum_mm,minimum_pct,"
                    "maximum_pct,extruder_rpm,puller_mm_s");
    // The reset at length 0.0 cleared everything, its own length included; the
    // rest of that reply landed in the emptied series, so the first length comes
    // from the next reply and the length column ends one row early.
    EXPECT_EQ(r[1].toStdString(),
              "9.9,1.75,1.75,1.7,1.8,94.36734693877551,105.79591836734694,25,30");
    // The last row's length cell is empty, which is the one-row shift described above. Its other
    // columns are those of the last reply, which the readings test shows.
    EXPECT_TRUE(r[150].startsWith(",1.75,1.75,1.71,1.79,"));
    EXPECT_TRUE(r[150].endsWith(",25.02,29.72"));
    EXPECT_TRUE(r[149].startsWith("1489.1,1.78,"));
    // Every row, the header included, has nine cells and so eight commas, empty cells counted.
    for (const QByteArray& row : r) {
        EXPECT_EQ(row.count(','), 8) << row.toStdString();
    }
}

// Each label is fixed, and each value is the text of the last reply as received, spacing included,
// as in "219.0 /220.0".
TEST(AuditTool, ReadingsShowTheLastReply) {
    const ToolRun run = runTool({QStringLiteral("readings"), sample()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "Time elapsed \\ remaining (hh:mm): 0:2 / 0:58\n"
                       "Length produced (mm): 1489.1\n"
                       "Current Filament width (mm): 1.75\n"
                       "Average Filament width (mm): 1.75\n"
                       "Minimum Filament width (mm): 1.71\n"
                       "Maximum Filament width (mm): 1.79\n"
                       "Extruder speed (rpm): 25.02\n"
                       "Puller speed (mm/s): 29.72\n"
                       "Winder speed (rpm): 13\n"
                       "Barrel temperature Actual \\ Setpoint (C): 219.0 /220.0\n");
}

TEST(AuditTool, ReadsStandardInputWithAnyLineEnd) {
    // Lines ending in LF, in CR and in nothing at all; a non-ASCII byte comes out as UTF-8.
    const QByteArray input("ok L:5 Fil:1.75\nok Mn:1.70\rok T0:215 \xB0"
                           "C W:1");
    // "-" makes the tool read standard input. The cells for readings the input never gave stay
    // empty.
    ToolRun run = runTool({QStringLiteral("csv"), QStringLiteral("-")}, input);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(rows(run.out).value(1), "5,1.75,,1.7,,94.36734693877551,,,");

    // The last reading, W:1, has no line end at all and is still read.
    run = runTool({QStringLiteral("readings"), QStringLiteral("-")}, input);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("Barrel temperature Actual \\ Setpoint (C): 215 \xC2\xB0"
                                 "C\n"));
    EXPECT_TRUE(run.out.contains("Winder speed (rpm): 1\n"));
}

TEST(AuditTool, WritesLineBreaksInsideAReadingAsEscapes) {
    // ORVANTA_TEST_TMP names the scratch directory the tests write into.
    QFile file(qEnvironmentVariable("ORVANTA_TEST_TMP") + QStringLiteral("/escapes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A reading text keeps inner control characters; a form feed is not a line
    // end, and a tab is left as it is.
    file.write("ok T0:215\x0c"
               "220 W:a\tb\r\n");
    file.close();
    const ToolRun run = runTool({QStringLiteral("readings"), file.fileName()});
    ASSERT_EQ(run.exitCode, 0);
    // The form feed stays inside the reading, while the closing CR LF is taken as the line end.
    EXPECT_TRUE(run.out.contains("(C): 215\x0c"
                                 "220\n"));
    EXPECT_TRUE(run.out.contains("(rpm): a\tb\n"));
}

TEST(AuditTool, HelpExplainsEveryCommand) {
    // Help is written to standard output with exit status 0.
    const ToolRun run = runTool({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("orvanta-audit csv FILE"));
    EXPECT_TRUE(run.out.contains("orvanta-audit readings FILE"));
    EXPECT_TRUE(run.out.contains("orvanta-audit png FILE OUT.png [WIDTH HEIGHT]"));
    EXPECT_TRUE(run.out.contains("length_mm,current_mm"));
    EXPECT_TRUE(run.out.contains("standard input"));
}

TEST(AuditTool, DrawsTheChartOfTheRunAtTheDesignedOrAGivenSize) {
    const QString tmp = qEnvironmentVariable("ORVANTA_TEST_TMP");
    struct Case {
        QStringList size;
        QSize expected;
    };
    // With no size given, the chart is drawn at 904 by 419; a given WIDTH and HEIGHT are used as
    // they are.
    for (const Case& c : {Case{{}, QSize(904, 419)},
                          Case{{QStringLiteral("640"), QStringLiteral("300")}, QSize(640, 300)}}) {
        const QString out = tmp + QStringLiteral("/chart.png");
        // The old picture is removed first so that a file left by the case before cannot pass this
        // one.
        QFile::remove(out);
        const ToolRun run = runTool(QStringList{QStringLiteral("png"), sample(), out} + c.size);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QImage image(out);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.expected);
        // Something is drawn: the picture is not one plain colour.
        EXPECT_GT(image.copy(0, 0, image.width(), image.height()).convertToFormat(
                      QImage::Format_Indexed8).colorCount(), 2);
    }
}

TEST(AuditTool, AWrongCallOrAnUnreadableFileExitsWith2) {
    const QString tmp = qEnvironmentVariable("ORVANTA_TEST_TMP");
    // The calls are: no arguments, png or csv without a file, one file too many, a missing file, a
    // directory as the file, an unknown command, a zero width, a width without a height, and an
    // output folder that does not exist.
    const QList<QStringList> calls = {
        {},
        {QStringLiteral("png")},
        {QStringLiteral("csv")},
        {QStringLiteral("csv"), sample(), sample()},
        {QStringLiteral("readings"), tmp + QStringLiteral("/no-such-file.txt")},
        {QStringLiteral("csv"), tmp},
        {QStringLiteral("--csv"), sample()},
        {QStringLiteral("png"), sample(), tmp + QStringLiteral("/p.png"), QStringLiteral("0"),
         QStringLiteral("10")},
        {QStringLiteral("png"), sample(), tmp + QStringLiteral("/p.png"), QStringLiteral("100")},
        {QStringLiteral("png"), sample(), tmp + QStringLiteral("/no-such-folder/p.png")},
    };
    // Every failure must exit with 2, write nothing to standard output and prefix its message with
    // the tool's name.
    for (const QStringList& args : calls) {
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.startsWith("orvanta-audit: ")) << run.err.toStdString();
    }
    // The message for an unreadable file names that file.
    const ToolRun missing = runTool({QStringLiteral("csv"), tmp + QStringLiteral("/absent.txt")});
    EXPECT_TRUE(missing.err.contains("absent.txt")) << missing.err.toStdString();
}

} // namespace
