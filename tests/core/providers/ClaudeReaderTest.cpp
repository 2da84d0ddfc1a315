/*
 * Pins down how Claude log lines become turns and how a separate rate-limit file becomes usage
 * windows. Turn tests write JSON lines into a temporary tree and pass the paths to a new reader,
 * then look at merging, field fallbacks, filtering and damaged input. The input token count
 * doubles as a tag for the line a turn came from, and read sorts by it. The rate-limit tests call
 * parseClaudeRateLimits directly with a fixed current time, covering accepted shapes, clamping,
 * and paths that must be refused without blocking.
 */
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ReaderTestSupport.hpp"
#include "core/providers/ClaudeReader.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;

// One assistant line; `extra` goes at the top level, `usageExtra` into usage.
std::string assistant(const std::string& id, std::int64_t input, std::int64_t output, const std::string& extra = "",
                      const std::string& usageExtra = "")
{
    // Both extras are spliced in as raw JSON, so one that is not empty must begin with its own
    // comma. An empty id leaves the key out entirely instead of writing an empty string.
    std::string message = R"({"role":"assistant","model":"claude-sonnet-4-5")";
    if (!id.empty()) {
        message += R"(,"id":")" + id + "\"";
    }
    message += R"(,"usage":{"input_tokens":)" + std::to_string(input) + R"(,"output_tokens":)"
               + std::to_string(output) + usageExtra + "}}";
    return R"({"type":"assistant","timestamp":"2026-12-10T01:00:00.000Z","sessionId":"s","cwd":"/home/dev/src/app")"
           + extra + R"(,"message":)" + message + "}\n";
}

class ClaudeReaderTest : public ::testing::Test {
protected:
    // The fixed file time of 08:00 differs from the 01:00 inside the lines, so a test can tell
    // which of the two dated a turn.
    std::string write(const std::string& name, const std::string& content)
    {
        auto path = dir.write("projects/" + name, content);
        test::setModified(path, at("2026-12-10T08:00:00Z"));
        return path;
    }

    // A new reader for each call keeps cached files from one case out of the next. Sorting by
    // input tokens lets tests index the result, provided their lines use different input counts.
    std::vector<ParsedTurn> read(const std::vector<std::string>& files)
    {
        ClaudeLogReader reader;
        std::vector<ParsedTurn> turns = reader.read(files, LogScanOptions{1, nullptr})->turns;
        std::sort(turns.begin(), turns.end(),
                  [](const auto& a, const auto& b) { return a.inputTokens < b.inputTokens; });
        return turns;
    }

    test::TempDir dir;
};

// Survivors are named by input tokens, since every line in a case has a different input count.
struct MergeCase {
    std::string name;
    std::vector<std::string> lines;          // one file, in order
    std::vector<std::int64_t> keptInputs;    // sorted
};

TEST_F(ClaudeReaderTest, LinesOfOneMessageMerge)
{
    // A later line replaces the kept one when its output is at least as large. Outputs 5, 120, 120
    // therefore keep input 3, while 5, 9, 8 keep input 2. The key is the message id, then the
    // uuid; a line with neither stands alone.
    const std::vector<MergeCase> cases = {
        {"growing output keeps the last of the largest",
         {assistant("m1", 1, 5), assistant("m1", 2, 120), assistant("m1", 3, 120)}, {3}},
        {"a smaller output later is dropped", {assistant("m1", 1, 120), assistant("m1", 2, 5)}, {1}},
        {"apart, not only adjacent",
         {assistant("m1", 1, 5), assistant("m2", 10, 1), assistant("m1", 2, 9), assistant("m1", 3, 8)}, {2, 10}},
        {"uuid when there is no message id",
         {assistant("", 1, 5, R"(,"uuid":"u1")"), assistant("", 2, 5, R"(,"uuid":"u1")")}, {2}},
        {"neither id nor uuid never merges", {assistant("", 1, 5), assistant("", 2, 5)}, {1, 2}},
        {"the message id wins over the uuid",
         {assistant("m1", 1, 5, R"(,"uuid":"u1")"), assistant("m1", 2, 5, R"(,"uuid":"u2")")}, {2}},
    };
    int index = 0;
    for (const auto& c : cases) {
        std::string content;
        for (const auto& line : c.lines) {
            content += line;
        }
        // Each case has its own file and its own reader, so the m1 of one case cannot merge with
        // that of another.
        const auto turns = read({write("case" + std::to_string(index++) + ".jsonl", content)});
        std::vector<std::int64_t> inputs;
        for (const auto& turn : turns) {
            inputs.push_back(turn.inputTokens);
        }
        EXPECT_EQ(inputs, c.keptInputs) << c.name;
    }
}

