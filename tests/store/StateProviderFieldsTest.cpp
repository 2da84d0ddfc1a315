/*
 * Checks how a persisted monitor state decodes: a bad entry in providerSnapshots costs only that
 * entry, an absent budget falls back to fresh(), and a filled state equals itself after a trip
 * through JSON text. Both tests work in memory on strings, with no state file involved.
 */
#include <gtest/gtest.h>

#include "core/model/Json.hpp"
#include "store/PersistedMonitorState.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

TEST(StateProviderFields, OneUnreadableProviderReadingIsDroppedAlone)
{
    const auto reading = [](LLMProviderKind kind) {
        return Json(ProviderUsageSnapshot::empty(kind, test::at("2026-12-15T12:00:00Z"), ProviderStatus::active, "x",
                                                 std::nullopt, std::nullopt));
    };
    Json file = Json::object();
    // The bad entry sits between two good ones, so the result also shows that decoding goes on
    // past it and keeps the order.
    file["providerSnapshots"] = Json::array({reading(LLMProviderKind::codex), Json{{"provider", 5}},
                                             reading(LLMProviderKind::gemini)});

    const auto state = decodeJson<PersistedMonitorState>(file.dump());

    ASSERT_EQ(state.providerSnapshots.size(), 2U);
    EXPECT_EQ(state.providerSnapshots[0].provider, LLMProviderKind::codex);
    EXPECT_EQ(state.providerSnapshots[1].provider, LLMProviderKind::gemini);
    EXPECT_EQ(state.budget, BudgetSettings::fresh());
}

TEST(StateProviderFields, BudgetAndHistoriesSurviveAWriteAndARead)
{
    PersistedMonitorState state;
    state.budget = BudgetSettings{20, 5, 3, 80};
    state.deepSeekBalanceHistory = {{test::at("2026-12-15T12:00:00Z"), "USD", 12.5, 2.5, 10}};
    state.providerQuotaHistory = {
        {test::at("2026-12-15T12:00:00Z"), LLMProviderKind::gemini, "Pro", 40, test::at("2026-12-16T00:00:00Z")}};

    EXPECT_EQ(decodeJson<PersistedMonitorState>(Json(state).dump()), state);
    // Tolerance ends at the list itself: an object where the array belongs fails the whole decode.
    EXPECT_THROW(decodeJson<PersistedMonitorState>(R"({"providerSnapshots": {}})"), DecodingError);
}

}  // namespace
}  // namespace tallyglass
