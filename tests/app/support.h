#pragma once
// Test helpers: the message boxes' texts, recorded instead of shown, and a
// stand-in for the serial component's error class.

#include "app/messages.h"
#include "telemetry/errors.h"

#include <QStringList>

namespace orv::test {

ORV_ERROR_CLASS(EVaCommError, Error)
ORV_ERROR_CLASS(EVaCommWriteError, EVaCommError)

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