TEST_F(ClaudeReaderTest, TheSameMessageInTwoFilesIsOneTurn)
{
    const auto first = write("a/one.jsonl", assistant("m1", 1, 10));
    const auto second = write("b/two.jsonl", assistant("m1", 2, 10));
    // Outputs tie at 10, and the line from the file listed later is kept, matching the tie rule
    // within one file.
    const auto turns = read({first, second});
    ASSERT_EQ(turns.size(), 1U);
    EXPECT_EQ(turns[0].inputTokens, 2);
}

TEST_F(ClaudeReaderTest, TurnFields)
{
    const auto file = write(
        "p/sess.jsonl",
        assistant("m1", 10, 200, R"(,"perTurnEffort":"high","effort":"low","thinkingDurationMs":1500.7)",
                  R"(,"cache_creation_input_tokens":1000,"cache_read_input_tokens":5000,"output_tokens_details":{"thinking_tokens":42})"));
    const auto turns = read({file});
    ASSERT_EQ(turns.size(), 1U);
    const auto& turn = turns[0];
    EXPECT_EQ(turn.timestamp, at("2026-12-10T01:00:00Z"));
    EXPECT_EQ(turn.model, "claude-sonnet-4-5");
    // Cache creation counts as input, 10 + 1000, while cache reads are reported separately.
    EXPECT_EQ(turn.inputTokens, 1010);
    EXPECT_EQ(turn.cachedInputTokens, 5000);
    EXPECT_EQ(turn.outputTokens, 200);
    EXPECT_EQ(turn.reasoningTokens, 42);
    // Only the last component of cwd is used as the project name.
    EXPECT_EQ(turn.projectName, "app");
    // The line carries both settings, and perTurnEffort takes precedence over effort.
    EXPECT_EQ(turn.effort, "high");
    EXPECT_EQ(turn.sessionID, "s");
    EXPECT_FALSE(turn.isSubagent);
    // The fraction of 1500.7 is cut off, not rounded up.
    EXPECT_EQ(turn.thinkingMs, 1500);
}

struct FallbackCase {
    std::string name;
    std::string line;
    std::string model;
    std::optional<std::string> effort;
    std::optional<std::string> session;
    bool subagent;
};

TEST_F(ClaudeReaderTest, FallbacksForMissingFields)
{
    // An empty model string counts as present, so requestedModel is ignored there. A missing model
    // falls back to requestedModel; the third line has a number as its model and no
    // requestedModel, and gets "claude". Without a sessionId the file name is used.
    const std::vector<FallbackCase> cases = {
        {"empty model kept",
         R"({"type":"assistant","message":{"model":"","usage":{}},"requestedModel":"x","effort":"low","timestamp":1})",
         "", "low", "f0.jsonl", false},
        {"requested model",
         R"({"type":"assistant","message":{"usage":{}},"requestedModel":"opus","isSidechain":true,"timestamp":1})",
         "opus", std::nullopt, "f1.jsonl", true},
        {"default model", R"({"type":"assistant","message":{"model":7,"usage":{}},"sessionId":"abc","timestamp":1})",
         "claude", std::nullopt, "abc", false},
    };
    int index = 0;
    for (const auto& c : cases) {
        // The first two rows expect f0.jsonl and f1.jsonl as session, so the file number must
        // match the row's place in the table; inserting a row shifts those names.
        const auto turns = read({write(std::string("f").append(std::to_string(index++)).append(".jsonl"), c.line + "\n")});
        ASSERT_EQ(turns.size(), 1U) << c.name;
        EXPECT_EQ(turns[0].model, c.model) << c.name;
        EXPECT_EQ(turns[0].effort, c.effort) << c.name;
        EXPECT_EQ(turns[0].sessionID, c.session) << c.name;
        EXPECT_EQ(turns[0].isSubagent, c.subagent) << c.name;
        EXPECT_EQ(turns[0].projectName, std::nullopt) << c.name;
    }
}

