/*
 * Carries the reason an update check failed as one value made of a case, an HTTP status and a
 * message. The constructor is private, so outside code gets an error from the named factories,
 * which fill in the field their case uses and leave the rest at 0 or empty. Equality compares all
 * three fields, so an httpError with 404 differs from one with 500.
 */
#pragma once

#include <cstdint>
#include <string>

#include "core/model/Errors.hpp"

namespace tallyglass {

// Why a check for a newer release failed.
class UpdateCheckerError : public UserFacingError {
public:
    enum class Case { httpError, transport, decoding, invalidResponse, noPublishedRelease };

    [[nodiscard]] static UpdateCheckerError httpError(std::int64_t status) { return {Case::httpError, status, {}}; }
    [[nodiscard]] static UpdateCheckerError transport(std::string message)
    {
        return {Case::transport, 0, std::move(message)};
    }
    [[nodiscard]] static UpdateCheckerError decoding(std::string message)
    {
        return {Case::decoding, 0, std::move(message)};
    }
    [[nodiscard]] static UpdateCheckerError invalidResponse() { return {Case::invalidResponse, 0, {}}; }
    [[nodiscard]] static UpdateCheckerError noPublishedRelease() { return {Case::noPublishedRelease, 0, {}}; }

    [[nodiscard]] Case errorCase() const { return m_case; }
    [[nodiscard]] std::int64_t status() const { return m_status; }
    [[nodiscard]] const std::string& message() const { return m_message; }
    [[nodiscard]] std::string errorDescription() const override;

    friend bool operator==(const UpdateCheckerError& a, const UpdateCheckerError& b)
    {
        return a.m_case == b.m_case && a.m_status == b.m_status && a.m_message == b.m_message;
    }

private:
    UpdateCheckerError(Case c, std::int64_t status, std::string message)
        : m_case(c), m_status(status), m_message(std::move(message))
    {
    }

    // Says which other field has meaning: m_status for httpError, m_message for transport and
    // decoding, neither for the remaining two.
    Case m_case;
    std::int64_t m_status;
    std::string m_message;
};

}  // namespace tallyglass
