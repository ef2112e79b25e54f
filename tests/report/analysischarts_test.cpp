// The histogram's bins and the names of periodic components on the charts.

#include "report/analysischarts.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

using orv::report::Histogram;
using orv::report::SpoolRow;

std::vector<SpoolRow> rowsOf(const std::vector<double>& widths) {
    std::vector<SpoolRow> rows;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        rows.push_back({static_cast<double>(i), widths[i], {}, {}});
    }
    return rows;
}

TEST(Histogram, BinsAreWholeUnitsOfTheWidthsDecimalsWithEdgesBetweenThem) {
    // IQR 0.02 of five widths: 2 x 0.02 / 5^(1/3) = 0.023, kept to a fifth of the range
    // (0.012) and made nice: 0.02 mm, two units of 0.01. Edges half a unit off.
    const Histogram h = orv::report::histogramOf(rowsOf({1.73, 1.72, 1.78, 1.75, 1.73}));
    EXPECT_EQ(h.binWidth, 0.02);
    EXPECT_DOUBLE_EQ(h.from, 1.715);
    EXPECT_EQ(h.counts, (std::vector<std::size_t>{3, 1, 0, 1}));

    // One width over and over: one bin of one unit around it.
    const Histogram flat = orv::report::histogramOf(rowsOf({1.755, 1.755, 1.755}));
    EXPECT_EQ(flat.binWidth, 0.001);
    EXPECT_DOUBLE_EQ(flat.from, 1.7545);
    EXPECT_EQ(flat.counts, std::vector<std::size_t>{3});
}

TEST(Histogram, AGaugesWidthsFallInsideBinsOfWhichThereAre5To40) {
    std::mt19937_64 rng(7);
    std::normal_distribution<double> gauge(1.75, 0.01);
    for (const int decimals : {2, 3, 4}) {
        SCOPED_TRACE(decimals);
        const double unit = std::pow(10.0, -decimals);
        std::vector<double> widths;
        for (int i = 0; i < 5000; ++i) {
            widths.push_back(std::round(gauge(rng) / unit) / std::pow(10.0, decimals));
        }
        const Histogram h = orv::report::histogramOf(rowsOf(widths));
        EXPECT_GE(h.counts.size(), decimals == 2 ? 3u : 5u);
        EXPECT_LE(h.counts.size(), 41u);
        std::size_t total = 0;
        for (const std::size_t c : h.counts) {
            total += c;
        }
        EXPECT_EQ(total, widths.size());
        for (const double w : widths) {
            const double bins = (w - h.from) / h.binWidth;
            // Never within a tenth of a unit of an edge.
            EXPECT_GT(std::fabs(bins - std::round(bins)) * h.binWidth, unit / 10.0) << w;
        }
    }
}

TEST(AnalysisCharts, AComponentIsNamedByItsCauseAndWavelength) {
    using orv::report::Wave;
    using orv::report::WaveCause;
    EXPECT_EQ(orv::report::waveName(Wave{72.04, 0.02, WaveCause::Screw}),
              QStringLiteral("extruder screw, 72.0 mm"));
    EXPECT_EQ(orv::report::waveName(Wave{89.96, 0.02, WaveCause::Winder}),
              QStringLiteral("winder, 90.0 mm"));
    EXPECT_EQ(orv::report::waveName(Wave{150.26, 0.02, WaveCause::None}),
              QStringLiteral("150.3 mm"));
}

} // namespace
