/*
 * Finds out which LLM tools a user has, from executables, applications, files in the home
 * directory and environment variables, and produces a usage snapshot for one provider at a time.
 * The constructor settles the home, the search paths and whether environment variables apply;
 * detection and scanning then read only that state. The public calls run on a low-priority thread
 * while the caller waits. A scan detects first and passes the result to the provider's reader,
 * except for DeepSeek, which gets a fixed snapshot.
 */
#include "core/providers/LocalProviderScanner.hpp"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <thread>
#include <utility>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/model/TextNormalization.hpp"
#include "core/providers/ProviderReaders.hpp"
#include "core/providers/ReaderCaches.hpp"
#include "core/providers/ScannerFiles.hpp"

// POSIX leaves declaring this to the program.
extern char** environ;

namespace tallyglass {

namespace fs = std::filesystem;

namespace {

// Nice value of the scan threads: background work that must not compete with
// the interface.
constexpr int scanNiceness = 10;

// Works on the text alone: nothing is looked up on disk and symbolic links stay as they are.
// Normalizing keeps a trailing slash, so "/usr/bin/" needs the loop to equal "/usr/bin"; the
// length check preserves the root "/".
fs::path standardized(const fs::path& path)
{
    fs::path normal = path.lexically_normal();
    std::string text = normal.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return fs::path{text};
}

// With the error code nothing is thrown, and a path that cannot be examined counts as absent.
bool itemExists(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

// Shallow listing without hidden entries, names in descending text order.
std::vector<fs::path> versionFolders(const fs::path& folder)
{
    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator it{folder, ec};
    const fs::directory_iterator end;
    // A folder that is missing or cannot be opened sets `ec` at once and gives an empty list; an
    // error on the way ends the listing with what was found so far.
    while (!ec && it != end) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name.front() != '.') {
            entries.push_back(it->path());
        }
        it.increment(ec);
    }
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() > b.filename().string(); });
    return entries;
}

void lowerThreadPriority()
{
    const auto thread = static_cast<id_t>(::gettid());
    // -1 is also a valid nice value, so only errno tells a failure from a result, and it has to be
    // cleared beforehand.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    // Only ever raises the value: a thread that is already nicer keeps its own. A failure is
    // ignored, since the work can run at normal priority too.
    if (errno == 0 && current < scanNiceness) {
        // Linux applies a thread id's nice value to that thread alone.
        (void)::setpriority(PRIO_PROCESS, thread, scanNiceness);
    }
}

// Runs `work` on a low-priority thread of its own and waits for it. Without a
// thread to be had, the work runs here.
template <typename Work> auto inBackground(Work work) -> decltype(work())
{
    using Result = decltype(work());
    // The optional lets `Result` do without a default constructor.
    std::optional<Result> result;
    std::exception_ptr error;
    try {
        // The destructor at the end of the try block joins the thread. The references it captured
        // therefore stay valid, and `result` and `error` are complete when they are read below.
        std::jthread worker([&] {
            lowerThreadPriority();
            try {
                result.emplace(work());
            } catch (...) {
                // An exception leaving a thread's function would end the process, so it is carried
                // over and thrown again in the caller's thread.
                error = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // Only a failed thread start gets here, because what `work` throws is caught inside the
        // thread. The work is thus not run twice.
        return work();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
}

}  // namespace

LocalProviderScanner::LocalProviderScanner(Options options)
    : m_homeDirectory(std::move(options.homeDirectory)),
      m_applicationsDirectories(std::move(options.applicationsDirectories)),
      m_commandRunner(std::move(options.commandRunner)), m_environment(std::move(options.environment)),
      m_readerCaches(std::make_shared<ProviderReaderCaches>())
{
    // Uses the members, as the options have already been moved from. A list that was given
    // replaces the default one even if it is empty.
    m_binarySearchPaths = options.binarySearchPaths ? std::move(*options.binarySearchPaths)
                                                    : defaultBinarySearchPaths(m_homeDirectory, m_environment);
    if (!m_commandRunner) {
        m_commandRunner = std::make_shared<ProcessCommandRunner>();
    }
    // Decides whether environment variables may steer the scan. They describe the current user, so
    // they are left aside when another home is examined. "/home/u/" and "/home/u" count as the
    // same; an empty system home matches nothing.
    m_usesSystemHome = !options.systemHomeDirectory.empty() &&
                       standardized(m_homeDirectory) == standardized(options.systemHomeDirectory);
}

LocalProviderScanner::Options LocalProviderScanner::systemOptions(std::vector<fs::path> applicationsDirectories)
{
    Options options;
    options.homeDirectory = currentUserHome();
    options.applicationsDirectories = std::move(applicationsDirectories);
    options.commandRunner = std::make_shared<ProcessCommandRunner>();
    options.environment = processEnvironment();
    // The same directory in both places is what makes the constructor accept the environment
    // variables.
    options.systemHomeDirectory = options.homeDirectory;
    return options;
}

ScannerEnvironment LocalProviderScanner::processEnvironment()
{
    ScannerEnvironment environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text{*entry};
        // The first equals sign divides, so "A=b=c" yields the name A with the value "b=c". An
        // entry without one is skipped.
        const auto equals = text.find('=');
        if (equals != std::string_view::npos) {
            environment.emplace(std::string{text.substr(0, equals)}, std::string{text.substr(equals + 1)});
        }
    }
    return environment;
}

fs::path LocalProviderScanner::currentUserHome()
{
    // A relative or empty HOME is passed over in favour of the password database; if that has no
    // directory either, the result is an empty path.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return fs::path{home};
    }
    // sysconf returns -1 when the system states no limit, hence the size to fall back on.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is no error for getpwuid_r: it returns 0 and leaves `found` null.
    // The strings lie in `buffer`, so the path must be built before that goes away.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return fs::path{found->pw_dir};
    }
    return {};
}

