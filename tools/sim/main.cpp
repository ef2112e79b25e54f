// orvanta-sim: a simulated extrusion line controller on a pseudo-terminal.

#include "base/commandline.h"
#include "base/systemerror.h"
#include "base/uniquefd.h"
#include "tools/sim/model.h"
#include "tools/sim/protocol.h"
#include "tools/sim/responder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using orv::sim::Scenario;

// Set only by the handler for SIGTERM, SIGINT and SIGHUP and tested once per pass of the main loop
// in run(); since those signals stay blocked outside ppoll, the flag can only change while ppoll
// waits.
volatile std::sig_atomic_t gStop = 0;
extern "C" void onStopSignal(int) {
    gStop = 1;
}

// Set by the SIGUSR1 handler; the main loop clears it and takes the line away, and a second
// SIGUSR1 while the line is already away only moves the return time later.
volatile std::sig_atomic_t gVanish = 0;
extern "C" void onVanishSignal(int) {
    gVanish = 1;
}

// An empty link, record or script string means the option was not given; an empty tickMs means the
// model follows the clock, and an empty seed means a random one.
struct Options {
    std::string link;
    std::string record;
    std::string script;
    Scenario scenario = Scenario::Normal;
    double speed = 1.0;
    std::optional<double> tickMs;
    std::optional<std::uint64_t> seed;
    int stopAfter = 5;
    double returnAfterS = 2.0;
    // Taken from a default ModelParams, so leaving the option out keeps the model's own value.
    double cutoffMm = orv::sim::ModelParams{}.cutoffMm;
    double screwPulsationMm = orv::sim::ModelParams{}.screwPulsationMm;
};

// The options, their help and the help around them: one table for the reading and the help.
void declareOptions(orv::CommandLine& line) {
    // Every option declared here takes a value; the only switch is --help, added below.
    const auto option = [&line](const char* name, const char* value, const char* help) {
        line.addOption(QString::fromLatin1(name), QString::fromLatin1(value),
                       QString::fromUtf8(help));
    };
    option("link", "PATH",
           "also make a symbolic link PATH to the device (an existing link\n"
           "there is replaced); it is removed on exit");
    option("speed", "N", "run the line N times faster than real time (default 1)");
    option("seed", "N",
           "seed of the model's noise, for reproducible figures (default:\n"
           "random, shown on stderr)");
    option("tick", "MS",
           "advance the model by MS (times --speed) per status reply instead\n"
           "of by the clock; with --seed the replies are then the same on\n"
           "every run");
    option("cutoff", "MM", "spool length at which a new spool starts (default 50000)");
    option("screw-pulsation", "MM",
           "a surging extruder screw: the width pulses by MM either side\n"
           "once per screw turn, every 60 P / E mm of filament (default 0,\n"
           "off)");
    option("scenario", "NAME",
           "a fault of the controller or the line, one of the scenarios\n"
           "below (default normal)");
    option("stop-after", "N", "replies before the stall scenario falls silent (default 5)");
    option("return-after", "S", "seconds the line stays away after SIGUSR1 (default 2)");
    option("record", "FILE",
           "append each received request line to FILE as\n"
           "\"<CLOCK_MONOTONIC ms> <line with its end>\" and LF; in the line\n"
           "CR, LF, TAB and \\ read \\r \\n \\t \\\\, other control and\n"
           "non-ASCII bytes \\xHH");
    option("script", "FILE",
           "take the replies from FILE instead of the model: one reply per\n"
           "request line, in order, one line of FILE each. A line is sent\n"
           "byte for byte with the LF that ends it. Escapes: \\r \\n \\t \\0\n"
           "\\\\ \\xHH, and \\c ends the reply there, without the line's LF\n"
           "(\"ok\\r\\c\" sends ok CR; \"\\c\" alone sends nothing). When the\n"
           "lines run out, requests go unanswered. Not with --scenario.");
    line.addSwitch({QStringLiteral("help"), QStringLiteral("h")}, QStringLiteral("show this text"));
}

// A line per scenario: its name, and its help beside it.
QString scenariosHelp() {
    // The name is left-aligned in 12 columns after two spaces and followed by one space, so help
    // starts in column 15; later lines of a help are indented by 15 spaces to line up with the
    // first.
    QString text;
    for (const auto& s : orv::sim::scenarios()) {
        text +=
            QStringLiteral("  %1 ").arg(QString::fromLatin1(s.name), -12) +
            QString::fromLatin1(s.help).replace(u'\n', QStringLiteral("\n") + QString(15, u' ')) +
            u'\n';
    }
    return text;
}