TEST_F(ClaudeReaderTest, SubagentFilesAreSubagentsUnlessTheLineSaysOtherwise)
{
    // An explicit false on the line overrides what the subagents directory implies.
    const auto file = write("p/s1/subagents/agent-1.jsonl",
                            assistant("m1", 1, 1) + assistant("m2", 2, 1, R"(,"isSidechain":false)"));
    const auto turns = read({file});
    ASSERT_EQ(turns.size(), 2U);
    EXPECT_TRUE(turns[0].isSubagent);  // no key: the path decides
    EXPECT_FALSE(turns[1].isSubagent);
}

TEST_F(ClaudeReaderTest, OnlyAssistantLinesWithUsageCount)
{
    // Every line contains the words assistant and usage, so a text search alone would let them all
    // through. The first four then fail on structure: wrong type, no usage object, usage that is a
    // number, and a message that is a string.
    const auto file = write(
        "p/a.jsonl",
        R"({"type":"user","message":{"role":"assistant","usage":{"input_tokens":5}},"note":"assistant usage"})"
        "\n"
        R"({"type":"assistant","message":{"content":"no \"usage\" here","id":"m9"}})"
        "\n"
        R"({"type":"assistant","message":{"usage":7}})"
        "\n"
        R"({"type":"assistant","message":"usage"})"
        "\n"
        R"({"type":"assistant","isApiErrorMessage":true,"timestamp":"2026-12-10T01:00:00Z","message":{"id":"e","model":"<synthetic>","usage":{"input_tokens":0,"output_tokens":0}}})"
        "\n");
    const auto turns = read({file});
    ASSERT_EQ(turns.size(), 1U);  // a zero-usage assistant line is still a turn
    EXPECT_EQ(turns[0].model, "<synthetic>");
}

TEST_F(ClaudeReaderTest, BrokenLinesAndFiles)
{
    // Cut once near the end and once at 60 characters, this line is invalid JSON both times. Such
    // a line costs only itself, so m2 further down the same file still counts.
    const std::string good = assistant("m1", 1, 1);
    const auto truncated = write("p/a.jsonl", good.substr(0, good.size() - 3) + "\n" + good.substr(0, 60) + "\n"
                                                  + assistant("m2", 2, 1));
    // A lone 0xe9 is not valid UTF-8. Unlike broken JSON it discards the whole file, so the
    // well-formed m3 is lost as well.
    const auto notUtf8 = write("p/b.jsonl", assistant("m3", 3, 1) + "caf\xe9\n");
    // The bad byte inside a line that is parsed, and inside one that passes
    // the pre-filter but is not an assistant's: the whole file is skipped all
    // the same.
    const auto badParsed = write("p/c.jsonl", assistant("m4", 4, 1) + assistant("m5", 5, 1, ",\"note\":\"caf\xe9\""));
    const auto badFiltered = write("p/d.jsonl", assistant("m6", 6, 1)
                                                    + R"({"type":"user","text":"x","tags":["assistant","usage"],"note":"caf)" "\xe9\"}\n");
    const auto turns = read({truncated, notUtf8, badParsed, badFiltered});
    ASSERT_EQ(turns.size(), 1U);
    EXPECT_EQ(turns[0].inputTokens, 2);
}

TEST_F(ClaudeReaderTest, AnUndatedLineTakesItsFilesTime)
{
    // A timestamp that cannot be parsed is treated like a missing one, and the turn gets the 08:00
    // set by write.
    const auto turns = read({write("p/a.jsonl", R"({"type":"assistant","timestamp":"yesterday","message":{"usage":{"output_tokens":3}}})"
                                                "\n")});
    ASSERT_EQ(turns.size(), 1U);
    EXPECT_EQ(turns[0].timestamp, at("2026-12-10T08:00:00Z"));
}

// An empty window here means the parser must report none, not that the check is skipped.
struct RateLimitCase {
    std::string name;
    std::string file;
    std::optional<ProviderRateWindow> primary;
    std::optional<ProviderRateWindow> secondary;
};

