// feed_bench: the real window logging on its Graph page while a pseudo-terminal
// is fed status replies at a fixed rate, and what that costs the program.
//
//     feed_bench [--rate N] [--seconds S] [--line-ms MS] [--pair-every N] [--mqtt PORT]
//                [--folder DIR] [--every S]
//     feed_bench --device PATH --seconds S [--folder DIR] [--every S]
//
// A feeder process (forked before the window exists, so its CPU is not counted)
// writes N status replies a second for S seconds, one write each, and reports the
// rate it achieved and its longest blocked write. With --device the benchmark
// logs a device someone else feeds (orvanta-sim --scenario stream --tick 50) for
// S seconds instead. It prints the program's own CPU per reply (every thread, from
// getrusage), resident memory and heap at the start and end of the log, the replies
// in the audit file (each must say D:<50 k> for k = 1, 2, 3, ...: every reply
// once, in order), the chart's paints, the longest after-reply work (the audit
// file's writing and batches, on the window's thread), and how long a click
// waited: an event posted to the window every 100 ms from another thread, timed
// until the window ran it.
//
// --every S adds a row every S seconds: replies a second, CPU per reply and the
// longest click wait over those seconds, resident size and heap.
//
// --pair-every N makes every N-th write carry two replies (the next one with it),
// as a controller that holds a reply back now and then does.
//
// --mqtt PORT publishes the log's status messages to the broker on 127.0.0.1:PORT
// (line "soak"), and a subscriber of the benchmark's own counts what arrives on
// the status topic: each message must stand for the reply of its number, with
// that reply's values and no other's.
//
// --line-ms MS is the line's time per reply (default 50): the k-th reply then says
// D:<MS k>. At 200 replies a second the default runs the line ten times faster than
// real, so its chart moves on and rescales ten times as often; 1000 / N runs it at its
// real speed (the gauge's reading then changes every 50 ms, as the model's does).
//
// QT_QPA_PLATFORM chooses the display: offscreen by default; under xvfb-run set it
// to xcb. The audit file stays in --folder (default: a new folder in /tmp).

#include "bench/app/window_run.h"
#include "mqtt/publisher.h"
#include "mqtt/statusjson.h"
#include "telemetry/readings.h"
#include "tools/sim/model.h"
#include "tools/sim/protocol.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <mosquitto.h>
#include <mutex>
#include <poll.h>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <vector>

namespace {

using orv::bench::steadySeconds;

struct Options {
    double rate = 200.0;
    int lineMs = 50; // the line's time per reply
    double seconds = 20.0;
    std::string device;
    long long pairEvery = 0; // every N-th write carries two replies; never when 0
    int mqttPort = 0;        // no publishing when 0
    QString folder;
    double every = 0.0; // seconds between progress rows; none when 0
};

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: feed_bench [--rate N] [--seconds S] [--line-ms MS] [--pair-every N] "
                 "[--mqtt PORT] [--device PATH] [--folder DIR] [--every S]\n");
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            usage();
        }
        const char* value = argv[++i];
        if (arg == "--rate") {
            o.rate = std::atof(value);
        } else if (arg == "--line-ms") {
            o.lineMs = std::atoi(value);
        } else if (arg == "--seconds") {
            o.seconds = std::atof(value);
        } else if (arg == "--device") {
            o.device = value;
        } else if (arg == "--pair-every") {
            o.pairEvery = std::atoll(value);
        } else if (arg == "--mqtt") {
            o.mqttPort = std::atoi(value);
        } else if (arg == "--every") {
            o.every = std::atof(value);
        } else if (arg == "--folder") {
            o.folder = QString::fromLocal8Bit(value);
        } else {
            usage();
        }
    }
    if (!(o.rate > 0.0) || !(o.seconds > 0.0) || o.lineMs <= 0) {
        usage();
    }
    return o;
}

// What the feeder reports when it has written its last reply.
struct FeedResult {
    long long replies = 0;
    double seconds = 0.0;
    double longestBlockMs = 0.0;
    long long blockedOver50Ms = 0;
};

timespec toTimespec(double seconds) {
    seconds = std::max(0.0, seconds);
    timespec t{};
    t.tv_sec = static_cast<time_t>(seconds);
    t.tv_nsec = static_cast<long>((seconds - static_cast<double>(t.tv_sec)) * 1e9);
    return t;
}

