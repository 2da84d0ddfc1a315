/*
 * Runs RefreshService against a scripted fetcher and a stepping clock, so that the test, not
 * timing, decides the order in which requests end. Harness starts a refresh on its own thread; the
 * test then waits until requests are in flight, answers or stops them, and reads the outcome from
 * the future. The fetcher's mutex and condition variable carry signals both ways: answers to the
 * requests, and counts of requests begun and ended back to the test.
 */
#include "core/services/RefreshService.hpp"

#include <condition_variable>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/Json.hpp"
#include "core/services/OpenRouterClient.hpp"
#include "support/OpenRouterBodies.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using namespace std::chrono_literals;
constexpr auto guard = 10s;  // only ever reached by a hung test

// An OpenRouterFetching whose account requests wait until the test answers
// them, in any order. The key request answers at once.
class ScriptedFetcher final : public OpenRouterFetching {
public:
    enum class Endpoint { credits, activity, keys };

    struct Answer {
        std::optional<std::string> body;  // the "data" record as JSON text
        std::exception_ptr error;
    };

    // This and the two flags below are read without the mutex, so a test sets them before it
    // starts the refresh.
    std::exception_ptr keyError;
    // What a request reports when it is stopped: CancellationError by default,
    // else a transport failure, as a network layer might.
    bool reportStopAsTransport = false;
    // What the key list reports of its end.
    bool keysPartial = false;

    void answer(Endpoint endpoint, std::string body) { set(endpoint, Answer{std::move(body), nullptr}); }
    void fail(Endpoint endpoint, const std::exception& error) { set(endpoint, Answer{std::nullopt, copy(error)}); }

    // The count falls again as requests end, so a test waits here before it answers. Waiting for 3
    // after one has been answered could run into the guard, as only two might be left waiting.
    [[nodiscard]] bool waitUntilInFlight(int count) const
    {
        std::unique_lock lock{m_mutex};
        return m_changed.wait_for(lock, guard, [&] { return m_inFlight >= count; });
    }
    [[nodiscard]] std::vector<std::string> calls() const
    {
        const std::lock_guard lock{m_mutex};
        return m_calls;
    }
    [[nodiscard]] int finished() const
    {
        const std::lock_guard lock{m_mutex};
        return m_finished;
    }

    OpenRouterKeyResponse fetchKey(const std::string&, std::stop_token) const override
    {
        record("key");
        if (keyError) {
            std::rethrow_exception(keyError);
        }
        return decodeJson<OpenRouterKeyResponse>(test::keyBody);
    }
    OpenRouterCreditsResponse fetchCredits(const std::string&, std::stop_token stop) const override
    {
        return decodeJson<OpenRouterCreditsResponse>(await(Endpoint::credits, "credits", std::move(stop)));
    }
    UsageSnapshot fetchUsageSnapshot(const std::string&, bool, std::stop_token) const override
    {
        ADD_FAILURE() << "the refresh builds its own snapshot";
        throw CancellationError();
    }
    std::vector<OpenRouterActivityItem> fetchActivity(const std::string&, std::stop_token stop) const override
    {
        return decodeJson<OpenRouterActivityResponse>(await(Endpoint::activity, "activity", std::move(stop))).data;
    }
    OpenRouterAPIKeyList fetchKeys(const std::string&, std::stop_token stop) const override
    {
        return {decodeJson<OpenRouterAPIKeysResponse>(await(Endpoint::keys, "keys", std::move(stop))).data,
                keysPartial};
    }
    std::vector<OpenRouterModel> fetchModels(std::stop_token) const override
    {
        ADD_FAILURE() << "the refresh never asks for models";
        return {};
    }

private:
    // make_exception_ptr copies the static type, here plain std::exception, which would drop the
    // real type and its message. An OpenRouterClientError is therefore found by dynamic_cast and
    // kept whole; other errors become a runtime_error with the same what().
    template <typename E> static std::exception_ptr copy(const E& error)
    {
        if (const auto* client = dynamic_cast<const OpenRouterClientError*>(&error)) {
            return std::make_exception_ptr(*client);
        }
        return std::make_exception_ptr(std::runtime_error(error.what()));
    }

    void set(Endpoint endpoint, Answer answer)
    {
        {
            const std::lock_guard lock{m_mutex};
            // The answer stays in the map, so it can be given before the request begins: the wait
            // in await() then ends at once. A second answer for the same endpoint replaces the
            // first.
            m_answers[endpoint] = std::move(answer);
        }
        m_changed.notify_all();
    }

