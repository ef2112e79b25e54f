// The simulator program itself, driven through its pseudo-terminal.

#include "tests/support/eventloop.h"
#include "tests/support/pty.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::sim::testing {
namespace {

using test::SimProcess;
using test::steadyNowMs;
using test::Terminal;

// The exact shape of a normal status reply, ending in a single LF. Every line that must be an
// ordinary reply is matched against it.
const std::regex kStatus(R"(ok D:\d+ /\d+ L:\d+\.\d Fil:\d\.\d\d Avg:\d\.\d\d Mn:\d\.\d\d )"
                         R"(Mx:\d\.\d\d E:\d+\.\d\d P:\d+\.\d\d W:\d+ T0:\d+\.\d /\d+\.\d\n)");
constexpr const char* kRequest = "M700\r\n";

// Files sit under ORVANTA_TEST_TMP, or /tmp when it is unset, and are prefixed with the running
// test's name so tests do not share them. It must be called inside a running test, because it
// reads current_test_info.
std::string tmpPath(const std::string& name) {
    const char* dir = std::getenv("ORVANTA_TEST_TMP");
    const std::string base = dir ? dir : "/tmp";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return base + "/" + info->name() + "_" + name;
}

// The bytes the simulator has read so far (its pseudo-terminal, and files at the start).
std::uint64_t bytesRead(const SimProcess& sim) {
    // rchar counts bytes passed through read calls of every kind, files included. The result is 0
    // when the file cannot be read or has no such key.
    std::ifstream io("/proc/" + std::to_string(sim.pid()) + "/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return 0;
}

// The simulator has read `count` bytes more than `before` and waits again: what it
// sends for them (it answers a line in the pass that reads it) has gone out by then.
bool tookIn(const SimProcess& sim, std::uint64_t before, std::uint64_t count) {
    // Both conditions must hold: enough bytes counted, and the process's state field in
    // /proc/<pid>/stat reading 'S', which means sleeping and so waiting again.
    if (bytesRead(sim) < before + count) {
        return false;
    }
    std::ifstream stat("/proc/" + std::to_string(sim.pid()) + "/stat");
    std::string pid;
    std::string name;
    char state = '?';
    stat >> pid >> name >> state;
    return state == 'S';
}

// Each line keeps its '\n', and an unended tail is dropped: "a\nb" gives {"a\n"}.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t lf; (lf = text.find('\n', from)) != std::string::npos; from = lf + 1) {
        lines.push_back(text.substr(from, lf + 1 - from));
    }
    return lines;
}

// The pseudo-terminal path must begin with /dev/pts/. CRLF and bare LF requests must both get a
// status reply, and any other command must get "ok\n".
TEST(Simulator, AnswersStatusRequestsAndOtherCommandsWithLfEndedLines) {
    SimProcess sim(ORVANTA_SIM_EXE, {"--seed", "1"});
    ASSERT_EQ(sim.path().rfind("/dev/pts/", 0), 0u) << sim.path();
    Terminal port(sim.path());
    for (const char* request : {"M700\r\n", "M700\n"}) {
        port.send(request);
        const std::string reply = port.readLine();
        EXPECT_TRUE(std::regex_match(reply, kStatus)) << reply;
    }
    port.send("G28 X\r\n");
    EXPECT_EQ(port.readLine(), "ok\n");
    // a request split across writes is one request
    const std::uint64_t before = bytesRead(sim);
    port.send("M7");
    // The test waits without reading until "M7" has been taken in and the simulator sleeps again.
    // Then readFor(0) shows that nothing was answered for half a request.
    ASSERT_TRUE(test::waitUntil([&] { return tookIn(sim, before, 2); }));
    EXPECT_EQ(port.readFor(0), "");
    port.send("00\r\n");
    EXPECT_TRUE(std::regex_match(port.readLine(), kStatus));
    // nothing is echoed and nothing comes unasked
    EXPECT_EQ(port.readFor(200), "");
}

// The same device is opened and closed three times, and each new open must still get its request
// answered.
TEST(Simulator, SurvivesTheProgramClosingAndReopeningThePort) {
    SimProcess sim(ORVANTA_SIM_EXE, {});
    for (int round = 0; round < 3; ++round) {
        Terminal port(sim.path());
        port.send(kRequest);
        EXPECT_TRUE(std::regex_match(port.readLine(), kStatus)) << "round " << round;
    }
}

