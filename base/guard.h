#pragma once
// The one way from Qt into our code. Qt must never see an exception, so every
// slot, timer tick and serial batch runs through guarded(): whatever escapes
// the handler goes to the application-wide error sink, and the failed
// handler simply ends there.

#include "base/errors.h"

#include <QString>
#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace orv {

// Replaces the application-wide error sink and returns the one before. An empty
// sink restores the default, which writes the message of every exception to
// standard error; the program installs one that shows it. UI thread only.
ErrorSink setApplicationErrorSink(ErrorSink sink);

// Hands an exception to the application-wide error sink. Never throws: a failure
// of the sink itself is dropped.
void handleException(const std::exception_ptr& error) noexcept;

// How many exceptions handleException() has taken on the calling thread so far:
// code that emits a signal tells from it whether one of its guarded slots failed.
[[nodiscard]] std::uint64_t handledExceptionCount() noexcept;

// The class name and the message of an exception, as message boxes show them.
[[nodiscard]] QString exceptionClassName(const std::exception_ptr& error);
[[nodiscard]] QString exceptionMessage(const std::exception_ptr& error);

// Wraps a callable for connect(): the wrapper takes the arguments the callable
// takes (so Qt can drop the signal's extra ones) and never lets an exception out.
template <class F> [[nodiscard]] auto guarded(F handler) {
    return [handler = std::move(handler)]<class... Args>(
               Args && ... args) noexcept -> void requires std::invocable<F&, Args...> {
        try {
            std::invoke(handler, std::forward<Args>(args)...);
        } catch (...) {
            handleException(std::current_exception());
        }
    };
}

// Runs `handler` at once, as guarded() runs it for Qt; `onFailure` stands in for
// the result of a handler that raised. For entries from Qt that return a value
// (an event filter's verdict) and for the calls the program makes outside any
// event loop.
template <class R, class F> [[nodiscard]] R callGuarded(R onFailure, F&& handler) noexcept {
    try {
        return std::invoke(handler);
    } catch (...) {
        handleException(std::current_exception());
        return onFailure;
    }
}

} // namespace orv
