/*
 * Checks the parsers for quota and model listings and the GeminiLogReader, which merges chat files
 * with a telemetry file. Turns from both sources meet by identifier: a later chat file replaces an
 * earlier one, and telemetry replaces chats. The telemetry tests cover the many shapes that file
 * can have, and then files that grow between two reads, where a reader that carries on must give
 * the same turns as one that starts afresh.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReaderTestSupport.hpp"
#include "core/providers/GeminiReader.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;

TEST(GeminiQuotaTest, BucketsBecomeWindowsInGroupOrder)
{
    // Used percent is what remains, turned round and held between 0 and 100: 0.9 gives 10, 1.2
    // gives 0 and -0.5 gives 100. The Gemini group lists weekly first but its 5h window comes out
    // ahead, while the groups keep their own order. A group without a name is labelled Quota, and
    // an unknown window has length 0 and takes the bucket's name or else its window in lower case.
    // A text fraction and a bucket list that is a number give nothing.
    const auto windows = parseAntigravityUsageJSON(R"({"command":{"data":{"groups":[
        {"name":"Gemini Pro","buckets":[
            {"window":"weekly","remaining_fraction":0.25},
            {"window":"5h","remaining_fraction":0.9,"reset_time":"2026-12-15T14:00:00.500Z"}]},
        {"name":"Claude Sonnet","buckets":[{"window":"WEEKLY","remaining_fraction":1.2,"reset_time":"2026-12-20T00:00:00Z"}]},
        {"name":"GPT-OSS","buckets":[{"window":"5h","remaining_fraction":-0.5},{"window":"5h","remaining_fraction":"0.5"}]},
        {"buckets":[{"window":"Daily","name":"Daily","remaining_fraction":0.5},{"window":"Hourly","remaining_fraction":0}]},
        {"name":"Other","buckets":7}]}}})");
    const std::vector<ProviderRateWindow> expected = {
        {"Gemini 5h", 10, 300, at("2026-12-15T14:00:00.500Z")},
        {"Gemini Weekly", 75, 10080, std::nullopt},
        {"Claude & GPT Weekly", 0, 10080, at("2026-12-20T00:00:00Z")},
        {"Claude & GPT 5h", 100, 300, std::nullopt},
        {"Quota Daily", 50, 0, std::nullopt},
        {"Quota hourly", 100, 0, std::nullopt},
    };
    ASSERT_EQ(windows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(windows[i].label, expected[i].label) << i;
        // The percentage is computed from a binary fraction, and 1 - 0.9 is not exactly 0.1.
        EXPECT_NEAR(windows[i].usedPercent, expected[i].usedPercent, 1e-9) << i;
        EXPECT_EQ(windows[i].windowMinutes, expected[i].windowMinutes) << i;
        EXPECT_EQ(windows[i].resetsAt, expected[i].resetsAt) << i;
    }
}

TEST(GeminiQuotaTest, OtherShapesGiveNothing)
{
    // The first output has sound groups but lacks the command and data levels around them, and the
    // last is a whole document with text behind it. Both have to give an empty list, not an error.
    for (const std::string output : {
             R"({"groups":[{"name":"Gemini","buckets":[{"window":"5h","remaining_fraction":0.5}]}]})",
             R"({"command":{"data":{"groups":[1]}}})", R"({"command":{"data":{"groups":{}}}})", "not json", "",
             R"({"command":{"data":{"groups":[]}}} trailing)"}) {
        EXPECT_TRUE(parseAntigravityUsageJSON(output).empty()) << output;
    }
}

TEST(GeminiModelListTest, TakesTheFirstTokenOfEachModelLine)
{
    // The headings, the rule of dashes, the word default and the starred name are not taken as
    // models, and the second gemini-2.5-pro is dropped. Tabs and a carriage return end a name as
    // spaces do, and the accented letter does not cut modèle-1 short.
    const auto models = parseAntigravityModelsOutput("Available models:\n"
                                                     "ID                 DESCRIPTION\n"
                                                     "-----------------------------\n"
                                                     "  gemini-2.5-pro    Most capable\n"
                                                     "claude/sonnet-4\tBalanced\r\n"
                                                     "gemini-2.5-pro again\n"
                                                     "default\n"
                                                     "gpt-5*   starred\n"
                                                     "\n"
                                                     "modèle-1 unicode letters are letters\n");
    EXPECT_EQ(models, (std::vector<std::string>{"gemini-2.5-pro", "claude/sonnet-4", "modèle-1"}));
    // One bad byte empties the whole result, even though the line before it is a good name.
    EXPECT_TRUE(parseAntigravityModelsOutput("gemini-pro\n\xff\n").empty());
}

class GeminiLogTest : public ::testing::Test {
protected:
    std::string write(const std::string& relative, const std::string& content)
    {
        auto path = dir.write(relative, content);
        test::setModified(path, at("2026-12-10T08:00:00Z"));
        return path;
    }

    std::vector<ParsedTurn> read(const std::vector<std::string>& chats, const std::string& telemetry = "")
    {
        // Without a telemetry file the reader gets a path at which nothing was written, so the
        // turns come from the chats alone.
        return reader.read(chats, telemetry.empty() ? dir.path().string() + "/none.json" : telemetry,
                           LogScanOptions{1, nullptr})
            ->turns;
    }

    test::TempDir dir;
    GeminiLogReader reader;
};

TEST_F(GeminiLogTest, ChatMessagesWithTokensFromModelTurns)
{
    // Five messages give one turn. The first is from the user, the second has no tokens and the
    // third has only zeros. The fourth has no type and is still taken, with gemini as its model.
    // In the last, the text 7 does not count; as a number it would lift the sum to 4 and make a
    // second turn.
    const auto file = write("tmp/p/chats/session.jsonl",
                            R"({"type":"user","tokens":{"input":5}})"
                            "\n"
                            R"({"type":"gemini","model":"gemini-2.5-pro"})"
                            "\n"
                            R"({"type":"model","tokens":{"input":0,"output":0}})"
                            "\n"
                            R"({"tokens":{"input":10,"output":2,"cached":3,"thoughts":4},"timestamp":"2026-12-10T01:00:00Z"})"
                            "\n"
                            R"({"type":"assistant","model":"gemini-flash","tokens":{"input":-5,"output":"7","thoughts":2}})"
                            "\n");
    const auto turns = read({file});
    ASSERT_EQ(turns.size(), 1U);  // -5 + 2 is below one
    EXPECT_EQ(turns[0].model, "gemini");
    EXPECT_EQ(turns[0].timestamp, at("2026-12-10T01:00:00Z"));
    EXPECT_EQ(turns[0].inputTokens, 10);
    // Thoughts and cached tokens are not taken out of the other counts here, unlike in the Codex
    // reader: input stays 10 beside 3 cached.
    EXPECT_EQ(turns[0].outputTokens, 2);
    EXPECT_EQ(turns[0].cachedInputTokens, 3);
    EXPECT_EQ(turns[0].reasoningTokens, 4);
    EXPECT_EQ(turns[0].sessionID, std::nullopt);
}

TEST_F(GeminiLogTest, WholeDocumentChatFiles)
{
    const auto wrapped = write("tmp/a/chats/one.json",
                               R"({"messages":[{"id":"x","type":"gemini","tokens":{"input":1}},{"type":"gemini","tokens":{"input":2}}]})");
    const auto bare = write("tmp/a/chats/two.JSON", R"([{"type":"model","tokens":{"output":3}}])");
    // The 5 is no message and spoils the whole array, so the 4 beside it must be absent from the
    // totals.
    const auto mixed = write("tmp/a/chats/three.json", R"([{"tokens":{"output":4}}, 5])");
    const auto turns = read({wrapped, bare, mixed});
    std::vector<std::int64_t> totals;
    for (const auto& turn : turns) {
        totals.push_back(turn.inputTokens + turn.outputTokens);
    }
    EXPECT_EQ(totals, (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(GeminiLogTest, IdentifiedTurnsAreKeptOnceAndTelemetryReplacesChats)
{
    const auto first = write("tmp/a/chats/1.jsonl", R"({"id":"r1","tokens":{"input":1},"timestamp":1765000000})"
                                                    "\n");
    // The later r1 replaces the first one whole: it has no timestamp and takes its file's time,
    // not the one given in the first file.
    const auto second = write("tmp/b/chats/2.jsonl", R"({"id":"r1","tokens":{"input":2}})"
                                                     "\n"
                                                     R"({"id":"r2","tokens":{"input":3}})"
                                                     "\n");
    // The first event's text count is passed over for prompt_token_count, so r2 becomes 12. The
    // request event is ignored. The third has its name, identifier and time among the attributes,
    // while the last has model and time outside them. Its empty identifier counts as none.
    const auto telemetry = write(".gemini/telemetry.json", R"({"events":[
        {"name":"gemini_cli.api_response","id":"r2","attributes":{"input_token_count":"9","prompt_token_count":12,"model":"g-pro"}},
        {"name":"gemini_cli.api_request","attributes":{"input_token_count":50}},
        {"attributes":{"event.name":"gemini_cli.api_response","output_token_count":6,"response_id":"r9","timestamp":"2026-12-09T00:00:00Z"}},
        {"id":"","attributes":{"candidates_token_count":8},"model":"fallback","time":"2026-12-08T00:00:00Z"}]})");
    const auto turns = read({first, second}, telemetry);
    // Keyed by input plus output, which differs for each turn expected here; the two size checks
    // below would show a clash.
    std::map<std::int64_t, ParsedTurn> byTotal;
    for (const auto& turn : turns) {
        byTotal[turn.inputTokens + turn.outputTokens] = turn;
    }
    ASSERT_EQ(byTotal.size(), 4U);
    ASSERT_EQ(turns.size(), 4U);
    EXPECT_TRUE(byTotal.count(2));   // r1 from the later file
    EXPECT_EQ(byTotal[2].timestamp, at("2026-12-10T08:00:00Z"));  // undated: the file's time
    EXPECT_EQ(byTotal[12].model, "g-pro");  // r2 replaced by telemetry, text count skipped
    EXPECT_EQ(byTotal[6].timestamp, at("2026-12-09T00:00:00Z"));
    EXPECT_EQ(byTotal[8].model, "fallback");
    EXPECT_EQ(byTotal[8].timestamp, at("2026-12-08T00:00:00Z"));
}

struct TelemetryCase {
    std::string name;
    std::string content;
    std::vector<std::int64_t> inputs;
};

TEST_F(GeminiLogTest, TelemetryFileShapes)
{
    // Records are found by matching braces, so braces and quotes inside a text must not count, and
    // a text ending in an escaped backslash must still close. A damaged record costs only itself:
    // the cut-off 99 and the 19 with a raw line break are lost, and reading goes on with the next
    // record. Bytes that are not UTF-8 lose the whole file, the good 8 included.
    const std::vector<TelemetryCase> cases = {
        {"events", R"({"events":[{"attributes":{"input_token_count":1}}]})", {1}},
        {"metrics", R"({"metrics":[{"input_token_count":2}],"events":[3]})", {2}},
        {"a single record", R"({"name":"x.api_response","input_token_count":3})", {3}},
        {"an array of records", R"([{"input_token_count":4},{"input_token_count":5}])", {4, 5}},
        {"one record per line",
         "{\"input_token_count\":6}\n{\"name\":\"api_request\",\"input_token_count\":60}\nnot json\n[1]\n{\"input_token_count\":7}",
         {6, 7}},
        {"pretty-printed", "{\n  \"events\": [\n    {\"input_token_count\": 9}\n  ]\n}\n", {9}},
        {"one document and blank lines", "{\"events\":[{\"input_token_count\":10}]}\n  \n\n", {10}},
        {"an unfinished document read by line", "[\n{\"input_token_count\":11}\n", {11}},
        {"records pretty-printed one after another",
         "{\n  \"name\": \"gemini_cli.api_response\",\n  \"attributes\": {\n    \"input_token_count\": 12,\n"
         "    \"nested\": {\n      \"text\": \"a } brace, a \\\" quote and a {\"\n    }\n  }\n}\n"
         "{\n  \"attributes\": {\n    \"event.name\": \"gemini_cli.api_request\",\n    \"input_token_count\": 50\n  }\n}\n"
         "{\n  \"attributes\": {\"input_token_count\": 13}\n}",
         {12, 13}},
        {"a text that ends in an escaped backslash",
         "{\n  \"input_token_count\": 21,\n  \"path\": \"C:\\\\dir\\\\\",\n  \"note\": \"} {\"\n}\n"
         "{\n  \"input_token_count\": 22\n}\n",
         {21, 22}},
        {"records back to back on one line", "{\"input_token_count\":14}{\"input_token_count\":15} \n", {14, 15}},
        {"a cut-off record, then whole ones",
         "{\n  \"input_token_count\": 99,\n{\"input_token_count\":16}\n{\n  \"input_token_count\": 17\n}\n", {16, 17}},
        {"a record cut off at the end", "{\"input_token_count\":18}\n{\n  \"attributes\": {\n", {18}},
        {"a line break inside a text",
         "{\n  \"input_token_count\": 19, \"s\": \"ab\ncd\"\n}\n{\"input_token_count\":20}\n", {20}},
        {"another root", "42", {}},
        {"empty", "", {}},
        {"not UTF-8", "{\"input_token_count\":8}\n\xff\n", {}},
    };
    for (const auto& c : cases) {
        // All cases write to the same path, so a reader kept from the last case would already know
        // the file.
        GeminiLogReader fresh;
        const auto path = dir.write(".gemini/telemetry.json", c.content);
        const auto turns = fresh.read({}, path, LogScanOptions{1, nullptr})->turns;
        std::vector<std::int64_t> inputs;
        for (const auto& turn : turns) {
            inputs.push_back(turn.inputTokens);
        }
        EXPECT_EQ(inputs, c.inputs) << c.name;
    }
}

TEST_F(GeminiLogTest, AnAppendedTelemetryFileIsReadOnFromWhereItStopped)
{
    const std::string document = "{\n  \"events\": [\n    {\n      \"timestamp\": \"2026-12-10T01:00:00Z\",\n"
                                 "      \"input_token_count\": 1\n    }\n  ]\n}\n";
    const std::string record =
        "{\n  \"timestamp\": \"2026-12-10T02:00:00Z\",\n  \"attributes\": {\n    \"input_token_count\": 2\n  }\n}\n";
    const auto path = dir.write(".gemini/telemetry.json", document);
    auto inputs = [](const std::vector<ParsedTurn>& turns) {
        std::vector<std::int64_t> out;
        for (const auto& turn : turns) {
            out.push_back(turn.inputTokens);
        }
        return out;
    };
    EXPECT_EQ(inputs(read({}, path)), (std::vector<std::int64_t>{1}));

    // One document no more: its root is now a record of its own, without counts.
    dir.append(".gemini/telemetry.json", record + record.substr(0, 20));
    // The appended text is one whole record and the first 20 characters of another. That
    // unfinished tail must give no turn yet.
    LogScanStats stats;
    auto turns = reader.read({}, path, LogScanOptions{1, &stats})->turns;
    EXPECT_EQ(stats.filesResumed, 1U);
    // Only the appended bytes are read, not the document ahead of them.
    EXPECT_EQ(stats.bytesRead, record.size() + 20);
    EXPECT_EQ(inputs(turns), (std::vector<std::int64_t>{2}));

    dir.append(".gemini/telemetry.json", record.substr(20));
    turns = reader.read({}, path, LogScanOptions{1, &stats})->turns;
    // The same stats object shows 1 again, not 2, so each read sets the counts anew.
    EXPECT_EQ(stats.filesResumed, 1U);
    // The second record is now complete. Neither has an identifier, so both stay although they are
    // equal.
    EXPECT_EQ(inputs(turns), (std::vector<std::int64_t>{2, 2}));
    GeminiLogReader fresh;
    EXPECT_EQ(test::canonical(fresh.read({}, path, LogScanOptions{1, nullptr})->turns), test::canonical(turns));
}

TEST_F(GeminiLogTest, ALongTelemetryFileResumedAfterAnAppendReadsLikeAFreshOne)
{
    // Identifiers repeat after 700 records while the input goes on rising, so the input tells
    // which copy was kept. The timestamps are all the same and cannot decide it.
    auto records = [](int from, int count) {
        std::string out;
        for (int i = from; i < from + count; ++i) {
            out += "{\n  \"timestamp\": \"2026-12-10T02:00:00Z\",\n  \"attributes\": {\n    \"response_id\": \"r"
                   + std::to_string(i % 700) + "\",\n    \"input_token_count\": " + std::to_string(i + 1) + "\n  }\n}\n";
        }
        return out;
    };
    const auto path = dir.write(".gemini/telemetry.json", records(0, 2500));
    EXPECT_EQ(read({}, path).size(), 700U);
    // The 1300 new records hold each of the 700 identifiers at least once, so every turn from the
    // first read has to be replaced.
    dir.append(".gemini/telemetry.json", records(2500, 1300));
    LogScanStats stats;
    const auto resumed = reader.read({}, path, LogScanOptions{1, &stats})->turns;
    EXPECT_EQ(stats.filesResumed, 1U);
    GeminiLogReader fresh;
    EXPECT_EQ(test::canonical(resumed), test::canonical(fresh.read({}, path, LogScanOptions{1, nullptr})->turns));
    std::int64_t total = 0;
    for (const auto& turn : resumed) {
        total += turn.inputTokens;
    }
    // The records kept are the last 700 of 3800, with inputs from 3101 to 3800. Their sum is (3101
    // + 3800) * 700 / 2 = 2415350.
    EXPECT_EQ(total, (3800 - 700 + 1 + 3800) * 700 / 2);  // the last record of each identifier
}

}  // namespace
}  // namespace tallyglass
