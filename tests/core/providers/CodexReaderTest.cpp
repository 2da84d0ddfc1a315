/*
 * Runs CodexLogReader over small session logs and checks the summary it builds from them: turns,
 * rate limits, plan, balance, tool calls, latency and peak context. Two helpers each build one
 * JSON line, and the fixture writes such lines to files below a temporary folder and reads them in
 * the order given. Metadata and totals act on the reports that follow them in the same file, so
 * the order of lines is part of each case.
 */
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReaderTestSupport.hpp"
#include "core/providers/CodexReader.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;

// The total is pasted in as raw JSON, so a caller can pass a literal such as 1e400 that no integer
// could hold; an empty one leaves total_token_usage out. BadLinesAreSkippedAndBadFilesWhole cuts
// the last three characters off, so the line has to go on ending in two braces and a newline.
std::string usage(const std::string& timestamp, std::int64_t input, std::int64_t cached, std::int64_t output,
                  std::int64_t reasoning, const std::string& total = "")
{
    std::string info = R"({"last_token_usage":{"input_tokens":)" + std::to_string(input)
                       + R"(,"cached_input_tokens":)" + std::to_string(cached) + R"(,"output_tokens":)"
                       + std::to_string(output) + R"(,"reasoning_output_tokens":)" + std::to_string(reasoning) + "}";
    if (!total.empty()) {
        info += R"(,"total_token_usage":{"total_tokens":)" + total + "}";
    }
    info += "}";
    return R"({"timestamp":")" + timestamp + R"(","type":"event_msg","payload":{"type":"token_count","info":)" + info
           + "}}\n";
}

// With a null info the line carries limits but no tokens, so it adds no turn.
std::string rateLimits(const std::string& timestamp, const std::string& limits)
{
    return R"({"timestamp":")" + timestamp
           + R"(","type":"event_msg","payload":{"type":"token_count","info":null,"rate_limits":)" + limits + "}}\n";
}

class CodexReaderTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& content)
    {
        auto path = dir.write("sessions/" + name, content);
        // The time is fixed because a report without a timestamp is dated by its file.
        test::setModified(path, at("2026-12-10T08:00:00Z"));
        return path;
    }

    std::shared_ptr<const CodexLogSummary> read(const std::vector<std::string>& files)
    {
        return reader.read(files, LogScanOptions{1, nullptr});
    }

    test::TempDir dir;
    // GoogleTest builds a new fixture for each test, so nothing this reader remembers crosses from
    // one test to another.
    CodexLogReader reader;
};

TEST_F(CodexReaderTest, TurnsFollowTheSessionModelProjectAndEffort)
{
    // This report stands ahead of both metadata lines, and they must not reach back to it: it gets
    // the model codex, the file name as its session and no project.
    const auto first = write("a.jsonl",
                             usage("2026-12-10T01:00:00Z", 100, 0, 5, 0, "1")
                                 + R"({"type":"session_meta","payload":{"session_id":"s-1","cwd":"/home/dev/src/web-app/","context_window":1000}})"
                                   "\n"
                                 + R"({"type":"turn_context","payload":{"model":"gpt-5","cwd":"/x/api","effort":"high"}})"
                                   "\n"
                                 + usage("2026-12-10T02:00:00.250Z", 1000, 800, 50, 7, "2"));
    const auto second = write("b.jsonl", usage("2026-12-10T03:00:00Z", 10, 0, 1, 0));
    const auto summary = read({first, second});
    ASSERT_EQ(summary->turns.size(), 3U);

    const auto& before = summary->turns[0];
    EXPECT_EQ(before.model, "codex");
    EXPECT_EQ(before.sessionID, "a.jsonl");
    EXPECT_EQ(before.projectName, std::nullopt);

    const auto& after = summary->turns[1];
    EXPECT_EQ(after.timestamp, at("2026-12-10T02:00:00.250Z"));
    EXPECT_EQ(after.model, "gpt-5");
    EXPECT_EQ(after.sessionID, "s-1");
    // Both metadata lines name a folder. The later turn_context wins, and the last part of its
    // path, /x/api, is the project.
    EXPECT_EQ(after.projectName, "api");
    EXPECT_EQ(after.effort, "high");
    // Cached input is part of the reported input and is taken out of it: 1000 - 800 = 200.
    EXPECT_EQ(after.inputTokens, 200);
    EXPECT_EQ(after.cachedInputTokens, 800);
    EXPECT_EQ(after.outputTokens, 43);  // the reported 50 include the 7 of reasoning
    EXPECT_EQ(after.reasoningTokens, 7);
    EXPECT_FALSE(after.isSubagent);
    EXPECT_EQ(after.thinkingMs, std::nullopt);

    // Nothing carries over to the next file.
    EXPECT_EQ(summary->turns[2].model, "codex");
    EXPECT_EQ(summary->turns[2].sessionID, "b.jsonl");
    EXPECT_EQ(summary->turns[2].effort, std::nullopt);
    EXPECT_EQ(summary->modelContextWindow, 1000);
    EXPECT_EQ(summary->peakContextTokens, 1050);  // input (cached among them) + output
}

