/*
 * Checks that readers which keep parsed log files between scans never give a different answer from
 * readers that start empty. Each test changes a temporary tree of Claude or Codex logs, scans it
 * again, and compares turns or inspects the scan statistics. Those statistics separate a full
 * read, a resume from an earlier end and no read at all, so they show that the cache is used as
 * well as correct. Every scan moves the cached state forward, so the order of changes and scans
 * within a test matters.
 */
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReaderTestSupport.hpp"
#include "core/providers/ClaudeReader.hpp"
#include "core/providers/CodexReader.hpp"
#include "core/providers/GeminiReader.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

namespace fs = std::filesystem;
using test::at;

// The line feed is part of the result, so lines can be joined directly; tests that need an
// unfinished line cut it off themselves. Lines sharing an id are competing records of one message,
// told apart by output.
std::string claudeLine(const std::string& id, int output, const std::string& time = "2026-12-10T01:00:00Z")
{
    return R"({"type":"assistant","timestamp":")" + time + R"(","message":{"id":")" + id
           + R"(","model":"m","usage":{"input_tokens":1,"output_tokens":)" + std::to_string(output) + "}}}\n";
}

// total is the running session total, while input belongs to the last request alone. Keeping them
// separate lets a test repeat a total with different input.
std::string codexLine(const std::string& time, int input, int total, double used)
{
    return R"({"timestamp":")" + time + R"(","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"total_tokens":)"
           + std::to_string(total) + R"(},"last_token_usage":{"input_tokens":)" + std::to_string(input)
           + R"(}},"rate_limits":{"primary":{"used_percent":)" + std::to_string(used) + "}}}}\n";
}

// Compares what a long-lived reader gives after each change with what a
// fresh reader gives for the same tree.
class CachedReaderTest : public ::testing::Test {
protected:
    // The tree is listed again on each call, so files added or removed between scans are noticed.
    std::vector<std::string> claudeFiles() const { return test::filesBelow(dir.path() / "claude", {"jsonl"}); }
    std::vector<std::string> codexFiles() const { return test::filesBelow(dir.path() / "codex", {"jsonl"}); }

    // Both long-lived readers scan on every call, and the statistics then describe that scan
    // alone. Assertions about them must therefore follow directly, before the next call replaces
    // the numbers.
    void expectSameAsFresh(const std::string& step)
    {
        ClaudeLogReader freshClaude;
        EXPECT_EQ(test::canonical(claude.read(claudeFiles(), {2, &claudeStats})->turns),
                  test::canonical(freshClaude.read(claudeFiles())->turns))
            << step;
        CodexLogReader freshCodex;
        const auto cached = codex.read(codexFiles(), {2, &codexStats});
        const auto fresh = freshCodex.read(codexFiles());
        EXPECT_EQ(test::canonical(cached->turns), test::canonical(fresh->turns)) << step;
        EXPECT_EQ(cached->primaryRateWindow, fresh->primaryRateWindow) << step;
        EXPECT_EQ(cached->peakContextTokens, fresh->peakContextTokens) << step;
    }

    // Declared first, so the directory is destroyed last, after both readers.
    test::TempDir dir;
    ClaudeLogReader claude;
    CodexLogReader codex;
    LogScanStats claudeStats;
    LogScanStats codexStats;
};