QString helpText(const orv::CommandLine& line) {
    return QStringLiteral(
               "Usage: orvanta-sim [options]\n"
               "A simulated extrusion line controller on a pseudo-terminal. Prints the device "
               "path\n"
               "of the terminal side on stdout (one line) and answers on it until SIGTERM or "
               "SIGINT.\n"
               "\n"
               "Every request line (ended by LF, or CR LF) gets one reply: \"M700\" gets a status "
               "reply\n"
               "  ok D:<elapsed ms> /<remaining ms> L:<mm> Fil:<mm> Avg:<mm> Mn:<mm> Mx:<mm> "
               "E:<rpm>\n"
               "     P:<mm/s> W:<rpm> T0:<actual C> /<setpoint C>\n"
               "(one line), any other line gets \"ok\"; replies end with LF. Elapsed and "
               "remaining\n"
               "time, length and running width figures belong to the current spool; at the "
               "cut-off\n"
               "length a new spool starts from 0.\n"
               "\n"
               "Options:\n") +
           line.optionsHelp() +
           QStringLiteral("\n"
                          "Scenarios:\n") +
           scenariosHelp() +
           QStringLiteral(
               "\n"
               "SIGUSR1 makes the line vanish as an unplugged adapter does: the pseudo-terminal\n"
               "closes (the program's side hangs up; replies not yet sent are dropped) and the\n"
               "--link is removed. After --return-after seconds a new pseudo-terminal appears, "
               "its\n"
               "device path is printed on stdout (one line) and the link is made again at the\n"
               "same path; replies and the record go on where they were.\n"
               "Exit status: 0 after SIGTERM or SIGINT; 1 when the system refuses what the\n"
               "program needs; 2 for a wrong call or a script that cannot be read.\n");
}

// The value of `option`, a number from `low` to `high`; `fallback` when not given.
double number(const orv::CommandLine& line, const char* option, double low, double high,
              double fallback) {
    // The test is written as !(low <= v <= high) so a NaN, which fails every comparison, is
    // refused too. Example: "--speed 0" is below 1e-3 and gets "the value must be a number from
    // 0.001 to 1000000, not "0"".
    const QString name = QString::fromLatin1(option);
    const std::optional<QString> text = line.value(name);
    if (!text) {
        return fallback;
    }
    bool ok = false;
    const double v = text->toDouble(&ok);
    if (!ok || !(v >= low && v <= high)) {
        throw line.wrongValue(name, QStringLiteral("the value must be a number from %1 to %2, "
                                                   "not \"%3\"")
                                        .arg(low, 0, 'g', 12)
                                        .arg(high, 0, 'g', 12)
                                        .arg(*text));
    }
    return v;
}

// The words are parsed before --help is looked at, so a malformed call is reported even when
// --help is among the words. After that, leftover words and --script together with --scenario are
// refused before any value is read.
Options parseOptions(orv::CommandLine& line, const QStringList& words) {
    line.parse(words);
    if (line.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(helpText(line)), stdout);
        std::exit(0);
    }
    if (!line.arguments().isEmpty()) {
        throw orv::CommandLineError{QStringLiteral("unexpected \"%1\": every word is an option "
                                                   "or its value")
                                        .arg(line.arguments().front())};
    }
    line.refuseTogether(QStringLiteral("script"), QStringLiteral("scenario"));
    Options o;
    const auto text = [&line](const char* name) {
        return line.value(QString::fromLatin1(name)).value_or(QString()).toStdString();
    };
    o.link = text("link");
    o.record = text("record");
    o.script = text("script");
    o.speed = number(line, "speed", 1e-3, 1e6, o.speed);
    if (line.isSet(QStringLiteral("tick"))) {
        // --tick is read only when given, so the fallback 0 is never returned; an explicit "--tick
        // 0" is accepted.
        o.tickMs = number(line, "tick", 0, 1e9, 0);
    }
    o.cutoffMm = number(line, "cutoff", 1, 1e9, o.cutoffMm);
    o.screwPulsationMm = number(line, "screw-pulsation", 0, 1, o.screwPulsationMm);
    o.returnAfterS = number(line, "return-after", 0, 1e6, o.returnAfterS);
    // The range keeps the value inside int; a fraction is truncated, so "--stop-after 2.7" means
    // 2.
    o.stopAfter = static_cast<int>(number(line, "stop-after", 0, 1e9, o.stopAfter));
    // The value is read in base 10, and a value that starts with a sign is refused whatever the
    // conversion made of it, so the seed shown is the seed typed.
    if (const auto seed = line.value(QStringLiteral("seed"))) {
        bool ok = false;
        o.seed = seed->toULongLong(&ok);
        if (!ok || seed->startsWith(u'-') || seed->startsWith(u'+')) {
            throw line.wrongValue(
                QStringLiteral("seed"),
                QStringLiteral("the value must be a whole number, not \"%1\"").arg(*seed));
        }
    }
    if (const auto name = line.value(QStringLiteral("scenario"))) {
        const auto s = orv::sim::scenarioByName(name->toStdString());
        if (!s) {
            throw line.wrongValue(QStringLiteral("scenario"),
                                  QStringLiteral("there is no scenario \"%1\"").arg(*name));
        }
        o.scenario = *s;
    }
    return o;
}