TEST_F(CodexReaderTest, ReasoningIsCountedOnceOutOfTheReportedOutput)
{
    struct Case {
        std::int64_t output;
        std::int64_t reasoning;
        std::int64_t outputTokens;
        std::int64_t reasoningTokens;
    };
    // The first two numbers are reported, the last two expected. An output of 50 with 20 of
    // reasoning splits into 30 and 20. In the last case reasoning exceeds output, so output stops
    // at 0 instead of 5 - 9 = -4, while reasoning keeps its 9.
    const Case cases[] = {{50, 0, 50, 0}, {50, 20, 30, 20}, {50, 50, 0, 50}, {5, 9, 0, 9}};
    std::string content;
    int second = 0;
    for (const auto& c : cases) {
        content += usage("2026-12-10T01:00:0" + std::to_string(second++) + "Z", 10, 0, c.output, c.reasoning);
    }
    const auto summary = read({write("a.jsonl", content)});
    ASSERT_EQ(summary->turns.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(summary->turns[i].outputTokens, cases[i].outputTokens);
        EXPECT_EQ(summary->turns[i].reasoningTokens, cases[i].reasoningTokens);
    }
}

TEST_F(CodexReaderTest, RepeatedTotalsWithinAFileCountOnce)
{
    // A total is compared with that of the report just before it. The second report repeats 11 and
    // is dropped in spite of its 99999. The third has no total, which clears the memory, so 11
    // counts again in the fourth. The fifth has a new total but no tokens and gives no turn.
    const auto first = write("a.jsonl", usage("2026-12-10T01:00:00Z", 10, 0, 1, 0, "11")
                                            + usage("2026-12-10T01:00:01Z", 99999, 0, 1, 0, "11")  // repeat
                                            + usage("2026-12-10T01:00:02Z", 20, 0, 2, 0)           // no total
                                            + usage("2026-12-10T01:00:03Z", 30, 0, 3, 0, "11")     // counts again
                                            + usage("2026-12-10T01:00:04Z", 0, 0, 0, 0, "12"));    // no tokens
    // The comparison starts over with each file, so 11 is no repeat here.
    const auto second = write("b.jsonl", usage("2026-12-10T01:00:05Z", 40, 0, 4, 0, "11"));
    const auto summary = read({first, second});
    std::vector<std::int64_t> inputs;
    for (const auto& turn : summary->turns) {
        inputs.push_back(turn.inputTokens);
    }
    EXPECT_EQ(inputs, (std::vector<std::int64_t>{10, 20, 30, 40}));
    EXPECT_EQ(summary->peakContextTokens, 44);  // the repeat does not raise the peak
}