TEST_F(CachedReaderTest, RescansEqualFreshScansThroughEveryKindOfChange)
{
    // Message m1 is in both Claude files, with output 5 here and 9 in the other, so a later change
    // to one file can alter which record wins across files.
    dir.write("claude/p/a.jsonl", claudeLine("m1", 5) + claudeLine("m2", 7));
    dir.write("claude/p/b.jsonl", claudeLine("m1", 9) + claudeLine("m3", 1).substr(0, 40));  // unterminated tail
    dir.write("codex/1.jsonl", codexLine("2026-12-10T01:00:00Z", 10, 10, 5) + codexLine("2026-12-10T02:00:00Z", 20, 30, 8));
    dir.write("codex/2.jsonl", codexLine("2026-12-10T03:00:00Z", 30, 30, 50));
    expectSameAsFresh("first scan");
    EXPECT_EQ(claudeStats.filesRead, 2U);

    expectSameAsFresh("nothing changed");
    // An unchanged tree must cost no file reads and no bytes, for both readers.
    EXPECT_EQ(claudeStats.filesRead + claudeStats.filesResumed + codexStats.filesRead + codexStats.filesResumed, 0U);
    EXPECT_EQ(claudeStats.bytesRead + codexStats.bytesRead, 0U);

    const std::string appended = claudeLine("m4", 2);
    dir.append("claude/p/a.jsonl", appended);
    expectSameAsFresh("appended");
    EXPECT_EQ(claudeStats.filesResumed, 1U);
    EXPECT_EQ(claudeStats.filesRead, 0U);
    // Exactly the appended bytes are read, which shows that the scan went on from the old end and
    // did not start over.
    EXPECT_EQ(claudeStats.bytesRead, appended.size());

    // The unterminated last line is completed by the append.
    const std::string rest = claudeLine("m3", 1).substr(40) + claudeLine("m1", 20);
    dir.append("claude/p/b.jsonl", rest);
    expectSameAsFresh("tail completed");
    EXPECT_EQ(claudeStats.filesResumed, 1U);

    // A repeated total across the resume point is still a repeat.
    dir.append("codex/1.jsonl", codexLine("2026-12-10T04:00:00Z", 99, 30, 9) + codexLine("2026-12-10T05:00:00Z", 1, 31, 1));
    expectSameAsFresh("codex appended");
    EXPECT_EQ(codexStats.filesResumed, 1U);

    dir.write("claude/p/a.jsonl", claudeLine("m1", 50));  // rewritten, shorter
    expectSameAsFresh("rewritten");
    EXPECT_EQ(claudeStats.filesRead, 1U);

    fs::resize_file(dir.path() / "codex/1.jsonl", 10);  // truncated mid-line
    expectSameAsFresh("truncated");

    fs::remove(dir.path() / "codex/2.jsonl");
    dir.write("codex/3.jsonl", codexLine("2026-12-10T00:30:00Z", 7, 7, 70));
    expectSameAsFresh("deleted and added");
    // Only 1.jsonl and 3.jsonl remain, so the entry for the deleted file has to leave the cache.
    EXPECT_EQ(codex.cachedFileCount(), 2U);

    // A rewrite that leaves the file longer is not taken for an append.
    dir.write("claude/p/c.jsonl", claudeLine("m7", 1));
    expectSameAsFresh("added claude");
    // Size alone would suggest an append here, but the old m7 bytes are gone, so the file has to
    // be read in full.
    dir.write("claude/p/c.jsonl", claudeLine("m8", 2) + claudeLine("m9", 3));
    expectSameAsFresh("rewritten and grown");
    EXPECT_EQ(claudeStats.filesRead, 1U);

    // The byte 0xff never occurs in UTF-8. The turns already cached for this file must then follow
    // what a fresh reader makes of the whole file, and return to normal after the rewrite.
    dir.append("claude/p/c.jsonl", "\xff\n");
    expectSameAsFresh("no longer UTF-8");
    dir.write("claude/p/c.jsonl", claudeLine("m10", 2));
    expectSameAsFresh("UTF-8 again");
}

TEST_F(CachedReaderTest, UndatedRecordsAreRedatedWhenTheirFileChanges)
{
    const auto path = dir.write("claude/p/a.jsonl", R"({"type":"assistant","message":{"id":"u","usage":{"output_tokens":1}}})"
                                                    "\n");
    test::setModified(path, at("2026-12-01T00:00:00Z"));
    EXPECT_EQ(claude.read(claudeFiles())->turns.at(0).timestamp, at("2026-12-01T00:00:00Z"));
    dir.append("claude/p/a.jsonl", claudeLine("m1", 1));
    // The undated record takes its date from the file's modification time, which has just moved by
    // a day. Resuming would leave the old date on it, so a full read is expected although the
    // change was an append.
    test::setModified(path, at("2026-12-02T00:00:00Z"));
    expectSameAsFresh("appended to a file with an undated line");
    EXPECT_EQ(claudeStats.filesRead, 1U);
}

