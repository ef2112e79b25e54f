#include "app/messages.h"

#include <QApplication>
#include <QMessageBox>

namespace orv {

namespace {

void showMessageBox(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Orvanta"), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

MessageSink& currentSink() {
    static MessageSink sink = showMessageBox;
    return sink;
}

} // namespace

void showMessage(const QString& text) {
    const MessageSink sink = currentSink();
    sink(text);
}

MessageSink setMessageSink(MessageSink sink) {
    MessageSink previous = std::move(currentSink());
    currentSink() = sink ? std::move(sink) : MessageSink(showMessageBox);
    return previous;
}

} // namespace orv