// Fields 14 and 15 of /proc/<pid>/stat are user and system CPU time in clock ticks. Their sum may
// grow by at most 6 while the simulator sits with no reader for 0.6 s.
TEST(Simulator, IdlesWithoutSpinningOnceTheProgramHasGone) {
    SimProcess sim(ORVANTA_SIM_EXE, {});
    {
        Terminal port(sim.path());
        port.send(kRequest);
        (void)port.readLine();
    }
    auto cpuTicks = [&] {
        std::ifstream stat("/proc/" + std::to_string(sim.pid()) + "/stat");
        std::string field;
        long long ticks = 0;
        for (int i = 1; i <= 15 && stat >> field; ++i) {
            if (i == 14 || i == 15) {
                ticks += std::stoll(field);
            }
        }
        return ticks;
    };
    const long long before = cpuTicks();
    ::usleep(600 * 1000);
    EXPECT_LE(cpuTicks() - before, 6) << "clock ticks of CPU in 0.6 s of idling";
}

TEST(Simulator, LinkPointsToTheDeviceUntilTheSimulatorIsStopped) {
    // A stale link to a missing target is made first, so the test shows that --link replaces it
    // rather than failing.
    const std::string link = tmpPath("port");
    std::remove(link.c_str());
    ASSERT_EQ(::symlink("/nonexistent", link.c_str()), 0); // left over from an earlier run
    SimProcess sim(ORVANTA_SIM_EXE, {"--link", link});
    char target[256] = {};
    // readlink writes no terminating NUL. The zeroed buffer and the size less one keep target a
    // proper C string.
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(sim.path(), target);
    {
        Terminal port(link);
        port.send(kRequest);
        EXPECT_TRUE(std::regex_match(port.readLine(), kStatus));
    }
    // stop() returns a wait status. A clean exit 0 must also remove the link.
    const int status = sim.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat st {};
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the link is still there";
}

// The simulator replies from a three-line script and returns 0.5 s after SIGUSR1. The signal must
// hang up the open port, remove the link, and then print a new device path no sooner than 500 ms
// later, with the link pointing to that path. The next reply being "ok L:2" shows the script
// position survived the return.
TEST(Simulator, OnSigusr1TheLineVanishesAndComesBackAtTheSameLink) {
    const std::string link = tmpPath("port");
    std::remove(link.c_str());
    const std::string script = tmpPath("script.txt");
    {
        std::ofstream out(script, std::ios::binary);
        out << "ok L:1\nok L:2\nok L:3\n";
    }
    SimProcess sim(ORVANTA_SIM_EXE, {"--link", link, "--script", script, "--return-after", "0.5"});
    struct stat st {};
    {
        Terminal port(link);
        port.send(kRequest);
        EXPECT_EQ(port.readLine(), "ok L:1\n");
        const std::uint64_t before = bytesRead(sim);
        port.send("M7"); // half a request, lost with the line
        ASSERT_TRUE(test::waitUntil([&] { return tookIn(sim, before, 2); }));
        ASSERT_EQ(port.readFor(0), "");
        const std::int64_t vanished = steadyNowMs();
        sim.signal(SIGUSR1);
        // The program's side hangs up and the link goes.
        pollfd p{port.fd(), POLLIN, 0};
        // POLLIN is asked for, but a hangup is reported through revents whether or not it was
        // requested.
        ASSERT_EQ(::poll(&p, 1, 3000), 1);
        EXPECT_NE(p.revents & POLLHUP, 0);
        // Checks the link every 5 ms for up to 3 s.
        for (const std::int64_t end = steadyNowMs() + 3000;
             ::lstat(link.c_str(), &st) == 0 && steadyNowMs() < end;) {
            ::usleep(5000);
        }
        EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the link is still there";

        // The next line the simulator prints, waited for up to 5 s, names the new device.
        const std::string device = sim.nextLine(5000);
        EXPECT_GE(steadyNowMs() - vanished, 500);
        ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
        char target[256] = {};
        ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(device, target);
    }
    Terminal port(link);
    port.send(kRequest);
    EXPECT_EQ(port.readLine(), "ok L:2\n"); // the replies go on where they were
    const int status = sim.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(::lstat(link.c_str(), &st), 0);
}