// The replies the feeder sends, one after the other: the k-th says D:<lineMs k>.
class Replies {
public:
    explicit Replies(int lineMs) : lineMs_(lineMs) {}
    std::string next() {
        model_.advance(lineMs_ / 1000.0);
        orv::sim::Status status = model_.status();
        status.elapsedMs = static_cast<std::int64_t>(lineMs_) * ++made_; // k from 1
        return orv::sim::formatStatus(status) + '\n';
    }

private:
    int lineMs_;
    long long made_ = 0;
    // A spool of 10 km: no length drop during the run, and the remaining time
    // still fits the duration reading.
    orv::sim::Model model_{7, orv::sim::ModelParams{.cutoffMm = 1e7}};
};

// The feeder process: waits for the go byte, writes `count` replies `rate` a second
// (catching up at once when late; every `pairEvery`-th write with the next reply
// in it too), drains what the window sends, reports, and keeps the line open
// until the benchmark closes `go`.
void feed(int master, int go, int report, double rate, int lineMs, long long count,
          long long pairEvery) {
    char byte = 0;
    if (::read(go, &byte, 1) != 1) {
        return;
    }
    Replies replies(lineMs);
    long long writes = 0;
    FeedResult result;
    const double start = steadySeconds();
    for (long long i = 0; i < count; ++i) {
        const double due = start + static_cast<double>(i) / rate;
        for (double now = steadySeconds(); now < due; now = steadySeconds()) {
            pollfd p{master, POLLIN, 0};
            const timespec wait = toTimespec(due - now);
            if (::ppoll(&p, 1, &wait, nullptr) > 0 && (p.revents & POLLIN)) {
                char buf[4096];
                (void)::read(master, buf, sizeof buf);
            }
        }
        std::string reply = replies.next();
        if (pairEvery > 0 && ++writes % pairEvery == 0 && i + 1 < count) {
            reply += replies.next();
            ++i;
            ++result.replies;
        }
        const double before = steadySeconds();
        std::size_t done = 0;
        while (done < reply.size()) {
            const ssize_t n = ::write(master, reply.data() + done, reply.size() - done);
            if (n < 0 && errno != EINTR) {
                std::fprintf(stderr, "feeder: write: %s\n", std::strerror(errno));
                return;
            }
            done += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        const double blockedMs = (steadySeconds() - before) * 1000.0;
        result.longestBlockMs = std::max(result.longestBlockMs, blockedMs);
        result.blockedOver50Ms += blockedMs > 50.0 ? 1 : 0;
        ++result.replies;
    }
    result.seconds = steadySeconds() - start;
    (void)::write(report, &result, sizeof result);
    // Keep the line up (and drained) until the benchmark is done with it.
    for (;;) {
        pollfd p[2] = {{master, POLLIN, 0}, {go, POLLIN, 0}};
        if (::poll(p, 2, 1000) < 0 && errno != EINTR) {
            return;
        }
        if (p[1].revents != 0) {
            return;
        }
        if (p[0].revents & POLLIN) {
            char buf[4096];
            (void)::read(master, buf, sizeof buf);
        }
    }
}

// Counts the paint events of the object it filters.
class PaintCount : public QObject {
public:
    long long count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return QObject::eventFilter(watched, event);
    }
};

// How long events posted from another thread waited for the window's thread.
class ClickProbe : public QObject {
public:
    static constexpr int kEveryMs = 100;

    explicit ClickProbe(QObject* parent) : QObject(parent) {}
    ClickProbe(const ClickProbe&) = delete;
    ClickProbe& operator=(const ClickProbe&) = delete;
    ~ClickProbe() override { stop(); }

    void start() {
        thread_ = std::thread([this] {
            while (!stop_) {
                auto* event = new Stamped(steadySeconds());
                QCoreApplication::postEvent(this, event);
                std::this_thread::sleep_for(std::chrono::milliseconds(kEveryMs));
            }
        });
    }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    [[nodiscard]] std::vector<double> waitsMs() const {
        std::lock_guard lock(mutex_);
        return waits_;
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() != kType) {
            return QObject::event(e);
        }
        const double waited = (steadySeconds() - static_cast<Stamped*>(e)->posted) * 1000.0;
        std::lock_guard lock(mutex_);
        waits_.push_back(waited);
        return true;
    }

private:
    static constexpr QEvent::Type kType = QEvent::User;
    struct Stamped : QEvent {
        explicit Stamped(double at) : QEvent(kType), posted(at) {}
        double posted;
    };

    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<double> waits_;
};