std::vector<fs::path> LocalProviderScanner::defaultBinarySearchPaths(const fs::path& home,
                                                                     const ScannerEnvironment& environment)
{
    // The order matters, because findExecutable takes the first hit: these folders win over the
    // Node version folders, and those over what PATH adds.
    std::vector<fs::path> paths = {
        home / ".local/bin", home / ".claude/local", home / ".claude/local/node_modules/.bin",
        "/opt/homebrew/bin", "/usr/local/bin",       home / ".npm-global/bin",
        home / ".bun/bin",   home / ".volta/bin",    home / ".asdf/shims",
        home / ".pnpm",      home / "Library/pnpm",
    };
    for (const auto& version : versionFolders(home / ".nvm/versions/node")) {
        paths.push_back(version / "bin");
    }
    for (const auto& version : versionFolders(home / ".fnm/node-versions")) {
        paths.push_back(version / "installation/bin");
    }

    // An environment without PATH leaves just the folders above.
    const auto pathVariable = environment.find("PATH");
    if (pathVariable != environment.end()) {
        std::string_view rest = pathVariable->second;
        while (!rest.empty()) {
            // "/a::/b" yields "/a", an empty piece and "/b". Without a further colon, the substr
            // takes all that remains.
            const auto colon = rest.find(':');
            const std::string_view piece = rest.substr(0, colon);
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
            // A relative entry would search wherever the process happens to
            // be; it is never a place to look for a tool.
            if (piece.empty() || piece.front() != '/') {
                continue;
            }
            // Both sides are compared in standardized form, so "/usr/local/bin/" in PATH does not
            // add a folder that is already listed.
            const fs::path folder = standardized(fs::path{piece});
            const bool listed = std::any_of(paths.begin(), paths.end(),
                                            [&](const fs::path& known) { return standardized(known) == folder; });
            if (!listed) {
                paths.push_back(folder);
            }
        }
    }
    return paths;
}

