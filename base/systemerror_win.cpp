/*
 * Turns a Windows error number into the system's message text, trimmed of its trailing full stop,
 * spaces and line breaks.
 */
#include "base/systemerror.h"

#include <windows.h>

namespace orv {

QString systemErrorText(int error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text;
    if (length != 0 && buffer != nullptr) {
        // The length excludes the terminator, so exactly the message characters are taken.
        text = QString::fromWCharArray(buffer, static_cast<qsizetype>(length));
    }
    LocalFree(buffer);
    if (text.isEmpty()) {
        // Empty text, from a failed lookup, names the number instead.
        return QStringLiteral("Unknown error %1").arg(error);
    }
    while (text.endsWith(u'.') || text.endsWith(u' ') || text.endsWith(u'\r') ||
           text.endsWith(u'\n')) {
        text.chop(1);
    }
    return text;
}

} // namespace orv