// Nanoseconds are truncated to whole milliseconds: 3 s and 999999999 ns give 3999.
std::int64_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// errno must still hold the error of the failed call when this runs; the exit status 1 is the one
// the help gives for a system refusal.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "orvanta-sim: %s: %s\n", what.c_str(),
                 qPrintable(orv::systemErrorText(errno)));
    std::exit(1);
}

// Removes the link at exit when it still points to our device.
class Link {
public:
    // lstat does not follow the link, so a dangling old link is still found and replaced; anything
    // at the path that is not a symbolic link stops the program, with errno set to EEXIST for the
    // message.
    Link(std::string path, const std::string& target) : path_(std::move(path)), target_(target) {
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                errno = EEXIST;
                fail("--link " + path_ + " is not a symbolic link; not replacing it");
            }
            if (::unlink(path_.c_str()) != 0) {
                fail("cannot remove the old link " + path_);
            }
        }
        if (::symlink(target.c_str(), path_.c_str()) != 0) {
            fail("cannot make the link " + path_);
        }
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    // readlink does not add a terminating NUL, so the text is built from its n bytes; a link that
    // now points elsewhere is left alone.
    ~Link() {
        char buf[4096];
        const ssize_t n = ::readlink(path_.c_str(), buf, sizeof buf);
        if (n >= 0 && std::string(buf, static_cast<std::size_t>(n)) == target_) {
            ::unlink(path_.c_str());
        }
    }

private:
    std::string path_;
    std::string target_;
};

// The pseudo-terminal that stands for the line.
struct Line {
    // The side this program reads requests from and writes replies to; it is non-blocking after
    // openLine().
    orv::UniqueFd master;
    // Our own handle on the terminal side keeps the pair alive while clients come and go.
    orv::UniqueFd slave;
    // The path of the terminal side, printed on stdout and used as the link's target.
    std::string device;
};

// grantpt and unlockpt must succeed before the terminal side can be opened by name. The settings
// are made on that side so they hold for every client that opens it later.
Line openLine() {
    Line line;
    line.master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!line.master || ::grantpt(line.master.get()) != 0 || ::unlockpt(line.master.get()) != 0) {
        fail("cannot open a pseudo-terminal");
    }
    char name[256];
    if (::ptsname_r(line.master.get(), name, sizeof name) != 0) {
        fail("cannot name the pseudo-terminal");
    }
    line.device = name;
    line.slave.reset(::open(line.device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!line.slave) {
        fail("cannot open " + line.device);
    }
    // Raw mode stops the terminal from echoing or rewriting CR and LF, and VMIN 1 with VTIME 0
    // makes a client's read return as soon as one byte is there.
    termios tio{};
    if (::tcgetattr(line.slave.get(), &tio) != 0) {
        fail("cannot read the terminal settings");
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(line.slave.get(), TCSANOW, &tio) != 0) {
        fail("cannot set the terminal raw");
    }
    // Non-blocking so a full buffer gives EAGAIN in the main loop instead of stalling it and every
    // reply behind it.
    if (::fcntl(line.master.get(), F_SETFL, ::fcntl(line.master.get(), F_GETFL) | O_NONBLOCK) !=
        0) {
        fail("cannot make the pseudo-terminal non-blocking");
    }
    return line;
}

