#pragma once
// Message boxes for the operator: modal, with an OK button. Tests replace the
// sink to see the texts without a box blocking them.

#include <QString>
#include <exception>
#include <functional>

namespace orv {

using MessageSink = std::function<void(const QString& text)>;

// Shows `text` through the current sink (by default a modal QMessageBox whose
// nested event loop keeps timers and serial batches running).
void showMessage(const QString& text);

// Replaces the sink and returns the one before; an empty sink restores the box.
MessageSink setMessageSink(MessageSink sink);

// Shows the message of an exception: the program's error sink until the main
// window installs its own.
void showExceptionMessage(const std::exception_ptr& error);

} // namespace orv
