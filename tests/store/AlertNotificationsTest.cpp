#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/services/OpenRouterClient.hpp"
#include "store/RefreshBookkeeping.hpp"
#include "store/support/RefreshFakes.hpp"
#include "support/AwaitTask.hpp"

namespace tallyglass {
namespace {

using namespace std::chrono_literals;

// Two weeks of spend, the recent week at twice the pace of the one before.
std::vector<OpenRouterActivityItem> spikingActivity()
{
    std::vector<OpenRouterActivityItem> rows;
    for (int day = 0; day < 14; ++day) {
        OpenRouterActivityItem row;
        row.date = formatDay(*utc::addingDays(test::at("2026-12-15T00:00:00Z"), -day));
        row.model = "openai/gpt-4o";
        row.providerName = "OpenAI";
        row.endpointID = "e1";
        row.requests = 1;
        row.usage = day < 7 ? 2.0 : 1.0;
        rows.push_back(row);
    }
    return rows;
}

// An account with a low balance, a blown daily budget, an expired key and a
// spend spike: every condition a refresh can notify holds.
void everythingHolds(test::RefreshFixture& f)
{
    f.openRouter->credits.data = {100, 95};
    OpenRouterAPIKey expired;
    expired.hash = "h1";
    expired.name = "CI";
    expired.label = "CI";
    expired.expiresAt = "2026-12-01T00:00:00Z";
    OpenRouterAPIKey busy;
    busy.hash = "h2";
    busy.label = "App";
    busy.usageDaily = 3;
    f.openRouter->keys = {expired, busy};
    f.openRouter->activity = spikingActivity();
}

std::vector<std::string> titles(const test::RecordingNotifications& n)
{
    std::vector<std::string> out;
    for (const auto& p : n.posts) {
        out.push_back(p.title);
    }
    return out;
}

// A balance judged on a key's limit is of that limit's period: once the limit
// restarts, the low balance read before is over, and a new period that runs
// low again notifies again.
TEST(BalanceAlerts, AKeyLimitsLowBalanceEndsWhenTheLimitRestarts)
{
    test::RefreshFixture f;
    f.clock.set("2026-12-15T23:50:00Z");
    auto state = test::RefreshFixture::keyedState();
    state.profile.isManagementKey = false;
    state.budget = BudgetSettings{5, 1, 0, 0};
    state.configuration.refreshIntervalMinutes = 60;  // no refresh falls due at midnight
    f.openRouter->key.data.isManagementKey = false;
    f.openRouter->key.data.limit = 10;
    f.openRouter->key.data.limitRemaining = 3;
    f.openRouter->key.data.limitReset = "daily";
    f.openRouter->creditsError = std::make_exception_ptr(OpenRouterClientError::forbidden());
    auto store = f.make(state);
    test::await(store->start());
    const std::vector<std::string> low{"lowBalance"};
    ASSERT_EQ(bookkeeping::rawList(store->activeAlerts()), low);
    ASSERT_EQ(f.notifications->posts.size(), 1U);

    // Past midnight, before any new reading: the limit has restarted.
    f.clock.set("2026-12-16T00:00:30Z");
    f.tick->fire();
    EXPECT_TRUE(store->activeAlerts().empty());
    EXPECT_EQ(store->state().configuration.activeAlertRawValues, std::vector<std::string>{});
    EXPECT_EQ(store->state().configuration.deliveredAlertRawValuesOverride, std::vector<std::string>{});

    // The new day's own reading, low again: notified again.
    f.clock.advance(5min);
    test::await(store->refresh());
    EXPECT_EQ(bookkeeping::rawList(store->activeAlerts()), low);
    EXPECT_EQ(f.notifications->posts.size(), 2U);
}

TEST(AlertSwitches, AnAlertKindSwitchedOffIsNeitherActiveNorNotified)
{
    test::RefreshFixture f;
    everythingHolds(f);
    auto state = test::RefreshFixture::keyedState();
    state.configuration.lowBalanceAlertEnabledOverride = false;
    state.configuration.deliveredAlertRawValuesOverride = std::vector<std::string>{"lowBalance"};
    auto store = f.make(state);

    test::await(store->refresh());

    const AppConfiguration& c = store->state().configuration;
    EXPECT_EQ(c.activeAlertRawValues, std::vector<std::string>{"dailyBudget"});
    EXPECT_EQ(c.deliveredAlertRawValuesOverride, std::vector<std::string>{"dailyBudget"});
    EXPECT_EQ(f.notifications->bodies().front(), "Daily OpenRouter budget has been exceeded.");

    // Switched back on while the balance is still low: notified at the next refresh.
    store->changeState([](PersistedMonitorState& s) { s.configuration.lowBalanceAlertEnabledOverride.reset(); });
    const std::size_t before = f.notifications->posts.size();
    f.clock.advance(5min);
    test::await(store->refresh());
    ASSERT_EQ(f.notifications->posts.size(), before + 1);
    EXPECT_EQ(f.notifications->posts.back().body, "OpenRouter balance is below the low balance threshold.");
}

// These switches only hold the post back: the condition is still tracked, and
// one that arose while off is notified once the switch is on again.
TEST(AlertSwitches, NotificationSwitchesHoldThePostButNotTheBookkeeping)
{
    struct Case {
        const char* title;
        std::function<void(AppConfiguration&, std::optional<bool>)> set;
        std::function<bool(const AppConfiguration&)> active;
        std::function<bool(const AppConfiguration&)> delivered;
    };
    const std::vector<Case> cases{
        {"OpenRouter key needs attention",
         [](AppConfiguration& c, std::optional<bool> on) { c.keyHealthNotificationsEnabledOverride = on; },
         [](const AppConfiguration& c) {
             return c.activeKeyHealthIssueIDsOverride == std::vector<std::string>{"h1-expired"};
         },
         [](const AppConfiguration& c) {
             return !c.deliveredKeyIssueIDsOverride.value_or(std::vector<std::string>{}).empty();
         }},
        {"OpenRouter account spend increased",
         [](AppConfiguration& c, std::optional<bool> on) { c.spendPaceNotificationsEnabledOverride = on; },
         [](const AppConfiguration& c) { return c.spendPaceAlertActiveOverride.value_or(false); },
         [](const AppConfiguration& c) { return c.spendPaceNotificationDeliveredOverride.value_or(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        test::RefreshFixture f;
        everythingHolds(f);
        auto state = test::RefreshFixture::keyedState();
        c.set(state.configuration, false);
        auto store = f.make(state);
        const auto posted = [&] {
            const auto all = titles(*f.notifications);
            return std::count(all.begin(), all.end(), c.title);
        };

        test::await(store->refresh());
        EXPECT_EQ(posted(), 0);
        EXPECT_TRUE(c.active(store->state().configuration));
        EXPECT_FALSE(c.delivered(store->state().configuration));

        store->changeState([&](PersistedMonitorState& s) { c.set(s.configuration, std::nullopt); });
        f.clock.advance(5min);
        test::await(store->refresh());
        EXPECT_EQ(posted(), 1);
        EXPECT_TRUE(c.delivered(store->state().configuration));
    }
}

TEST(AlertSwitches, FailureNotificationsSwitchedOffPostNothingAndRecordNoTime)
{
    test::RefreshFixture f;
    f.openRouter->keyError = std::make_exception_ptr(OpenRouterClientError::unauthorized());
    auto state = test::RefreshFixture::keyedState();
    state.configuration.failureNotificationsEnabledOverride = false;
    auto store = f.make(state);

    test::await(store->refresh());

    EXPECT_EQ(store->state().configuration.lastRefreshStatus, "Refresh failed");
    EXPECT_TRUE(f.notifications->posts.empty());
    EXPECT_EQ(store->state().configuration.lastFailureNotificationAt, std::nullopt);
}

// A refresh that fails, wholly or in part, judges nothing it could not read:
// the conditions that held before are not notified again at the next success.
TEST(AlertSpells, AFailedFetchRearmsNothing)
{
    const auto reset = [] { return std::make_exception_ptr(std::runtime_error{"Connection reset by peer"}); };
    struct Case {
        const char* name;
        std::function<void(test::ScriptedOpenRouter&)> fail;
        std::vector<std::string> titlesOfTheFailure;
    };
    const std::vector<Case> cases{
        {"the key", [&](auto& o) { o.keyError = reset(); }, {"OpenRouter refresh failed"}},
        {"the credits", [&](auto& o) { o.creditsError = reset(); }, {}},
        {"the activity", [&](auto& o) { o.activityError = reset(); }, {}},
        {"the key list", [&](auto& o) { o.keysError = reset(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RefreshFixture f;
        everythingHolds(f);
        auto store = f.make();
        test::await(store->refresh());
        std::vector<std::string> expected = titles(*f.notifications);
        ASSERT_EQ(expected.size(), 4U);

        c.fail(*f.openRouter);
        f.clock.advance(5min);
        test::await(store->refresh());
        f.openRouter->keyError = f.openRouter->creditsError = nullptr;
        f.openRouter->activityError = f.openRouter->keysError = nullptr;
        f.clock.advance(10min);
        test::await(store->refresh());

        expected.insert(expected.end(), c.titlesOfTheFailure.begin(), c.titlesOfTheFailure.end());
        EXPECT_EQ(titles(*f.notifications), expected);
    }
}

// A key list kept from an earlier day (a key that reads no list now keeps the
// one read before) tells of limits that have restarted since: no near-limit
// notice comes of it.
TEST(AlertSpells, AKeptListNotifiesNoLimitThatRestartedSinceItWasRead)
{
    test::RefreshFixture f;
    f.openRouter->key.data.isManagementKey = false;
    auto state = test::RefreshFixture::keyedState();
    state.profile.isManagementKey = false;
    OpenRouterAPIKey listed;
    listed.hash = "h1";
    listed.label = "CI";
    listed.limit = 10;
    listed.limitRemaining = 0.5;
    listed.limitReset = "daily";
    state.apiKeys = {listed};
    state.apiKeysLastUpdatedAt = test::at("2026-12-14T18:00:00Z");
    auto store = f.make(state);

    test::await(store->refresh());

    EXPECT_EQ(titles(*f.notifications), std::vector<std::string>{});
    EXPECT_EQ(store->state().configuration.activeKeyHealthIssueIDsOverride, std::vector<std::string>{});
}

// The settings page reads the permission when it opens; that must never bring
// up a permission request.
TEST(NotificationPermission, RefreshPublishesThePermissionWithoutAsking)
{
    using P = MonitorNotificationPermission;
    struct Case {
        P permission;
        std::string text;
        bool granted;
    };
    const std::vector<Case> cases{
        {P::allowed, "Allowed", true},
        {P::denied, "Not allowed in system settings", false},
        {P::notDetermined, "Not requested", false},
        {P::unavailable, "No notification service on this desktop", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        test::RefreshFixture f;
        f.notifications->current = c.permission;
        auto store = f.make();
        ASSERT_EQ(store->notificationAuthorizationText(), "Checking\u2026");

        test::await(store->refreshNotificationAuthorizationStatus());

        EXPECT_EQ(store->notificationAuthorizationText(), c.text);
        EXPECT_EQ(store->notificationAuthorizationGranted(), c.granted);
        EXPECT_EQ(f.notifications->requests, 0);
        EXPECT_TRUE(f.notifications->posts.empty());
    }
}

}  // namespace
}  // namespace tallyglass
