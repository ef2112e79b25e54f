#pragma once
// Helpers of the serial tests: an application object, the port's signals and
// the application-wide error sink recorded by name (the POSIX backend's calls
// the test controls are in fake_calls.h; pseudo-terminals and the event loop come
// from tests/support).

#include "base/errors.h"
#include "serial/serialport.h"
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
