#pragma once
// The error classes whose messages reach the operator: a registered class and
// every class derived from it. Everything else is swallowed by onUnhandledError.

#include <exception>
#include <vector>

namespace orv {

class OperatorErrors {
public:
    template <class E> void add() {
        checks_.push_back([](const std::exception_ptr& error) {
            try {
                std::rethrow_exception(error);
            } catch (const E&) {
                return true;
            } catch (...) {
                return false;
            }
        });
    }

    [[nodiscard]] bool contains(const std::exception_ptr& error) const {
        for (const auto check : checks_) {
            if (check(error)) {
                return true;
            }
        }
        return false;
    }

private:
    std::vector<bool (*)(const std::exception_ptr&)> checks_;
};

} // namespace orv