// Tells an unset variable from one set to nothing; callers for whom both mean the same check for
// empty themselves.
std::optional<std::string> LocalProviderScanner::environmentValue(const std::string& key) const
{
    const auto found = m_environment.find(key);
    if (found == m_environment.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<fs::path> LocalProviderScanner::findExecutable(std::string_view name) const
{
    for (const auto& folder : m_binarySearchPaths) {
        const fs::path candidate = folder / name;
        struct stat info {};
        // Folders usually carry the execute permission too, so the check for a regular file is
        // needed. stat follows symbolic links, so a link to a program counts.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool LocalProviderScanner::hasApplication(std::string_view name) const
{
    for (const auto& folder : m_applicationsDirectories) {
        if (itemExists(folder / name)) {
            return true;
        }
    }
    // The Applications folder in the home is looked at whatever folders the options named.
    return itemExists(m_homeDirectory / "Applications" / name);
}

fs::path LocalProviderScanner::codexSessionsDirectory() const
{
    if (m_usesSystemHome) {
        // An empty CODEX_HOME is treated as unset; otherwise the path would become a relative
        // "sessions".
        if (const auto codexHome = environmentValue("CODEX_HOME"); codexHome && !codexHome->empty()) {
            return fs::path{*codexHome} / "sessions";
        }
    }
    return m_homeDirectory / ".codex/sessions";
}

// Gathers the names of everything found, in the order of the checks, and derives isDetected from
// that list at the end. Usage logs are tracked apart, since a tool can be installed without having
// written any.
ProviderDetectionResult LocalProviderScanner::detect(LLMProviderKind provider) const
{
    ProviderDetectionResult result;
    result.provider = provider;
    auto& sources = result.detectedSources;
    const fs::path& home = m_homeDirectory;

    switch (provider) {
    case LLMProviderKind::codex:
        if (hasExecutable("codex")) {
            sources.emplace_back("Codex CLI");
        }
        for (const char* app : {"Codex.app", "Lanternix.app", "ChatGPT.app"}) {
            if (hasApplication(app)) {
                sources.emplace_back(app);
                // At most one of these applications is reported, the first in the list.
                break;
            }
        }
        result.hasLocalUsageLogs = hasFiles(codexSessionsDirectory(), {"jsonl"});
        if (result.hasLocalUsageLogs) {
            sources.emplace_back("~/.codex/sessions");
        }
        break;
    case LLMProviderKind::claude:
        if (hasExecutable("claude")) {
            sources.emplace_back("Claude CLI");
        }
        if (hasApplication("Claude.app")) {
            sources.emplace_back("Claude.app");
        }
        result.hasLocalUsageLogs = hasFiles(home / ".claude/projects", {"jsonl"});
        if (result.hasLocalUsageLogs) {
            sources.emplace_back("~/.claude/projects");
        }
        // Counts as a sign of the tool but not as a usage log.
        if (itemExists(home / ".claude/rate-limits.json")) {
            sources.emplace_back("~/.claude/rate-limits.json");
        }
        break;
    case LLMProviderKind::gemini: {
        if (hasExecutable("agy")) {
            sources.emplace_back("Antigravity CLI");
        }
        if (hasExecutable("gemini")) {
            sources.emplace_back("Gemini CLI");
        }
        if (hasApplication("Antigravity.app")) {
            sources.emplace_back("Antigravity.app");
        }
        if (hasApplication("Gemini.app")) {
            sources.emplace_back("Gemini.app");
        }
        if (itemExists(home / ".gemini/antigravity")) {
            sources.emplace_back("~/.gemini/antigravity");
        }
        const bool chats = hasFiles(home / ".gemini/tmp", {"jsonl", "json"});
        if (chats) {
            sources.emplace_back("~/.gemini/tmp");
        }
        // Its presence is enough; the content is not looked at here.
        const bool telemetry = itemExists(home / ".gemini/telemetry.json");
        if (telemetry) {
            sources.emplace_back("~/.gemini/telemetry.json");
        }
        result.hasLocalUsageLogs = chats || telemetry;
        break;
    }
    case LLMProviderKind::deepseek:
        if (hasExecutable("deepseek")) {
            sources.emplace_back("DeepSeek CLI");
        }
        if (itemExists(home / ".deepseek")) {
            sources.emplace_back("~/.deepseek");
        }
        // Only whether a key is there; its value is never kept.
        if (m_usesSystemHome) {
            // A key of nothing but white space counts as none.
            if (const auto key = environmentValue("DEEPSEEK_API_KEY");
                key && !trimmingWhitespaceAndNewlines(*key).empty()) {
                sources.emplace_back("DEEPSEEK_API_KEY");
            }
        }
        result.hasLocalUsageLogs = false;
        break;
    }
    result.isDetected = !sources.empty();
    return result;
}

// Reads no files and asks no service; the detection result only supplies the source names.
ProviderUsageSnapshot LocalProviderScanner::scanDeepSeek(const ProviderDetectionResult& detection, Instant now) const
{
    return ProviderUsageSnapshot::empty(
        LLMProviderKind::deepseek, now, ProviderStatus::apiKeyRequired,
        joinedSources(detection.detectedSources, "DeepSeek API"),
        "Add a DeepSeek API key in Settings \u2192 Providers to monitor live account balance.", std::nullopt);
}

// Does its work on the calling thread; scanProvider is what moves it to the background.
ProviderUsageSnapshot LocalProviderScanner::scanProviderNow(LLMProviderKind provider, Instant now,
                                                            std::stop_token stop) const
{
    const ProviderDetectionResult detection = detect(provider);
    switch (provider) {
    case LLMProviderKind::codex:
        return scanCodex(*this, detection, now, std::move(stop));
    case LLMProviderKind::claude:
        return scanClaude(*this, detection, now, std::move(stop));
    case LLMProviderKind::gemini:
        return scanGemini(*this, detection, now, std::move(stop));
    case LLMProviderKind::deepseek:
        return scanDeepSeek(detection, now);
    }
    // Reached only for a value that none of the cases names, so that every path returns a
    // snapshot.
    return scanDeepSeek(detection, now);
}

// The stop token is not consulted, so a detection once begun runs to its end.
std::map<LLMProviderKind, ProviderDetectionResult> LocalProviderScanner::detectProviders(std::stop_token) const
{
    return inBackground([this] {
        std::map<LLMProviderKind, ProviderDetectionResult> results;
        for (const LLMProviderKind provider : allProviderKinds) {
            results.emplace(provider, detect(provider));
        }
        return results;
    });
}

ProviderUsageSnapshot LocalProviderScanner::scanProvider(LLMProviderKind provider, Instant now,
                                                         std::stop_token stop) const
{
    // Capturing `this` is fine because inBackground returns only after the work is done.
    return inBackground([this, provider, now, stop] { return scanProviderNow(provider, now, stop); });
}

}  // namespace tallyglass
