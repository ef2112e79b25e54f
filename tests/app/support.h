#pragma once
// Test helpers: the message boxes' texts, recorded instead of shown, and a
// stand-in for the serial component's error class.

#include "app/messages.h"
#include "base/errors.h"
#include "logging/devicepoll.h"
#include "telemetry/loglines.h"
#include "telemetry/telemetry.h"

#include <QLabel>
#include <QList>
#include <QObject>
#include <QStringList>
#include <gtest/gtest.h>

namespace orv {

// The window's child named `name` (its objectName), where tests find widgets.
template <class T> T* child(const QObject& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << "no " << name;
    return found;
}

// The status bar's six panels, left to right.
inline QList<QLabel*> statusPanels(const QObject& window) {
    QList<QLabel*> panels;
    for (int i = 0; i < 6; ++i) {
        panels.append(window.findChild<QLabel*>(QStringLiteral("StatusBar1Panel%1").arg(i)));
    }
    return panels;
}

} // namespace orv

namespace orv::test {

ORV_ERROR_CLASS_SHOWN_AS(SerialPortError, Error, "EVaCommError")
ORV_ERROR_CLASS(SerialWriteError, SerialPortError)

class RecordedMessages {
public:
    RecordedMessages()
        : previous_(setMessageSink([this](const QString& text) { texts.append(text); })) {}
    ~RecordedMessages() { setMessageSink(previous_); }
    RecordedMessages(const RecordedMessages&) = delete;
    RecordedMessages& operator=(const RecordedMessages&) = delete;

    QStringList texts;

private:
    MessageSink previous_;
};

} // namespace orv::test
