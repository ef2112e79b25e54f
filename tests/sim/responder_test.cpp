/*
 * Unit tests drive a Responder with explicit millisecond timestamps instead of a real clock.
 * onLine hands it one request line and returns the writes it answers with. onTimer returns the
 * writes due at a given time, given how many bytes the reader has not yet taken. nextTimer says
 * when onTimer should be called next. The tests follow that chain of calls to check the burst and
 * stream rates, the cap on an unread backlog, replies that do not depend on the clock when a fixed
 * tick is set, the speed factor, and the scenario table.
 */
#include "tools/sim/protocol.h"
#include "tools/sim/responder.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace orv::sim {
namespace {

// Counts only '\n' bytes, so a last line with no line feed is not counted.
std::size_t countLines(const std::string& s) {
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
}

// From one request at 500 ms the loop follows nextTimer through one whole burst period. Every
// write must carry the time it was asked for and fall in the first kBurstOnMs of the period. The
// ±200 bytes around line rate × on-time leave room for a partial reply at either end.
TEST(Burst, RepliesFlowAtTheLineRateForOneSecondInThree) {
    Responder r(Model(1), {.scenario = Scenario::Burst});
    EXPECT_FALSE(r.nextTimer(0)); // nothing unasked before the first request
    ASSERT_EQ(r.onLine("M700\r\n", 500).size(), 1u);

    std::string sent;
    std::int64_t t = 500;
    while (t < 500 + kBurstPeriodMs) {
        for (auto& w : r.onTimer(t, 0)) {
            EXPECT_EQ(w.atMs, t);
            if (t - 500 >= kBurstOnMs) {
                ADD_FAILURE() << "sent outside the burst at " << t;
            }
            sent += w.bytes;
        }
        const auto next = r.nextTimer(t);
        ASSERT_TRUE(next);
        ASSERT_GT(*next, t);
        t = *next;
    }
    EXPECT_EQ(t, 500 + kBurstPeriodMs); // the next burst
    const double lineBytes = kLineBytesPerMs * kBurstOnMs;
    EXPECT_GT(static_cast<double>(sent.size()), lineBytes - 200);
    EXPECT_LT(static_cast<double>(sent.size()), lineBytes + 200);
    EXPECT_EQ(sent.back(), '\n');
    EXPECT_GT(countLines(sent), 200u);
}

// The backlog passed to onTimer only ever grows here, as if nobody read. The Responder must stop
// near 4096 bytes, plus at most one reply of about 200 bytes.
TEST(Burst, NothingPilesUpWhileNobodyReads) {
    Responder r(Model(1), {.scenario = Scenario::Burst});
    (void)r.onLine("M700\n", 0);
    std::size_t backlog = 0;
    for (std::int64_t t = 0; t < kBurstOnMs; t += 10) {
        for (const auto& w : r.onTimer(t, backlog)) {
            backlog += w.bytes.size();
        }
    }
    EXPECT_LT(backlog, 4096u + 200u);
    // once the reader is back, the line's rate holds again rather than a flood
    std::size_t after = 0;
    // With the backlog back at zero and time moved on, the writes must not make up for the time
    // spent blocked.
    for (const auto& w : r.onTimer(kBurstOnMs - 1, 0)) {
        after += w.bytes.size();
    }
    EXPECT_LT(after, 4096u + 200u);
}

TEST(Stream, RepliesFlowAtTheLineRateWithoutAPause) {
    // A tick of one model step: each status reply's elapsed time is 50 ms after the
    // one before, whichever way it was sent, so a reader can tell a gap or a repeat.
    Responder r(Model(1), {.scenario = Scenario::Stream, .tickMs = 50.0});
    EXPECT_FALSE(r.nextTimer(0));
    std::string sent = r.onLine("M700\r\n", 500).at(0).bytes;
    // Three burst periods, so any off phase in the stream would show up as a gap between timers.
    constexpr std::int64_t kRunMs = 3 * kBurstPeriodMs;
    for (std::int64_t t = 500; t < 500 + kRunMs;) {
        for (auto& w : r.onTimer(t, 0)) {
            sent += w.bytes;
        }
        // A reply to a request made mid-run must still fit the 50 ms sequence, because the check
        // below counts every line, asked for or not.
        if (t == 2000) {
            sent += r.onLine("M700\r\n", t).at(0).bytes; // a request between
        }
        const auto next = r.nextTimer(t);
        ASSERT_TRUE(next);
        // Timers at most 10 ms apart mean the stream never pauses.
        ASSERT_LE(*next, t + 10) << "a pause at " << t;
        t = *next;
    }
    const double lineBytes = kLineBytesPerMs * kRunMs;
    EXPECT_GT(static_cast<double>(sent.size()), lineBytes - 200);
    // The upper margin is 200 bytes wider to hold the extra requested reply.
    EXPECT_LT(static_cast<double>(sent.size()), lineBytes + 400);
    const std::regex elapsed("^ok D:(\\d+) /.*");
    // The first reply already carries D:50, one tick after the start, and each later line carries
    // 50 more.
    long long expected = 50;
    std::size_t from = 0;
    for (std::size_t end = sent.find('\n'); end != std::string::npos;
         from = end + 1, end = sent.find('\n', from)) {
        std::smatch m;
        const std::string line = sent.substr(from, end - from);
        ASSERT_TRUE(std::regex_match(line, m, elapsed)) << line;
        ASSERT_EQ(std::stoll(m[1].str()), expected);
        expected += 50;
    }
    EXPECT_GT(expected / 50, 700); // about 250 replies a second
}

// a gets its requests 333 ms apart and b gets them 1000 ms apart, offset by 17, yet every reply is
// byte-equal. With tickMs set, each request advances the model by one tick, not by the time
// passed.
TEST(Responder, FixedTickGivesTheSameRepliesWhateverTheClock) {
    Responder a(Model(3), {.tickMs = 333.0});
    Responder b(Model(3), {.tickMs = 333.0});
    for (int i = 0; i < 50; ++i) {
        const auto ra = a.onLine("M700\r\n", i * 333);
        const auto rb = b.onLine("M700\r\n", i * 1000 + 17);
        ASSERT_EQ(ra.size(), 1u);
        ASSERT_EQ(rb.size(), 1u);
        ASSERT_EQ(ra[0].bytes, rb[0].bytes);
    }
    // 50 requests × 0.333 s × 30 gives about 499.5, checked within 20.
    EXPECT_NEAR(a.model().status().lengthMm, 50 * 0.333 * 30.0, 20.0);
}

TEST(Responder, SpeedRunsTheModelFaster) {
    // Two requests 1000 ms apart at speed 60 should put the model's elapsed time at about 60 ×
    // 1000 = 60000 ms.
    Responder r(Model(3), {.speed = 60.0});
    (void)r.onLine("M700\n", 0);
    (void)r.onLine("M700\n", 1000);
    EXPECT_NEAR(static_cast<double>(r.model().status().elapsedMs), 60000.0, 100.0);
}

// There are ten scenarios, and each name maps back to its own id. The lookup is case-sensitive:
// "Normal" fails while the help text lists "normal".
TEST(Scenarios, EveryNameIsKnownAndDescribed) {
    EXPECT_EQ(scenarios().size(), 10u);
    for (const auto& s : scenarios()) {
        EXPECT_EQ(scenarioByName(s.name), s.id);
        EXPECT_GT(std::string(s.help).size(), 10u);
    }
    EXPECT_FALSE(scenarioByName("Normal"));
}

} // namespace
} // namespace orv::sim
