#pragma once
// Helpers of the serial tests: an application object, the port's signals and
// the application-wide error sink recorded by name, and the POSIX backend's
// system calls with modem lines, error counters, failures and watcher polls the
// test controls (pseudo-terminals and the event loop come from tests/support).

#include "base/errors.h"
#include "serial/posixbackend.h"
#include "serial/posixcalls.h"
#include "serial/serialport.h"
#include "tests/support/pty.h"
#include "tests/support/settle.h"

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orv::test {

// Makes sure a QCoreApplication exists for the test process.
void ensureApp();

// Records every signal of `port` in `events` by name: "open", "close", "rx <count>",
// "error <flags>", "eventchar", "cts", "dsr", "ring", "carrier", "outputempty",
// "break", "almostfull", "lost", "reopened". The receive slot reads the bytes into
// `received` when it is given. `inSlot` runs in every slot after the name went in
// (tests make it throw). Every slot is guarded as the program's are.
void recordSignals(SerialPort& port, std::vector<std::string>& events,
                   QByteArray* received = nullptr,
                   std::function<void(const std::string& name)> inSlot = {});

// For its lifetime, the application-wide error sink adds "sink <message>" to
// `events` for every exception it is handed.
class SinkRecorder {
public:
    explicit SinkRecorder(std::vector<std::string>& events);
    ~SinkRecorder();
    SinkRecorder(const SinkRecorder&) = delete;
    SinkRecorder& operator=(const SinkRecorder&) = delete;

private:
    ErrorSink before_;
};

// Real calls on a pseudo-terminal, with modem lines, counters and failures
// supplied by the test.
class FakeCalls : public PosixCalls {
public:
    // Named calls that can be made to fail with a negated errno: open, lock,
    // exclusive, getSettings, setSettings, flush, counters, write, wake.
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
    // The settings last given to the device.
    termios2 lineSettingsSet();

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
    ssize_t writeDevice(int fd, const void* data, size_t size) override;
    int pollDevices(pollfd* fds, nfds_t count, int timeoutMs) override;
    int createWakeFd() override;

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
    termios2 settingsSet_{};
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
