/*
 * Gives the reader tests their files on disk and their means of comparing results. A TempDir owns
 * the folder that logs are written into, setModified dates those logs, and filesBelow lists them
 * in a fixed order. totalsByDay and canonical turn a list of parsed turns into values that compare
 * equal whatever order the turns came in. corpusGenerator finds the script that makes larger sets
 * of logs.
 */
#include "ReaderTestSupport.hpp"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

namespace tallyglass::test {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    // The random number keeps apart test processes that run at once, and the atomic counter keeps
    // apart the folders made within one process, even from several threads.
    static std::atomic<int> counter{0};
    std::random_device random;
    m_path = fs::temp_directory_path()
             / ("tallyglass-readers-" + std::to_string(random()) + "-" + std::to_string(counter.fetch_add(1)));
    fs::create_directories(m_path);
}

TempDir::~TempDir()
{
    // The overload with an error code is used because an exception leaving a destructor would end
    // the process.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

std::string TempDir::write(std::string_view relative, std::string_view content) const
{
    const auto full = m_path / relative;
    fs::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return full.string();
}

std::string TempDir::append(std::string_view relative, std::string_view content) const
{
    const auto full = m_path / relative;
    // Unlike write(), this makes no folders, so the parent folder must already exist; a missing
    // file is created.
    std::ofstream out(full, std::ios::binary | std::ios::app);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return full.string();
}

void setModified(const std::string& path, Instant when)
{
    // The count is in milliseconds, so 1500 becomes 1 second and 500,000,000 nanoseconds. Access
    // and modification time get the same value.
    const auto ms = when.time_since_epoch().count();
    struct timespec times[2];
    times[0].tv_sec = ms / 1000;
    times[0].tv_nsec = (ms % 1000) * 1'000'000;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::vector<std::string> filesBelow(const fs::path& root, std::vector<std::string> extensions)
{
    std::vector<std::string> out;
    std::error_code error;
    // With the error code the walk ends at the first error instead of throwing, so a missing root
    // gives an empty list.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        if (!name.empty() && name.front() == '.') {
            // Skipping the entry alone would not be enough: the next increment would still go down
            // into a hidden folder unless that is called off here.
            if (it->is_directory()) {
                it.disable_recursion_pending();
            }
            continue;
        }
        auto extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The extension comes with its dot, so ".JSONL" is compared as "jsonl", and callers pass
        // lower-case names without a dot. The empty check must come first, because substr(1)
        // throws on an empty string.
        if (!extension.empty()
            && std::find(extensions.begin(), extensions.end(), extension.substr(1)) != extensions.end()) {
            out.push_back(it->path().string());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::map<std::string, DayTotals> totalsByDay(const std::vector<ParsedTurn>& turns)
{
    std::map<std::string, DayTotals> out;
    for (const auto& turn : turns) {
        auto& day = out[formatDay(turn.timestamp)];
        day.inputTokens += turn.inputTokens;
        day.cachedInputTokens += turn.cachedInputTokens;
        day.outputTokens += turn.outputTokens;
        day.reasoningTokens += turn.reasoningTokens;
        day.requests += 1;
    }
    return out;
}

std::vector<std::string> canonical(const std::vector<ParsedTurn>& turns)
{
    std::vector<std::string> out;
    out.reserve(turns.size());
    for (const auto& turn : turns) {
        // Absent optional values are written as "-", so a thinking time of 0 stays distinct from
        // none at all.
        out.push_back(formatInternetDateTime(turn.timestamp) + "|" + std::to_string(turn.timestamp.time_since_epoch().count())
                      + "|" + turn.model + "|" + std::to_string(turn.inputTokens) + "|"
                      + std::to_string(turn.cachedInputTokens) + "|" + std::to_string(turn.outputTokens) + "|"
                      + std::to_string(turn.reasoningTokens) + "|" + turn.projectName.value_or("-") + "|"
                      + turn.effort.value_or("-") + "|" + turn.sessionID.value_or("-") + "|"
                      + (turn.isSubagent ? "sub" : "main") + "|"
                      + (turn.thinkingMs ? std::to_string(*turn.thinkingMs) : "-"));
    }
    // Duplicates are kept, so a turn read twice still shows as a difference.
    std::sort(out.begin(), out.end());
    return out;
}

std::string corpusGenerator()
{
    const fs::path source(TALLYGLASS_SOURCE_DIR);
    for (const auto& candidate : {source / ".." / "shared" / "tools" / "gen_corpus.py",
                                  source / ".." / ".." / "shared" / "tools" / "gen_corpus.py"}) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) {
            return fs::canonical(candidate).string();
        }
    }
    return {};
}

}  // namespace tallyglass::test