// The status topic as a monitor sees it: a client of its own on the broker that
// keeps the first payload of each seq.
class StatusWatch {
public:
    explicit StatusWatch(int port) {
        mosquitto_lib_init();
        client_ = mosquitto_new("feed-bench-watch", true, this);
        mosquitto_connect_callback_set(client_, [](mosquitto* m, void*, int rc) {
            if (rc == 0) {
                mosquitto_subscribe(m, nullptr, "orvanta/soak/status", 1);
            }
        });
        mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
            static_cast<StatusWatch*>(self)->subscribed_ = true;
        });
        mosquitto_message_callback_set(
            client_, [](mosquitto*, void* self, const mosquitto_message* message) {
                auto* watch = static_cast<StatusWatch*>(self);
                const std::string payload(static_cast<const char*>(message->payload),
                                          static_cast<std::size_t>(message->payloadlen));
                const std::uint64_t seq = std::strtoull(payload.c_str() + 7, nullptr, 10);
                std::lock_guard lock(watch->mutex_);
                ++watch->messages_;
                watch->bySeq_.emplace(seq, payload);
            });
        if (mosquitto_connect(client_, "127.0.0.1", port, 10) != MOSQ_ERR_SUCCESS ||
            mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS) {
            throw std::runtime_error("feed_bench: cannot reach the broker");
        }
    }
    StatusWatch(const StatusWatch&) = delete;
    StatusWatch& operator=(const StatusWatch&) = delete;
    ~StatusWatch() {
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, false);
        mosquitto_destroy(client_);
    }
    [[nodiscard]] bool subscribed() const { return subscribed_; }
    [[nodiscard]] long long messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    [[nodiscard]] std::map<std::uint64_t, std::string> bySeq() const {
        std::lock_guard lock(mutex_);
        return bySeq_;
    }

private:
    mosquitto* client_ = nullptr;
    std::atomic<bool> subscribed_{false};
    mutable std::mutex mutex_;
    long long messages_ = 0;
    std::map<std::uint64_t, std::string> bySeq_;
};

// The status message the k-th reply should give, without its "time".
std::string expectedStatus(const std::string& reply, std::uint64_t seq) {
    orv::MeasurementSet series;
    orv::MemoryReadings readings;
    orv::LogLines lines;
    orv::Telemetry core(series, readings, lines);
    core.receiveReply(QString::fromStdString(reply));
    return orv::statusJson(core.lastStatus().value_or(orv::StatusReading{}), QDateTime(), seq);
}