// Each record row is a steady-clock millisecond time, a space, then the request with bytes
// escaped: CR becomes \r, LF becomes \n, and byte 0xE9 becomes \xE9 in capitals. Comparing against
// steadyNowMs shows the record uses the same monotonic clock as the test.
TEST(Simulator, RecordsEveryRequestWithItsMonotonicTime) {
    const std::string record = tmpPath("record.txt");
    std::remove(record.c_str());
    SimProcess sim(ORVANTA_SIM_EXE, {"--record", record});
    Terminal port(sim.path());
    const std::int64_t start = steadyNowMs();
    for (const char* request : {"M700\r\n", "M700\r\n", "hello\xe9\n"}) {
        port.send(request);
        (void)port.readLine();
        ::usleep(100 * 1000);
    }
    const std::int64_t end = steadyNowMs();
    sim.stop();
    std::ifstream in(record);
    std::vector<std::pair<long long, std::string>> rows;
    long long ms;
    std::string rest;
    // ms takes the number, and rest keeps the remainder of the line, including its leading space.
    while (in >> ms && std::getline(in, rest)) {
        rows.emplace_back(ms, rest);
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].second, " M700\\r\\n");
    EXPECT_EQ(rows[2].second, " hello\\xE9\\n");
    EXPECT_GE(rows[0].first, start);
    EXPECT_LE(rows[2].first, end);
    EXPECT_GE(rows[1].first - rows[0].first, 100);
    EXPECT_GE(rows[2].first - rows[1].first, 100);
}

// Script escapes traced: "ok L:2\r\c" sends "ok L:2\r", since \c drops the line's own LF. "ok
// L:3\r" keeps that LF. A lone "\c" sends nothing, "ok A\nok B" sends two lines at once, and
// "\x00" becomes a NUL. The seventh request comes after the script has run out and must get
// silence.
TEST(Simulator, ScriptedRepliesGoOutByteExactOnePerRequest) {
    const std::string script = tmpPath("script.txt");
    {
        std::ofstream out(script, std::ios::binary);
        out << "ok L:1\n"
            << "ok L:2\\r\\c\n"
            << "ok L:3\\r\n"
            << "\\c\n"
            << "ok A\\nok B\n"
            << "raw\xff\\x00|\\c";
    }
    SimProcess sim(ORVANTA_SIM_EXE, {"--script", script});
    Terminal port(sim.path());
    const std::vector<std::string> expected{
        "ok L:1\n", "ok L:2\r", "ok L:3\r\n", "", "ok A\nok B\n", std::string("raw\xff\0|", 6), ""};
    for (const auto& want : expected) {
        port.send(kRequest);
        std::string got;
        // An empty expectation is checked by 250 ms of silence. The others read just up to the
        // wanted length, so any extra bytes would spill into the next round and fail it.
        if (want.empty()) {
            got = port.readFor(250);
        } else {
            got =
                port.readUntil([&](const std::string& t) { return t.size() >= want.size(); }, 3000);
        }
        EXPECT_EQ(got, want);
    }
}

// Two separate processes with the same seed, tick and speed must send identical first five
// replies.
TEST(Simulator, SeedAndTickGiveTheSameRepliesOnEveryRun) {
    std::string first;
    for (int run = 0; run < 2; ++run) {
        SimProcess sim(ORVANTA_SIM_EXE, {"--seed", "9", "--tick", "333", "--speed", "10"});
        Terminal port(sim.path());
        std::string replies;
        for (int i = 0; i < 5; ++i) {
            port.send(kRequest);
            replies += port.readLine();
        }
        if (run == 0) {
            first = replies;
        } else {
            EXPECT_EQ(replies, first);
        }
    }
}

