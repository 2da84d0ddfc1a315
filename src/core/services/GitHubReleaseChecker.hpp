#pragma once

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>

#include "core/services/GitHubRelease.hpp"
#include "core/services/HttpTransport.hpp"
#include "core/services/UpdateCheckerError.hpp"

namespace tallyglass {

class ReleaseChecking {
public:
    virtual ~ReleaseChecking() = default;
    // Raises UpdateCheckerError, or CancellationError once `stop` is requested.
    [[nodiscard]] virtual GitHubRelease fetchLatestRelease(std::stop_token stop) const = 0;
};

// Reads the latest release record from the release feed. Keeps nothing between calls.
class GitHubReleaseChecker final : public ReleaseChecking {
public:
    static constexpr std::chrono::milliseconds defaultRequestTimeout{std::chrono::seconds{15}};

    GitHubReleaseChecker(std::string latestReleaseURL, std::shared_ptr<const HttpTransport> transport,
                         std::chrono::milliseconds requestTimeout = defaultRequestTimeout);

    [[nodiscard]] GitHubRelease fetchLatestRelease(std::stop_token stop) const override;

private:
    std::string m_latestReleaseURL;
    std::shared_ptr<const HttpTransport> m_transport;
    std::chrono::milliseconds m_requestTimeout;
};

}  // namespace tallyglass
