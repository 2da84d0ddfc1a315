/*
 * Checks when a MonitorStore refreshes by itself and when it leaves a request alone. The fixture's
 * clock stands still until a test moves it, and the fake tick and wake are fired by hand, so a due
 * time can be compared to the second. After start, a tick looks at the next due time, a finished
 * refresh sets a new one, and failures push it further out. Since a tick or wake starts work that
 * the test cannot await, the tests run the event loop until the store's flags or the fakes'
 * counters show that it has ended.
 */
#include <gtest/gtest.h>

#include "core/services/OpenRouterClient.hpp"
#include "store/support/RefreshFakes.hpp"
#include "support/AwaitTask.hpp"

namespace tallyglass {
namespace {

using namespace std::chrono_literals;

// Negative once the due time has passed. value() throws if no refresh has been scheduled, so call
// this only after start or a refresh has set the time.
double secondsUntilDue(const MonitorStore& store, const test::ManualClock& clock)
{
    return secondsBetween(clock.now(), store.nextUsageRefreshAt().value());
}

// Fires the tick and waits until the account refresh it started has finished.
void tickAndSettle(test::RefreshFixture& f, MonitorStore& store)
{
    f.tick->fire();
    // If the tick started nothing this holds at once, so callers have to check a call count or a
    // due time as well. A failed assertion here leaves only this helper, not the calling test.
    ASSERT_TRUE(test::spinUntil([&] { return !store.isRefreshing(); }));
}

TEST(RefreshSchedule, TickRefreshesOnlyWhenDue)
{
    test::RefreshFixture f;
    auto store = f.make();
    test::await(store->start());
    ASSERT_EQ(f.openRouter->keyCalls, 1);  // the start-up refresh
    ASSERT_DOUBLE_EQ(secondsUntilDue(*store, f.clock), 300);

    // One second short of the 300 s interval, to pin the limit: nothing may start at 299 s, and
    // the next second makes the refresh due.
    f.clock.advance(299s);
    f.tick->fire();
    EXPECT_FALSE(store->isRefreshing());
    EXPECT_EQ(f.openRouter->keyCalls, 1);

    f.clock.advance(1s);
    tickAndSettle(f, *store);
    EXPECT_EQ(f.openRouter->keyCalls, 2);
    EXPECT_DOUBLE_EQ(secondsUntilDue(*store, f.clock), 300);
}

TEST(RefreshSchedule, TheFirstLookOnANewUtcDayRedrawsTheViewsWithNoRefreshDue)
{
    // What reads the clock (today's spend in the title, the tiles) changes
    // at midnight though nothing is fetched.
    test::RefreshFixture f;
    // The start-up refresh at 23:58 puts the next one at 00:03, after the last look below, so a
    // redraw cannot come from a refresh.
    f.clock.set("2026-12-15T23:58:00Z");
    auto store = f.make();
    test::await(store->start());
    int changes = 0;
    // Connected after start so that signals from the start-up refresh are not counted. The
    // expected numbers are running totals: the second look after midnight adds none.
    QObject::connect(store.get(), &MonitorStore::stateChanged, [&] { ++changes; });

    for (const auto& [at, expected] : std::vector<std::pair<const char*, int>>{
             {"2026-12-15T23:59:30Z", 0}, {"2026-12-16T00:00:10Z", 1}, {"2026-12-16T00:00:40Z", 1}}) {
        f.clock.set(at);
        f.tick->fire();
        EXPECT_EQ(changes, expected) << at;
        EXPECT_FALSE(store->isRefreshing()) << at;
    }
}

TEST(RefreshSchedule, FailuresBackOffUpToAnHourAndASuccessResets)
{
    struct Case {
        double minutes;
        std::vector<double> delays;  // after 1, 2, ... failures in a row
    };
    // The wait doubles with each failure, up to sixteen times the interval and never over an hour.
    // Five minutes gives 300, 600, 1200 and 2400 s, then 3600 in place of 4800; one minute stays
    // at 960.
    const std::vector<Case> cases{
        {5, {300, 600, 1200, 2400, 3600, 3600}},
        {1, {60, 120, 240, 480, 960, 960}},
        {60, {3600, 3600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        test::RefreshFixture f;
        auto state = test::RefreshFixture::keyedState();
        state.configuration.refreshIntervalMinutes = c.minutes;
        f.openRouter->keyError = std::make_exception_ptr(OpenRouterClientError::serverError(503));
        auto store = f.make(state);
        test::await(store->start());
        ASSERT_EQ(store->consecutiveFailures(), 1);
        EXPECT_EQ(store->state().configuration.lastRefreshStatus, "Refresh failed");
        EXPECT_EQ(store->state().configuration.lastRefreshError, "OpenRouter returned server error 503.");
        EXPECT_DOUBLE_EQ(secondsUntilDue(*store, f.clock), c.delays.front());
        for (std::size_t i = 1; i < c.delays.size(); ++i) {
            f.clock.set(*store->nextUsageRefreshAt());
            tickAndSettle(f, *store);
            EXPECT_EQ(store->consecutiveFailures(), static_cast<std::int64_t>(i + 1));
            EXPECT_DOUBLE_EQ(secondsUntilDue(*store, f.clock), c.delays[i]);
        }
        f.openRouter->keyError = nullptr;
        f.clock.set(*store->nextUsageRefreshAt());
        tickAndSettle(f, *store);
        EXPECT_EQ(store->consecutiveFailures(), 0);
        EXPECT_DOUBLE_EQ(secondsUntilDue(*store, f.clock), store->configuredInterval());
    }
}

TEST(RefreshSchedule, WakeFindingARefreshDueRunsIt)
{
    test::RefreshFixture f;
    auto store = f.make();
    test::await(store->start());
    f.clock.advance(10min);

    f.wake->fire();
    // Waits for the second key call too, as the flag alone could still be clear before the refresh
    // has begun.
    ASSERT_TRUE(test::spinUntil([&] { return f.openRouter->keyCalls == 2 && !store->isRefreshing(); }));
    EXPECT_DOUBLE_EQ(secondsUntilDue(*store, f.clock), 300);
}

TEST(RefreshSchedule, SecondRequestWhileOneRunsIsDropped)
{
    test::RefreshFixture f;
    auto store = f.make();
    // Holds the key request open, so that the first refresh is still running when the second is
    // asked for.
    const auto keyGate = f.openRouter->gates.add("key");

    QCoro::Task<> first = store->refresh();
    ASSERT_TRUE(store->isRefreshing());
    QCoro::Task<> second = store->refresh();
    EXPECT_TRUE(second.isReady());  // returned without waiting for the first

    keyGate->release();
    test::await(std::move(first));
    EXPECT_EQ(f.openRouter->keyCalls, 1);
    EXPECT_FALSE(store->isRefreshing());
    EXPECT_EQ(store->state().snapshots.size(), 1U);
}

// Provider scans keep the schedule going without an account: the tick scans again and sets the
// next due time.
TEST(RefreshSchedule, WithoutAccountOnlyActiveProvidersAreRefreshed)
{
    test::RefreshFixture f;
    PersistedMonitorState state;
    state.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"codex"};
    f.keys->items.erase("openrouter");
    auto store = f.make(state);
    test::await(store->start());
    const int scansAfterStart = f.scanner->scans;
    ASSERT_EQ(scansAfterStart, 1);

    f.clock.advance(5min);
    f.tick->fire();
    ASSERT_TRUE(test::spinUntil([&] { return f.scanner->scans == 2 && !store->isRefreshingProviders(); }));
    EXPECT_EQ(f.openRouter->keyCalls, 0);
    EXPECT_DOUBLE_EQ(secondsUntilDue(*store, f.clock), 300);
}

TEST(RefreshSchedule, NothingToRefreshStaysDue)
{
    test::RefreshFixture f;
    f.keys->items.erase("openrouter");
    auto store = f.make(PersistedMonitorState{});
    test::await(store->start());
    f.clock.advance(6min);

    f.tick->fire();
    EXPECT_FALSE(store->isRefreshingProviders());
    EXPECT_EQ(f.scanner->scans, 0);
    // Six minutes on a five-minute interval gives -60.
    EXPECT_LT(secondsUntilDue(*store, f.clock), 0);  // still due at the next tick
}

}  // namespace
}  // namespace tallyglass

namespace tallyglass {
namespace {

// Calls refresh directly, with a key present but the account switched off: no key request goes
// out, yet Claude is scanned and stored.
TEST(RefreshSchedule, RefreshWithTheAccountSwitchedOffStillScansProviders)
{
    test::RefreshFixture f;
    auto state = test::RefreshFixture::keyedState();
    state.configuration.openRouterEnabledOverride = false;
    state.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"claude"};
    auto store = f.make(state);

    test::await(store->refresh());

    EXPECT_EQ(f.openRouter->keyCalls, 0);
    EXPECT_EQ(f.scanner->scans, 1);
    EXPECT_EQ(store->state().providerSnapshots.size(), 1U);
}

}  // namespace
}  // namespace tallyglass
