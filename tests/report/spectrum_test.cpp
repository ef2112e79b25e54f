// Periodic components found in spools with planted sinusoids and gauge noise,
// replayed from audit files as the report reads them.

#include "report/figures.h"
#include "report/spectrum.h"
#include "report/spools.h"

#include <QBuffer>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>

namespace {

using orv::report::Wave;
using orv::report::WaveCause;

struct Planted {
    double wavelength; // mm
    double amplitude;  // mm
};

// A spool of `replies` replies about 10 mm apart (9 to 11 mm, in tenths), the line
// standing for four replies after every 50th, widths 1.75 mm plus the planted waves
// at random phases and white gauge noise of 0.004 mm sd, written to 4 decimals. The
// speeds make one screw turn 60 x 30 / 25 = 72 mm of filament and one winder turn
// 60 x 30 / 20 = 90 mm.
QByteArray spoolFile(std::uint64_t seed, const std::vector<Planted>& waves, int replies = 400) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.004);
    std::uniform_int_distribution<int> tenths(90, 110);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    std::vector<double> phases;
    for (std::size_t i = 0; i < waves.size(); ++i) {
        phases.push_back(phase(rng));
    }
    QByteArray text;
    int length = 0; // tenths of a mm
    for (int i = 0; i < replies; ++i) {
        double width = 1.75 + noise(rng);
        for (std::size_t w = 0; w < waves.size(); ++w) {
            width += waves[w].amplitude *
                     std::sin(2.0 * std::numbers::pi * (length / 10.0) / waves[w].wavelength +
                              phases[w]);
        }
        text += QStringLiteral("ok L:%1 Fil:%2 E:25.00 P:30.00 W:20\n")
                    .arg(length / 10.0, 0, 'f', 1)
                    .arg(width, 0, 'f', 4)
                    .toLatin1();
        if (i % 55 >= 50) {
            continue; // the line stands
        }
        length += tenths(rng);
    }
    return text;
}

orv::report::SpoolFigures figuresOf(QByteArray audit) {
    QBuffer buffer(&audit);
    buffer.open(QIODevice::ReadOnly);
    const orv::report::SpoolRun run = orv::report::readSpools(buffer);
    EXPECT_EQ(run.spools.size(), 1u);
    return orv::report::figuresOf(run.spools.at(0), orv::report::Tolerance{});
}

// Within 3 % of the planted wavelength and 25 % of its amplitude.
bool matches(const Wave& found, const Planted& planted) {
    return std::fabs(found.wavelength - planted.wavelength) <= 0.03 * planted.wavelength &&
           std::fabs(found.amplitude - planted.amplitude) <= 0.25 * planted.amplitude;
}

TEST(Spectrum, FindsPlantedWavesStrongestFirstWithTheirCauses) {
    const Planted screw{72.0, 0.02};
    const Planted unrelated{150.0, 0.015};
    const Planted winder{90.0, 0.015};
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        const orv::report::SpoolFigures f = figuresOf(spoolFile(seed, {screw, unrelated, winder}));
        const orv::report::Spectrum& s = f.spectrum;
        EXPECT_EQ(s.screwWavelength, 72.0);
        EXPECT_EQ(s.winderWavelength, 90.0);
        ASSERT_EQ(s.waves.size(), 3u);
        EXPECT_TRUE(matches(s.waves[0], screw))
            << s.waves[0].wavelength << " mm, " << s.waves[0].amplitude << " mm";
        EXPECT_EQ(s.waves[0].cause, WaveCause::Screw);
        // The two of equal amplitude in either order.
        const bool winderSecond = matches(s.waves[1], winder);
        const Wave& w = s.waves[winderSecond ? 1 : 2];
        const Wave& u = s.waves[winderSecond ? 2 : 1];
        EXPECT_TRUE(matches(w, winder)) << w.wavelength << " mm, " << w.amplitude << " mm";
        EXPECT_EQ(w.cause, WaveCause::Winder);
        EXPECT_TRUE(matches(u, unrelated)) << u.wavelength << " mm, " << u.amplitude << " mm";
        EXPECT_EQ(u.cause, WaveCause::None);

        // The search: 3 median steps (near 10 mm) to a quarter of the spool.
        ASSERT_FALSE(s.empty());
        EXPECT_NEAR(s.wavelengths.back(), 30.0, 1.5);
        EXPECT_NEAR(s.wavelengths.front(), (f.end - f.start) / 4.0, 0.02 * f.end);

        const QStringList cells = orv::report::tableCells(f);
        EXPECT_EQ(cells[18], QStringLiteral("screw"));
        EXPECT_EQ(orv::report::displayCells(f)[18], QStringLiteral("extruder screw"));
    }
}

