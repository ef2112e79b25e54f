/*
 * Routes every exception a guarded handler lets out to one replaceable sink, counts them per
 * thread, and turns an exception into the class name and message that message boxes show. The sink
 * is a function-local static that starts as a writer to the Qt warning output;
 * setApplicationErrorSink swaps it, and handleException calls a copy.
 */
#include "base/guard.h"

#include "base/errors.h"

#include <QDebug>

#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace orv {

namespace {

// Until the program installs its own, every exception is written to standard error.
void writeEveryException(const std::exception_ptr& error) {
    qWarning().noquote() << exceptionMessage(error);
}

// Thread-local, so a caller comparing counts around its own emit sees only failures on its own
// thread.
thread_local std::uint64_t handledExceptions = 0;

ErrorSink& currentSink() {
    static ErrorSink handler = writeEveryException;
    return handler;
}

QString demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> plain(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    // The mangled name is kept when demangling fails.
    return QString::fromUtf8(status == 0 && plain ? plain.get() : name);
}

} // namespace

ErrorSink setApplicationErrorSink(ErrorSink sink) {
    ErrorSink previous = std::move(currentSink());
    currentSink() = sink ? std::move(sink) : ErrorSink(writeEveryException);
    return previous;
}

void handleException(const std::exception_ptr& error) noexcept {
    // Counted before the sink runs, so a failing sink still counts.
    ++handledExceptions;
    try {
        // A copy, so a handler that replaces the handler does not destroy itself.
        const ErrorSink handler = currentSink();
        handler(error);
    } catch (...) {
    }
}

std::uint64_t handledExceptionCount() noexcept {
    return handledExceptions;
}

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