TEST_F(CodexReaderTest, RateLimitsFollowTheNewestReport)
{
    const std::string both =
        R"({"primary":{"used_percent":10,"window_minutes":300,"resets_at":1796000000},)"
        R"("secondary":{"used_percent":20,"window_minutes":10080,"resets_in_seconds":60},"plan_type":"plus",)"
        R"("spend_control_reached":false,"credits":{"has_credits":true,"balance":"12.5"}})";
    const std::string older =
        R"({"primary":{"used_percent":99},"plan_type":"old","spend_control_reached":true,)"
        R"("credits":{"has_credits":true,"balance":1}})";
    const std::string onlySecondary = R"({"secondary":{"used_percent":30,"window_minutes":10080}})";
    const std::string noWindow =
        R"({"limit_name":"pro","credits":{"has_credits":false,"balance":"7"},"spend_control_reached":true})";
    // The 04:00 report stands second but is older than the first, so none of its values may show:
    // time decides, not position.
    const auto file = write("a.jsonl", rateLimits("2026-12-10T05:00:00Z", both)
                                           + rateLimits("2026-12-10T04:00:00Z", older)
                                           + rateLimits("2026-12-10T06:00:00Z", onlySecondary)
                                           + rateLimits("2026-12-10T07:00:00Z", noWindow));
    const auto summary = read({file});
    ASSERT_TRUE(summary->primaryRateWindow);
    // The 06:00 and 07:00 reports have no primary window, and a missing window leaves the known
    // one in place, so this is still the one from 05:00.
    EXPECT_EQ(*summary->primaryRateWindow,
              (ProviderRateWindow{"5h limit", 10, 300, instantFromUnixSeconds(std::int64_t{1796000000})}));
    ASSERT_TRUE(summary->secondaryRateWindow);
    EXPECT_EQ(summary->secondaryRateWindow->usedPercent, 30);
    EXPECT_EQ(summary->secondaryRateWindow->label, "7d limit");
    // Without a plan_type, limit_name supplies the plan. The 07:00 report has no window, yet plan
    // and spend control follow it.
    EXPECT_EQ(summary->planType, "pro");
    EXPECT_EQ(summary->spendControlReached, true);
    EXPECT_EQ(summary->balanceUSD, 12.5);  // has_credits false leaves it
    EXPECT_EQ(summary->turns.size(), 0U);
}

TEST_F(CodexReaderTest, AReportWithoutWindowsDoesNotMoveTheLatestTime)
{
    // The 09:00 report has only a plan. If its time became the latest, the 06:00 window would look
    // old and 10 would stay.
    const auto file = write(
        "a.jsonl", rateLimits("2026-12-10T05:00:00Z", R"({"primary":{"used_percent":10}})")
                       + rateLimits("2026-12-10T09:00:00Z", R"({"plan_type":"team"})")
                       + rateLimits("2026-12-10T06:00:00Z", R"({"primary":{"used_percent":40}})"));
    const auto summary = read({file});
    ASSERT_TRUE(summary->primaryRateWindow);
    EXPECT_EQ(summary->primaryRateWindow->usedPercent, 40);
    EXPECT_EQ(summary->planType, "team");
}

TEST_F(CodexReaderTest, AnEarlierFileWithNewerLimitsWinsOverALaterOlderOne)
{
    // Report time also decides between files. The 05:00 limits in b.jsonl lose to those of 09:00,
    // while the 09:30 report has credits alone and changes just the balance.
    const auto newer = write("a.jsonl", rateLimits("2026-12-10T09:00:00Z",
                                                   R"({"primary":{"used_percent":90},"plan_type":"pro"})"));
    const auto older = write("b.jsonl",
                             rateLimits("2026-12-10T05:00:00Z", R"({"primary":{"used_percent":10},"plan_type":"a"})")
                                 + rateLimits("2026-12-10T09:30:00Z", R"({"credits":{"has_credits":true,"balance":3}})"));
    const auto summary = read({newer, older});
    EXPECT_EQ(summary->primaryRateWindow->usedPercent, 90);
    EXPECT_EQ(summary->planType, "pro");
    EXPECT_EQ(summary->balanceUSD, 3.0);
}

struct WindowCase {
    std::string window;
    std::string label;
    std::int64_t minutes;
    double used;
};

