/*
 * Checks the basic provider records: the fixed texts of the provider kinds, the limits kept by
 * rate windows, the token totals, and the JSON form. Records are built directly, written as JSON
 * text and read back through roundTrip, while hand-written JSON covers input the encoder would not
 * produce. The constructor of a rate window corrects bad percentages but decoding does not, so the
 * two ways in are tested separately.
 */
#include "core/providers/ProviderModels.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/model/Json.hpp"
#include "core/providers/ModelBrand.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;

// Goes through the dumped text and not just the Json value, so anything lost in printing or
// parsing, such as a digit of a fraction, also shows up as a difference. The record type needs an
// equality operator for the callers to compare with.
template <typename T> T roundTrip(const T& value)
{
    return json::decode<T>(json::parse(json::encode(value).dump()));
}

TEST(ProviderModels, KindsInOrderWithTheirTexts)
{
    ASSERT_EQ(allProviderKinds.size(), 4U);
    // The order is checked by index as well as the texts, so inserting a kind in the middle or
    // reordering the list fails here.
    EXPECT_EQ(rawValue(allProviderKinds[0]), "codex");
    EXPECT_EQ(rawValue(allProviderKinds[1]), "claude");
    EXPECT_EQ(rawValue(allProviderKinds[2]), "gemini");
    EXPECT_EQ(rawValue(allProviderKinds[3]), "deepseek");
    EXPECT_EQ(displayName(LLMProviderKind::gemini), "Gemini / Antigravity");
    EXPECT_EQ(subtitle(LLMProviderKind::codex), "OpenAI GPT & Codex CLI / Desktop");
    EXPECT_EQ(symbolName(LLMProviderKind::deepseek), "waveform.path.ecg");
    EXPECT_EQ(brand(LLMProviderKind::claude), ModelBrand::claude);
    EXPECT_EQ(brand(LLMProviderKind::codex), ModelBrand::openai);
    EXPECT_EQ(dataSourceHint(LLMProviderKind::deepseek),
              "Connect a DeepSeek API key in Settings \u2192 Providers to monitor live prepaid & granted balance.");
    EXPECT_EQ(dataSourceHint(LLMProviderKind::gemini),
              "Reads live Antigravity quotas (agy usage --json) and local ~/.gemini chat & telemetry logs.");
    // The hints are shown as plain text: no markup marks reach the user.
    for (const LLMProviderKind kind : allProviderKinds) {
        EXPECT_EQ(dataSourceHint(kind).find('`'), std::string_view::npos) << rawValue(kind);
    }
}

TEST(ProviderModels, RawValuesAreExact)
{
    EXPECT_EQ(providerKindFromRaw("deepseek"), LLMProviderKind::deepseek);
    // Neither letter case nor surrounding blanks are forgiven, as these are stored values and not
    // user input. An unknown text gives an empty optional here, whereas the JSON decoder below
    // throws.
    EXPECT_FALSE(providerKindFromRaw("Deepseek"));
    EXPECT_FALSE(providerKindFromRaw(" codex"));
    EXPECT_EQ(providerStatusFromRaw("detectedNoUsage"), ProviderStatus::detectedNoUsage);
    EXPECT_FALSE(providerStatusFromRaw("DetectedNoUsage"));
    EXPECT_THROW((void)decodeJson<ProviderStatus>(R"("Active")"), DecodingError);
    EXPECT_EQ(json::encode(ProviderStatus::apiKeyRequired), Json("apiKeyRequired"));
}

