// Spools and their figures from small audit files, worked out by hand (see
// fixtures.h for the nominal width, the tolerance and why the figures are exact).

#include "report/documents.h"
#include "report/figures.h"
#include "report/spools.h"
#include "report/tables.h"
#include "tests/report/fixtures.h"

#include <QBuffer>
#include <cmath>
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
     {"Longest stretch out of tolerance: 20.5 mm, from 0.0 to 20.5 mm.",
      "No reply out of tolerance.", "No reply out of tolerance."}},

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
     // Spool 2's moving ranges are 1 and 0.5, as spool 1's of the three-spool fixture.
     "1,10,10,0,1,1.75,,1.75,1.75,,,0,,,,,,,,,,,,,\n"
     "2,7,9.5,2.5,3,1.75,0.5,1.25,2.25,0.18799999999999997,0.18799999999999997,1,"
     "0.6648936170212767,0.25,0.25,453254.70475373644,,,,,,,,,\n"
     "3,2,2,0,1,1.5,,1.5,1.5,,,0,,,,,,,,,,,,,\n",
     {"No reply out of tolerance.",
      // The first row is out of tolerance: the stretch starts at the spool's start.
      "Longest stretch out of tolerance: 1.0 mm, from 7.0 to 8.0 mm.",
      "No reply out of tolerance."}},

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
     // Two rows over 10 mm beat six rows over 6 mm. Moving ranges 1, 0.5, 0.5 and
     // five of 1 have the mean 0.875: cp = 0.75 / (6 x 0.875 / 1.128) = 0.16114.
     "1,0,17,17,9,1.75,0.5,1.25,2.25,0.16114285714285712,0.16114285714285712,16,"
     "0.7757092198581561,0.25,0.25,453254.70475373644,,,,,,,,,\n",
     {"Longest stretch out of tolerance: 10.0 mm, from 0.0 to 10.0 mm."}},

    {"widths on the limits are within",
     "ok L:1 Fil:1.375\n"
     "ok L:2 Fil:2.125\n"
     "ok L:3 Fil:1.375\n"
     "ok L:4 Fil:2.125\n"
     "ok L:5 Fil:1.75\n",
     // Deviations 0.375 four times: sd = sqrt(4 x 0.140625 / 4) = 0.375, pp = 1/3;
     // the limits lie one sd from the mean: 10^6 x erfc(1 / sqrt 2) = 317310.5 ppm.
     // Moving ranges 0.75 three times and 0.375: sd_within = 0.65625 / 1.128.
     "1,1,5,4,5,1.75,0.375,1.375,2.125,0.21485714285714286,0.21485714285714286,0,"
     "0.5817819148936171,0.3333333333333333,0.3333333333333333,317310.5078629141,,,,,,,,,\n",
     {"No reply out of tolerance."}},

    {"a steady drift: capable in the short term, not overall",
     "ok L:0 Fil:1.5\n"
     "ok L:1 Fil:1.625\n"
     "ok L:2 Fil:1.75\n"
     "ok L:3 Fil:1.875\n"
     "ok L:4 Fil:2\n",
     // Every moving range is 0.125: sd_within = 0.125 / 1.128 and cp = cpk =
     // 0.75 / (6 x 0.125 / 1.128) = 1.128. sd = sqrt(0.15625 / 4) = 0.19764, so
     // pp = ppk = 0.75 / (6 sd) = 0.63246; the limits lie 1.8974 sd from the mean:
     // 10^6 x erfc(1.8974 / sqrt 2) = 57779.6 ppm.
     "1,0,4,4,5,1.75,0.19764235376052372,1.5,2,1.128,1.128,0,0.11081560283687944,"
     "0.6324555320336759,0.6324555320336759,57779.57112359727,,,,,,,,,\n",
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

TEST(ReportFigures, ASpoolsSpeedsAreTheMediansOverItsReplies) {
    const QualityReport report = reportOf("ok L:1 Fil:1.75 E:20 P:30 W:10\n"
                                          "ok L:2 Fil:1.75 E:30 P:31 W:slow\n"
                                          "ok L:3 Fil:1.75 E:26 P:29\n"
                                          // Drops: its speeds are the next spool's.
                                          "ok L:1 Fil:1.75 E:50 P:60 W:40\n"
                                          "ok L:2 Fil:1.75 E:40\n");
    ASSERT_EQ(report.spools.size(), 2u);
    using Speeds = orv::report::LineSpeeds;
    // A winder text that is no number is left out.
    EXPECT_EQ(report.spools[0].speeds, (Speeds{26.0, 30.0, 10.0}));
    EXPECT_EQ(report.spools[1].speeds, (Speeds{45.0, 60.0, 40.0}));
    // One screw turn makes 60 x 30 / 26 mm of filament, one winder turn 60 x 30 / 10.
    EXPECT_EQ(report.figures[0].spectrum.screwWavelength, 60.0 * 30.0 / 26.0);
    EXPECT_EQ(report.figures[0].spectrum.winderWavelength, 180.0);
}

TEST(ReportFigures, TheDefaultToleranceIsNominal175PlusMinus005) {
    const Tolerance byDefault;
    EXPECT_EQ(byDefault.nominal, 1.75);
    EXPECT_EQ(byDefault.tolerance, 0.05);
}

TEST(ReportFigures, AWidthWrittenOnALimitIsWithin) {
    // The limits as their texts add up: 2.85 - 0.05 in doubles is 2.8000000000000003,
    // which would put a width of 2.80 outside.
    struct Limits {
        Tolerance tolerance;
        double lower, upper; // widths as the controller writes the limits
        double below, above; // and the widths next to them outside
    };
    const Limits cases[] = {
        {{1.75, 0.05}, 1.70, 1.80, 1.69, 1.81},
        {{2.85, 0.05}, 2.80, 2.90, 2.79, 2.91},
        {{2.85, 0.03}, 2.82, 2.88, 2.819, 2.881},
        {{1.75, 0.015}, 1.735, 1.765, 1.734, 1.766},
    };
    for (const Limits& c : cases) {
        SCOPED_TRACE(c.tolerance.nominal);
        EXPECT_EQ(c.tolerance.lower(), c.lower);
        EXPECT_EQ(c.tolerance.upper(), c.upper);
        EXPECT_FALSE(c.tolerance.outside(c.lower));
        EXPECT_FALSE(c.tolerance.outside(c.upper));
        EXPECT_TRUE(c.tolerance.outside(c.below));
        EXPECT_TRUE(c.tolerance.outside(c.above));
    }
}

// Lengths as the controller writes them, in tenths: their differences and sums in
// doubles carry noise (3157.2000000000003, 66.90000000000009).
constexpr const char* kTenths = "ok L:10.1 Fil:1.75\n"
                                "ok L:13.3 Fil:2.25\n"
                                "ok L:17.6 Fil:2.25\n"
                                "ok L:3100.4 Fil:1.75\n"
                                "ok L:3167.3 Fil:2.25\n";

TEST(ReportFigures, LengthsAddUpAsTheirTextsDo) {
    const QualityReport report = reportOf(kTenths);
    ASSERT_EQ(report.figures.size(), 1u);
    const QStringList cells = orv::report::tableCells(report.figures[0]);
    EXPECT_EQ(cells[3], QStringLiteral("3157.2"));
    // 3.2 + 4.3 + 66.9
    EXPECT_EQ(cells[11], QStringLiteral("74.4"));
    EXPECT_EQ(orv::report::stretchText(report.figures[0]).toStdString(),
              "Longest stretch out of tolerance: 66.9 mm, from 3100.4 to 3167.3 mm.");
    // Widths keep every digit for a machine: sd = sqrt(0.3 / 4).
    EXPECT_EQ(cells[6].toDouble(), std::sqrt(0.075));
}

TEST(ReportFigures, APersonReadsFiguresRoundedToTheirDecimals) {
    // Mean 2.05, sd sqrt(0.075) = 0.27386.
    // Moving ranges 0.5, 0, 0.5 and 0.5: sd_within = 0.375 / 1.128 = 0.3324, cp = 0.376
    // and cpk = 0.075 / (3 sd_within) = 0.0752; pp = 0.4564, ppk = 0.0913, and the
    // limits lie -2.4648 and 0.2739 sd from the mean: 10^6 x (0.00686 + 0.39209) ppm.
    EXPECT_EQ(
        orv::report::displayCells(reportOf(kTenths).figures[0]).mid(0, 16),
        (QStringList{"1", "10.1", "3167.3", "3157.2", "5", "2.0500", "0.2739", "1.7500", "2.2500",
                     "0.38", "0.08", "74.4", "0.3324", "0.46", "0.09", "398951.03"}));

    using orv::report::Figure;
    struct Shown {
        double value;
        Figure figure;
        const char* text;
    };
    const Shown cases[] = {
        {3157.2000000000003, Figure::Length, "3157.2"},
        {69.50000000000034, Figure::Length, "69.5"},
        {1.7503212851405623, Figure::Width, "1.7503"},
        {1.3333333333333333, Figure::Index, "1.33"},
        {260000, Figure::Count, "260000"},
        {0, Figure::Length, "0.0"},
        // Rounded to nothing, a negative value loses its sign.
        {-0.00001, Figure::Width, "0.0000"},
        {-0.25, Figure::Index, "-0.25"},
    };
    for (const Shown& c : cases) {
        EXPECT_EQ(orv::report::displayText(c.value, c.figure).toStdString(), c.text) << c.value;
    }
}

TEST(ReportTables, TheTerminalTableAlignsEveryColumnRightInTwoParts) {
    const QualityReport report = reportOf(orv::test::kThreeSpools);
    const QStringList lines = orv::report::alignedTable(report).split(u'\n');
    ASSERT_EQ(lines.size(), 10); // nine lines, each ended
    EXPECT_EQ(
        lines[0].toStdString(),
        "spool  start_mm  end_mm  length_mm  replies  mean_mm   sd_mm  min_mm  max_mm    cp   "
        "cpk  out_of_tolerance_mm  sd_within_mm    pp   ppk  ppm_expected");
    EXPECT_EQ(lines[1].toStdString(),
              "    1       0.0    20.5       20.5        3   1.7500  0.5000  1.2500  2.2500  0.19  "
              "0.19                 20.5        0.6649  0.25  0.25     453254.70");
    // Spool 3: an empty cell is blanks as wide as its column; none end a line.
    EXPECT_EQ(lines[2].toStdString(),
              "    3       6.0     6.0        0.0        1   1.5000          "
              "1.5000  1.5000                              0.0");
    EXPECT_EQ(lines[4], QString());
    EXPECT_EQ(lines[5].toStdString(),
              "spool  wave1_mm  wave1_amp_mm  wave1_cause  wave2_mm  wave2_amp_mm  wave2_cause  "
              "wave3_mm  wave3_amp_mm  wave3_cause");
    EXPECT_EQ(lines[6].toStdString(), "    1");
    EXPECT_EQ(lines[9], QString());
}

} // namespace
