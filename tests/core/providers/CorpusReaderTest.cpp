/*
 * Runs the log readers over generated corpora and compares their totals for each day with the
 * expected.json that the generator wrote beside the logs. Claude and Codex logs are checked for
 * two profiles, Gemini logs with one thread and with four. The Gemini test then appends to the
 * logs and checks that a scanner which has already read them agrees with a new one. The generators
 * are Python scripts started through the shell, so these tests need /usr/bin/python3.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ReaderTestSupport.hpp"
#include "core/providers/ClaudeReader.hpp"
#include "core/providers/CodexReader.hpp"
#include "core/providers/GeminiReader.hpp"
#include "core/providers/LocalProviderScanner.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::DayTotals;

struct Corpus {
    test::TempDir dir;
    nlohmann::json expected;
};

// Generates a small corpus with the team's generator; false when it is missing
// or fails.
bool generate(Corpus& corpus, const std::string& profile, int seed, double megabytes)
{
    const auto generator = test::corpusGenerator();
    if (generator.empty()) {
        return false;
    }
    // The seed and the end date are fixed, so the corpus does not depend on the day the test runs.
    const std::string command = "/usr/bin/python3 '" + generator + "' --out '" + corpus.dir.path().string()
                                + "' --mb " + std::to_string(megabytes) + " --seed " + std::to_string(seed)
                                + " --profile " + profile + " --end-date 2026-12-15 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return false;
    }
    std::ifstream in(corpus.dir.path() / "expected.json");
    corpus.expected = nlohmann::json::parse(in);
    return true;
}

std::map<std::string, DayTotals> expectedTrend(const nlohmann::json& expected, const std::string& tool)
{
    std::map<std::string, DayTotals> out;
    // The totals of a tool lie either below tallyglass_trend or at the root. A tool or count that
    // is absent makes at() throw, so a gap in the file cannot pass for zero.
    const auto& days = expected.contains("tallyglass_trend") ? expected.at("tallyglass_trend").at(tool) : expected.at(tool);
    for (const auto& [day, totals] : days.items()) {
        out[day] = DayTotals{totals.at("inputTokens").get<std::int64_t>(),
                             totals.at("cachedInputTokens").get<std::int64_t>(),
                             totals.at("outputTokens").get<std::int64_t>(),
                             totals.at("reasoningTokens").get<std::int64_t>(),
                             totals.at("requests").get<std::int64_t>()};
    }
    return out;
}

struct CorpusCase {
    std::string profile;
    int seed;
};

// GoogleTest finds this function by argument lookup, so it has to stay in the namespace of
// CorpusCase.
void PrintTo(const CorpusCase& corpusCase, std::ostream* out)
{
    *out << corpusCase.profile << " seed " << corpusCase.seed;
}

class GeneratedCorpusTest : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(GeneratedCorpusTest, DailyTotalsMatchTheGeneratorsExpectation)
{
    Corpus corpus;
    // A generator that is not there skips the test, while one that is there but fails breaks the
    // assertion below.
    if (test::corpusGenerator().empty()) {
        GTEST_SKIP() << "corpus generator not found";
    }
    ASSERT_TRUE(generate(corpus, GetParam().profile, GetParam().seed, 3));
    const auto home = corpus.dir.path() / "home";

    ClaudeLogReader claude;
    const auto claudeFiles = test::filesBelow(home / ".claude" / "projects", {"jsonl"});
    ASSERT_FALSE(claudeFiles.empty());
    EXPECT_EQ(test::totalsByDay(claude.read(claudeFiles)->turns), expectedTrend(corpus.expected, "claude"));

    CodexLogReader codex;
    const auto codexFiles = test::filesBelow(home / ".codex" / "sessions", {"jsonl"});
    ASSERT_FALSE(codexFiles.empty());
    EXPECT_EQ(test::totalsByDay(codex.read(codexFiles)->turns), expectedTrend(corpus.expected, "codex"));
}

// The profile alone names each instance, and GoogleTest wants unique names of letters, digits and
// underscores. A second seed for the same profile would need the seed in the name.
INSTANTIATE_TEST_SUITE_P(Profiles, GeneratedCorpusTest,
                         ::testing::Values(CorpusCase{"agree", 1}, CorpusCase{"quirks", 2}),
                         [](const auto& param) { return param.param.profile; });

TEST(GeneratedGeminiLogsTest, DailyTotalsMatchTheGeneratorsExpectation)
{
    const std::string generator = std::string(TALLYGLASS_SOURCE_DIR) + "/bench/gen_gemini_logs.py";
    Corpus corpus;
    const std::string command = "/usr/bin/python3 '" + generator + "' --out '" + corpus.dir.path().string()
                                + "' --chat-mb 2 --telemetry-mb 1 --seed 3 --end-date 2026-12-15 >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(corpus.dir.path() / "expected.json");
    corpus.expected = nlohmann::json::parse(in);
    const auto gemini = corpus.dir.path() / "home" / ".gemini";
    std::vector<std::string> chats;
    for (auto& path : test::filesBelow(gemini / "tmp", {"json", "jsonl"})) {
        if (path.find("/chats/") != std::string::npos) {
            chats.push_back(std::move(path));
        }
    }
    ASSERT_FALSE(chats.empty());
    const auto expected = expectedTrend(corpus.expected, "gemini");
    for (const unsigned threads : {1U, 4U}) {
        // Each thread count gets its own reader, so the second run cannot answer from what the
        // first remembered.
        GeminiLogReader reader;
        const auto turns = reader.read(chats, (gemini / "telemetry.json").string(), LogScanOptions{threads, nullptr});
        EXPECT_EQ(test::totalsByDay(turns->turns), expected) << threads << " threads";
    }

    // After appends to the telemetry file and to a chat, a scanner that
    // remembers agrees with one that reads everything afresh.
    auto scanner = [&] {
        LocalProviderScanner::Options options;
        options.homeDirectory = corpus.dir.path() / "home";
        options.binarySearchPaths = std::vector<std::filesystem::path>{};
        options.commandRunner = std::make_shared<ProcessCommandRunner>();
        return LocalProviderScanner(std::move(options));
    };
    const auto now = test::at("2026-12-15T23:59:59Z");
    const auto remembering = scanner();
    // This scan has to come before the appends: it fills the scanner's memory and gives the count
    // to compare with.
    const auto before = remembering.scanProviderNow(LLMProviderKind::gemini, now);
    // The temporary stream closes at the end of the statement, so the record is on disk before the
    // next scan.
    std::ofstream(gemini / "telemetry.json", std::ios::app)
        << "{\n  \"timestamp\": \"2026-12-15T10:00:00Z\",\n  \"attributes\": {\n"
           "    \"event.name\": \"gemini_cli.api_response\",\n    \"response_id\": \"appended\",\n"
           "    \"input_token_count\": 5\n  }\n}\n";
    // Only a .jsonl chat can take another line; appended to a .json chat it would spoil the
    // document.
    const auto lines = std::find_if(chats.begin(), chats.end(),
                                    [](const std::string& path) { return path.ends_with(".jsonl"); });
    ASSERT_NE(lines, chats.end());
    std::ofstream(*lines, std::ios::app)
        << R"({"id":"appended-chat","type":"gemini","timestamp":"2026-12-15T11:00:00Z","tokens":{"input":7}})" << "\n";
    const auto after = remembering.scanProviderNow(LLMProviderKind::gemini, now);
    EXPECT_EQ(after, scanner().scanProviderNow(LLMProviderKind::gemini, now));
    // Both scanners could agree by missing the new records, so the count has to rise by one for
    // telemetry and one for the chat. Their identifiers differ, so neither replaces the other.
    EXPECT_EQ(after.todayRequests, before.todayRequests + 2);
}

}  // namespace
}  // namespace tallyglass
