#include "core/providers/ScannerFiles.hpp"

#include <algorithm>
#include <array>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/model/Json.hpp"
#include "core/model/Numbers.hpp"
#include "core/model/TextNormalization.hpp"

namespace tallyglass {

namespace fs = std::filesystem;

namespace {

bool extensionMatches(std::string_view name, const std::vector<std::string>& extensions)
{
    // Names starting with a dot never get here, so the dot found is never the
    // first character.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) {
        return false;
    }
    const std::string ext = lowercased(name.substr(dot + 1));
    return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

Instant modificationDate(const struct stat& info)
{
    return fileTimeInstant(static_cast<std::int64_t>(info.st_mtim.tv_sec),
                           static_cast<std::int64_t>(info.st_mtim.tv_nsec));
}

bool isFolder(int folderFd, const dirent& entry)
{
    if (entry.d_type != DT_UNKNOWN) {
        return entry.d_type == DT_DIR;
    }
    struct stat info {};
    return ::fstatat(folderFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

// Deeper folders are not walked: no tool nests its logs anywhere near this,
// and it bounds the descriptors held open, one per level.
constexpr std::size_t kMaxFolderDepth = 64;

// Walks the tree below `folder` in pre-order without recursing, so that a deep
// chain of folders cannot exhaust the stack. Entries are looked up relative to
// their folder, which spares the kernel resolving every full path again. Calls
// `visit(path, folderFd, name)` for each match until it returns false.
template <typename Visit>
void walkMatches(const fs::path& folder, const std::vector<std::string>& extensions, Visit visit)
{
    struct Level {
        DIR* folder;
        std::size_t base;  // length of the folder's path
    };
    std::string path = folder.string();
    std::vector<Level> open;
    auto enter = [&](int fd) {
        DIR* opened = ::fdopendir(fd);
        if (opened == nullptr) {
            ::close(fd);
            return;
        }
        open.push_back(Level{opened, path.size()});
    };
    const int rootFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        return;
    }
    enter(rootFd);
    bool more = true;
    while (!open.empty()) {
        const Level level = open.back();
        const dirent* entry = more ? ::readdir(level.folder) : nullptr;
        if (entry == nullptr) {
            ::closedir(level.folder);
            open.pop_back();
            continue;
        }
        const std::string_view name{entry->d_name};
        // Hidden entries, the folder itself and its parent.
        if (name.empty() || name.front() == '.') {
            continue;
        }
        path.resize(level.base);
        if (!path.empty() && path.back() != '/') {
            path += '/';
        }
        path += name;
        const int folderFd = ::dirfd(level.folder);
        if (extensionMatches(name, extensions)) {
            more = visit(path, folderFd, entry->d_name);
        }
        // Links to folders are not followed.
        if (more && open.size() < kMaxFolderDepth && isFolder(folderFd, *entry)) {
            const int child = ::openat(folderFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                enter(child);
            }
        }
    }
}

}  // namespace

bool hasFiles(const fs::path& folder, const std::vector<std::string>& extensions)
{
    bool found = false;
    walkMatches(folder, extensions, [&](const std::string&, int, const char*) {
        found = true;
        return false;
    });
    return found;
}

FileListing listFiles(const fs::path& folder, const std::vector<std::string>& extensions, Instant since)
{
    FileListing listing;
    walkMatches(folder, extensions, [&](const std::string& path, int folderFd, const char* name) {
        struct stat info {};
        if (::fstatat(folderFd, name, &info, 0) != 0) {
            listing.recent.push_back(path);
            listing.stamps.emplace_back();
            return true;
        }
        const Instant modified = modificationDate(info);
        if (modified >= since) {
            listing.recent.push_back(path);
            listing.stamps.push_back(fileStamp(info));
        }
        if (!listing.latestModification || modified > *listing.latestModification) {
            listing.latestModification = modified;
        }
        return true;
    });
    return listing;
}

std::vector<fs::path> recentFiles(const fs::path& folder, const std::vector<std::string>& extensions, Instant since)
{
    const FileListing listing = listFiles(folder, extensions, since);
    return {listing.recent.begin(), listing.recent.end()};
}

std::optional<Instant> latestFileModificationDate(const fs::path& folder, const std::vector<std::string>& extensions)
{
    return listFiles(folder, extensions, Instant::max()).latestModification;
}

std::optional<Instant> fileModificationDate(const fs::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return modificationDate(info);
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