TEST_F(ClaudeReaderTest, RateLimitFileShapes)
{
    const Instant now = at("2026-12-15T12:00:00Z");
    // Percentages are held to 0..100, so 150 becomes 100 and -1 becomes 0; a remaining fraction of
    // 0.25 means 75 used. Missing or unusable labels and lengths default to "5h limit" with 300
    // minutes, or "Weekly limit" with 10080. A relative reset counts from now: 12:00 plus 3600
    // seconds is 13:00. A reset of 1797000000000 is taken as milliseconds and divided by 1000.
    // Without a percentage there is no window.
    const std::vector<RateLimitCase> cases = {
        {"full windows",
         R"({"primary":{"used_percent":37.5,"window_minutes":300,"resets_at":"2026-12-15T14:00:00.123Z","label":"Session"},)"
         R"("secondary":{"used_percent":12,"window_minutes":10080,"resets_at":1797000000}})",
         ProviderRateWindow{"Session", 37.5, 300, at("2026-12-15T14:00:00.123Z")},
         ProviderRateWindow{"Weekly limit", 12, 10080, instantFromUnixSeconds(std::int64_t{1797000000})}},
        {"five_hour with a remaining fraction", R"({"five_hour":{"remaining_fraction":0.25}})",
         ProviderRateWindow{"5h limit", 75, 300, std::nullopt}, std::nullopt},
        {"session and weekly",
         R"({"session":{"used_percent":150,"reset_time":"2026-12-15T13:00:00Z"},"weekly":{"used_percent":-1,"window_minutes":"x"}})",
         ProviderRateWindow{"5h limit", 100, 300, at("2026-12-15T13:00:00Z")},
         ProviderRateWindow{"Weekly limit", 0, 10080, std::nullopt}},
        {"an unreadable resets_at falls back to resets_in_seconds and hides reset_time",
         R"({"primary":{"used_percent":1,"resets_at":"soon","reset_time":"2026-12-15T13:00:00Z","resets_in_seconds":3600}})",
         ProviderRateWindow{"5h limit", 1, 300, at("2026-12-15T13:00:00Z")}, std::nullopt},
        {"a null primary hides five_hour", R"({"primary":null,"five_hour":{"used_percent":5}})", std::nullopt,
         std::nullopt},
        {"no percentage", R"({"primary":{"window_minutes":300}})", std::nullopt, std::nullopt},
        {"not an object", R"([{"primary":{"used_percent":5}}])", std::nullopt, std::nullopt},
        {"malformed", R"({"primary":{"used_percent":5})", std::nullopt, std::nullopt},
        {"milliseconds", R"({"primary":{"used_percent":5,"resets_at":1797000000000}})",
         ProviderRateWindow{"5h limit", 5, 300, instantFromUnixSeconds(std::int64_t{1797000000})}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The same path is overwritten for every case, so each call has to read the current
        // content.
        const auto path = dir.write("rate-limits.json", c.file);
        const auto limits = parseClaudeRateLimits(path, now);
        EXPECT_EQ(limits.primary, c.primary) << c.name;
        EXPECT_EQ(limits.secondary, c.secondary) << c.name;
    }
    // A file that does not exist gives two empty windows rather than an exception.
    const auto missing = parseClaudeRateLimits(dir.path().string() + "/none.json", now);
    EXPECT_FALSE(missing.primary || missing.secondary);
}

TEST_F(ClaudeReaderTest, RateLimitsOnlyFromASmallRegularFile)
{
    const Instant now = at("2026-12-15T12:00:00Z");
    const std::string window = R"({"primary":{"used_percent":5}})";
    const auto small = dir.write("small.json", window);
    // Shows that this content is accepted, so the refusals below come from the size or kind of
    // file.
    EXPECT_TRUE(parseClaudeRateLimits(small, now).primary);
    // Valid, but larger than any rate-limit file.
    const auto huge = dir.write("huge.json", window + std::string(std::size_t{1} << 20, ' '));
    EXPECT_FALSE(parseClaudeRateLimits(huge, now).primary);
    EXPECT_FALSE(parseClaudeRateLimits(dir.path().string(), now).primary);

    // A FIFO nobody writes to: opening it must not wait for a writer.
    const auto fifo = dir.path().string() + "/rate-limits.json";
    // This assertion can return early without harm because the thread has not been started yet.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::promise<bool> found;
    auto result = found.get_future();
    // The call runs on its own thread so that a blocking open shows up as a ten-second timeout and
    // does not hang the test run.
    std::thread reader([&] { found.set_value(parseClaudeRateLimits(fifo, now).primary.has_value()); });
    const bool finished = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished) {
        // Let the blocked open return so the thread can end.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        ::close(writer);
    }
    // Must come before the locals go out of scope: the thread uses the promise and the path by
    // reference, and destroying a joinable std::thread ends the process.
    reader.join();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(result.get());
}

}  // namespace
}  // namespace tallyglass
