#pragma once
// A serial port's operating-system side played by the test: it feeds received
// bytes, sets modem lines, raises line errors and breaks, stalls or refuses
// writes, and makes the device vanish; it can park the watcher in its wait so
// that several happenings reach the port as one batch.

#include "serial/serialbackend.h"

#include <QByteArray>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace orv::test {

class FakeBackend final : public SerialBackend {
public:
    // The test's side; any thread.
    // The next opens fail at `failure` (none: they succeed).
    void failOpen(std::optional<OpenFailure> failure);
    // Bytes arrive on the line. A NUL is the event character and is stripped.
    void feed(const QByteArray& bytes);
    // The modem lines now (ModemLine bits); the next wait reports the change.
    void setLines(int lines);
    // Reading the modem lines fails with `result` (done: it works again).
    void failModemLines(IoResult result);
    // LineError flags raised on the line; a break comes with kBreakError.
    void raiseErrors(int errors);
    // While stalled, a write or a drain waits until its deadline and times out.
    void stallWrites(bool stalled);
    // Every write ends with `result` (done: writes work again).
    void failWrites(IoResult result);
    // The device vanishes: waits, reads and writes report it.
    void vanish();
    // Parks the watcher at its next wait until release(); what happens meanwhile
    // is found by that one wait.
    void hold();
    void waitParked();
    void release();

    [[nodiscard]] bool isOpen();
    [[nodiscard]] int opens();
    [[nodiscard]] int waits();
    [[nodiscard]] int purges();
    [[nodiscard]] QByteArray written();
    [[nodiscard]] LineSettings settings();

    // The port's side.
    [[nodiscard]] std::optional<OpenFailure> open(const QString& path,
                                                  const LineSettings& settings) override;
    void close() noexcept override;
    [[nodiscard]] IoResult modemLines(int& lines) override;
    [[nodiscard]] IoResult write(const char* data, std::size_t size,
                                 Clock::time_point deadline) override;
    [[nodiscard]] IoResult drain(Clock::time_point deadline) override;
    void purgeOutput() noexcept override;
    [[nodiscard]] LineActivity waitForActivity(std::optional<std::chrono::milliseconds> timeout,
                                               bool wantInput) override;
    [[nodiscard]] ReadResult read(char* buffer, std::size_t size) override;
    [[nodiscard]] bool outputSent() override;
    void interrupt() noexcept override;
    [[nodiscard]] QString errorText(int error) const override;

private:
    // Something for a wait to report.
    [[nodiscard]] bool hasNewsLocked(bool wantInput) const;
    IoResult stalledUntil(std::unique_lock<std::mutex>& lock, Clock::time_point deadline);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<OpenFailure> openFailure_;
    LineSettings settings_;
    bool open_ = false;
    int opens_ = 0;
    QByteArray input_;
    int lines_ = 0;
    int reportedLines_ = 0;
    IoResult linesResult_;
    int errors_ = 0;
    bool stalled_ = false;
    IoResult writeResult_;
    bool gone_ = false;
    bool interrupted_ = false;
    bool hold_ = false;
    bool parked_ = false;
    int waits_ = 0;
    int purges_ = 0;
    QByteArray written_;
};

} // namespace orv::test
