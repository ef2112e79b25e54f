/*
 * Routes exceptions to one replaceable sink and turns an exception into a class name and a message
 * for display. Until setApplicationErrorSink installs another sink, each exception is passed to
 * showMessage. handleException calls a copy of the current sink and swallows anything the sink
 * throws, so it never throws itself.
 */
#include "app/guard.h"

#include "app/messages.h"
#include "base/errors.h"

#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace orv {

namespace {

// Before the main window installs its own, every exception is shown.
void showEveryException(const std::exception_ptr& error) {
    showMessage(exceptionMessage(error));
}

// A function-local static, set up on first use, so the default sink is there before any other code
// installs one.
ErrorSink& currentSink() {
    static ErrorSink handler = showEveryException;
    return handler;
}

QString demangled(const char* name) {
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, which std::free releases; if demangling fails, the
    // status is nonzero and the raw type name is returned instead.
    std::unique_ptr<char, void (*)(void*)> plain(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && plain ? plain.get() : name);
}

} // namespace

// An empty sink brings back the default. The previous sink is returned, so a caller can restore it
// later.
ErrorSink setApplicationErrorSink(ErrorSink sink) {
    ErrorSink previous = std::move(currentSink());
    currentSink() = sink ? std::move(sink) : ErrorSink(showEveryException);
    return previous;
}

void handleException(const std::exception_ptr& error) noexcept {
    try {
        // A copy, so a handler that replaces the handler does not destroy itself.
        const ErrorSink handler = currentSink();
        handler(error);
    } catch (...) {
    }
}

// The project's Error is tried before std::exception, so its own class name wins over the
// demangled type name.
QString exceptionClassName(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return QString::fromLatin1(e.className());
    } catch (const std::exception& e) {
        return demangled(typeid(e).name());
    } catch (...) {
        return QStringLiteral("Exception");
    }
}

QString exceptionMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

} // namespace orv