// Used for the record file: partial writes are continued and EINTR is retried, but any other error
// drops the rest of the text silently.
void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// The script is read and parsed before any pseudo-terminal exists, so a bad script ends the run
// with status 2 and prints no device path.
int run(const Options& opt) {
    std::optional<std::vector<std::string>> script;
    if (!opt.script.empty()) {
        std::ifstream in(opt.script, std::ios::binary);
        if (!in) {
            fail("cannot read the script " + opt.script);
        }
        std::ostringstream text;
        text << in.rdbuf();
        try {
            script = orv::sim::parseScript(text.str());
        } catch (const orv::sim::ScriptError& e) {
            std::fprintf(stderr, "orvanta-sim: %s: %s\n", opt.script.c_str(), e.what());
            return 2;
        }
    }

    // Opened for appending and created with mode 0644 when absent, so several runs add to one
    // record.
    orv::UniqueFd record(
        opt.record.empty()
            ? -1
            : ::open(opt.record.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!opt.record.empty() && record.get() < 0) {
        fail("cannot open the record file " + opt.record);
    }

    Line line = openLine();
    std::optional<Link> link;
    if (!opt.link.empty()) {
        link.emplace(opt.link, line.device);
    }

    // A random seed is shown on stderr so the same figures can be had again with --seed.
    const std::uint64_t seed = opt.seed ? *opt.seed : std::random_device{}();
    if (!opt.seed) {
        std::fprintf(stderr, "orvanta-sim: seed %llu\n", static_cast<unsigned long long>(seed));
    }
    orv::sim::ModelParams params;
    params.cutoffMm = opt.cutoffMm;
    params.screwPulsationMm = opt.screwPulsationMm;
    orv::sim::ResponderOptions ropt;
    ropt.scenario = opt.scenario;
    ropt.speed = opt.speed;
    ropt.tickMs = opt.tickMs;
    ropt.stopAfter = opt.stopAfter;
    ropt.script = std::move(script);
    orv::sim::Responder responder(orv::sim::Model(seed, params), std::move(ropt));

    // The path is printed only after the link and the responder are ready, so a reader of stdout
    // can open it at once.
    std::printf("%s\n", line.device.c_str());
    std::fflush(stdout);

    // Every time in the loop, in pending and in the responder's calls is in milliseconds since
    // this point.
    const std::int64_t start = monotonicMs();
    // Keyed by the time each piece falls due; pieces due at the same time go out in the order they
    // were scheduled.
    std::multimap<std::int64_t, std::string> pending; // equal times keep their order
    orv::sim::LineSplitter splitter;
    std::vector<std::string> lines;
    std::int64_t quietUntil = 0;        // after a hang-up, wait before reading again
    std::optional<std::int64_t> backAt; // while the line is away: when it comes back
    // The mask in force here already blocks the four signals (main blocked them); ppoll installs
    // this copy without them only while it waits, so a signal interrupts the wait and is never
    // lost between the flag checks and the wait.
    sigset_t waitMask;
    sigprocmask(SIG_BLOCK, nullptr, &waitMask);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGHUP);
    sigdelset(&waitMask, SIGUSR1);

    // Each Write carries an absolute due time, so replies can be queued in the future.
    auto schedule = [&](std::vector<orv::sim::Write> writes) {
        for (auto& w : writes) {
            pending.emplace(w.atMs, std::move(w.bytes));
        }
    };

    while (!gStop) {
        std::int64_t now = monotonicMs() - start;
        if (gVanish) {
            gVanish = 0;
            // Only the first SIGUSR1 tears things down: the link is removed, the Line is replaced,
            // unsent replies are dropped and the splitter starts empty, so a half-received request
            // does not join the next terminal's bytes.
            if (!backAt) {
                link.reset();
                line = Line{};
                pending.clear();
                splitter = orv::sim::LineSplitter{};
            }
            // Truncated to whole milliseconds: --return-after 2 gives 2000, and 0.0005 gives 0.
            backAt = now + static_cast<std::int64_t>(opt.returnAfterS * 1000.0);
        }
        if (backAt) {
            if (now < *backAt) {
                const std::int64_t waitMs = *backAt - now;
                // With no descriptors ppoll only sleeps, yet a signal still wakes it, so SIGTERM
                // ends the run and SIGUSR1 extends the absence. Example: 2500 ms is {2 s,
                // 500000000 ns}.
                const timespec timeout{static_cast<time_t>(waitMs / 1000),
                                       static_cast<long>(waitMs % 1000) * 1000000L};
                ::ppoll(nullptr, 0, &timeout, &waitMask);
                continue;
            }
            // On return the new device path is printed and the link made again; the loop then
            // starts over with a fresh clock reading.
            backAt.reset();
            line = openLine();
            if (!opt.link.empty()) {
                link.emplace(opt.link, line.device);
            }
            std::printf("%s\n", line.device.c_str());
            std::fflush(stdout);
            continue;
        }
        // The count of bytes already due but not yet written is handed to onTimer.
        std::size_t backlog = 0;
        for (auto it = pending.begin(); it != pending.end() && it->first <= now; ++it) {
            backlog += it->second.size();
        }
        schedule(responder.onTimer(now, backlog));

        // Write what is due, each piece with one write().
        bool blocked = false;
        // A partial write keeps the rest under the same time, so it goes first on the next pass;
        // EAGAIN and any other error except EINTR leave the piece queued and end this round.
        while (!pending.empty() && pending.begin()->first <= now) {
            auto it = pending.begin();
            const ssize_t n = ::write(line.master.get(), it->second.data(), it->second.size());
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                blocked = true; // EAGAIN: the terminal side's buffer is full
                break;
            }
            if (static_cast<std::size_t>(n) < it->second.size()) {
                it->second.erase(0, static_cast<std::size_t>(n));
                blocked = true;
                break;
            }
            pending.erase(it);
        }

        // Waiting is capped at one second. While blocked, the due time of pending is left out: it
        // already lies in the past and would make every wait zero, so POLLOUT wakes the loop
        // instead.
        std::int64_t wake = now + 1000;
        if (!pending.empty() && !blocked) {
            wake = std::min(wake, pending.begin()->first);
        }
        if (const auto t = responder.nextTimer(now)) {
            wake = std::min(wake, *t);
        }
        if (quietUntil > now) {
            wake = std::min(wake, quietUntil);
        }
        // Even with no events requested, poll still reports POLLHUP and POLLERR, so a hang-up is
        // seen while the line is quiet.
        pollfd pfd{line.master.get(), 0, 0};
        if (quietUntil <= now) {
            pfd.events |= POLLIN;
        }
        if (blocked) {
            pfd.events |= POLLOUT;
        }
        // The wake time may already be past, for example a timer due before now, and then the wait
        // is zero.
        const std::int64_t waitMs = std::max<std::int64_t>(0, wake - now);
        const timespec timeout{static_cast<time_t>(waitMs / 1000),
                               static_cast<long>(waitMs % 1000) * 1000000L};
        const int ready = ::ppoll(&pfd, 1, &timeout, &waitMask);
        // EINTR means a handler ran; continuing re-tests gStop and gVanish at the top of the loop.
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("poll");
        }
        // A wake-up for POLLOUT alone goes back to the top, where the queued writes are tried
        // again.
        if (ready == 0 || !(pfd.revents & (POLLIN | POLLHUP | POLLERR))) {
            continue;
        }
        char buf[4096];
        const ssize_t n = ::read(line.master.get(), buf, sizeof buf);
        // The clock is read again after the wait so replies are timed from when the request
        // arrived.
        now = monotonicMs() - start;
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            // read gives 0 or an error on a hang-up; leaving POLLIN out for 100 ms keeps ppoll
            // from returning at once over and over.
            quietUntil = now + 100; // no client: do not spin on the hang-up
            continue;
        }
        // lines holds only the requests completed by this read.
        lines.clear();
        splitter.feed(std::string_view(buf, static_cast<std::size_t>(n)), lines);
        for (const auto& request : lines) {
            // The stamp is the absolute CLOCK_MONOTONIC time in ms, as the help describes, not the
            // time since start.
            if (record.get() >= 0) {
                writeAll(record.get(), std::to_string(monotonicMs()) + ' ' +
                                           orv::sim::escapeBytes(request) + '\n');
            }
            schedule(responder.onLine(request, now));
        }
    }
    // Returning, unlike fail(), lets the Link destructor remove the link.
    return 0;
}

} // namespace

