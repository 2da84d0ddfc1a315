#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/services/GitHubRelease.hpp"

namespace tallyglass {

// major.minor.patch, ordered field by field.
struct AppVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;

    // The first dotted number of two or three parts anywhere in the text ("v1.4",
    // "Version 1.4.2 (build 7)", "release-1.10.0-beta"); a missing third part is
    // 0. Absent when there is none or a part does not fit 64 bits.
    [[nodiscard]] static std::optional<AppVersion> from(std::string_view text);

    // "1.2.0"
    [[nodiscard]] std::string description() const;

    friend bool operator==(const AppVersion&, const AppVersion&) = default;
    friend auto operator<=>(const AppVersion&, const AppVersion&) = default;
};

struct UpToDate {
    std::string currentVersion;
    friend bool operator==(const UpToDate&, const UpToDate&) = default;
};

struct UpdateAvailable {
    std::string version;
    std::string releaseURL;
    std::optional<std::string> downloadURL;
    std::optional<std::string> notes;
    friend bool operator==(const UpdateAvailable&, const UpdateAvailable&) = default;
};

using UpdateCheckResult = std::variant<UpToDate, UpdateAvailable>;

// The processor family a build runs on.
enum class CpuArchitecture { x86_64, aarch64, other };

// This program's own, fixed when it was compiled: an update replaces this build.
[[nodiscard]] constexpr CpuArchitecture buildArchitecture()
{
#if defined(__x86_64__) || defined(_M_X64)
    return CpuArchitecture::x86_64;
#elif defined(__aarch64__) || defined(_M_ARM64)
    return CpuArchitecture::aarch64;
#else
    return CpuArchitecture::other;
#endif
}

namespace UpdateEvaluator {

// The release asset that a Linux machine of `architecture` can install: the
// first AppImage, else the first tar archive whose name also says "linux", else
// the first Debian package (.deb), each only when its name names the
// architecture as a word of its own (x86_64 or amd64; aarch64 or arm64), in any
// letter case. None when no asset fits, so that the caller offers the release
// page: a macOS disk image, a zip, a checksum or a source archive never fits.
[[nodiscard]] std::optional<GitHubRelease::Asset> downloadAsset(const std::vector<GitHubRelease::Asset>& assets,
                                                                CpuArchitecture architecture);

// Raises UpdateCheckerError: noPublishedRelease for drafts and prereleases,
// invalidResponse when either version cannot be read. The download offered is
// the `downloadAsset` for `architecture`.
[[nodiscard]] UpdateCheckResult evaluate(std::string_view currentVersion, const GitHubRelease& release,
                                         CpuArchitecture architecture = buildArchitecture());

}  // namespace UpdateEvaluator

}  // namespace tallyglass

template <> struct std::hash<tallyglass::AppVersion> {
    std::size_t operator()(const tallyglass::AppVersion& v) const noexcept
    {
        std::size_t h = std::hash<std::int64_t>{}(v.major);
        h = h * 31 + std::hash<std::int64_t>{}(v.minor);
        return h * 31 + std::hash<std::int64_t>{}(v.patch);
    }
};
