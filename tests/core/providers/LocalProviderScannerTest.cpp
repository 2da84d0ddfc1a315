/*
 * Checks what the scanner reports for command line tools, apps, log folders and environment keys,
 * together with the free functions that walk log folders, stamp files and parse or print times.
 * The scanner tests build a temporary tree, turn it into options through one helper, and compare
 * the scanner's answers with literal values. Files get fixed modification times wherever a cut-off
 * or a latest time matters. The walk-order test derives its expected list from a plain recursive
 * walk of the same tree, and the time zone test changes the process environment and puts it back.
 */
#include "core/providers/LocalProviderScanner.hpp"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "core/model/Json.hpp"
#include "core/providers/LogLineReader.hpp"
#include "core/providers/ScannerFiles.hpp"
#include "core/providers/ScannerTestSupport.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

namespace fs = std::filesystem;
using test::at;
using test::TempTree;

// Points the home and the applications folder into the temporary tree. The binary search paths
// stay unset here, so they come from that home and the PATH in the given environment unless a test
// sets them itself.
LocalProviderScanner::Options optionsFor(const TempTree& tree, ScannerEnvironment environment = {},
                                         bool systemHome = false)
{
    LocalProviderScanner::Options options;
    options.homeDirectory = tree / "home";
    options.applicationsDirectories = {tree / "apps"};
    options.environment = std::move(environment);
    // With the flag set, the system home is the same folder spelled with a trailing slash, so a
    // plain text comparison of the two paths would not see them as equal. Otherwise it is a
    // different folder, and the scanner must not take the test's home for the real one.
    options.systemHomeDirectory = systemHome ? tree / "home/" : tree / "elsewhere";
    return options;
}