TEST_F(CodexReaderTest, WindowLabelsAndLengths)
{
    // Labels round to whole hours, or to days for long windows: 90 minutes are 1.5 hours and give
    // 2h, 2160 are 1.5 days and give 2d, and 20 still gives 1h. Zero and negative lengths get a
    // general label but keep their number. A missing or fractional length falls back to 300. The
    // largest length divided by 1440 is about 6405119470038038.75, which rounds up. Percentages
    // are held between 0 and 100.
    const std::vector<WindowCase> cases = {
        {R"({"used_percent":5,"window_minutes":300})", "5h limit", 300, 5},
        {R"({"used_percent":5,"window_minutes":10080})", "7d limit", 10080, 5},
        {R"({"used_percent":5,"window_minutes":60})", "1h limit", 60, 5},
        {R"({"used_percent":5,"window_minutes":20})", "1h limit", 20, 5},
        {R"({"used_percent":5,"window_minutes":90})", "2h limit", 90, 5},
        {R"({"used_percent":5,"window_minutes":1439})", "24h limit", 1439, 5},
        {R"({"used_percent":5,"window_minutes":2160})", "2d limit", 2160, 5},
        {R"({"used_percent":5,"window_minutes":0})", "Session window", 0, 5},
        {R"({"used_percent":5,"window_minutes":-4})", "Session window", -4, 5},
        {R"({"used_percent":5})", "5h limit", 300, 5},
        {R"({"used_percent":5,"window_minutes":2.5})", "5h limit", 300, 5},
        {R"({"used_percent":140,"window_minutes":9223372036854775807})", "6405119470038039d limit",
         9223372036854775807, 100},
        {R"({"used_percent":-3})", "5h limit", 300, 0},
    };
    int index = 0;
    for (const auto& c : cases) {
        // With a new reader, limits from an earlier case cannot stand in for a window that failed
        // to parse.
        CodexLogReader fresh;
        const auto file = write(std::string("w").append(std::to_string(index++)).append(".jsonl"),
                                rateLimits("2026-12-10T05:00:00Z", R"({"primary":)" + c.window + "}"));
        const auto summary = fresh.read({file});
        ASSERT_TRUE(summary->primaryRateWindow) << c.window;
        EXPECT_EQ(summary->primaryRateWindow->label, c.label) << c.window;
        EXPECT_EQ(summary->primaryRateWindow->windowMinutes, c.minutes) << c.window;
        EXPECT_EQ(summary->primaryRateWindow->usedPercent, c.used) << c.window;
    }
}

TEST_F(CodexReaderTest, ResetTimesAndUnusableWindows)
{
    // The relative reset counts from the report's own timestamp: 05:00 plus 3600 seconds is 06:00.
    const auto file = write(
        "a.jsonl",
        rateLimits("2026-12-10T05:00:00Z",
                   R"({"primary":{"used_percent":1,"resets_in_seconds":3600},"secondary":{"used_percent":"9"}})"));
    const auto summary = read({file});
    ASSERT_TRUE(summary->primaryRateWindow);
    EXPECT_EQ(summary->primaryRateWindow->resetsAt, at("2026-12-10T06:00:00Z"));
    EXPECT_FALSE(summary->secondaryRateWindow);  // a text percentage is no window
}

TEST_F(CodexReaderTest, ToolCallsAndMedianLatency)
{
    auto completed = [](const std::string& started, const std::string& done) {
        return R"({"type":"event_msg","payload":{"type":"item_completed","started_at_ms":)" + started
               + R"(,"completed_at_ms":)" + done + "}}\n";
    };
    const auto file = write(
        "a.jsonl", R"({"type":"response_item","payload":{"type":"function_call","name":"shell"}})"
                   "\n"
                   R"({"type":"response_item","payload":{"type":"custom_tool_call"}})"
                   "\n"
                   R"({"type":"response_item","payload":{"type":"function_call_output"}})"
                   "\n"
                       + completed("1000", "1100") + completed("1000", "1300") + completed("1000.9", "1200.2")
                       + completed("1000", "1400") + completed("5000", "5000") + completed("1e300", "2e300"));
    const auto summary = read({file});
    EXPECT_EQ(summary->toolCallCount, 2);
    // Without the pair of equal times and the pair at 1e300, the durations sort to 100, about 200,
    // 300 and 400. The upper of the two middle ones is expected; their average would be 250.
    EXPECT_EQ(summary->medianTurnLatencyMs, 300);

    const auto quiet = write("b.jsonl", usage("2026-12-10T01:00:00Z", 1, 0, 0, 0));
    CodexLogReader fresh;
    const auto none = fresh.read({quiet});
    EXPECT_EQ(none->toolCallCount, std::nullopt);
    EXPECT_EQ(none->medianTurnLatencyMs, std::nullopt);
}