    void record(const std::string& name) const
    {
        const std::lock_guard lock{m_mutex};
        m_calls.push_back(name);
    }

    std::string await(Endpoint endpoint, const std::string& name, std::stop_token stop) const
    {
        std::unique_lock lock{m_mutex};
        m_calls.push_back(name);
        ++m_inFlight;
        m_changed.notify_all();
        // The result is the predicate's last value, so an answer already set wins even when a stop
        // has been requested too. It is false after a stop or once the guard time has run out, and
        // both then end as a stopped request.
        const bool answered = m_changed.wait_for(lock, stop, guard, [&] { return m_answers.contains(endpoint); });
        --m_inFlight;
        // Counted before the outcome is looked at, so failed and stopped requests count as
        // finished too. The key request goes through record() and is not counted.
        ++m_finished;
        m_changed.notify_all();
        if (!answered) {
            if (reportStopAsTransport) {
                throw OpenRouterClientError::transport("cancelled");
            }
            throw CancellationError();
        }
        const Answer& answer = m_answers.at(endpoint);
        if (answer.error) {
            std::rethrow_exception(answer.error);
        }
        return R"({"data":)" + *answer.body + "}";
    }

    mutable std::mutex m_mutex;
    // The wait that takes a stop_token exists only in condition_variable_any; with a plain
    // condition_variable a stop would not wake the request. Mutable, like the counters, because
    // the fetch methods are const.
    mutable std::condition_variable_any m_changed;
    std::map<Endpoint, Answer> m_answers;
    mutable std::vector<std::string> m_calls;
    mutable int m_inFlight = 0;
    mutable int m_finished = 0;
};

using Endpoint = ScriptedFetcher::Endpoint;

const Instant t0 = test::at("2026-12-15T23:30:00Z");