// Sets access and modification time together, with the instant's count taken as milliseconds. A
// failed ASSERT returns from this helper only; the calling test is marked as failed but carries
// on.
void setModificationTime(const fs::path& path, Instant when)
{
    const auto ms = when.time_since_epoch().count();
    // Splits the count into whole seconds and nanoseconds: 1500 ms becomes 1 s and 500'000'000 ns.
    // The split needs times from 1970 on, since a negative remainder is not a valid nanosecond
    // value.
    const timespec times[2] = {{ms / 1000, (ms % 1000) * 1'000'000}, {ms / 1000, (ms % 1000) * 1'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Runs a table of small trees through detect and compares the exact list of sources, so both a
// missing source and a changed order fail.
TEST(LocalProviderScanner, DetectsEachSourceInOrder)
{
    struct Case {
        const char* name;
        LLMProviderKind provider;
        std::function<void(const TempTree&)> setUp;
        std::vector<std::string> sources;
        // Expected hasLocalUsageLogs, kept apart from the sources because a tool, an app or a bare
        // folder can be detected without there being a log to read.
        bool logs;
    };
    // Session logs match whatever the case of their extension: rollout.JSONL counts. A tool file
    // without the executable bit does not count as a source.
    const Case cases[] = {
        {"nothing", LLMProviderKind::codex, [](const TempTree&) {}, {}, false},
        {"codex tool",
         LLMProviderKind::codex,
         [](const TempTree& t) { t.script("home/.local/bin/codex", ""); },
         {"Codex CLI"},
         false},
        {"codex not executable",
         LLMProviderKind::codex,
         [](const TempTree& t) { t.write("home/.local/bin/codex", ""); },
         {},
         false},
        {"first codex app only",
         LLMProviderKind::codex,
         [](const TempTree& t) {
             // Both apps are present but only Codex.app is reported. ChatGPT.app is named when it
             // is the only one, as the next case shows.
             t.folder("apps/ChatGPT.app");
             t.folder("apps/Codex.app");
         },
         {"Codex.app"},
         false},
        {"app in the home's Applications",
         LLMProviderKind::codex,
         [](const TempTree& t) { t.folder("home/Applications/ChatGPT.app"); },
         {"ChatGPT.app"},
         false},
        {"codex sessions",
         LLMProviderKind::codex,
         [](const TempTree& t) { t.write("home/.codex/sessions/2026/12/15/rollout.JSONL"); },
         {"~/.codex/sessions"},
         true},
        {"hidden codex logs",
         LLMProviderKind::codex,
         [](const TempTree& t) {
             // Three ways not to count as a log: a file with a leading dot, a file anywhere below
             // a folder with a leading dot, and a file with another extension.
             t.write("home/.codex/sessions/.rollout.jsonl");
             t.write("home/.codex/sessions/.old/2026/rollout.jsonl");
             t.write("home/.codex/sessions/notes.txt");
         },
         {},
         false},
        {"claude everything",
         LLMProviderKind::claude,
         [](const TempTree& t) {
             // Found through PATH, which the loop below points at the tree's bin folder.
             t.script("bin/claude", "");
             t.folder("apps/Claude.app");
             t.write("home/.claude/projects/-work-x/session.jsonl");
             // Listed as a source but not a usage log: the next case has this file alone and
             // expects no logs.
             t.write("home/.claude/rate-limits.json", "{}");
         },
         {"Claude CLI", "Claude.app", "~/.claude/projects", "~/.claude/rate-limits.json"},
         true},
        {"claude rate limits only",
         LLMProviderKind::claude,
         [](const TempTree& t) { t.write("home/.claude/rate-limits.json", "{}"); },
         {"~/.claude/rate-limits.json"},
         false},
        {"gemini everything",
         LLMProviderKind::gemini,
         [](const TempTree& t) {
             // Found without PATH, since .bun/bin under the home is one of the default search
             // folders; gemini on the next line needs PATH.
             t.script("home/.bun/bin/agy", "");
             t.script("bin/gemini", "");
             // Unlike the two Codex apps, both of these are reported when both are there.
             t.folder("apps/Antigravity.app");
             t.folder("apps/Gemini.app");
             t.folder("home/.gemini/antigravity");
             t.write("home/.gemini/tmp/abc/chats/session.json", "{}");
             t.write("home/.gemini/telemetry.json", "");
         },
         {"Antigravity CLI", "Gemini CLI", "Antigravity.app", "Gemini.app", "~/.gemini/antigravity", "~/.gemini/tmp",
          "~/.gemini/telemetry.json"},
         true},
        {"gemini telemetry is a log",
         LLMProviderKind::gemini,
         [](const TempTree& t) { t.write("home/.gemini/telemetry.json", ""); },
         {"~/.gemini/telemetry.json"},
         true},
        {"gemini folder is not a log",
         LLMProviderKind::gemini,
         [](const TempTree& t) { t.folder("home/.gemini/antigravity"); },
         {"~/.gemini/antigravity"},
         false},
        {"deepseek",
         LLMProviderKind::deepseek,
         [](const TempTree& t) {
             t.script("home/.npm-global/bin/deepseek", "");
             t.folder("home/.deepseek");
         },
         {"DeepSeek CLI", "~/.deepseek"},
         false},
    };
    for (const auto& c : cases) {
        // A new tree for each case, so that files set up for one cannot be detected in the next.
        const TempTree tree;
        tree.folder("home");
        c.setUp(tree);
        // The system home is elsewhere in these cases, yet PATH still counts; only keys such as
        // CODEX_HOME depend on the home being the real one.
        const LocalProviderScanner scanner{optionsFor(tree, {{"PATH", (tree / "bin").string()}})};
        const auto result = scanner.detect(c.provider);
        EXPECT_EQ(result.provider, c.provider) << c.name;
        EXPECT_EQ(result.detectedSources, c.sources) << c.name;
        EXPECT_EQ(result.isDetected, !c.sources.empty()) << c.name;
        EXPECT_EQ(result.hasLocalUsageLogs, c.logs) << c.name;
    }
}

// Uses one tree and one environment with two scanners that differ only in whether their home is
// the system home, then a third whose values are blank.
TEST(LocalProviderScanner, EnvironmentKeysOnlyForTheRealHome)
{
    const TempTree tree;
    tree.folder("home");
    tree.write("codex-home/sessions/a.jsonl");
    const ScannerEnvironment environment = {{"CODEX_HOME", (tree / "codex-home").string()},
                                            {"DEEPSEEK_API_KEY", "sk-test"}};

    const LocalProviderScanner real{optionsFor(tree, environment, true)};
    EXPECT_TRUE(real.usesSystemHome());
    EXPECT_EQ(real.codexSessionsDirectory(), tree / "codex-home/sessions");
    // The source keeps its usual label even though the sessions were found under CODEX_HOME. The
    // home itself has no .codex folder, so this detection can only come from the redirected one.
    EXPECT_EQ(real.detect(LLMProviderKind::codex).detectedSources, std::vector<std::string>{"~/.codex/sessions"});
    EXPECT_EQ(real.detect(LLMProviderKind::deepseek).detectedSources, std::vector<std::string>{"DEEPSEEK_API_KEY"});

    const LocalProviderScanner other{optionsFor(tree, environment, false)};
    EXPECT_FALSE(other.usesSystemHome());
    EXPECT_EQ(other.codexSessionsDirectory(), tree / "home/.codex/sessions");
    EXPECT_FALSE(other.detect(LLMProviderKind::codex).isDetected);
    EXPECT_FALSE(other.detect(LLMProviderKind::deepseek).isDetected);

    // An empty CODEX_HOME falls back to the folder under the home, and a key made only of white
    // space counts as no key.
    const LocalProviderScanner blank{optionsFor(tree, {{"CODEX_HOME", ""}, {"DEEPSEEK_API_KEY", " \t\n"}}, true)};
    EXPECT_EQ(blank.codexSessionsDirectory(), tree / "home/.codex/sessions");
    EXPECT_FALSE(blank.detect(LLMProviderKind::deepseek).isDetected);
}

// Pins the complete search list, because its order decides which copy of a tool is found first.
TEST(LocalProviderScanner, DefaultSearchPaths)
{
    const TempTree tree;
    const fs::path home = tree / "home";
    // The expected order fits version names sorted as text, descending: v9.11.2 comes before
    // v20.11.0 because '9' is greater than '2', and v22.1.0 before v18.0.0. The hidden .cache
    // folder adds no path.
    tree.folder("home/.nvm/versions/node/v20.11.0");
    tree.folder("home/.nvm/versions/node/v9.11.2");
    tree.folder("home/.nvm/versions/node/.cache");
    tree.folder("home/.fnm/node-versions/v18.0.0");
    tree.folder("home/.fnm/node-versions/v22.1.0");
    // Only /opt/x and /opt/y survive from this PATH. The first entry repeats a fixed folder, the
    // empty and the two relative entries are dropped, and /opt/x/ is the same folder as /opt/x.
    const ScannerEnvironment environment = {{"PATH", "/usr/local/bin::relative/bin:/opt/x:/opt/x/:./bin:/opt/y"}};
    const std::vector<fs::path> expected = {
        home / ".local/bin",
        home / ".claude/local",
        home / ".claude/local/node_modules/.bin",
        "/opt/homebrew/bin",
        "/usr/local/bin",
        home / ".npm-global/bin",
        home / ".bun/bin",
        home / ".volta/bin",
        home / ".asdf/shims",
        home / ".pnpm",
        home / "Library/pnpm",
        home / ".nvm/versions/node/v9.11.2/bin",
        home / ".nvm/versions/node/v20.11.0/bin",
        home / ".fnm/node-versions/v22.1.0/installation/bin",
        home / ".fnm/node-versions/v18.0.0/installation/bin",
        "/opt/x",
        "/opt/y",
    };
    EXPECT_EQ(LocalProviderScanner::defaultBinarySearchPaths(home, environment), expected);
    // PATH is read whatever the home.
    const LocalProviderScanner scanner{optionsFor(tree, environment)};
    EXPECT_EQ(scanner.binarySearchPaths(), expected);
}

// The two earlier folders each hold something named tool that must be passed over, and a later one
// holds a second match that must not win.
TEST(LocalProviderScanner, FindsTheFirstExecutableInSearchOrder)
{
    const TempTree tree;
    tree.write("one/tool");  // not executable
    tree.script("two/tool", "");
    tree.script("three/tool", "");
    // Folders normally carry execute permission too, so a check of the permission bits alone would
    // accept this one.
    tree.folder("four/tool");
    auto options = optionsFor(tree);
    options.binarySearchPaths = std::vector<fs::path>{tree / "four", tree / "one", tree / "two", tree / "three"};
    const LocalProviderScanner scanner{options};
    EXPECT_EQ(scanner.findExecutable("tool"), tree / "two/tool");
    EXPECT_FALSE(scanner.hasExecutable("missing"));
}

// Covers the three walking functions on one tree: the cut-off, hidden entries, extension matching
// and a folder that does not exist.
TEST(LocalProviderScanner, WalksLogFolders)
{
    const TempTree tree;
    const Instant cutOff = at("2026-12-10T00:00:00Z");
    const auto exact = tree.write("logs/a/exact.jsonl");
    const auto newer = tree.write("logs/b/NEWER.JSONL");
    const auto older = tree.write("logs/older.jsonl");
    const auto hidden = tree.write("logs/.hidden.jsonl");
    const auto underHidden = tree.write("logs/.trash/inside.jsonl");
    const auto other = tree.write("logs/readme.md");
    // Exactly at the cut-off still counts as recent, while the older file, one millisecond before
    // it, does not.
    setModificationTime(exact, cutOff);
    setModificationTime(newer, at("2026-12-12T08:00:00.500Z"));
    setModificationTime(older, at("2026-12-09T23:59:59.999Z"));
    // Dated later than the visible logs, so that wrongly including a hidden file would change both
    // the recent list and the latest time.
    setModificationTime(hidden, at("2026-12-14T00:00:00Z"));
    setModificationTime(underHidden, at("2026-12-14T00:00:00Z"));
    setModificationTime(other, at("2026-12-14T00:00:00Z"));

    // Sorted before comparing, because the order in which a folder hands out its entries is up to
    // the file system.
    auto recent = recentFiles(tree / "logs", {"jsonl"}, cutOff);
    std::sort(recent.begin(), recent.end());
    EXPECT_EQ(recent, (std::vector<fs::path>{exact, newer}));
    EXPECT_EQ(latestFileModificationDate(tree / "logs", {"jsonl"}), at("2026-12-12T08:00:00.500Z"));
    // Adding md lets readme.md in, and its date of the 14th becomes the latest.
    EXPECT_EQ(latestFileModificationDate(tree / "logs", {"md", "jsonl"}), at("2026-12-14T00:00:00Z"));
    EXPECT_TRUE(hasFiles(tree / "logs", {"json", "jsonl"}));
    // An extension must match as a whole: json does not accept files ending in .jsonl.
    EXPECT_FALSE(hasFiles(tree / "logs", {"json"}));
    // A missing folder gives the same answers as an empty one: no files, an empty list and no
    // date.
    EXPECT_FALSE(hasFiles(tree / "missing", {"jsonl"}));
    EXPECT_TRUE(recentFiles(tree / "missing", {"jsonl"}, cutOff).empty());
    EXPECT_FALSE(latestFileModificationDate(tree / "missing", {"jsonl"}));
}

// One walk gives the recent files, a stamp for each and the latest time; a
// linked log is read, a linked folder is not walked.
TEST(LocalProviderScanner, ListsFilesWithStampsInOneWalk)
{
    const TempTree tree;
    const auto recent = tree.write("logs/p/recent.jsonl", "{}\n");
    const auto older = tree.write("logs/older.jsonl");
    // Six bytes against the three of the recent log, so the sizes checked below tell the two
    // apart.
    const auto outside = tree.write("outside/linked.jsonl", "{}\n{}\n");
    tree.write("elsewhere/hidden-by-link.jsonl");
    setModificationTime(recent, at("2026-12-12T00:00:00Z"));
    setModificationTime(older, at("2026-12-01T00:00:00Z"));
    setModificationTime(outside, at("2026-12-13T00:00:00Z"));
    // The newest date in the tree. If the folder link were followed, the latest modification would
    // be the 14th instead of the 13th.
    setModificationTime(tree / "elsewhere/hidden-by-link.jsonl", at("2026-12-14T00:00:00Z"));
    fs::create_symlink(outside, tree / "logs/p/link.jsonl");
    fs::create_directory_symlink(tree / "elsewhere", tree / "logs/folder-link");

    // Trailing slashes give the same paths.
    for (const auto& folder : {tree / "logs", tree / "logs/"}) {
        const FileListing listing = listFiles(folder, {"jsonl"}, at("2026-12-10T00:00:00Z"));
        std::vector<std::pair<std::string, std::uint64_t>> found;
        ASSERT_EQ(listing.stamps.size(), listing.recent.size());
        for (std::size_t i = 0; i < listing.recent.size(); ++i) {
            // Stamps run parallel to the recent files and may be empty, so this must hold before
            // the size is read through the stamp below.
            ASSERT_TRUE(listing.stamps[i]) << listing.recent[i];
            EXPECT_EQ(listing.stamps[i], statFile(listing.recent[i])) << listing.recent[i];
            found.emplace_back(listing.recent[i], listing.stamps[i]->size);
        }
        std::sort(found.begin(), found.end());
        // The linked log appears under the link's own path but with its target's size of 6, and it
        // passes the cut-off by the target's date. The older log is left out.
        EXPECT_EQ(found, (std::vector<std::pair<std::string, std::uint64_t>>{{(tree / "logs/p/link.jsonl").string(), 6},
                                                                             {recent.string(), 3}}));
        EXPECT_EQ(listing.latestModification, at("2026-12-13T00:00:00Z"));
    }
}

// The readers settle ties by the order of their files, so a listing keeps the
// order of a depth-first walk that takes each folder's entries as they come,
// however many folders are read side by side.
TEST(LocalProviderScanner, ListsInWalkOrderWhateverTheTreesShape)
{
    const TempTree tree;
    // Many sibling folders, each mixing files with nested folders, so that results put together in
    // the wrong order are likely to show up.
    for (int project = 0; project < 12; ++project) {
        const std::string folder = "logs/p" + std::to_string(project);
        for (int file = 0; file < 4; ++file) {
            tree.write(folder + "/f" + std::to_string(file) + ".jsonl");
            tree.write(folder + "/s" + std::to_string(file) + "/deeper/g.jsonl");
        }
    }
    tree.write("logs/folder.jsonl/inside.jsonl");  // a folder that matches is listed, then walked

    // The reference to compare against: a simple single-threaded walk with readdir. It is a
    // std::function so that the lambda can call itself.
    std::function<void(const fs::path&, std::vector<std::string>&)> walk = [&](const fs::path& folder,
                                                                              std::vector<std::string>& out) {
        DIR* opened = ::opendir(folder.c_str());
        ASSERT_NE(opened, nullptr);
        for (const dirent* entry = ::readdir(opened); entry != nullptr; entry = ::readdir(opened)) {
            const std::string name = entry->d_name;
            // Skips hidden entries and also "." and "..", without which the recursion would never
            // end.
            if (name.front() == '.') {
                continue;
            }
            // Tested before the descent, so a folder whose name matches is listed ahead of the
            // files inside it.
            if (name.ends_with(".jsonl")) {
                out.push_back((folder / name).string());
            }
            if (entry->d_type == DT_DIR) {
                walk(folder / name, out);
            }
        }
        ::closedir(opened);
    };
    std::vector<std::string> expected;
    walk(tree / "logs", expected);
    // Each of the 12 projects gives 4 files and 4 nested ones, 96 in all; folder.jsonl and the
    // file inside it make 98. This guards against a reference walk that came back short.
    ASSERT_EQ(expected.size(), 12U * 8U + 2U);

    // The default instant is the epoch, so the cut-off leaves out none of the files just written.
    const FileListing listing = listFiles(tree / "logs", {"jsonl"}, Instant{});
    // Deliberately compared without sorting, since the order is what is being tested.
    EXPECT_EQ(listing.recent, expected);
    const auto folderPlace = std::find(listing.recent.begin(), listing.recent.end(), (tree / "logs/folder.jsonl").string());
    ASSERT_NE(folderPlace, listing.recent.end());
    // A listed folder keeps its place in the stamps with an empty value, so that the indexes of
    // both lists still agree.
    EXPECT_FALSE(listing.stamps[static_cast<std::size_t>(folderPlace - listing.recent.begin())]);
}

// Strings need the full date, a T and a time zone; numbers are seconds up to 1e12 and milliseconds
// above it.
TEST(LocalProviderScanner, ParsesTimestamps)
{
    struct Case {
        const char* json;
        const char* expected;  // nullptr: no date
    };
    // An offset is converted to UTC: 12:20:30+02:00 is 10:20:30Z. A number inside a string is not
    // read as a time, and a number far out of range such as 1e300 gives no date rather than an
    // overflowed one.
    const Case cases[] = {
        {R"("2026-12-15T10:20:30.125Z")", "2026-12-15T10:20:30.125Z"},
        {R"("2026-12-15T10:20:30Z")", "2026-12-15T10:20:30Z"},
        {R"("2026-12-15T12:20:30+02:00")", "2026-12-15T10:20:30Z"},
        {R"("2026-12-15T10:20:30")", nullptr},
        {R"("2026-12-15 10:20:30Z")", nullptr},
        {R"("1765794030")", nullptr},
        {"1797330030", "2026-12-15T10:20:30Z"},
        {"1797330030125", "2026-12-15T10:20:30.125Z"},
        {"1000000000000", nullptr},  // exactly 1e12 is seconds, past the year 9999
        {"1e300", nullptr},
        {"true", nullptr},
        {"null", nullptr},
        {"{}", nullptr},
    };
    for (const auto& c : cases) {
        const Json value = json::parse(c.json);
        const auto parsed = parseTimestamp(&value);
        if (c.expected == nullptr) {
            EXPECT_FALSE(parsed) << c.json;
        } else {
            EXPECT_EQ(parsed, at(c.expected)) << c.json;
        }
    }
    // A null pointer is accepted and means no date, just like a JSON null.
    EXPECT_FALSE(parseTimestamp(nullptr));
    // Just above 1e12 the number is milliseconds.
    EXPECT_EQ(parseTimestampNumber(1e12 + 1), at("2001-09-09T01:46:40.001Z"));
}

// Whatever is installed, the snapshot asks for an API key; local finds change only the source
// summary.
TEST(LocalProviderScanner, DeepSeekIsAlwaysAPlaceholder)
{
    const TempTree tree;
    tree.folder("home");
    const LocalProviderScanner bare{optionsFor(tree)};
    const Instant now = at("2026-12-15T10:00:00Z");
    const auto snapshot = bare.scanProvider(LLMProviderKind::deepseek, now, {});
    auto expected = ProviderUsageSnapshot::empty(
        LLMProviderKind::deepseek, now, ProviderStatus::apiKeyRequired, "DeepSeek API",
        "Add a DeepSeek API key in Settings \u2192 Providers to monitor live account balance.", std::nullopt);
    EXPECT_EQ(snapshot, expected);

    tree.folder("home/.deepseek");
    tree.script("bin/deepseek", "");
    const LocalProviderScanner found{optionsFor(tree, {{"PATH", (tree / "bin").string()}})};
    // The detected sources are joined with a middle dot in detection order and replace the default
    // text. The other fields must stay as they were, because the whole snapshot is compared again.
    expected.sourceSummary = "DeepSeek CLI \u00B7 ~/.deepseek";
    EXPECT_EQ(found.scanProvider(LLMProviderKind::deepseek, now, {}), expected);
}

// With an empty home, each of the three must return a snapshot carrying its own kind and the given
// time, which would show up a mixed-up dispatch.
TEST(LocalProviderScanner, DispatchesEachToolToItsReader)
{
    const TempTree tree;
    tree.folder("home");
    const LocalProviderScanner scanner{optionsFor(tree)};
    const Instant now = at("2026-12-15T10:00:00Z");
    for (const auto provider : {LLMProviderKind::codex, LLMProviderKind::claude, LLMProviderKind::gemini}) {
        const auto snapshot = scanner.scanProvider(provider, now, {});
        EXPECT_EQ(snapshot.provider, provider);
        EXPECT_EQ(snapshot.capturedAt, now);
        EXPECT_EQ(snapshot.status, ProviderStatus::notDetected);
        EXPECT_EQ(snapshot.sourceSummary, "Not detected");
    }
}

TEST(LocalProviderScanner, DetectsAllFourOnAWorkerThread)
{
    const TempTree tree;
    tree.folder("home/.deepseek");
    const LocalProviderScanner scanner{optionsFor(tree)};
    std::stop_source stopped;
    // Requested before the call, so the detection sees a stopped token from its very start.
    stopped.request_stop();
    // A stop request does not cut the detection short.
    const auto results = scanner.detectProviders(stopped.get_token());
    // Fatal on purpose: the lookups below rely on an entry for each provider, including those that
    // were not detected.
    ASSERT_EQ(results.size(), 4U);
    for (const auto provider : allProviderKinds) {
        EXPECT_EQ(results.at(provider).provider, provider);
    }
    EXPECT_TRUE(results.at(LLMProviderKind::deepseek).isDetected);
    EXPECT_FALSE(results.at(LLMProviderKind::codex).isDetected);
}

// The zone is 14 hours ahead of UTC, so local and UTC dates differ for most of the day and a
// mix-up is easy to see.
TEST(LocalProviderScanner, ShortDateInTheMachineTimeZone)
{
    const char* saved = std::getenv("TZ");
    // Copied because setenv may change or free the text that getenv pointed to. Afterwards the old
    // pointer is only compared with null.
    const std::string previous = saved != nullptr ? saved : "";
    ::setenv("TZ", "Pacific/Kiritimati", 1);
    ::tzset();
    // 09:59:59Z is 23:59:59 local time on the 15th; one second later it is midnight on the 16th.
    EXPECT_EQ(shortDateText(at("2026-12-15T09:59:59Z")), "Dec 15, 2026");
    EXPECT_EQ(shortDateText(at("2026-12-15T10:00:00Z")), "Dec 16, 2026");
    // The day is printed without a leading zero: noon UTC on the 4th is 02:00 on the 5th.
    EXPECT_EQ(shortDateText(at("2026-01-04T12:00:00Z")), "Jan 5, 2026");
    // Must ignore the time zone: locally it is already the 16th.
    EXPECT_EQ(utcDayText(at("2026-12-15T23:59:59Z")), "2026-12-15");
    // Reached even when a check above fails, since EXPECT does not return. A variable that was
    // unset is unset again rather than left empty, so later tests in this process see the zone
    // they started with.
    if (saved != nullptr) {
        ::setenv("TZ", previous.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

}  // namespace
}  // namespace tallyglass