TEST_F(CodexReaderTest, BadLinesAreSkippedAndBadFilesWhole)
{
    const std::string good = usage("2026-12-10T01:00:00Z", 10, 0, 1, 0);
    // One good report stands among lines that give no turn: plain text, an array, a blank, a
    // report cut in half, one without its last two braces and a type that is a number. The last
    // line is a whole report with a second object behind it, which spoils it too.
    const auto lines = write("a.jsonl", std::string("not json\n[1,2]\n\n") + good.substr(0, good.size() / 2) + "\n"
                                            + good.substr(0, good.size() - 3) + "\n" + good + R"({"type":5})" + "\n"
                                            + good.substr(0, good.size() - 1) + R"( {"x":1})" + "\n");
    // The bad bytes have a line to themselves, yet the good reports on both sides are lost with
    // them.
    const auto notUtf8 = write("b.jsonl", good + "\xff\xfe\n" + good);
    // The bad byte inside a report that is parsed: the whole file is skipped too.
    std::string badReport = usage("2026-12-10T02:00:00Z", 10, 0, 1, 0);
    // The 13 is the length of token_count with its quotes, so the note lands right after that
    // value and the line is sound but for one byte. That byte needs an ordinary literal, since a
    // raw one would keep the backslash.
    badReport.insert(badReport.find("\"token_count\"") + 13, R"(,"note":"caf)" "\xe9\"");
    const auto badParsed = write("c.jsonl", good + badReport);
    const auto summary = read({lines, notUtf8, badParsed, dir.path().string() + "/missing.jsonl"});
    ASSERT_EQ(summary->turns.size(), 1U);
    EXPECT_EQ(summary->turns[0].sessionID, "a.jsonl");
}

TEST_F(CodexReaderTest, AnUndatedReportTakesItsFilesTime)
{
    // The fixture's 08:00 dates the turn, and the relative reset counts from it as well, giving
    // 08:01.
    const auto file = write("a.jsonl", R"({"type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":3}},"rate_limits":{"primary":{"used_percent":1,"resets_in_seconds":60}}}})"
                                       "\n");
    const auto summary = read({file});
    ASSERT_EQ(summary->turns.size(), 1U);
    EXPECT_EQ(summary->turns[0].timestamp, at("2026-12-10T08:00:00Z"));
    EXPECT_EQ(summary->primaryRateWindow->resetsAt, at("2026-12-10T08:01:00Z"));
}

TEST_F(CodexReaderTest, HostileNumbersSaturate)
{
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    // A negative cached count is read as 0, so the first input stays at max. In the second report,
    // -max less max would overflow; input ends at 0 instead. The third has no tokens, which is why
    // four reports give three turns.
    const auto file = write("a.jsonl", usage("2026-12-10T01:00:00Z", max, -max, max, max)
                                           + usage("2026-12-10T01:00:01Z", -max, max, 1, 0)
                                           + usage("2026-12-10T01:00:02Z", 0, 0, 0, 0, "1e400")
                                           + R"({"type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":1e300,"output_tokens":18446744073709551615,"cached_input_tokens":2.0}}}})"
                                             "\n");
    const auto summary = read({file});
    ASSERT_EQ(summary->turns.size(), 3U);
    EXPECT_EQ(summary->turns[0].inputTokens, max);
    EXPECT_EQ(summary->turns[0].cachedInputTokens, 0);
    EXPECT_EQ(summary->turns[0].outputTokens, 0);  // all of the output was reasoning
    EXPECT_EQ(summary->turns[0].reasoningTokens, max);
    EXPECT_EQ(summary->turns[1].inputTokens, 0);
    EXPECT_EQ(summary->turns[1].cachedInputTokens, max);
    // Out of range or not integral: read as missing.
    EXPECT_EQ(summary->turns[2].inputTokens, 0);
    EXPECT_EQ(summary->turns[2].outputTokens, 0);
    // Written as 2.0 the number is still whole, so it is accepted, and cached tokens alone are
    // enough for a turn.
    EXPECT_EQ(summary->turns[2].cachedInputTokens, 2);
    // The first report's input and output add up to twice max, and the sum stops at max instead of
    // wrapping round.
    EXPECT_EQ(summary->peakContextTokens, max);
}

}  // namespace
}  // namespace tallyglass