TEST(Simulator, RefusesBadArgumentsAndDescribesEveryScenario) {
    auto run = [](const std::string& args, std::string* out) {
        // stderr is merged into the output, and pclose returns the wait status checked below.
        FILE* p = ::popen((std::string(ORVANTA_SIM_EXE) + " " + args + " 2>&1").c_str(), "r");
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
            out->append(buf, n);
        }
        return ::pclose(p);
    };
    std::string help;
    EXPECT_EQ(run("--help", &help), 0);
    for (const char* name : {"normal", "banner", "bytewise", "paired", "cr-only", "stall",
                             "bad-numbers", "endless", "burst", "stream", "--script", "--record",
                             "--seed", "--speed", "--link", "--return-after", "SIGUSR1"}) {
        EXPECT_NE(help.find(name), std::string::npos) << name;
    }
    // Each bad argument must end with exit status 2, including --scenario combined with --script
    // and --link given with no value.
    for (const char* bad : {"--scenario nosuch", "--speed 0", "--speed x", "--seed -1", "--bogus 1",
                            "--scenario stall --script /dev/null", "--link"}) {
        std::string out;
        const int status = run(bad, &out);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << bad << ": " << out;
    }
}

// --- scenarios -------------------------------------------------------------------------------

TEST(Scenario, BannerAndStrayLinesComeBetweenReplies) {
    // The first read runs up to the first status reply. It must start with a line whose first byte
    // is 0x80 or above, and the next seven requests must bring exactly two stray lines between
    // them.
    SimProcess sim(ORVANTA_SIM_EXE, {"--scenario", "banner"});
    Terminal port(sim.path());
    port.send(kRequest);
    const std::string first = port.readUntil(
        [](const std::string& t) {
            return t.find("ok D:") != std::string::npos && t.back() == '\n';
        },
        3000);
    const auto lines = splitLines(first);
    ASSERT_GE(lines.size(), 3u) << first;
    // The cast makes a byte of 0x80 or more compare as large rather than negative.
    EXPECT_NE(static_cast<unsigned char>(lines[0][0]), 'o'); // garbled bytes first
    EXPECT_GE(static_cast<unsigned char>(lines[0][0]), 0x80);
    EXPECT_TRUE(std::regex_match(lines.back(), kStatus));
    int stray = 0;
    for (int i = 0; i < 7; ++i) {
        port.send(kRequest);
        const std::string text = port.readUntil(
            [](const std::string& t) {
                return t.find("ok D:") != std::string::npos && t.back() == '\n';
            },
            3000);
        const auto got = splitLines(text);
        ASSERT_FALSE(got.empty());
        EXPECT_TRUE(std::regex_match(got.back(), kStatus)) << text;
        stray += static_cast<int>(got.size()) - 1;
    }
    EXPECT_EQ(stray, 2); // before the 4th and the 8th reply
}

TEST(Scenario, BytewiseRepliesArriveInManyReads) {
    SimProcess sim(ORVANTA_SIM_EXE, {"--scenario", "bytewise"});
    Terminal port(sim.path());
    port.send(kRequest);
    int chunks = 0;
    const std::string reply = port.readUntil(
        [](const std::string& t) { return !t.empty() && t.back() == '\n'; }, 3000, &chunks);
    EXPECT_TRUE(std::regex_match(reply, kStatus)) << reply;
    EXPECT_GE(chunks, 3);
}

// The first request gets nothing for 250 ms. The second brings both replies in a single read.
TEST(Scenario, PairedRepliesComeTwoInOneWrite) {
    SimProcess sim(ORVANTA_SIM_EXE, {"--scenario", "paired"});
    Terminal port(sim.path());
    port.send(kRequest);
    EXPECT_EQ(port.readFor(250), "");
    port.send(kRequest);
    const std::string both = port.readOnce(3000);
    const auto lines = splitLines(both);
    ASSERT_EQ(lines.size(), 2u) << both;
    EXPECT_TRUE(std::regex_match(lines[0], kStatus));
    EXPECT_TRUE(std::regex_match(lines[1], kStatus));
}

