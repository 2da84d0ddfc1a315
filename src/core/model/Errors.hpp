#pragma once

#include <exception>
#include <string>

namespace tallyglass {

// Base of every error enumeration of the system: each case has one text meant
// for the user, returned by errorDescription().
class UserFacingError : public std::exception {
public:
    [[nodiscard]] virtual std::string errorDescription() const = 0;
    [[nodiscard]] const char* what() const noexcept override;

private:
    mutable std::string m_what;
};

// Cooperative cancellation. It is re-raised as it is and never turned into a
// failure status, a warning or an error text.
class CancellationError : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "cancelled"; }
};

// The text the user sees for an error: its own description when it has one,
// else the underlying exception's message.
[[nodiscard]] std::string userText(const std::exception& error);

// The same for an exception in flight; cancellation must be handled by the
// caller before this is used.
[[nodiscard]] std::string userText(const std::exception_ptr& error);

// Whether a caught (non-null) exception is a cancellation.
[[nodiscard]] bool isCancellation(const std::exception_ptr& error);

}  // namespace tallyglass
