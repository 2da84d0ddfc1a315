#pragma once

#include <string>
#include <utility>

#include "core/model/Errors.hpp"

// Registration of the application to open at login. Interfaces only (no
// out-of-line code); they sit below both the platform adapter that implements
// them and the shell that uses them.
namespace tallyglass {

enum class LoginItemStatus {
    notRegistered,
    enabled,
    requiresApproval,
    notFound,  // registered, but what it would start is broken or missing
    unknown,
};

// A registration change failed; the text is the system's own account of it.
class LoginItemError : public UserFacingError {
public:
    explicit LoginItemError(std::string description) : m_description(std::move(description)) {}
    [[nodiscard]] std::string errorDescription() const override { return m_description; }

private:
    std::string m_description;
};

// The system's record of the registration; the application keeps none of its own
// and reads the status back after every change.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    [[nodiscard]] virtual LoginItemStatus status() const = 0;
    // Both throw LoginItemError.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;

protected:
    LoginItemService() = default;
    LoginItemService(const LoginItemService&) = default;
    LoginItemService& operator=(const LoginItemService&) = default;
};

}  // namespace tallyglass
