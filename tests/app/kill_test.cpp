// The record survives a kill: the window logs in a child process (log_child),
// which reports every line it handled; the test kills it with SIGKILL at a chosen
// moment and reads the audit file it left.
//
// The controller is the simulator, or the test itself on a pseudo-terminal. Either
// way the k-th status reply says "D:<50 k>" (the simulator runs with a tick of one
// model step): the audit file's lines must carry 50, 100, 150, ... with no gap and
// no repeat, whatever the child managed to report.

#include "tests/support/pty.h"
#include "tests/support/scratch.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <csignal>
#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

namespace orv {
namespace {

using test::steadyNowMs;

// The record may lag the handling by this much.
constexpr std::int64_t kBoundMs = 1000;

struct Handled {
    std::int64_t ms;
    QByteArray line;
};

// The child, killed by its pid when the object goes.
class LogChild {
public:
    LogChild(const QString& folder, const std::string& device) {
        process_.setProgram(QStringLiteral(ORVANTA_LOG_CHILD));
        process_.setArguments({folder, QString::fromStdString(device), QStringLiteral("120")});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        EXPECT_TRUE(process_.waitForStarted(30000));
    }
    LogChild(const LogChild&) = delete;
    LogChild& operator=(const LogChild&) = delete;
    ~LogChild() { kill(); }

    // Takes what the child printed since the last call.
    void collect(int waitMs) {
        if (process_.state() == QProcess::Running) {
            process_.waitForReadyRead(waitMs);
        }
        pending_ += process_.readAllStandardOutput();
        for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
            const QByteArray line = pending_.left(end);
            pending_.remove(0, end + 1);
            if (line.startsWith("# ")) {
                notes.append(line.mid(2));
                if (line == "# written out" && !handled.empty() && writtenOutMs == 0) {
                    writtenOutMs = handled.back().ms;
                }
                continue;
            }
            const qsizetype space = line.indexOf(' ');
            handled.push_back({line.left(space).toLongLong(), line.mid(space + 1)});
        }
    }

    // SIGKILL; returns the moment it was sent. Everything printed before is collected.
    std::int64_t kill() {
        if (process_.state() == QProcess::NotRunning) {
            return killedAt_;
        }
        killedAt_ = steadyNowMs();
        ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
        process_.waitForFinished(30000);
        collect(0);
        return killedAt_;
    }

    [[nodiscard]] bool running() const { return process_.state() == QProcess::Running; }

    std::vector<Handled> handled;
    QList<QByteArray> notes;       // "logging", "written out"
    std::int64_t writtenOutMs = 0; // when the view was first written out in a batch

private:
    QProcess process_;
    QByteArray pending_;
    std::int64_t killedAt_ = 0;
};

// The controller played by the test: one status reply at a time, the next only
// once the child has reported the one before (so that each read brings one reply
// and the view is written out in batches past 2500 lines).
class Lockstep {
public:
    [[nodiscard]] std::string path() const { return pty_.path().toStdString(); }

