#pragma once
// Helpers of the serial tests: an event loop, pseudo-terminals standing in for
// the controller, and a system seam whose modem lines, error counters, failures
// and watcher polls the test controls.

#include "serial/serialos.h"
#include "serial/serialport.h"

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace orv::test {

// Makes sure a QCoreApplication exists for the test process.
void ensureApp();
// Runs the event loop until `done` holds or `ms` pass; returns `done()`.
bool pumpUntil(const std::function<bool()>& done, int ms = 10000);
// Runs the event loop for `ms`.
void pumpFor(int ms);

// The controller's side of a pseudo-terminal; the component opens `path`.
class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    [[nodiscard]] const QString& path() const { return path_; }
    [[nodiscard]] int master() const { return master_; }
    void send(const QByteArray& bytes);
    // Reads until `count` bytes came or `ms` passed.
    QByteArray receive(qsizetype count, int ms = 5000);
    // Everything the component sent so far, waiting at most `ms` for the first byte.
    QByteArray receiveAll(int ms);
    // The controller goes away: the component's side hangs up.
    void hangUp();

private:
    int master_ = -1;
    QString path_;
};

// Real calls on a pseudo-terminal, with modem lines, counters and failures
// supplied by the test.
class FakeOs : public PosixSerialOs {
public:
    // Named calls that can be made to fail with a negated errno.
    void failCall(const std::string& call, int negErrno);
    // Gives the device modem lines (a pseudo-terminal has none).
    void setLines(int lines);
    void setLinesError(int negErrno);
    void setCounters(const LineCounters& counters);
    void setOutputQueued(int bytes);

    // Parks the watcher at its next poll until release().
    void hold();
    void waitParked();
    void release();

    int deviceFd();
    int openDevices();
    int watcherPolls();
    int flushes(int queue);

    int openDevice(const char* path, int flags) override;
    int closeDevice(int fd) override;
    int lockExclusive(int fd) override;
    int setExclusive(int fd, bool on) override;
    int getLineSettings(int fd, termios2& settings) override;
    int setLineSettings(int fd, const termios2& settings) override;
    int getModemLines(int fd, int& lines) override;
    int raiseModemLines(int fd, int lines) override;
    int getCounters(int fd, LineCounters& counters) override;
    int outputQueued(int fd, int& bytes) override;
    int flush(int fd, int queue) override;
    int pollDevices(pollfd* fds, nfds_t count, int timeoutMs) override;

private:
    int failure(const std::string& call);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, int> failures_;
    std::optional<int> lines_;
    int linesError_ = 0;
    std::optional<LineCounters> counters_;
    std::optional<int> outputQueued_;
    std::map<int, int> flushes_;
    int fd_ = -1;
    int open_ = 0;
    int polls_ = 0;
    bool hold_ = false;
    bool parked_ = false;
};

// The message of the SerialPortError that `call` raises.
inline QString messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const SerialPortError& e) {
        return e.message();
    }
    return QStringLiteral("<no EVaCommError>");
}

} // namespace orv::test
