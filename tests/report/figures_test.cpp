// Spools and their figures from small audit files, worked out by hand (see
// fixtures.h for the nominal width, the tolerance and why the figures are exact).

#include "report/documents.h"
#include "report/figures.h"
#include "report/spools.h"
#include "report/tables.h"
#include "tests/report/fixtures.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

using orv::report::QualityReport;
using orv::report::Tolerance;

constexpr Tolerance kTolerance{1.75, 0.375};

QualityReport reportOf(QByteArray audit) {
    QBuffer buffer(&audit);
    buffer.open(QIODevice::ReadOnly);
    orv::report::SpoolRun run = orv::report::readSpools(buffer);
    return orv::report::makeReport(QStringLiteral("fixture"), kTolerance, run.taken,
                                   std::move(run.spools));
}

struct Case {
    const char* name;
    const char* audit;
    const char* rows;                   // the CSV after its header
    std::vector<const char*> stretches; // one per printed spool
};

const Case kCases[] = {
    {"three spools and one left empty",
     orv::test::kThreeSpools,
     orv::test::kThreeSpoolsRows,
     {"Longest stretch out of tolerance: 20.5 mm, from 0 to 20.5 mm.", "No reply out of tolerance.",
      "No reply out of tolerance."}},

    {"the reply that drops the length",
     "ok L:10 Fil:1.75\n"
     "ok L:5 Fil:2.25\n"
     "ok L:7 Fil:1.25\n"
     "ok L:8 Fil:1.75\n"
     "ok L:9.5 Fil:1.75\n"
     "ok L:1 Fil:1.5\n"
     "ok L:2 Fil:1.75\n",
     // The length that dropped belongs to no spool: the reset cleared it. Spool 1
     // keeps its one reply. Spool 2 starts with the dropping reply's width 2.25
     // paired with the next length, 7, as the series pair by index; its widths
     // run one reply ahead of its lengths. Spool 3 pairs 2 with the width 1.5 of
     // the reply that dropped to 1.
     "1,10,10,0,1,1.75,,1.75,1.75,,,0\n"
     "2,7,9.5,2.5,3,1.75,0.5,1.25,2.25,0.25,0.25,1\n"
     "3,2,2,0,1,1.5,,1.5,1.5,,,0\n",
     {"No reply out of tolerance.",
      // The first row is out of tolerance: the stretch starts at the spool's start.
      "Longest stretch out of tolerance: 1 mm, from 7 to 8 mm.", "No reply out of tolerance."}},

    {"two stretches out of tolerance",
     "ok L:0 Fil:2.25\n"
     "ok L:10 Fil:1.25\n"
     "ok L:11 Fil:1.75\n"
     "ok L:12 Fil:2.25\n"
     "ok L:13 Fil:1.25\n"
     "ok L:14 Fil:2.25\n"
     "ok L:15 Fil:1.25\n"
     "ok L:16 Fil:2.25\n"
     "ok L:17 Fil:1.25\n",
     // Eight widths 0.5 off the mean 1.75 and one on it: sd = sqrt(2 / 8) = 0.5.
     // Out of tolerance: the first row counts no length, then 10 mm, then 6 x 1 mm.
     // Two rows over 10 mm beat six rows over 6 mm.
     "1,0,17,17,9,1.75,0.5,1.25,2.25,0.25,0.25,16\n",
     {"Longest stretch out of tolerance: 10 mm, from 0 to 10 mm."}},

    {"widths on the limits are within",
     "ok L:1 Fil:1.375\n"
     "ok L:2 Fil:2.125\n"
     "ok L:3 Fil:1.375\n"
     "ok L:4 Fil:2.125\n"
     "ok L:5 Fil:1.75\n",
     // Deviations 0.375 four times: sd = sqrt(4 x 0.140625 / 4) = 0.375, cp = 1/3.
     "1,1,5,4,5,1.75,0.375,1.375,2.125,0.3333333333333333,0.3333333333333333,0\n",
     {"No reply out of tolerance."}},

    // A first length below 0 drops at once, before any width; the width after it
    // never gets a length.
    {"no reply with both a length and a width", "ok L:-1 Fil:1.5\n", "", {}},
};

TEST(ReportFigures, FixturesWorkedOutByHand) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const QualityReport report = reportOf(c.audit);
        EXPECT_EQ(orv::report::csvTable(report).toStdString(),
                  std::string(orv::test::kCsvHeader) + c.rows);
        ASSERT_EQ(report.figures.size(), c.stretches.size());
        for (std::size_t i = 0; i < c.stretches.size(); ++i) {
            EXPECT_EQ(orv::report::stretchText(report.figures[i]).toStdString(), c.stretches[i]);
        }
    }
}

TEST(ReportFigures, SpoolRowsKeepTheMinimumAndMaximumWherePresent) {
    const QualityReport report = reportOf("ok L:1 Fil:1.75 Mn:1.5\n"
                                          "ok L:2 Fil:1.75 Mx:2 Mn:1.625\n"
                                          "ok L:3 Fil:2\n");
    ASSERT_EQ(report.spools.size(), 1u);
    using Row = orv::report::SpoolRow;
    EXPECT_EQ(report.spools[0].rows,
              (std::vector<Row>{{1, 1.75, 1.5, 2}, {2, 1.75, 1.625, {}}, {3, 2, {}, {}}}));
}

TEST(ReportFigures, TheDefaultToleranceIsNominal175PlusMinus005) {
    const Tolerance byDefault;
    EXPECT_EQ(byDefault.nominal, 1.75);
    EXPECT_EQ(byDefault.tolerance, 0.05);
    // Widths as the controller writes them on either limit are within.
    EXPECT_FALSE(byDefault.outside(1.70));
    EXPECT_FALSE(byDefault.outside(1.80));
    EXPECT_TRUE(byDefault.outside(1.69));
    EXPECT_TRUE(byDefault.outside(1.81));
}

TEST(ReportTables, TheTerminalTableAlignsEveryColumnRight) {
    const QualityReport report = reportOf(orv::test::kThreeSpools);
    const QStringList lines = orv::report::alignedTable(report).split(u'\n');
    ASSERT_EQ(lines.size(), 5); // four lines, each ended
    EXPECT_EQ(lines[0].toStdString(),
              "spool  start_mm  end_mm  length_mm  replies  mean_mm  sd_mm  "
              "min_mm  max_mm    cp   cpk  out_of_tolerance_mm");
    // Spool 3: an empty cell is blanks as wide as its column.
    EXPECT_EQ(lines[2].toStdString(), "    3         6       6          0        1      1.5        "
                                      "    1.5     1.5                                0");
    EXPECT_EQ(lines[4], QString());
}

} // namespace
