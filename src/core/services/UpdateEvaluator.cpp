#include "core/services/UpdateEvaluator.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <span>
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

// Debian calls the two families amd64 and arm64; the kernel, AppImages and
// most tar archives call them x86_64 and aarch64.
std::span<const std::string_view> architectureNames(CpuArchitecture architecture)
{
    static constexpr std::array<std::string_view, 2> intel{"x86_64", "amd64"};
    static constexpr std::array<std::string_view, 2> arm{"aarch64", "arm64"};
    switch (architecture) {
    case CpuArchitecture::x86_64:
        return intel;
    case CpuArchitecture::aarch64:
        return arm;
    case CpuArchitecture::other:
        break;
    }
    return {};
}

bool isLetterOrDigit(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// `word` stands in `name` with no letter or digit touching it, so that "amd64"
// is not found in "notamd64" nor "x86_64" in "x86_64v3".
bool namesWord(std::string_view name, std::string_view word)
{
    for (std::size_t at = name.find(word); at != std::string_view::npos; at = name.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        if ((at == 0 || !isLetterOrDigit(name[at - 1])) && (end == name.size() || !isLetterOrDigit(name[end]))) {
            return true;
        }
    }
    return false;
}

// The Linux formats in the order they are offered: an AppImage runs on any
// distribution as it is, a tar archive needs unpacking, a Debian package only
// suits Debian and its kin. None for any other file. `name` is lower case.
std::optional<int> linuxFormatRank(std::string_view name)
{
    if (name.ends_with(".appimage")) {
        return 0;
    }
    static constexpr std::array<std::string_view, 5> tarSuffixes{".tar.gz", ".tgz", ".tar.xz", ".tar.bz2", ".tar.zst"};
    const bool tar = std::any_of(tarSuffixes.begin(), tarSuffixes.end(),
                                 [name](std::string_view suffix) { return name.ends_with(suffix); });
    if (tar && namesWord(name, "linux")) {
        return 1;
    }
    if (name.ends_with(".deb")) {
        return 2;
    }
    return std::nullopt;
}

}  // namespace

std::optional<GitHubRelease::Asset> downloadAsset(const std::vector<GitHubRelease::Asset>& assets,
                                                  CpuArchitecture architecture)
{
    const auto architectures = architectureNames(architecture);
    const GitHubRelease::Asset* best = nullptr;
    int bestRank = 0;
    for (const GitHubRelease::Asset& asset : assets) {
        const std::string name = lowercased(asset.name);
        const auto rank = linuxFormatRank(name);
        if (!rank || (best != nullptr && *rank >= bestRank)) {
            continue;
        }
        if (std::any_of(architectures.begin(), architectures.end(),
                        [&name](std::string_view word) { return namesWord(name, word); })) {
            best = &asset;
            bestRank = *rank;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return *best;
}

UpdateCheckResult evaluate(std::string_view currentVersion, const GitHubRelease& release,
                           CpuArchitecture architecture)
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
        if (const auto asset = downloadAsset(release.assets, architecture)) {
            download = asset->browserDownloadURL;
        }
        return UpdateAvailable{published->description(), release.htmlURL, download, release.body};
    }
    return UpToDate{running->description()};
}

}  // namespace UpdateEvaluator

}  // namespace tallyglass
