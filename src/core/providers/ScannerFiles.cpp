#include "core/providers/ScannerFiles.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/model/Json.hpp"
#include "core/model/Numbers.hpp"
#include "core/model/TextNormalization.hpp"
#include "core/providers/ScanCache.hpp"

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

namespace {

// One folder of a listing: its matches and subfolders in the order its
// entries came, so that the walk order can be put back together.
struct ListedFolder {
    static constexpr std::size_t match = static_cast<std::size_t>(-1);

    struct Entry {
        std::size_t folder = match;  // a subfolder's place in the listing, or `match`
        std::string path;
        bool stated = false;  // `info` was read
        struct stat info {};
    };

    std::string path;
    std::size_t depth = 0;  // the root's is 0
    std::vector<Entry> entries;
};

// Reads one folder: its matches with their status, and its subfolders (their
// `folder` still unset), which go into `subfolders` as places in `entries`.
void readFolder(ListedFolder& folder, const std::vector<std::string>& extensions, std::vector<std::size_t>& subfolders)
{
    // Links to folders are not followed below the root.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folder.depth > 0 ? O_NOFOLLOW : 0);
    const int fd = ::open(folder.path.c_str(), flags);
    if (fd < 0) {
        return;
    }
    DIR* opened = ::fdopendir(fd);
    if (opened == nullptr) {
        ::close(fd);
        return;
    }
    for (const dirent* entry = ::readdir(opened); entry != nullptr; entry = ::readdir(opened)) {
        const std::string_view name{entry->d_name};
        if (name.empty() || name.front() == '.') {
            continue;
        }
        std::string path = folder.path;
        if (!path.empty() && path.back() != '/') {
            path += '/';
        }
        path += name;
        if (extensionMatches(name, extensions)) {
            ListedFolder::Entry match;
            match.path = path;
            match.stated = ::fstatat(fd, entry->d_name, &match.info, 0) == 0;
            folder.entries.push_back(std::move(match));
        }
        if (folder.depth + 1 < kMaxFolderDepth && isFolder(fd, *entry)) {
            subfolders.push_back(folder.entries.size());
            ListedFolder::Entry subfolder;
            subfolder.folder = 0;
            subfolder.path = std::move(path);
            folder.entries.push_back(std::move(subfolder));
        }
    }
    ::closedir(opened);
}

// Reads the tree below `root` several folders at a time: a big tree's cost is
// the kernel's look-ups, one per folder and file, and they run side by side.
// Helpers start only while folders wait to be read.
std::deque<ListedFolder> readTree(const fs::path& root, const std::vector<std::string>& extensions)
{
    std::deque<ListedFolder> folders;  // places stay put as it grows
    folders.push_back(ListedFolder{root.string(), 0, {}});
    const unsigned maxHelpers = std::clamp(detail::usableProcessors() / 2, 1U, 4U) - 1;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;
    std::size_t reading = 0;
    std::exception_ptr failure;
    std::vector<std::thread> helpers;

    std::function<void()> work = [&]() noexcept {
        std::unique_lock lock(mutex);
        while (!failure) {
            if (next == folders.size()) {
                if (reading == 0) {
                    break;
                }
                changed.wait(lock);
                continue;
            }
            ListedFolder& folder = folders[next++];
            ++reading;
            lock.unlock();
            std::vector<std::size_t> subfolders;
            try {
                readFolder(folder, extensions, subfolders);
                lock.lock();
                for (const std::size_t place : subfolders) {
                    folder.entries[place].folder = folders.size();
                    folders.push_back(ListedFolder{folder.entries[place].path, folder.depth + 1, {}});
                }
            } catch (...) {
                if (!lock.owns_lock()) {
                    lock.lock();
                }
                if (!failure) {
                    failure = std::current_exception();
                }
            }
            --reading;
            if (!failure && folders.size() - next > 1 && helpers.size() < maxHelpers) {
                try {
                    helpers.emplace_back(work);
                } catch (const std::system_error&) {
                    // Fewer helpers: the walk still ends.
                }
            }
            changed.notify_all();
        }
        changed.notify_all();
    };
    work();
    // Every helper is started by a worker holding the lock, and none after the walk ends.
    for (auto& helper : helpers) {
        helper.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return folders;
}

}  // namespace

FileListing listFiles(const fs::path& folder, const std::vector<std::string>& extensions, Instant since)
{
    const std::deque<ListedFolder> folders = readTree(folder, extensions);
    FileListing listing;
    // Pre-order, each folder's entries in the order they came.
    std::vector<std::pair<const ListedFolder*, std::size_t>> stack{{&folders.front(), 0}};
    while (!stack.empty()) {
        auto& [current, at] = stack.back();
        if (at == current->entries.size()) {
            stack.pop_back();
            continue;
        }
        const ListedFolder::Entry& entry = current->entries[at++];
        if (entry.folder != ListedFolder::match) {
            stack.emplace_back(&folders[entry.folder], 0);
            continue;
        }
        if (!entry.stated) {
            listing.recent.push_back(entry.path);
            listing.stamps.emplace_back();
            continue;
        }
        const Instant modified = modificationDate(entry.info);
        if (modified >= since) {
            listing.recent.push_back(entry.path);
            listing.stamps.push_back(fileStamp(entry.info));
        }
        if (!listing.latestModification || modified > *listing.latestModification) {
            listing.latestModification = modified;
        }
    }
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

std::optional<Instant> notAfter(std::optional<Instant> time, Instant now)
{
    if (time && *time > now) {
        return now;
    }
    return time;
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