// A file dated after the scan is read once, like any other, while its stamp
// stays: its undated records keep the scan time they were first given.
TEST_F(CachedReaderTest, AFileDatedAheadIsNotReadAgainWhileUnchanged)
{
    const auto path = dir.write("claude/p/a.jsonl", R"({"type":"assistant","message":{"id":"u","usage":{"output_tokens":1}}})"
                                                    "\n");
    test::setModified(path, at("2026-12-20T00:00:00Z"));
    LogScanOptions options{1, &claudeStats};
    // The modification time of 20 December lies after this scan, so the undated record gets the
    // scan time, 15 December, instead.
    options.scanTime = at("2026-12-15T12:00:00Z");
    EXPECT_EQ(claude.read(claudeFiles(), options)->turns.at(0).timestamp, at("2026-12-15T12:00:00Z"));
    EXPECT_EQ(claudeStats.filesRead, 1U);

    options.scanTime = at("2026-12-16T12:00:00Z");
    EXPECT_EQ(claude.read(claudeFiles(), options)->turns.at(0).timestamp, at("2026-12-15T12:00:00Z"));
    EXPECT_EQ(claudeStats.filesRead + claudeStats.filesResumed, 0U);
    EXPECT_EQ(claudeStats.bytesRead, 0U);

    dir.append("claude/p/a.jsonl", claudeLine("m1", 1));
    // The stamp is put back to its old value, leaving only the size to reveal the change. The full
    // read then dates the record by the new scan time, 17 December.
    test::setModified(path, at("2026-12-20T00:00:00Z"));
    options.scanTime = at("2026-12-17T12:00:00Z");
    const auto changed = claude.read(claudeFiles(), options);
    EXPECT_EQ(claudeStats.filesRead, 1U);
    EXPECT_EQ(changed->turns.size(), 2U);
    EXPECT_EQ(changed->turns.at(0).timestamp, at("2026-12-17T12:00:00Z"));
}

// A last line without line feed counts, and stops counting when the line it
// turns out to be does not.
TEST_F(CachedReaderTest, ALastLineWithoutLineFeedCounts)
{
    std::string claudeLast = claudeLine("m2", 7);
    // Only the line feed goes; the JSON itself stays complete, so the record can already be
    // counted.
    claudeLast.pop_back();
    dir.write("claude/p/a.jsonl", claudeLine("m1", 5) + claudeLast);
    std::string codexLast = codexLine("2026-12-10T02:00:00Z", 20, 30, 8);
    codexLast.pop_back();
    dir.write("codex/1.jsonl", codexLine("2026-12-10T01:00:00Z", 10, 10, 5) + codexLast);
    EXPECT_EQ(claude.read(claudeFiles())->turns.size(), 2U);
    EXPECT_EQ(codex.read(codexFiles())->turns.size(), 2U);

    // The x lands on the end of the finished record and makes that line invalid JSON, so each
    // reader must take back a turn it has already reported: two become one.
    dir.append("claude/p/a.jsonl", "x\n");
    dir.append("codex/1.jsonl", "x\n");
    EXPECT_EQ(claude.read(claudeFiles())->turns.size(), 1U);
    EXPECT_EQ(codex.read(codexFiles())->turns.size(), 1U);
    expectSameAsFresh("the last line broken");
}

// An append shorter than the bytes a resume point is recognised by still
// leaves a point the next append resumes from.
TEST_F(CachedReaderTest, ResumesAfterAShortAppend)
{
    dir.write("claude/p/a.jsonl", claudeLine("m1", 5) + claudeLine("m2", 7));
    expectSameAsFresh("first scan");
    // The pieces are as short as one byte, and only m3 adds a record. The byte count must equal
    // each piece, so every scan has to leave a usable resume point at the very end.
    for (const std::string& appended : {std::string("x\n"), std::string("\n"), claudeLine("m3", 2), std::string("y\n")}) {
        dir.append("claude/p/a.jsonl", appended);
        expectSameAsFresh("appended " + appended);
        EXPECT_EQ(claudeStats.filesResumed, 1U) << appended;
        EXPECT_EQ(claudeStats.bytesRead, appended.size()) << appended;
    }
}

TEST_F(CachedReaderTest, ConcurrentReadsShareOneCache)
{
    for (int i = 0; i < 20; ++i) {
        // Twenty files share seven ids, so merging works across files: m0 is in files 0, 7 and 14.
        // Outputs all differ, which leaves one clear winner for each id whatever order the threads
        // work in.
        dir.write(std::string("claude/p/").append(std::to_string(i)).append(".jsonl"),
                  claudeLine(std::string("m").append(std::to_string(i % 7)), i));
    }
    const auto expected = test::canonical(ClaudeLogReader{}.read(claudeFiles())->turns);
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes to its own element without a lock and the
    // vector never reallocates under them.
    std::vector<std::vector<std::string>> results(4);
    for (std::size_t t = 0; t < results.size(); ++t) {
        // t is captured by value because the loop goes on changing it; the other names are
        // captured by reference and outlive the joins below.
        threads.emplace_back([&, t] { results[t] = test::canonical(claude.read(claudeFiles(), {2, nullptr})->turns); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, expected);
    }
}

}  // namespace
}  // namespace tallyglass
