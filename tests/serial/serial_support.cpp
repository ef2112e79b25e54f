#include "serial_support.h"

#include "base/guard.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace orv::test {

void ensureApp() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "serial_tests";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
}

void recordSignals(SerialPort& port, std::vector<std::string>& events, QByteArray* received,
                   std::function<void(const std::string& name)> inSlot) {
    const auto note = [&events, inSlot](const std::string& name) {
        events.push_back(name);
        if (inSlot) {
            inSlot(name);
        }
    };
    const auto on = [&port, note](auto signal, const char* name) {
        QObject::connect(&port, signal, &port, guarded([note, name] { note(name); }));
    };
    on(&SerialPort::opened, "open");
    on(&SerialPort::closed, "close");
    on(&SerialPort::eventCharReceived, "eventchar");
    on(&SerialPort::ctsChanged, "cts");
    on(&SerialPort::dsrChanged, "dsr");
    on(&SerialPort::ringChanged, "ring");
    on(&SerialPort::carrierDetectChanged, "carrier");
    on(&SerialPort::outputEmpty, "outputempty");
    on(&SerialPort::breakReceived, "break");
    on(&SerialPort::inputAlmostFull, "almostfull");
    on(&SerialPort::deviceLost, "lost");
    on(&SerialPort::deviceReopened, "reopened");
    QObject::connect(&port, &SerialPort::received, &port,
                     guarded([&port, note, received](int count) {
                         if (received != nullptr) {
                             *received += port.readText();
                         }
                         note("rx " + std::to_string(count));
                     }));
    QObject::connect(&port, &SerialPort::lineErrors, &port,
                     guarded([note](int errors) { note("error " + std::to_string(errors)); }));
}

SinkRecorder::SinkRecorder(std::vector<std::string>& events)
    : before_(setApplicationErrorSink([&events](const std::exception_ptr& error) {
          events.push_back("sink " + exceptionMessage(error).toStdString());
      })) {}

SinkRecorder::~SinkRecorder() {
    setApplicationErrorSink(std::move(before_));
}

} // namespace orv::test
