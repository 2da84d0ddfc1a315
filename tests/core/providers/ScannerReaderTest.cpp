#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ReaderTestSupport.hpp"
#include "core/providers/LocalProviderScanner.hpp"
#include "core/providers/ProviderCommandRunner.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

namespace fs = std::filesystem;
using test::at;

// The home, application and program folders all lie below `dir`, which keeps the logs and tools of
// the machine running the tests out of the results. None of them is created here; each test makes
// the ones it needs. The default limit of 86,400 seconds is high enough to leave ordinary commands
// alone, and a test about slow tools passes a lower one.
LocalProviderScanner scannerFor(const test::TempDir& dir, double maximumTimeoutSeconds = 24.0 * 3600.0)
{
    LocalProviderScanner::Options options;
    options.homeDirectory = dir.path() / "home";
    options.applicationsDirectories = {dir.path() / "apps"};
    options.binarySearchPaths = std::vector<fs::path>{dir.path() / "bin"};
    ProcessCommandRunner::Limits limits;
    limits.maximumTimeoutSeconds = maximumTimeoutSeconds;
    limits.killGrace = std::chrono::milliseconds{100};
    options.commandRunner = std::make_shared<ProcessCommandRunner>(limits);
    options.systemHomeDirectory = dir.path() / "elsewhere";
    return LocalProviderScanner{std::move(options)};
}

void script(const test::TempDir& dir, const std::string& name, const std::string& body)
{
    const auto path = dir.write("bin/" + name, "#!/bin/sh\n" + body + "\n");
    // A newly written file has no execute permission, and without it the script could not be
    // started as a program.
    fs::permissions(path, fs::perms::owner_all);
}

TEST(ScannerReaderTest, GeneratedCorpusThroughTheScanner)
{
    if (test::corpusGenerator().empty()) {
        GTEST_SKIP() << "corpus generator not found";
    }
    for (const std::string profile : {"agree", "quirks"}) {
        test::TempDir dir;
        // The fixed seed is there to make runs repeatable, and the end date is the day of the
        // scans below. The quotes keep paths with spaces in one piece for the shell.
        const std::string command = "/usr/bin/python3 '" + test::corpusGenerator() + "' --out '" + dir.path().string()
                                    + "' --mb 2 --seed 7 --profile " + profile
                                    + " --end-date 2026-12-15 >/dev/null 2>&1";
        // Zero means that both the shell and the script succeeded, so expected.json can be read
        // next.
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(dir.path() / "expected.json");
        const auto expected = nlohmann::json::parse(in);
        const auto scanner = scannerFor(dir);
        for (const auto& [provider, tool] :
             {std::pair{LLMProviderKind::claude, "claude"}, std::pair{LLMProviderKind::codex, "codex"}}) {
            // Scanning in the last second of the final day leaves that day's records before the
            // scan, not after it.
            const auto snapshot = scanner.scanProvider(provider, at("2026-12-15T23:59:59Z"), {});
            // Starting from an object rather than null lets a trend without any requests compare
            // equal to an empty object.
            nlohmann::json trend = nlohmann::json::object();
            for (const auto& point : snapshot.trend) {
                // Days without requests are dropped before comparing, so only days with at least
                // one have to match. Being keyed by the point's id, the result does not depend on
                // the order of the points.
                if (point.requests > 0) {
                    trend[point.id] = {{"inputTokens", point.inputTokens},
                                       {"cachedInputTokens", point.cachedInputTokens},
                                       {"outputTokens", point.outputTokens},
                                       {"reasoningTokens", point.reasoningTokens},
                                       {"requests", point.requests}};
                }
            }
            EXPECT_EQ(trend, expected.at("tallyglass_trend").at(tool)) << profile << " " << tool;
            EXPECT_EQ(snapshot.status, ProviderStatus::active);
            // A second scan reads nothing again and gives the same snapshot.
            EXPECT_EQ(scanner.scanProvider(provider, at("2026-12-15T23:59:59Z"), {}), snapshot);
        }

        // After appending, truncating and deleting, the scanner that remembers
        // agrees with one that reads everything afresh.
        auto claudeLogs = test::filesBelow(dir.path() / "home/.claude/projects", {"jsonl"});
        auto codexLogs = test::filesBelow(dir.path() / "home/.codex/sessions", {"jsonl"});
        // Files 0, 1 and 2 are each changed in a different way below, so there must be at least
        // three of each kind. The lists are sorted, which makes the choice the same on every run.
        ASSERT_GE(claudeLogs.size(), 3U);
        ASSERT_GE(codexLogs.size(), 3U);
        // The unnamed stream is closed at the end of the statement, so the added line is in the
        // file before the next scan.
        std::ofstream(claudeLogs[0], std::ios::app)
            << R"({"type":"assistant","timestamp":"2026-12-15T10:00:00Z","message":{"id":"new","usage":{"output_tokens":9}}})"
            << "\n";
        std::ofstream(codexLogs[0], std::ios::app)
            << R"({"timestamp":"2026-12-15T10:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":5}}}})"
            << "\n";
        // Cutting at half the size can fall inside a line, so the readers may meet a broken last
        // record as well as a file that has shrunk.
        fs::resize_file(claudeLogs[1], fs::file_size(claudeLogs[1]) / 2);
        fs::resize_file(codexLogs[1], fs::file_size(codexLogs[1]) / 2);
        fs::remove(claudeLogs[2]);
        fs::remove(codexLogs[2]);
        // The figures in expected.json no longer apply once the logs are changed, so a scanner
        // without any memory supplies the reference.
        const auto fresh = scannerFor(dir);
        for (const auto provider : {LLMProviderKind::claude, LLMProviderKind::codex}) {
            EXPECT_EQ(scanner.scanProvider(provider, at("2026-12-15T23:59:59Z"), {}),
                      fresh.scanProvider(provider, at("2026-12-15T23:59:59Z"), {}))
                << profile;
        }
    }
}