TEST(Scenario, CrOnlyRepliesHaveNoLineFeed) {
    SimProcess sim(ORVANTA_SIM_EXE, {"--scenario", "cr-only"});
    Terminal port(sim.path());
    port.send(kRequest);
    // Lines end at '\r' here. The last byte is then swapped for '\n' so the reply can be checked
    // against kStatus.
    std::string reply = port.readLine(3000, '\r');
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply.back(), '\r');
    reply.back() = '\n';
    EXPECT_TRUE(std::regex_match(reply, kStatus)) << reply;
    port.send("G1\r\n");
    EXPECT_EQ(port.readLine(3000, '\r'), "ok\r");
}

// With --stop-after 2, two requests are answered and then there is silence. The record still holds
// all 4 rows, which shows the simulator keeps reading.
TEST(Scenario, StallFallsSilentAfterSomeRepliesButStillReads) {
    const std::string record = tmpPath("record.txt");
    std::remove(record.c_str());
    SimProcess sim(ORVANTA_SIM_EXE,
                   {"--scenario", "stall", "--stop-after", "2", "--record", record});
    Terminal port(sim.path());
    for (int i = 0; i < 2; ++i) {
        port.send(kRequest);
        EXPECT_TRUE(std::regex_match(port.readLine(), kStatus));
    }
    port.send(kRequest);
    port.send(kRequest);
    EXPECT_EQ(port.readFor(400), "");
    sim.stop();
    std::ifstream in(record);
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        ++rows;
    }
    EXPECT_EQ(rows, 4);
}

// In order: a normal reply, a Fil of nan, a comma as L's decimal point, an empty Avg, then a
// normal reply again.
TEST(Scenario, BadNumbersCycleThroughValuesToReject) {
    SimProcess sim(ORVANTA_SIM_EXE, {"--scenario", "bad-numbers"});
    Terminal port(sim.path());
    const std::vector<std::regex> expected{
        kStatus,
        std::regex(R"(ok D:\d+ /\d+ L:\d+\.\d Fil:nan Avg:\d\.\d\d .*\n)"),
        std::regex(R"(ok D:\d+ /\d+ L:\d+,\d Fil:\d\.\d\d .*\n)"),
        std::regex(R"(ok .* Fil:\d\.\d\d Avg: Mn:\d\.\d\d .*\n)"),
        kStatus,
    };
    for (const auto& form : expected) {
        port.send(kRequest);
        const std::string reply = port.readLine();
        EXPECT_TRUE(std::regex_match(reply, form)) << reply;
    }
}

// The first three replies are normal. Each of the next two must be exactly 4096 bytes that start
// with "ok D:" and contain no CR or LF.
TEST(Scenario, EndlessLineNeverEnds) {
    SimProcess sim(ORVANTA_SIM_EXE, {"--scenario", "endless"});
    Terminal port(sim.path());
    for (int i = 0; i < 3; ++i) {
        port.send(kRequest);
        EXPECT_TRUE(std::regex_match(port.readLine(), kStatus));
    }
    for (int i = 1; i <= 2; ++i) {
        port.send(kRequest);
        const std::string text =
            port.readUntil([](const std::string& t) { return t.size() >= 4096; }, 3000);
        EXPECT_EQ(text.size(), 4096u);
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_EQ(text.find('\r'), std::string::npos);
        EXPECT_EQ(text.rfind("ok D:", 0), 0u);
    }
}

// Over 600 ms at least 30 whole status lines must arrive. The bytes may not exceed 25.6 bytes per
// ms of the measured time, plus one 4096-byte buffer and one reply.
TEST(Scenario, BurstSendsRepliesUnaskedAtTheLineRate) {
    SimProcess sim(ORVANTA_SIM_EXE, {"--scenario", "burst"});
    Terminal port(sim.path());
    port.send(kRequest);
    const std::int64_t start = steadyNowMs();
    const std::string text = port.readFor(600);
    const std::int64_t took = steadyNowMs() - start;
    const auto lines = splitLines(text);
    // 600 ms at 25600 bytes/s would carry about 140 replies; allow a slow machine
    EXPECT_GE(lines.size(), 30u);
    EXPECT_LE(static_cast<double>(text.size()), 25.6 * static_cast<double>(took) + 4096 + 200)
        << "faster than the line can carry";
    for (const auto& line : lines) {
        ASSERT_TRUE(std::regex_match(line, kStatus)) << line;
    }
}

} // namespace
} // namespace orv::sim::testing