TEST(ProviderModels, RateWindowClampsAndNamesItself)
{
    struct Case {
        double given;
        double stored;
        double remaining;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The percentage used is held between 0 and 100, and the remaining share is 100 minus it, so
    // 42.5 leaves 57.5. A NaN has no nearest bound and is stored as 100, fully used, which shows
    // no quota that may not be there.
    const Case cases[] = {
        {150, 100, 0}, {-5, 0, 100}, {std::nan(""), 100, 0}, {inf, 100, 0}, {-inf, 0, 100}, {42.5, 42.5, 57.5},
    };
    for (const auto& c : cases) {
        const ProviderRateWindow window{"5h limit", c.given, 300, std::nullopt};
        EXPECT_EQ(window.usedPercent, c.stored) << c.given;
        EXPECT_EQ(window.remainingPercent(), c.remaining) << c.given;
        EXPECT_TRUE(std::isfinite(window.usedPercent));
    }
    EXPECT_EQ((ProviderRateWindow{"Weekly limit", 1, 10080, std::nullopt}.id()), "Weekly limit-10080");
}

// A window ends when its reset is no longer a whole second ahead.
TEST(ProviderModels, RateWindowEndsAtItsReset)
{
    using namespace std::chrono;
    const Instant now = at("2026-12-15T14:30:00Z");
    // One second ahead is still running, but 999 milliseconds ahead already counts as ended, as
    // does the reset moment itself. Without a reset time the window does not end.
    const struct {
        std::optional<Instant> resetsAt;
        bool ended;
    } cases[] = {
        {std::nullopt, false}, {now + seconds{1}, false}, {now + days{6}, false}, {now + milliseconds{999}, true},
        {now, true},           {now - days{10}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((ProviderRateWindow{"7d", 25, 10080, c.resetsAt}.hasEnded(now)), c.ended)
            << (c.resetsAt ? (*c.resetsAt - now).count() : -1);
    }
}

TEST(ProviderModels, TotalsAddFourKindsAndSaturate)
{
    // The total is 10 + 5 + 3 + 2 = 20; the 1 that follows is the number of requests and must stay
    // out.
    ProviderDailyPoint point{"2026-12-15", at("2026-12-15T00:00:00Z"), 10, 5, 3, 2, 1, std::nullopt};
    EXPECT_EQ(point.totalTokens(), 20);
    // The other three kinds still hold 17 tokens, so a plain addition would overflow a signed
    // integer, which is undefined behaviour. The total stops at the largest value instead.
    point.outputTokens = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(point.totalTokens(), std::numeric_limits<std::int64_t>::max());
    // In this record the request count comes before the tokens, so the first 1 is left out and 1 +
    // 2 + 3 + 4 makes 10.
    const ProviderModelBreakdown row{"m", 1, 1, 2, 3, 4, std::nullopt};
    EXPECT_EQ(row.totalTokens(), 10);
}

TEST(ProviderModels, RecordsRoundTrip)
{
    const ProviderDetectionResult detection{LLMProviderKind::claude, true, {"Claude CLI", "~/.claude/projects"}, true};
    EXPECT_EQ(roundTrip(detection), detection);
    const ProviderRateWindow withReset{"5h limit", 12.5, 300, at("2026-12-15T10:00:00Z")};
    EXPECT_EQ(roundTrip(withReset), withReset);
    const ProviderRateWindow noReset{"Weekly limit", 3, 10080, std::nullopt};
    // An absent reset is left out of the object and not written as null.
    EXPECT_FALSE(json::encode(noReset).contains("resetsAt"));
    EXPECT_EQ(roundTrip(noReset), noReset);
    const ProviderDailyPoint point{"2026-12-15", at("2026-12-15T00:00:00Z"), 1, 2, 3, 4, 5, 0.25};
    EXPECT_EQ(roundTrip(point), point);
    const ProviderModelBreakdown model{"gpt-5", 3, 10, 20, 30, 40, std::nullopt};
    EXPECT_EQ(roundTrip(model), model);
    const ProviderProjectBreakdown project{"tallyglass", 4, 2, 900, 1.5};
    EXPECT_EQ(roundTrip(project), project);
    const ProviderEffortBreakdown effort{"high", 2, 77};
    EXPECT_EQ(roundTrip(effort), effort);
}

TEST(ProviderModels, DecodingIsStrict)
{
    // The first text lacks requests, and the second gives inputTokens as a string. Neither a
    // missing count nor a numeric string is quietly turned into a number.
    const char* bad[] = {
        R"({"id":"2026-12-15","date":"2026-12-15T00:00:00Z","inputTokens":1,"cachedInputTokens":0,"outputTokens":0,"reasoningTokens":0})",
        R"({"id":"2026-12-15","date":"2026-12-15T00:00:00Z","inputTokens":"1","cachedInputTokens":0,"outputTokens":0,"reasoningTokens":0,"requests":1})",
    };
    for (const char* text : bad) {
        EXPECT_THROW((void)decodeJson<ProviderDailyPoint>(text), DecodingError) << text;
    }
    // The cost is optional, so an explicit null reads the same as a missing key.
    const auto noCost = decodeJson<ProviderDailyPoint>(
        R"({"id":"d","date":"2026-12-15T00:00:00Z","inputTokens":1,"cachedInputTokens":0,"outputTokens":0,"reasoningTokens":0,"requests":1,"estimatedCostUSD":null})");
    EXPECT_FALSE(noCost.estimatedCostUSD);
    // Stored values are read back as they are: only the constructor clamps.
    const auto stored = decodeJson<ProviderRateWindow>(R"({"label":"x","usedPercent":130,"windowMinutes":60})");
    EXPECT_EQ(stored.usedPercent, 130);
    EXPECT_THROW((void)decodeJson<ProviderDetectionResult>(
                     R"({"provider":"Codex","isDetected":true,"detectedSources":[],"hasLocalUsageLogs":false})"),
                 DecodingError);
}

}  // namespace
}  // namespace tallyglass
