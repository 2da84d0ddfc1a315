#include "core/providers/ScannerFiles.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <functional>

#include <sys/stat.h>

#include "core/model/Json.hpp"
#include "core/model/Numbers.hpp"
#include "core/model/TextNormalization.hpp"

namespace tallyglass {

namespace fs = std::filesystem;

namespace {

bool extensionMatches(const fs::path& path, const std::vector<std::string>& extensions)
{
    const std::string dotted = path.extension().string();
    if (dotted.size() < 2) {
        return false;
    }
    const std::string ext = lowercased(std::string_view{dotted}.substr(1));
    return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

// Calls `visit` for each match until it returns false.
void walkMatches(const fs::path& folder, const std::vector<std::string>& extensions,
                 const std::function<bool(const fs::path&)>& visit)
{
    std::error_code ec;
    fs::recursive_directory_iterator it{folder, fs::directory_options::skip_permission_denied, ec};
    const fs::recursive_directory_iterator end;
    while (!ec && it != end) {
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        if (!name.empty() && name.front() == '.') {
            std::error_code typeError;
            if (it->is_directory(typeError)) {
                it.disable_recursion_pending();
            }
        } else if (extensionMatches(path, extensions)) {
            if (!visit(path)) {
                return;
            }
        }
        it.increment(ec);
    }
}

}  // namespace

bool hasFiles(const fs::path& folder, const std::vector<std::string>& extensions)
{
    bool found = false;
    walkMatches(folder, extensions, [&](const fs::path&) {
        found = true;
        return false;
    });
    return found;
}

std::vector<fs::path> recentFiles(const fs::path& folder, const std::vector<std::string>& extensions, Instant since)
{
    std::vector<fs::path> files;
    walkMatches(folder, extensions, [&](const fs::path& path) {
        const auto modified = fileModificationDate(path);
        if (!modified || *modified >= since) {
            files.push_back(path);
        }
        return true;
    });
    return files;
}

std::optional<Instant> latestFileModificationDate(const fs::path& folder, const std::vector<std::string>& extensions)
{
    std::optional<Instant> latest;
    walkMatches(folder, extensions, [&](const fs::path& path) {
        const auto modified = fileModificationDate(path);
        if (modified && (!latest || *modified > *latest)) {
            latest = modified;
        }
        return true;
    });
    return latest;
}

std::optional<Instant> fileModificationDate(const fs::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    using std::chrono::milliseconds;
    const auto seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    const auto millis = static_cast<std::int64_t>(info.st_mtim.tv_nsec / 1'000'000);
    return Instant{milliseconds{saturatingAdd(saturatingMul(seconds, 1000), millis)}};
}

std::optional<Instant> parseTimestampText(std::string_view text)
{
    if (auto parsed = parseInternetDateTime(text, FractionalSeconds::required)) {
        return parsed;
    }
    return parseInternetDateTime(text, FractionalSeconds::rejected);
}

std::optional<Instant> parseTimestampNumber(double value)
{
    return instantFromUnixSeconds(value > 1e12 ? value / 1000.0 : value);
}

std::optional<Instant> parseTimestamp(const Json* value)
{
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_string()) {
        return parseTimestampText(value->get_ref<const std::string&>());
    }
    if (value->is_number()) {
        return parseTimestampNumber(value->get<double>());
    }
    return std::nullopt;
}

std::string utcDayText(Instant instant)
{
    return formatDay(instant);
}

std::string shortDateText(Instant instant)
{
    static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto seconds = std::chrono::floor<std::chrono::seconds>(instant.time_since_epoch()).count();
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr) {
        const auto ymd = utc::yearMonthDay(instant);
        return std::string{months[static_cast<unsigned>(ymd.month()) - 1]} + " " +
               std::to_string(static_cast<unsigned>(ymd.day())) + ", " + std::to_string(static_cast<int>(ymd.year()));
    }
    return std::string{months[static_cast<std::size_t>(local.tm_mon)]} + " " + std::to_string(local.tm_mday) + ", " +
           std::to_string(local.tm_year + 1900);
}

std::string joinedSources(const std::vector<std::string>& sources, std::string_view whenEmpty)
{
    if (sources.empty()) {
        return std::string{whenEmpty};
    }
    std::string out;
    for (const auto& source : sources) {
        if (!out.empty()) {
            out += " \u00B7 ";
        }
        out += source;
    }
    return out;
}

}  // namespace tallyglass