// 0 s, 10 s, 20 s ... after t0, one step per reading; a test can wait for a reading.
class SteppingClock {
public:
    Instant operator()()
    {
        const std::lock_guard lock{m_mutex};
        // The step is taken under the lock, so two threads never get the same time, and a time
        // seen in an outcome tells which reading it came from: t0 + 20 s is the third.
        const Instant now = t0 + std::chrono::seconds{10 * m_readings++};
        m_changed.notify_all();
        return now;
    }
    [[nodiscard]] bool waitForReadings(int count)
    {
        std::unique_lock lock{m_mutex};
        return m_changed.wait_for(lock, guard, [&] { return m_readings >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_readings = 0;
};

std::string dataOf(const char* responseBody)
{
    return json::parse(responseBody).at("data").dump();
}

const std::string creditsData = dataOf(test::creditsBody);
const std::string activityData = dataOf(test::activityBody);
const std::string keysData = dataOf(test::keysBody);

struct Harness {
    std::shared_ptr<ScriptedFetcher> fetcher = std::make_shared<ScriptedFetcher>();
    std::shared_ptr<SteppingClock> clock = std::make_shared<SteppingClock>();
    // Declared after the fetcher and the clock because its initializer uses both, and members are
    // initialized in order of declaration.
    RefreshService service{fetcher, [c = clock] { return (*c)(); }};

    [[nodiscard]] std::future<RefreshOutcome> start(bool includeCredits, std::stop_token stop = {})
    {
        // launch::async forces a second thread; a deferred call would not run before get(), and
        // the waits for requests in flight would time out. The task uses this, so the Harness is
        // declared before the future, whose destructor then waits for the task while the Harness
        // still exists.
        return std::async(std::launch::async,
                          [this, includeCredits, stop] { return service.refresh(" sk-or ", includeCredits, stop); });
    }
};

TEST(RefreshService, AccountRequestsAreInFlightTogetherAndEachKeepsItsOwnTime)
{
    Harness h;
    h.fetcher->keysPartial = true;
    auto outcome = h.start(true);
    // All three wait unanswered at once: they can only have started together.
    ASSERT_TRUE(h.fetcher->waitUntilInFlight(3));
    ASSERT_TRUE(h.clock->waitForReadings(1));  // the capture time, read before any account request

    // Answered out of order; each child reads the clock when its request completes.
    h.fetcher->answer(Endpoint::keys, keysData);
    // Each answer is held back until the reading for the one before has been taken. Without this
    // wait the keys and credits threads could race for the clock, and t0 + 10 s and t0 + 20 s
    // could change places.
    ASSERT_TRUE(h.clock->waitForReadings(2));
    h.fetcher->answer(Endpoint::credits, creditsData);
    ASSERT_TRUE(h.clock->waitForReadings(3));
    h.fetcher->answer(Endpoint::activity, activityData);

    const RefreshOutcome o = outcome.get();
    EXPECT_EQ(h.fetcher->calls().front(), "key");
    EXPECT_EQ(o.snapshot.capturedAt, t0);
    EXPECT_EQ(o.keysStatus, EndpointRefreshStatus::success(t0 + 10s));
    EXPECT_EQ(o.creditsStatus, EndpointRefreshStatus::success(t0 + 20s));
    EXPECT_EQ(o.activityStatus, EndpointRefreshStatus::success(t0 + 30s));
    // The credits time is kept twice, in the status and in the snapshot's metadata, and both must
    // come from the same clock reading.
    EXPECT_EQ(o.snapshot.creditsMetadata, (CreditsMetadata{t0 + 20s, false, std::nullopt}));
    EXPECT_EQ(o.snapshot.totalCredits, 100.0);
    EXPECT_EQ(o.snapshot.accountTotalUsage, 42.5);
    EXPECT_EQ(o.activityItems.size(), 1U);
    EXPECT_EQ(o.apiKeys.size(), 1U);
    EXPECT_EQ(o.apiKeyTotals.keyCount, 1);
    EXPECT_TRUE(o.apiKeyTotals.isPartial);
    EXPECT_FALSE(o.optionalDataWarning);
}

// Each account endpoint fails on its own: the refresh still returns an outcome, the failed part is
// left empty and the others keep their data. Warnings are joined with a space in the order
// credits, activity, key list, as the last case shows.
TEST(RefreshService, FailedAccountEndpointsBecomeStatusesWarningsAndStaleCredits)
{
    const std::string forbidden = "This key is not allowed to access the requested endpoint.";
    const std::string server = "OpenRouter returned server error 503.";
    struct Case {
        const char* name;
        bool creditsFail, activityFails, keysFail;
        std::optional<std::string> warning;
    };
    const Case cases[] = {
        {"none fails", false, false, false, std::nullopt},
        {"credits forbidden", true, false, false, "Account credits unavailable: " + forbidden},
        {"activity fails", false, true, false, "Model activity unavailable: " + server},
        {"key list fails", false, false, true, "API key list unavailable: plain failure"},
        {"all fail", true, true, true,
         "Account credits unavailable: " + forbidden + " Model activity unavailable: " + server +
             " API key list unavailable: plain failure"},
    };
    for (const Case& c : cases) {
        Harness h;
        if (c.creditsFail) {
            h.fetcher->fail(Endpoint::credits, OpenRouterClientError::forbidden());
        } else {
            h.fetcher->answer(Endpoint::credits, creditsData);
        }
        if (c.activityFails) {
            h.fetcher->fail(Endpoint::activity, OpenRouterClientError::serverError(503));
        } else {
            h.fetcher->answer(Endpoint::activity, activityData);
        }
        if (c.keysFail) {
            h.fetcher->fail(Endpoint::keys, std::runtime_error("plain failure"));
        } else {
            h.fetcher->answer(Endpoint::keys, keysData);
        }
        const RefreshOutcome o = h.start(true).get();

        EXPECT_EQ(o.optionalDataWarning, c.warning) << c.name;
        EXPECT_EQ(o.creditsStatus.failureMessage(), c.creditsFail ? std::optional{forbidden} : std::nullopt) << c.name;
        EXPECT_EQ(o.activityStatus.failureMessage(), c.activityFails ? std::optional{server} : std::nullopt) << c.name;
        EXPECT_EQ(o.keysStatus.failureMessage(),
                  c.keysFail ? std::optional<std::string>{"plain failure"} : std::nullopt)
            << c.name;
        EXPECT_EQ(o.activityItems.size(), c.activityFails ? 0U : 1U) << c.name;
        EXPECT_EQ(o.apiKeys.size(), c.keysFail ? 0U : 1U) << c.name;
        if (c.creditsFail) {
            EXPECT_FALSE(o.snapshot.totalCredits) << c.name;
            EXPECT_EQ(o.snapshot.creditsMetadata, (CreditsMetadata{std::nullopt, true, forbidden})) << c.name;
        } else {
            EXPECT_TRUE(o.creditsStatus.isSuccess()) << c.name;
            EXPECT_EQ(o.snapshot.totalCredits, 100.0) << c.name;
        }
    }
}

// The flag is named for credits but leaves out all three account requests, and their statuses say
// not requested, which is neither success nor failure.
TEST(RefreshService, KeyOnlyRefreshMakesOneRequest)
{
    Harness h;
    const RefreshOutcome o = h.start(false).get();
    EXPECT_EQ(h.fetcher->calls(), std::vector<std::string>{"key"});
    EXPECT_EQ(o.creditsStatus, EndpointRefreshStatus::notRequested());
    EXPECT_EQ(o.activityStatus, EndpointRefreshStatus::notRequested());
    EXPECT_EQ(o.keysStatus, EndpointRefreshStatus::notRequested());
    EXPECT_TRUE(o.activityItems.empty());
    EXPECT_TRUE(o.apiKeys.empty());
    EXPECT_FALSE(o.optionalDataWarning);
    EXPECT_FALSE(o.snapshot.creditsMetadata);
    EXPECT_FALSE(o.snapshot.totalCredits);
}

// A key failure is not turned into a status: the error leaves refresh(), travels through the
// future and is thrown by get() with its type intact. The account requests must not have begun, so
// the call list holds just the key.
TEST(RefreshService, KeyFailureEndsTheRefreshUnchanged)
{
    Harness h;
    h.fetcher->keyError = std::make_exception_ptr(OpenRouterClientError::missingAPIKey());
    try {
        (void)h.start(true).get();
        FAIL() << "no error";
    } catch (const OpenRouterClientError& error) {
        EXPECT_EQ(error, OpenRouterClientError::missingAPIKey());
    }
    EXPECT_EQ(h.fetcher->calls(), std::vector<std::string>{"key"});
}

TEST(RefreshService, CancellingRaisesCancellationAfterEveryRequestHasEnded)
{
    for (const bool stopLooksLikeTransport : {false, true}) {
        Harness h;
        h.fetcher->reportStopAsTransport = stopLooksLikeTransport;
        std::stop_source stop;
        auto outcome = h.start(true, stop.get_token());
        // All three must be waiting first. A stop before that could end the refresh with fewer
        // requests begun, and the finished count of 3 below would not hold.
        ASSERT_TRUE(h.fetcher->waitUntilInFlight(3));
        // One endpoint has already answered with a failure; it must not surface.
        h.fetcher->fail(Endpoint::activity, OpenRouterClientError::serverError(500));
        stop.request_stop();
        // In the second round the stopped requests throw a transport error, so the refresh has to
        // go by the stop request itself and not by the type of error it gets.
        EXPECT_THROW((void)outcome.get(), CancellationError) << stopLooksLikeTransport;
        // Read once get() has thrown: with all three counted, no request is still running when the
        // caller learns of the stop. Activity ends through its answer, credits and keys through
        // the stop.
        EXPECT_EQ(h.fetcher->finished(), 3) << stopLooksLikeTransport;
    }

    Harness before;
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW((void)before.start(true, stopped.get_token()).get(), CancellationError);
    EXPECT_TRUE(before.fetcher->calls().empty());
}

TEST(EndpointRefreshStatus, Accessors)
{
    const auto success = EndpointRefreshStatus::success(t0);
    const auto failure = EndpointRefreshStatus::failure("no");
    const auto skipped = EndpointRefreshStatus::notRequested();
    EXPECT_TRUE(success.isSuccess());
    EXPECT_EQ(success.fetchedAt(), t0);
    EXPECT_FALSE(success.failureMessage());
    EXPECT_FALSE(failure.isSuccess());
    EXPECT_FALSE(failure.fetchedAt());
    EXPECT_EQ(failure.failureMessage(), "no");
    // The three states differ in what they carry: a success has a time, a failure has a message,
    // and a status that was not requested has neither.
    EXPECT_FALSE(skipped.isSuccess() || skipped.fetchedAt() || skipped.failureMessage());
    EXPECT_NE(failure, EndpointRefreshStatus::failure("other"));
}

}  // namespace
}  // namespace tallyglass
