#pragma once
// The program's failures. Every error carries the name of its class, which the
// port-listing message box shows as "Class:message".

#include <QString>
#include <exception>
#include <functional>
#include <string>

namespace orv {

class Error : public std::exception {
public:
    explicit Error(QString message);
    [[nodiscard]] virtual const char* className() const noexcept = 0;
    [[nodiscard]] const QString& message() const noexcept { return message_; }
    [[nodiscard]] const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::string what_;
};

// Declares an error class `Name` derived from `Base` whose shown class name is `Shown`.
#define ORV_ERROR_CLASS_SHOWN_AS(Name, Base, Shown)                                                \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
        [[nodiscard]] const char* className() const noexcept override { return Shown; }            \
    };

// Declares an error class shown under its own name.
#define ORV_ERROR_CLASS(Name, Base) ORV_ERROR_CLASS_SHOWN_AS(Name, Base, #Name)

// A text that is not a number of the expected form.
ORV_ERROR_CLASS(ConversionError, Error)
// Floating-point faults: a result beyond the double range, a division by zero,
// an invalid operation (0/0).
ORV_ERROR_CLASS(OverflowError, Error)
ORV_ERROR_CLASS(ZeroDivideError, Error)
ORV_ERROR_CLASS(InvalidOpError, Error)
// An index at or beyond a sequence's count.
ORV_ERROR_CLASS(RangeError, Error)
// A file operation that failed (create, write, flush, close).
ORV_ERROR_CLASS(InOutError, Error)
// An argument that is refused, such as a path with characters no path may hold.
ORV_ERROR_CLASS(ArgumentError, Error)

// Where a component hands the exceptions it caught on the way out of a handler,
// so that none reaches Qt. Every folder takes one of these under this name.
using ErrorSink = std::function<void(const std::exception_ptr&)>;

} // namespace orv
