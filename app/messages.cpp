/*
 * Keeps one process-wide message sink, a function-local static that starts as a modal box over the
 * active window. showMessage and showExceptionMessage both go through it, and setMessageSink swaps
 * it.
 */
#include "app/messages.h"

#include "base/guard.h"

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
    // A copy, so a sink that calls setMessageSink while it runs is not destroyed in mid-call.
    const MessageSink sink = currentSink();
    sink(text);
}

MessageSink setMessageSink(MessageSink sink) {
    MessageSink previous = std::move(currentSink());
    currentSink() = sink ? std::move(sink) : MessageSink(showMessageBox);
    return previous;
}

void showExceptionMessage(const std::exception_ptr& error) {
    showMessage(exceptionMessage(error));
}

} // namespace orv
