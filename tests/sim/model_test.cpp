/*
 * Checks the simulator's Model by stepping it in 0.333 s polls and reading the Status it reports:
 * length growth and cut-off per spool, running min, avg and max, width and speed wander,
 * temperature settling and remaining time. One run of 4000 polls is built once in SetUpTestSuite,
 * and every LongRun test reads it. Two seeds are compared through formatStatus to check that runs
 * repeat. The last test turns formatted replies into a log, reads it back with readSpools and
 * figuresOf, and looks for a screw pulsation in the spectrum.
 */
#include "report/figures.h"
#include "report/spools.h"
#include "tools/sim/model.h"
#include "tools/sim/protocol.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace orv::sim {
namespace {

// The figures of a reply as the program reads them back.
struct Shown {
    double avg, min, max;
};
// Parses the formatted reply with sscanf, skipping D, remaining time, L and Fil, so the test sees
// Avg, Mn and Mx after rounding; the count of 3 fails the test if any of them does not parse.
Shown shown(const Status& s) {
    Shown v{};
    const std::string reply = formatStatus(s);
    EXPECT_EQ(std::sscanf(reply.c_str(), "ok D:%*d /%*d L:%*f Fil:%*f Avg:%lf Mn:%lf Mx:%lf",
                          &v.avg, &v.min, &v.max),
              3)
        << reply;
    return v;
}

// A long run polled three times a second, over a dozen short spools.
class LongRun : public ::testing::Test {
protected:
    // Status is taken before each advance, so run_[0] is the untouched starting state.
    static void SetUpTestSuite() {
        Model model(42, ModelParams{.cutoffMm = 3000.0});
        for (int i = 0; i < 4000; ++i) { // about 22 minutes
            run_.push_back(model.status());
            model.advance(0.333);
        }
    }
    static std::vector<Status> run_;
};
std::vector<Status> LongRun::run_;

TEST_F(LongRun, LengthGrowsWithinASpoolAndDropsToZeroAtTheCutOff) {
    int changes = 0;
    for (std::size_t i = 1; i < run_.size(); ++i) {
        const Status& a = run_[i - 1];
        const Status& b = run_[i];
        if (b.spool == a.spool) {
            ASSERT_GE(b.lengthMm, a.lengthMm) << "at poll " << i;
            ASSERT_GE(b.elapsedMs, a.elapsedMs);
            // the puller speed sets the length produced
            const double seconds = static_cast<double>(b.elapsedMs - a.elapsedMs) / 1000.0;
            // Trapezoid rule: 333 ms at puller speeds of 30 and 31 mm/s should add 0.333 × 30.5 ≈
            // 10.16 mm, within 0.2 mm.
            EXPECT_NEAR(b.lengthMm - a.lengthMm, seconds * (a.pullerMmS + b.pullerMmS) / 2, 0.2);
        } else {
            ++changes;
            ASSERT_EQ(b.spool, a.spool + 1);
            // A new spool holds at most one poll of length at its speed, and fewer than one poll
            // of time.
            EXPECT_LT(b.lengthMm, 0.333 * b.pullerMmS + 1e-9);
            EXPECT_LT(b.elapsedMs, 334);
            // The old spool ended within one poll of the cutoff at up to 40 mm/s: above 3000 −
            // 13.32 = 2986.68 mm.
            EXPECT_GT(a.lengthMm, 3000.0 - 0.333 * 40);
        }
        ASSERT_LT(b.lengthMm, 3000.0);
    }
    // About 1332 s of run with 3000 mm spools should give at least ten spool changes.
    EXPECT_GE(changes, 10);
}

TEST_F(LongRun, RunningFiguresBracketTheAverage) {
    for (const Status& s : run_) {
        ASSERT_LE(s.minMm, s.avgMm);
        ASSERT_LE(s.avgMm, s.maxMm);
        ASSERT_LE(s.minMm, s.widthMm);
        ASSERT_GE(s.maxMm, s.widthMm);
        // The order must also hold after the reply rounds to two decimals.
        const Shown v = shown(s);
        ASSERT_LE(v.min, v.avg);
        ASSERT_LE(v.avg, v.max);
    }
}

TEST_F(LongRun, RunningFiguresStartAfreshWithEachSpool) {
    for (std::size_t i = 1; i < run_.size(); ++i) {
        if (run_[i].spool != run_[i - 1].spool) {
            // a few gauge samples only: the range is far narrower than over a spool
            EXPECT_LT(run_[i].maxMm - run_[i].minMm, run_[i - 1].maxMm - run_[i - 1].minMm);
        }
    }
}

TEST_F(LongRun, WidthWandersAroundNominalAndTheSpeedsReact) {
    double lowP = 1e9, highP = 0, lowE = 1e9, highE = 0;
    for (const Status& s : run_) {
        ASSERT_GT(s.widthMm, 1.60);
        ASSERT_LT(s.widthMm, 1.90);
        lowP = std::min(lowP, s.pullerMmS);
        highP = std::max(highP, s.pullerMmS);
        lowE = std::min(lowE, s.extruderRpm);
        highE = std::max(highE, s.extruderRpm);
        EXPECT_NEAR(s.avgMm, 1.75, 0.03);
    }
    EXPECT_GT(highP - lowP, 0.3);
    EXPECT_GT(highE - lowE, 0.05);
    // The last spool's range must be wider than 0.01 mm.
    EXPECT_GT(run_.back().maxMm - run_.back().minMm, 0.01); // noise
}

TEST_F(LongRun, TemperatureApproachesItsSetpoint) {
    for (std::size_t i = 1; i < run_.size(); ++i) {
        // The distance to the setpoint never grows from one poll to the next.
        ASSERT_LE(std::abs(run_[i].tempC - run_[i].setpointC),
                  std::abs(run_[i - 1].tempC - run_[i - 1].setpointC));
    }
    EXPECT_LT(run_.front().tempC, 200.0);
    EXPECT_NEAR(run_.back().tempC, 220.0, 0.05);
}

TEST_F(LongRun, RemainingTimeIsTheRestOfTheSpoolAtTheCurrentSpeed) {
    for (const Status& s : run_) {
        // For example, 1500 mm left at 30 mm/s gives 50000 ms, within 1 ms.
        ASSERT_NEAR(static_cast<double>(s.remainingMs),
                    (3000.0 - s.lengthMm) / s.pullerMmS * 1000.0, 1.0);
    }
}

// Equal seeds must give identical replies at every step, and seed 6 must differ from seed 5 at
// least once in 200 steps.
TEST(Model, SameSeedSameRunOtherSeedOtherRun) {
    Model a(5), b(5), c(6);
    bool differs = false;
    for (int i = 0; i < 200; ++i) {
        a.advance(0.333);
        b.advance(0.333);
        c.advance(0.333);
        ASSERT_EQ(formatStatus(a.status()), formatStatus(b.status()));
        differs = differs || formatStatus(a.status()) != formatStatus(c.status());
    }
    EXPECT_TRUE(differs);
}

// A spool polled three times a second as a log does, through the report's reading.
orv::report::SpoolFigures polledSpool(std::uint64_t seed, double pulsationMm) {
    // A 10000 mm cutoff keeps all 900 polls in one spool; the replies are joined with CRLF, and
    // readSpools must find exactly one spool.
    Model model(seed, ModelParams{.cutoffMm = 10000.0, .screwPulsationMm = pulsationMm});
    QByteArray audit;
    for (int i = 0; i < 900; ++i) { // 5 minutes, about 9 m
        model.advance(0.333);
        audit += QByteArray::fromStdString(formatStatus(model.status())) + "\r\n";
    }
    QBuffer buffer(&audit);
    buffer.open(QIODevice::ReadOnly);
    const orv::report::SpoolRun run = orv::report::readSpools(buffer);
    EXPECT_EQ(run.spools.size(), 1u);
    return orv::report::figuresOf(run.spools.at(0), orv::report::Tolerance{});
}

TEST(Model, ASurgingScrewShowsAsAWaveOneScrewTurnLong) {
    for (const std::uint64_t seed : {1, 2, 3}) {
        SCOPED_TRACE(seed);
        const orv::report::Spectrum surging = polledSpool(seed, 0.01).spectrum;
        ASSERT_FALSE(surging.waves.empty());
        EXPECT_EQ(surging.waves[0].cause, orv::report::WaveCause::Screw);
        // The strongest wave must lie within 3 % of the screw's wavelength.
        EXPECT_NEAR(surging.waves[0].wavelength, *surging.screwWavelength,
                    0.03 * *surging.screwWavelength);
        // Less than all of it: the turn's length wanders with the speeds.
        EXPECT_GT(surging.waves[0].amplitude, 0.005);
        // A pulsation of 0.01 mm must show an amplitude above 0.005 and at most 0.0125.
        EXPECT_LE(surging.waves[0].amplitude, 0.0125);
        // By default the screw runs smoothly.
        for (const orv::report::Wave& w : polledSpool(seed, 0.0).spectrum.waves) {
            EXPECT_NE(w.cause, orv::report::WaveCause::Screw) << w.wavelength << " mm";
        }
    }
}

} // namespace
} // namespace orv::sim