TEST(ScannerReaderTest, CodexWithoutRecentLogs)
{
    test::TempDir dir;
    const auto old = dir.write("home/.codex/sessions/2026/10/01/rollout.jsonl",
                               R"({"timestamp":"2026-10-01T00:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":5}}}})"
                               "\n");
    // October 1 is 75 days before the scan, well outside the 35 days within which logs are read.
    test::setModified(old, at("2026-10-01T00:00:00Z"));
    const auto scanner = scannerFor(dir);
    const auto snapshot = scanner.scanProvider(LLMProviderKind::codex, at("2026-12-15T12:00:00Z"), {});
    EXPECT_EQ(snapshot.status, ProviderStatus::detectedNoUsage);
    EXPECT_EQ(snapshot.sourceSummary, "~/.codex/sessions");
    EXPECT_EQ(snapshot.statusMessage, "No recent Codex session logs found in ~/.codex/sessions.");
    // An old Codex log gives no last activity, unlike the old Claude and Gemini files in the tests
    // further down.
    EXPECT_EQ(snapshot.lastActivityAt, std::nullopt);

    // Within 35 days it is read, and the aggregation says how old it is.
    test::setModified(old, at("2026-11-20T00:00:00Z"));
    const auto read = scanner.scanProvider(LLMProviderKind::codex, at("2026-12-15T12:00:00Z"), {});
    // The file's new date, 25 days before the scan, only lets the file in. The record keeps its
    // own time of October 1, so its 5 tokens count for all time but not for the last 30 days.
    EXPECT_EQ(read.lastActivityAt, at("2026-10-01T00:00:00Z"));
    EXPECT_EQ(read.last30DaysTokens, 0);
    ASSERT_TRUE(read.insights);
    EXPECT_EQ(read.insights->allTimeTokens, 5);
}