    // Sends the next reply once the child has handled every one before.
    void step(const LogChild& child) {
        while (!pty_.readOnce(0).empty()) {
            // the polls' requests go unanswered
        }
        if (!child.notes.contains("logging") || child.handled.size() < sent_) {
            return;
        }
        ++sent_;
        pty_.send("ok D:" + std::to_string(50 * sent_) + " /900000 L:" +
                  QByteArray::number(1.5 * static_cast<double>(sent_), 'f', 1).toStdString() +
                  " Fil:1.75 Avg:1.75 Mn:1.70 Mx:1.80 E:25.00 P:30.00 W:7 T0:215.0 /220.0\n");
    }

private:
    test::Pty pty_;
    std::size_t sent_ = 0;
};

// Decides from what was handled so far whether to kill now.
using KillRule = std::function<bool(const LogChild& child, std::int64_t now)>;

struct KillCase {
    const char* name;
    const char* scenario; // of the simulator; none: the test plays the controller
    bool afterBatch;      // the view was written out in a batch before the kill
    KillRule killNow;
};

// GoogleTest names a case by its name, not its bytes.
void PrintTo(const KillCase& c, std::ostream* out) {
    *out << c.name;
}

// Lines handled within the last `ms`.
std::size_t handledWithin(const std::vector<Handled>& handled, std::int64_t now, std::int64_t ms) {
    std::size_t n = 0;
    for (auto it = handled.rbegin(); it != handled.rend() && it->ms > now - ms; ++it) {
        ++n;
    }
    return n;
}

// The second burst's middle: the line was quiet after the first burst, then has carried
// 100 lines of the next one.
KillRule inSecondBurst() {
    struct State {
        int bursts = 0;
        bool inBurst = false;
        std::size_t burstStart = 0;
    };
    auto state = std::make_shared<State>();
    return [state](const LogChild& child, std::int64_t now) {
        const std::vector<Handled>& handled = child.handled;
        const bool busy = handledWithin(handled, now, 300) >= 40;
        const bool quiet = handledWithin(handled, now, 500) <= 5;
        if (!state->inBurst && busy) {
            state->inBurst = true;
            state->burstStart = handled.size();
            ++state->bursts;
        } else if (state->inBurst && quiet) {
            state->inBurst = false;
        }
        return state->bursts >= 2 && state->inBurst && handled.size() >= state->burstStart + 100;
    };
}

const KillCase kCases[] = {
    // At the poll rate, a few seconds in: nothing written in a batch yet.
    {"early", "normal", false,
     [](const LogChild& child, std::int64_t now) {
         return !child.handled.empty() && now >= child.handled.front().ms + 2500;
     }},
    // Replies as fast as the child takes them, one a read, one and a half seconds
    // after the view first held more than 2500 lines and was written out in a batch
    // (a fast window writes out a batch every few tenths of a second after that).
    {"afterTheBatch", nullptr, true,
     [](const LogChild& child, std::int64_t now) {
         return child.writtenOutMs != 0 && now >= child.writtenOutMs + 1500;
     }},
    // While a burst arrives at the line's full rate.
    {"midBurst", "burst", false, inSecondBurst()},
};

class KillTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(KillTest, TheAuditFileHoldsEveryLineHandledASecondBeforeOnceAndWhole) {
    const KillCase& c = GetParam();
    const QString folder = test::freshFolder();
    std::optional<test::SimProcess> sim;
    std::optional<Lockstep> lockstep;
    if (c.scenario != nullptr) {
        sim.emplace(ORVANTA_SIM_EXE,
                    std::vector<std::string>{"--scenario", c.scenario, "--seed", "7", "--tick",
                                             "50", "--cutoff", "10000000"});
        ASSERT_FALSE(sim->path().empty());
    } else {
        lockstep.emplace();
    }
    LogChild child(folder, sim ? sim->path() : lockstep->path());

    const std::int64_t deadline = steadyNowMs() + 90000;
    while (child.running() && !c.killNow(child, steadyNowMs())) {
        ASSERT_LT(steadyNowMs(), deadline) << "handled " << child.handled.size() << " lines";
        if (lockstep) {
            lockstep->step(child);
        }
        child.collect(lockstep ? 2 : 20);
    }
    ASSERT_TRUE(child.running()) << "the child ended before the kill";
    const std::int64_t killedAt = child.kill();
    if (sim) {
        sim->stop();
    }
    EXPECT_EQ(child.notes.contains("written out"), c.afterBatch);

    const QStringList files =
        QDir(folder).entryList({QStringLiteral("Audit_*.txt")}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 1);
    const QByteArray record = test::readFile(folder + files.front());
    ASSERT_FALSE(record.isEmpty());
    EXPECT_TRUE(record.endsWith("\r\n"))
        << "a partial line at the end: " << record.right(80).toStdString();
    QList<QByteArray> lines = record.split('\n');
    lines.removeLast(); // after the last LF
    for (QByteArray& line : lines) {
        ASSERT_TRUE(line.endsWith('\r')) << line.toStdString();
        line.chop(1);
        ASSERT_FALSE(line.contains('\r')) << line.toStdString();
    }

    // Every line handled more than a second before the kill is there, in order.
    const std::vector<Handled>& handled = child.handled;
    std::size_t due = 0;
    while (due < handled.size() && handled[due].ms < killedAt - kBoundMs) {
        ++due;
    }
    EXPECT_GT(due, 0u);
    ASSERT_GE(static_cast<std::size_t>(lines.size()), due)
        << "handled " << handled.size() << ", " << due << " of them a second before the kill";
    const std::size_t common = std::min(static_cast<std::size_t>(lines.size()), handled.size());
    for (std::size_t i = 0; i < common; ++i) {
        ASSERT_EQ(lines[static_cast<qsizetype>(i)], handled[i].line) << "line " << i + 1;
    }
    // Once each, none lost between the controller and the file: the k-th reply says D:<50 k>.
    const QRegularExpression elapsed(QStringLiteral("^ok D:(\\d+) /"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto m = elapsed.match(QString::fromLatin1(lines[i]));
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        ASSERT_EQ(m.captured(1).toLongLong(), 50 * (i + 1)) << "line " << i + 1;
    }
    std::printf("[ %s ] killed after %zu lines handled; %zu due, %lld in the file\n", c.name,
                handled.size(), due, static_cast<long long>(lines.size()));
}

INSTANTIATE_TEST_SUITE_P(Moments, KillTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace orv