// An unknown option or a bad value is reported on stderr with the wrong-call status; the signal
// handlers are installed only once the call is known to be good.
int main(int argc, char** argv) {
    QStringList words;
    for (int i = 1; i < argc; ++i) {
        words.append(QString::fromLocal8Bit(argv[i]));
    }
    orv::CommandLine line(QStringLiteral("orvanta-sim"));
    declareOptions(line);
    Options opt;
    try {
        opt = parseOptions(line, words);
    } catch (const orv::CommandLineError& wrong) {
        std::fputs(qPrintable(line.report(wrong)), stderr);
        return orv::kWrongCallStatus;
    }

    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // SIGHUP stops the run too, in the same way as SIGTERM and SIGINT.
    sigaction(SIGHUP, &sa, nullptr);
    struct sigaction vanish {};
    vanish.sa_handler = onVanishSignal;
    sigemptyset(&vanish.sa_mask);
    sigaction(SIGUSR1, &vanish, nullptr);
    // Ignored so that writing to a closed pipe, stdout included, returns EPIPE instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Stop signals are only taken inside ppoll, so none is lost between checks.
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGHUP);
    sigaddset(&block, SIGUSR1);
    // run() builds its ppoll mask from the blocked set left here, so these four are the signals
    // ppoll lets through.
    sigprocmask(SIG_BLOCK, &block, nullptr);

    return run(opt);
}