// Codex's input count holds the cached input: a turn near the end of a long
// session fills its context window to 92 %, not past it.
TEST(ScannerReaderTest, CodexPeakContextCountsCachedInputOnce)
{
    test::TempDir dir;
    test::setModified(
        dir.write("home/.codex/sessions/2026/12/15/rollout.jsonl",
                  R"({"timestamp":"2026-12-15T09:00:00.000Z","type":"turn_context","payload":{"model":"gpt-5-codex","effort":"medium"}})"
                  "\n"
                  R"({"timestamp":"2026-12-15T09:00:05.000Z","type":"event_msg","payload":{"type":"token_count","info":{)"
                  R"("total_token_usage":{"input_tokens":3100000,"cached_input_tokens":2700000,"output_tokens":41000,"reasoning_output_tokens":9000,"total_tokens":3141000},)"
                  R"("last_token_usage":{"input_tokens":250000,"cached_input_tokens":199000,"output_tokens":1200,"reasoning_output_tokens":300,"total_tokens":251200},)"
                  R"("model_context_window":272000}}})"
                  "\n"),
        at("2026-12-15T09:00:05Z"));
    const auto snapshot = scannerFor(dir).scanProvider(LLMProviderKind::codex, at("2026-12-15T12:00:00Z"), {});
    ASSERT_TRUE(snapshot.insights);
    // This is 250,000 input plus 1,200 output. The 199,000 cached tokens are already within the
    // input, and adding them again would give 450,200, more than the window of 272,000. The 300
    // reasoning tokens are likewise part of the output.
    EXPECT_EQ(snapshot.insights->peakContextTokens, 251'200);
    EXPECT_EQ(snapshot.insights->modelContextWindow, 272'000);
    EXPECT_DOUBLE_EQ(*snapshot.insights->peakContextUtilization, 251'200.0 / 272'000.0);
    // The day's figure comes from the last usage; the running total of 3,141,000 in the same
    // record is not added to it.
    EXPECT_EQ(snapshot.todayTokens, 251'200);
}

// Claude Code writes an API error or an interruption as an assistant message
// of the model "<synthetic>" with an empty usage: a logged turn, so a request,
// but no model that used anything.
TEST(ScannerReaderTest, ClaudeSyntheticEntriesAreRequestsButNoTopModel)
{
    test::TempDir dir;
    test::setModified(
        dir.write("home/.claude/projects/p/s.jsonl",
                  R"({"type":"assistant","timestamp":"2026-12-15T09:00:00.000Z","sessionId":"s","message":{"id":"msg_1","model":"claude-sonnet-4-5-20250929","usage":{"input_tokens":10,"output_tokens":20}}})"
                  "\n"
                  R"({"type":"assistant","timestamp":"2026-12-15T09:01:00.000Z","sessionId":"s","isApiErrorMessage":true,"message":{"id":"e1","model":"<synthetic>","usage":{"input_tokens":0,"output_tokens":0,"cache_creation_input_tokens":0,"cache_read_input_tokens":0}}})"
                  "\n"),
        at("2026-12-15T09:01:00Z"));
    const auto snapshot = scannerFor(dir).scanProvider(LLMProviderKind::claude, at("2026-12-15T12:00:00Z"), {});
    ASSERT_EQ(snapshot.topModels.size(), 1U);
    EXPECT_EQ(snapshot.topModels[0].model, "claude-sonnet-4-5-20250929");
    // Both lines count as requests, but the 30 tokens are the 10 and 20 of the first line alone.
    EXPECT_EQ(snapshot.todayRequests, 2);
    EXPECT_EQ(snapshot.todayTokens, 30);
}

TEST(ScannerReaderTest, ClaudeMessagesForOldLogsAndRateLimitsAlone)
{
    test::TempDir dir;
    // The empty object holds neither usage nor a time, so the date in the status message can only
    // come from the file itself.
    const auto old = dir.write("home/.claude/projects/p/s.jsonl", "{}\n");
    test::setModified(old, at("2025-03-03T05:00:00Z"));
    const auto scanner = scannerFor(dir);
    const auto snapshot = scanner.scanProvider(LLMProviderKind::claude, at("2026-12-15T12:00:00Z"), {});
    EXPECT_EQ(snapshot.status, ProviderStatus::detectedNoUsage);
    EXPECT_EQ(snapshot.statusMessage, "Last local Claude session on Mar 3, 2025 \u00B7 0 tokens in the last 30 days.");
    EXPECT_EQ(snapshot.lastActivityAt, at("2025-03-03T05:00:00Z"));

    // The file is added after the first scan and the same scanner is used again, so the limits
    // have to be looked for on each scan rather than once.
    dir.write("home/.claude/rate-limits.json", R"({"five_hour":{"remaining_fraction":0.25}})");
    const auto limited = scanner.scanProvider(LLMProviderKind::claude, at("2026-12-15T12:00:00Z"), {});
    EXPECT_EQ(limited.status, ProviderStatus::active);
    // A quarter remaining means 75 percent used, and five hours are 300 minutes.
    EXPECT_EQ(limited.primaryRateWindow, (ProviderRateWindow{"5h limit", 75, 300, std::nullopt}));
    // Only the five-hour limit is in the file, and the missing weekly one stays empty instead of
    // being shown as zero.
    EXPECT_EQ(limited.secondaryRateWindow, std::nullopt);
}

TEST(ScannerReaderTest, GeminiQuotaAndModelsFromTheTool)
{
    test::TempDir dir;
    // Called with "usage" the script prints the quota as JSON, and with anything else it prints
    // the model list, so one file answers both questions. printf is used for the list because it
    // turns \n into a line break in every shell, which echo does not.
    script(dir, "agy",
           R"(if [ "$1" = usage ]; then
  echo '{"command":{"data":{"groups":[{"name":"Gemini","buckets":[{"window":"5h","remaining_fraction":0.5},{"window":"weekly","remaining_fraction":0.75}]},{"name":"Claude","buckets":[{"window":"5h","remaining_fraction":1}]}]}}}'
else
  printf 'Available models\ngemini-2.5-pro  fast\n'
fi)");
    const auto snapshot = scannerFor(dir).scanProvider(LLMProviderKind::gemini, at("2026-12-15T12:00:00Z"), {});
    EXPECT_EQ(snapshot.status, ProviderStatus::active);
    EXPECT_EQ(snapshot.sourceSummary, "Antigravity CLI");
    ASSERT_TRUE(snapshot.primaryRateWindow && snapshot.secondaryRateWindow);
    // The two buckets of the Gemini group fill the primary and secondary windows. The bucket of
    // the other group goes to the additional windows, under a label that differs from the group's
    // name in the JSON.
    EXPECT_EQ(snapshot.primaryRateWindow->label, "Gemini 5h");
    EXPECT_EQ(snapshot.secondaryRateWindow->label, "Gemini Weekly");
    ASSERT_EQ(snapshot.additionalRateWindows.size(), 1U);
    EXPECT_EQ(snapshot.additionalRateWindows[0].label, "Claude & GPT 5h");
    ASSERT_TRUE(snapshot.insights);
    // Only the first word of a model line is kept, so "fast" is dropped, and the heading above the
    // list is not taken for a model.
    EXPECT_EQ(snapshot.insights->availableModels, std::vector<std::string>{"gemini-2.5-pro"});
}

// The name only tells the cases apart in failure messages; the body is the shell code that the
// tool runs.
struct ToolFailure {
    std::string name;
    std::string body;
};

TEST(ScannerReaderTest, AFailingOrSlowToolContributesNothing)
{
    // The first tool prints output that looks usable before it exits with 1, so the exit status
    // alone must rule that output out. The second succeeds but prints nothing. The third would
    // name a model, but only after 5 seconds.
    for (const auto& failure : {ToolFailure{"exit status 1", "echo '{\"command\":{}}'; echo gemini-pro; exit 1"},
                                ToolFailure{"silent", "exit 0"},
                                ToolFailure{"too slow", "sleep 5; echo gemini-pro"}}) {
        test::TempDir dir;
        script(dir, "agy", failure.body);
        // One chat with 7 tokens gives the provider something to report, so the test can tell a
        // tool that adds nothing from a tool whose failure spoils the whole snapshot.
        const auto chat = dir.write("home/.gemini/tmp/p/chats/session-1.json",
                                    R"({"messages":[{"type":"gemini","tokens":{"input":7},"timestamp":"2026-12-15T01:00:00Z"}]})");
        test::setModified(chat, at("2026-12-15T01:00:00Z"));
        // Half a second cuts off the tool that sleeps for 5, and leaves the two quick ones time to
        // finish.
        const auto scanner = scannerFor(dir, 0.5);
        const auto snapshot = scanner.scanProvider(LLMProviderKind::gemini, at("2026-12-15T12:00:00Z"), {});
        EXPECT_EQ(snapshot.status, ProviderStatus::active) << failure.name;
        EXPECT_EQ(snapshot.primaryRateWindow, std::nullopt) << failure.name;
        EXPECT_EQ(snapshot.todayTokens, 7) << failure.name;
        EXPECT_EQ(snapshot.lastActivityAt, at("2026-12-15T01:00:00Z")) << failure.name;
        ASSERT_TRUE(snapshot.insights) << failure.name;
        EXPECT_TRUE(snapshot.insights->availableModels.empty()) << failure.name;
    }
}

TEST(ScannerReaderTest, GeminiWithNothingFound)
{
    test::TempDir dir;
    const auto scanner = scannerFor(dir);
    // At this point the test folder is still empty. The same scanner is used again once files
    // exist, so finding nothing must not be remembered as the answer.
    auto snapshot = scanner.scanProvider(LLMProviderKind::gemini, at("2026-12-15T12:00:00Z"), {});
    EXPECT_EQ(snapshot.status, ProviderStatus::notDetected);
    EXPECT_EQ(snapshot.sourceSummary, "Not detected");
    EXPECT_EQ(snapshot.statusMessage, std::nullopt);

    // A chat older than 35 days is not read, but it and files outside the
    // chats folder date the last activity.
    const auto old = dir.write("home/.gemini/tmp/p/chats/old.json", R"([{"type":"gemini","tokens":{"input":7}}])");
    // November 9 is 36 days before December 15, just past the limit, so the chat's 7 tokens stay
    // out of the totals.
    test::setModified(old, at("2026-11-09T00:00:00Z"));
    const auto other = dir.write("home/.gemini/tmp/p/logs.json", "[]");
    test::setModified(other, at("2026-01-01T00:00:00Z"));
    // The file is empty and has nothing to count, but its presence is enough to name it in the
    // source summary.
    dir.write("home/.gemini/telemetry.json", "");
    snapshot = scanner.scanProvider(LLMProviderKind::gemini, at("2026-12-15T12:00:00Z"), {});
    EXPECT_EQ(snapshot.status, ProviderStatus::detectedNoUsage);
    EXPECT_EQ(snapshot.sourceSummary, "~/.gemini/tmp \u00B7 ~/.gemini/telemetry.json");
    EXPECT_EQ(snapshot.statusMessage,
              "Detected locally; no recent Antigravity quota or Gemini chat/telemetry logs found.");
    // Of the two dates set above, the later one is reported.
    EXPECT_EQ(snapshot.lastActivityAt, at("2026-11-09T00:00:00Z"));
    EXPECT_EQ(snapshot.todayTokens, 0);
}

// A log file with a single record of 5 tokens, so that one set of expectations can be run over
// every log format.
struct OneRecordLog {
    LLMProviderKind provider;
    std::string file;  // below the test folder
    std::string content;
};

// A record with no time of its own is dated by its file's modification time,
// but never later than the scan: a file dated ahead of the clock puts its usage
// at the scan time, today, rather than in its own future. It keeps that date
// while the file is unchanged, rather than moving to every later scan's day.
TEST(ScannerReaderTest, UndatedRecordsAreNeverDatedAfterTheScan)
{
    // None of these records carries a time. Whether the 5 tokens are input or output makes no
    // difference to the totals, so all four share the expected figures below. Gemini appears twice
    // because its chats and its telemetry are different formats.
    const OneRecordLog records[] = {
        {LLMProviderKind::codex, "home/.codex/sessions/2026/12/15/rollout.jsonl",
         R"({"type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":5}}}})"
         "\n"},
        {LLMProviderKind::claude, "home/.claude/projects/p/s.jsonl",
         R"({"type":"assistant","message":{"id":"m","usage":{"output_tokens":5}}})"
         "\n"},
        {LLMProviderKind::gemini, "home/.gemini/tmp/p/chats/session-1.json",
         R"({"messages":[{"type":"gemini","tokens":{"input":5}}]})"},
        {LLMProviderKind::gemini, "home/.gemini/telemetry.json",
         R"({"name":"gemini_cli.api_response","attributes":{"input_token_count":5}})"},
    };
    // `modified` and `scan` are what a case sets up; `dated` and `todayTokens` are what the
    // snapshot must then show.
    struct Case {
        const char* name;
        Instant modified;
        Instant scan;
        Instant dated;
        std::int64_t todayTokens;
    };
    const Instant now = at("2026-12-15T12:00:00Z");
    const Instant later = at("2026-12-15T13:00:00Z");
    const Instant nextDay = at("2026-12-16T12:00:00Z");
    const Instant farAhead = at("3000-01-01T00:00:00Z");
    // One scanner through the cases, so that what it remembers between scans counts.
    const Case cases[] = {
        {"modified before the scan", at("2026-12-15T08:00:00Z"), now, at("2026-12-15T08:00:00Z"), 5},
        {"modified at the scan", now, now, now, 5},
        {"modified a minute after the scan", at("2026-12-15T12:01:00Z"), now, now, 5},
        {"modified in the year 3000", farAhead, now, now, 5},
        {"unchanged, scanned again later", farAhead, later, now, 5},
        {"unchanged, scanned the next day", farAhead, nextDay, now, 0},
        {"touched, scanned the next day", at("2026-12-20T00:00:00Z"), nextDay, nextDay, 5},
    };
    for (const OneRecordLog& record : records) {
        test::TempDir dir;
        const auto path = dir.write(record.file, record.content);
        // Each log gets a new scanner, so nothing remembered from one format can affect the next.
        const auto scanner = scannerFor(dir);
        // The order of the cases matters. The fifth and sixth repeat the file time of the fourth,
        // so the record keeps the date that scan gave it, noon on December 15. A day later that is
        // yesterday, and today's total is 0. The last case changes the file time to December 20,
        // so the record is dated anew and held to the scan time of December 16.
        for (const Case& c : cases) {
            SCOPED_TRACE(record.file + ", " + c.name);
            // Setting the same time again leaves the modification time as it was, which is how a
            // case stands for an unchanged file.
            test::setModified(path, c.modified);
            const auto snapshot = scanner.scanProvider(record.provider, c.scan, {});
            EXPECT_EQ(snapshot.lastActivityAt, c.dated);
            EXPECT_EQ(snapshot.todayTokens, c.todayTokens);
            // In every case the record's date is at most a day before the scan, so the week holds
            // its 5 tokens even when today holds none.
            EXPECT_EQ(snapshot.last7DaysTokens, 5);
        }
    }
}

// A record's own time after the scan counts in no window, and the last
// activity it gives is the scan time, whatever dated the file.
TEST(ScannerReaderTest, ARecordsOwnTimeAfterTheScanIsNoLaterActivityThanTheScan)
{
    // The same four formats as in the test above, now with a time of their own in the year 3000.
    const OneRecordLog records[] = {
        {LLMProviderKind::codex, "home/.codex/sessions/2026/12/15/rollout.jsonl",
         R"({"timestamp":"3000-01-01T00:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":5}}}})"
         "\n"},
        {LLMProviderKind::claude, "home/.claude/projects/p/s.jsonl",
         R"({"type":"assistant","timestamp":"3000-01-01T00:00:00Z","message":{"id":"m","usage":{"output_tokens":5}}})"
         "\n"},
        {LLMProviderKind::gemini, "home/.gemini/tmp/p/chats/session-1.json",
         R"({"messages":[{"type":"gemini","timestamp":"3000-01-01T00:00:00Z","tokens":{"input":5}}]})"},
        {LLMProviderKind::gemini, "home/.gemini/telemetry.json",
         R"({"name":"gemini_cli.api_response","timestamp":"3000-01-01T00:00:00Z","attributes":{"input_token_count":5}})"},
    };
    const Instant now = at("2026-12-15T12:00:00Z");
    for (const OneRecordLog& record : records) {
        SCOPED_TRACE(record.file);
        test::TempDir dir;
        // The file is dated four hours before the scan, so a last activity equal to `now` can only
        // come from holding back the record's own time, not the file's.
        test::setModified(dir.write(record.file, record.content), at("2026-12-15T08:00:00Z"));
        const auto snapshot = scannerFor(dir).scanProvider(record.provider, now, {});
        EXPECT_EQ(snapshot.lastActivityAt, now);
        EXPECT_EQ(snapshot.last30DaysTokens, 0);
        ASSERT_TRUE(snapshot.insights);
        // The record is left out of the dated windows but not thrown away: its 5 tokens still
        // count in the all-time total.
        EXPECT_EQ(snapshot.insights->allTimeTokens, 5);
    }
}

// With nothing to count, the newest file's time is the last activity, and
// again never later than the scan.
TEST(ScannerReaderTest, LastActivityFromAFileDatedAheadIsTheScanTime)
{
    const Instant now = at("2026-12-15T12:00:00Z");
    // The Claude log holds a record without usage, and the Gemini file lies outside the chats
    // folder, so in both cases only the file's date is left to report.
    for (const auto& [provider, file] : {std::pair{LLMProviderKind::claude, "home/.claude/projects/p/s.jsonl"},
                                         std::pair{LLMProviderKind::gemini, "home/.gemini/tmp/p/notes.json"}}) {
        SCOPED_TRACE(file);
        test::TempDir dir;
        test::setModified(dir.write(file, "{}\n"), at("3000-01-01T00:00:00Z"));
        // The file is dated to the year 3000, so without the limit that year would be shown as the
        // last activity.
        EXPECT_EQ(scannerFor(dir).scanProvider(provider, now, {}).lastActivityAt, now);
    }
}

}  // namespace
}  // namespace tallyglass