std::string withoutSeqAndTime(const std::string& payload) {
    static const std::regex seqAndTime(R"re("(seq|time)":("[^"]*"|\d+),?)re");
    return std::regex_replace(payload, seqAndTime, "");
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[at];
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    const auto count = static_cast<long long>(options.rate * options.seconds);

    // The line and the feeder come first: the feeder shares nothing with Qt.
    std::unique_ptr<orv::bench::Pty> pty;
    std::string device = options.device;
    int go[2] = {-1, -1};
    int report[2] = {-1, -1};
    pid_t feeder = -1;
    if (device.empty()) {
        pty = std::make_unique<orv::bench::Pty>();
        device = pty->path();
        if (::pipe2(go, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) {
            std::perror("pipe");
            return 1;
        }
        feeder = ::fork();
        if (feeder == 0) {
            ::close(go[1]);
            ::close(report[0]);
            feed(pty->fd(), go[0], report[1], options.rate, options.lineMs, count,
                 options.pairEvery);
            ::_exit(0);
        }
        ::close(go[0]);
        ::close(report[1]);
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const QString folder =
        options.folder.isEmpty()
            ? QDir::temp().absoluteFilePath(QStringLiteral("feed_bench_%1").arg(::getpid()))
            : options.folder;
    QDir().mkpath(folder);

    // Declared before the window, which publishes to it.
    std::unique_ptr<orv::MqttPublisher> publisher;
    std::unique_ptr<StatusWatch> watch;
    if (options.mqttPort > 0) {
        watch = std::make_unique<StatusWatch>(options.mqttPort);
        for (int i = 0; i < 500 && !watch->subscribed(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        publisher = std::make_unique<orv::MqttPublisher>(
            orv::MqttOptions{QStringLiteral("127.0.0.1"),
                             static_cast<std::uint16_t>(options.mqttPort), QStringLiteral("soak")});
    }
    orv::bench::ConnectedWindow connected(device, folder);
    connected.window().setPublisher(publisher.get());
    connected.clickLogButton();
    orv::MainWindow::waitDispatching(1000); // shown, painted, polling
    const long long handledBefore = connected.handled();

    // The chart's paints while the log is measured.
    PaintCount paints;
    if (auto* chart = connected.window().findChild<QWidget*>(QStringLiteral("RtGraph2D1"))) {
        chart->installEventFilter(&paints);
    }
    connected.resetWriteTimes();
    const std::uint64_t clears0 = connected.window().series().length.generation();
    ClickProbe probe(&connected.window());
    const double rss0 = orv::bench::residentMiB();
    const double heap0 = orv::bench::heapMiB();
    const double cpu0 = orv::bench::cpuSeconds();
    const double wall0 = steadySeconds();
    probe.start();

    // A row of figures over the last `options.every` seconds.
    struct Mark {
        double wall;
        double cpu;
        long long handled;
        std::size_t probes;
    } mark{wall0, cpu0, connected.handled(), 0};
    if (options.every > 0.0) {
        std::printf("%8s %10s %12s %8s %10s %10s %12s\n", "s", "replies/s", "ms a reply", "% core",
                    "RSS MiB", "heap MiB", "click max ms");
    }
    const auto progress = [&] {
        const double now = steadySeconds();
        if (options.every <= 0.0 || now - mark.wall < options.every) {
            return;
        }
        const double cpuNow = orv::bench::cpuSeconds();
        const long long handledNow = connected.handled();
        const std::vector<double> waits = probe.waitsMs();
        const double longest =
            waits.size() > mark.probes
                ? *std::max_element(waits.begin() + static_cast<std::ptrdiff_t>(mark.probes),
                                    waits.end())
                : 0.0;
        const auto replies = static_cast<double>(std::max(handledNow - mark.handled, 1LL));
        std::printf("%8.0f %10.1f %12.3f %8.1f %10.1f %10.1f %12.1f\n", now - wall0,
                    replies / (now - mark.wall), (cpuNow - mark.cpu) * 1000.0 / replies,
                    (cpuNow - mark.cpu) / (now - mark.wall) * 100.0, orv::bench::residentMiB(),
                    orv::bench::heapMiB(), longest);
        std::fflush(stdout);
        mark = {now, cpuNow, handledNow, waits.size()};
    };

    FeedResult fed;
    if (feeder > 0) {
        const char byte = 'g';
        (void)::write(go[1], &byte, 1);
        ::fcntl(report[0], F_SETFL, O_NONBLOCK);
        bool reported = false;
        double quietSince = 0.0;
        long long lastHandled = -1;
        // Until every reply was handled, or nothing came for 3 s after the feeder's report.
        // Looked at ten times a second: the looking is counted with the program's CPU.
        for (;;) {
            orv::MainWindow::waitDispatching(100);
            progress();
            if (!reported && ::read(report[0], &fed, sizeof fed) == sizeof fed) {
                reported = true;
            }
            const long long handled = connected.handled() - handledBefore;
            if (handled != lastHandled) {
                lastHandled = handled;
                quietSince = steadySeconds();
            }
            if (reported && (handled >= fed.replies || steadySeconds() - quietSince > 3.0)) {
                break;
            }
        }
    } else {
        while (steadySeconds() - wall0 < options.seconds) {
            orv::MainWindow::waitDispatching(
                static_cast<int>(
                    std::min(100.0, (options.seconds - (steadySeconds() - wall0)) * 1000.0)) +
                1);
            progress();
        }
    }

    const double wall = steadySeconds() - wall0;
    const double cpu = orv::bench::cpuSeconds() - cpu0;
    const double rss1 = orv::bench::residentMiB();
    const double heap1 = orv::bench::heapMiB();
    probe.stop();
    orv::MainWindow::waitDispatching(50); // the last probe's event
    const std::vector<double> waits = probe.waitsMs();
    const long long paintsSeen = paints.count;
    const auto clears =
        static_cast<long long>(connected.window().series().length.generation() - clears0);
    const auto lengths = static_cast<long long>(connected.window().series().length.count());
    const QString path = connected.window().auditFilePath();
    connected.clickLogButton(); // Stop Log writes the rest and closes the file

    if (feeder > 0) {
        ::close(go[1]); // the feeder lets go of the line and ends
        ::waitpid(feeder, nullptr, 0);
    }

    QFile file(path);
    QByteArray record;
    if (file.open(QIODevice::ReadOnly)) {
        record = file.readAll();
    }
    long long broken = 0;
    const long long inFile =
        orv::bench::countSequence(record, options.device.empty() ? options.lineMs : 50, &broken);
    const long long handled = connected.handled() - handledBefore;
    const long long replies = std::max(handled, 1LL);
    const double slowest = waits.empty() ? 0.0 : *std::max_element(waits.begin(), waits.end());
    const auto over100 =
        std::count_if(waits.begin(), waits.end(), [](double w) { return w > 100.0; });

    std::printf("platform            %s\n", qPrintable(QGuiApplication::platformName()));
    if (feeder > 0) {
        std::printf("feeder              %.0f replies/s asked, %.1f achieved (%lld in %.2f s); "
                    "longest blocked write %.2f ms, %lld over 50 ms\n",
                    options.rate, static_cast<double>(fed.replies) / fed.seconds, fed.replies,
                    fed.seconds, fed.longestBlockMs, fed.blockedOver50Ms);
        std::printf("line time           %d ms a reply: the line at %.1f times its real speed\n",
                    options.lineMs, options.lineMs * options.rate / 1000.0);
    } else {
        std::printf("device              %s for %.0f s\n", device.c_str(), options.seconds);
    }
    std::printf("replies handled     %lld in %.2f s (%.1f/s)\n", handled, wall,
                static_cast<double>(handled) / wall);
    std::printf("chart               %lld paints (%.1f/s); %lld lengths in the series, "
                "emptied %lld times by a length drop\n",
                paintsSeen, static_cast<double>(paintsSeen) / wall, lengths, clears);
    std::printf("after-reply work    longest %.1f ms (the audit file's writing, a batch), "
                "%lld over 50 ms\n",
                connected.longestWriteMs(), connected.writesOver50Ms());
    std::printf("CPU                 %.3f s: %.3f ms per reply, %.1f %% of a core\n", cpu,
                cpu * 1000.0 / static_cast<double>(replies), cpu / wall * 100.0);
    std::printf("resident            %.1f MiB at the start, %.1f MiB at the end\n", rss0, rss1);
    std::printf("heap                %.1f MiB at the start, %.1f MiB at the end\n", heap0, heap1);
    std::printf(
        "audit file          %lld replies in order, each once%s (%s)\n", inFile,
        broken != 0 ? qPrintable(QStringLiteral("; line %1 breaks the sequence").arg(broken)) : "",
        qPrintable(path));
    std::printf("click wait          %zu probes: median %.1f ms, 99th %.1f ms, longest %.1f ms, "
                "%lld over 100 ms\n",
                waits.size(), percentile(waits, 0.5), percentile(waits, 0.99), slowest,
                static_cast<long long>(over100));
    const bool allThere = feeder > 0 ? inFile == fed.replies && broken == 0 : broken == 0;
    bool published = true;
    if (watch && feeder > 0) {
        // Until nothing more arrives for two seconds.
        for (long long before = -1; watch->messages() != before;) {
            before = watch->messages();
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
        // Each message is matched with the reply its D value names; the others
        // of its values must be that reply's too.
        std::vector<std::string> expected{std::string()}; // by k, from 1
        Replies sent(options.lineMs);
        for (long long k = 1; k <= inFile; ++k) {
            expected.push_back(withoutSeqAndTime(expectedStatus(sent.next(), 1)));
        }
        std::vector<int> seen(expected.size(), 0);
        long long mixed = 0;
        long long foreign = 0;
        long long outOfOrder = 0;
        long long lastK = 0;
        const std::map<std::uint64_t, std::string> got = watch->bySeq();
        for (const auto& [seq, payload] : got) {
            static const std::regex elapsedKey(R"("elapsed_ms":(\d+))");
            std::smatch match;
            const long long k = std::regex_search(payload, match, elapsedKey)
                                    ? std::stoll(match[1]) / options.lineMs
                                    : 0;
            if (k < 1 || k > inFile) {
                ++foreign;
                continue;
            }
            ++seen[static_cast<std::size_t>(k)];
            outOfOrder += k <= lastK ? 1 : 0;
            lastK = k;
            if (withoutSeqAndTime(payload) != expected[static_cast<std::size_t>(k)] &&
                mixed++ == 0) {
                std::printf("status message %llu: %s\n  the reply says: %s\n",
                            static_cast<unsigned long long>(seq), payload.c_str(),
                            expected[static_cast<std::size_t>(k)].c_str());
            }
        }
        const auto missing = std::count(seen.begin() + 1, seen.end(), 0);
        const auto twice = std::count_if(seen.begin() + 1, seen.end(), [](int n) { return n > 1; });
        std::printf("status topic        %lld messages, %zu distinct; of the %lld replies in the "
                    "file %lld are missing, %lld there twice; %lld messages mix the values of "
                    "two replies, %lld out of order, %lld belong to none\n",
                    watch->messages(), got.size(), inFile, static_cast<long long>(missing),
                    static_cast<long long>(twice), mixed, outOfOrder, foreign);
        published = missing == 0 && twice == 0 && mixed == 0 && outOfOrder == 0 && foreign == 0;
        std::printf("every reply on the status topic once, as sent: %s\n",
                    published ? "yes" : "NO");
    }
    std::printf("every reply in the file once: %s\n", allThere ? "yes" : "NO");
    return allThere && published ? 0 : 1;
}
