#include "core/services/UpdateEvaluator.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include <re2/re2.h>

#include "core/model/TextNormalization.hpp"
#include "core/services/ApiKey.hpp"
#include "core/services/UpdateCheckerError.hpp"

namespace tallyglass {

std::optional<AppVersion> AppVersion::from(std::string_view text)
{
    // RE2 rather than std::regex: the tag comes from the server, and the
    // backtracking engine recurses once per character of a long digit run.
    static const RE2 dotted{R"((\d+\.\d+(?:\.\d+)?))", RE2::Latin1};
    const std::string trimmed{trimmingWhitespaceAndNewlines(text)};
    std::string matched;
    if (!RE2::PartialMatch(trimmed, dotted, &matched)) {
        return std::nullopt;
    }
    std::vector<std::int64_t> parts;
    std::size_t start = 0;
    while (start <= matched.size()) {
        const std::size_t dot = std::min(matched.find('.', start), matched.size());
        if (dot > start) {
            std::int64_t value = 0;
            const char* first = matched.data() + start;
            const char* last = matched.data() + dot;
            const auto [end, error] = std::from_chars(first, last, value);
            // A part too long for 64 bits is not a version at all; reading the
            // remaining parts alone would give a different, wrong version.
            if (error != std::errc{} || end != last) {
                return std::nullopt;
            }
            parts.push_back(value);
        }
        start = dot + 1;
    }
    if (parts.size() == 2) {
        return AppVersion{parts[0], parts[1], 0};
    }
    if (parts.size() == 3) {
        return AppVersion{parts[0], parts[1], parts[2]};
    }
    return std::nullopt;
}

std::string AppVersion::description() const
{
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

namespace UpdateEvaluator {

namespace {

bool endsWithDiskImage(std::string_view name)
{
    static constexpr std::string_view suffix = ".dmg";
    if (name.size() < suffix.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

UpdateCheckResult evaluate(std::string_view currentVersion, const GitHubRelease& release)
{
    if (release.draft || release.prerelease) {
        throw UpdateCheckerError::noPublishedRelease();
    }
    const auto running = AppVersion::from(currentVersion);
    const auto published = AppVersion::from(release.tagName);
    if (!running || !published) {
        throw UpdateCheckerError::invalidResponse();
    }
    if (*running < *published) {
        std::optional<std::string> download;
        const auto asset = std::find_if(release.assets.begin(), release.assets.end(),
                                        [](const GitHubRelease::Asset& a) { return endsWithDiskImage(a.name); });
        if (asset != release.assets.end()) {
            download = asset->browserDownloadURL;
        }
        return UpdateAvailable{published->description(), release.htmlURL, download, release.body};
    }
    return UpToDate{running->description()};
}

}  // namespace UpdateEvaluator

}  // namespace tallyglass