TEST(Spectrum, GaugeNoiseAloneListsNothing) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        const orv::report::SpoolFigures f = figuresOf(spoolFile(seed, {}));
        EXPECT_FALSE(f.spectrum.empty());
        EXPECT_TRUE(f.spectrum.waves.empty())
            << "seed " << seed << ": " << f.spectrum.waves[0].wavelength << " mm";
        EXPECT_EQ(orv::report::tableCells(f).mid(16), QStringList(9, QString()));
    }
    // However long the spool: here 100000 replies, about 1 km.
    const orv::report::SpoolFigures f = figuresOf(spoolFile(99, {}, 100000));
    EXPECT_GT(f.spectrum.wavelengths.size(), 50000u); // each a chance for noise to stand out
    EXPECT_TRUE(f.spectrum.waves.empty()) << f.spectrum.waves[0].wavelength << " mm";
}

TEST(Spectrum, AWaveIsListedOnceNotWithItsWindowsSideLobesNorADriftsOnes) {
    // Long spools have a low noise floor: the window's side lobes around a strong
    // wave, or around the slow drift below the search, stand well above it.
    const orv::report::SpoolFigures f = figuresOf(spoolFile(5, {{72.0, 0.02}}, 20000));
    ASSERT_EQ(f.spectrum.waves.size(), 1u);
    EXPECT_TRUE(matches(f.spectrum.waves[0], {72.0, 0.02})) << f.spectrum.waves[0].wavelength;
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        // One period over three spool lengths, about 600 m.
        const orv::report::SpoolFigures drift =
            figuresOf(spoolFile(seed, {{600000.0, 0.03}}, 20000));
        EXPECT_TRUE(drift.spectrum.waves.empty()) << drift.spectrum.waves[0].wavelength << " mm";
    }
}

TEST(Spectrum, NothingToSearchOrNothingAboveZero) {
    // Ten replies: a quarter of the spool is shorter than three steps.
    orv::report::SpoolFigures f = figuresOf(spoolFile(1, {{72.0, 0.02}}, 10));
    EXPECT_TRUE(f.spectrum.empty());
    EXPECT_TRUE(f.spectrum.waves.empty());
    // A width that never changes: every amplitude is 0, four times 0 included.
    QByteArray flat;
    for (int i = 0; i < 200; ++i) {
        flat += QByteArray("ok L:") + QByteArray::number(i * 10) + " Fil:1.75\n";
    }
    f = figuresOf(flat);
    EXPECT_FALSE(f.spectrum.empty());
    EXPECT_TRUE(f.spectrum.waves.empty());
    EXPECT_FALSE(f.spectrum.screwWavelength);
}

TEST(Spectrum, ACauseIsTheTurnWithin5PercentTheNearerOfTwo) {
    using orv::report::causeOf;
    struct Match {
        double wavelength;
        std::optional<double> screw, winder;
        WaveCause cause;
    };
    const Match cases[] = {
        {75.5, 72.0, 90.0, WaveCause::Screw},  // 4.9 % off
        {76.0, 72.0, 90.0, WaveCause::None},   // 5.6 %
        {68.5, 72.0, 90.0, WaveCause::Screw},  // -4.9 %
        {86.0, 72.0, 90.0, WaveCause::Winder}, // -4.4 %
        {72.0, std::nullopt, 72.0, WaveCause::Winder},
        {73.5, 72.0, 76.0, WaveCause::Screw},  // 2.1 % against 3.3 %
        {74.5, 72.0, 76.0, WaveCause::Winder}, // 3.5 % against 2.0 %
        {72.0, std::nullopt, std::nullopt, WaveCause::None},
    };
    for (const Match& c : cases) {
        EXPECT_EQ(causeOf(c.wavelength, c.screw, c.winder), c.cause) << c.wavelength;
    }
}

} // namespace
