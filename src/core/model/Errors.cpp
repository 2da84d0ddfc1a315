/*
 * Turns exceptions into user text and tells cancellation apart by its type; userText would render
 * a cancellation as plain "cancelled".
 */
#include "core/model/Errors.hpp"

namespace tallyglass {

const char* UserFacingError::what() const noexcept
{
    try {
        // Building the text may throw, which noexcept would turn into termination. The returned
        // pointer lasts until the next what() on this object.
        m_what = errorDescription();
    } catch (...) {
        return "error";
    }
    return m_what.c_str();
}

std::string userText(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const UserFacingError*>(&error)) {
        return own->errorDescription();
    }
    return error.what();
}

std::string userText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return userText(e);
    } catch (...) {
        return "Unknown error";
    }
}

bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace tallyglass
