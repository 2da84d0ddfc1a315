/*
 * Runs one refresh of the account and gathers it into a RefreshOutcome. The key is fetched first
 * on the calling thread; then, if asked for, credits, activity and the key list are fetched on
 * three threads. Each child hands back a value with its status through a promise, so a failed
 * endpoint becomes a warning while cancellation ends the whole refresh. The children share one
 * stop source, and their threads are joined before the snapshot and the totals are built.
 */
#include "core/services/RefreshService.hpp"

#include <exception>
#include <future>
#include <thread>
#include <utility>

#include "core/model/ActivitySummaries.hpp"
#include "core/model/Errors.hpp"

namespace tallyglass {

// Set only for success, as failureMessage is only for failure. An endpoint that was not requested
// gives nullopt from both.
std::optional<Instant> EndpointRefreshStatus::fetchedAt() const
{
    if (const auto* time = std::get_if<Instant>(&m_value)) {
        return *time;
    }
    return std::nullopt;
}

std::optional<std::string> EndpointRefreshStatus::failureMessage() const
{
    if (const auto* failure = std::get_if<Failure>(&m_value)) {
        return failure->message;
    }
    return std::nullopt;
}

namespace {

// `value` is set exactly when `status` is a success, as runChild builds the two together.
template <typename T> struct ChildResult {
    std::optional<T> value;
    EndpointRefreshStatus status;
};

// One account request as a child of the refresh. Only cancellation leaves it
// as an exception; any other error becomes the endpoint's failure.
template <typename T, typename Fetch>
ChildResult<T> runChild(Fetch fetch, const std::function<Instant()>& now, std::stop_token stop)
{
    try {
        T value = fetch(stop);
        // A fetch may finish just as the refresh is cancelled; its value is then dropped rather
        // than reported as a success.
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        return ChildResult<T>{std::move(value), EndpointRefreshStatus::success(now())};
    } catch (const CancellationError&) {
        // This handler must stand before the general one, which would otherwise turn a
        // cancellation into an endpoint failure.
        throw;
    } catch (...) {
        // Once a stop is requested, any error counts as cancellation, since it may be a mere
        // effect of the request being cut off.
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        return ChildResult<T>{std::nullopt, EndpointRefreshStatus::failure(userText(std::current_exception()))};
    }
}

// Starts `work` on a thread of its own; the result or the exception reaches the future.
template <typename T, typename Work> std::jthread startChild(std::promise<T>& promise, Work work)
{
    // The promise is held by reference and must outlive the thread. The lambda takes no
    // stop_token, so the stop that jthread itself requests on destruction does not reach `work`;
    // only the token captured by `work` does.
    return std::jthread{[&promise, work = std::move(work)] {
        try {
            promise.set_value(work());
        } catch (...) {
            // An exception that left the thread function would end the program through
            // std::terminate.
            promise.set_exception(std::current_exception());
        }
    }};
}

void checkCancellation(const std::stop_token& stop)
{
    if (stop.stop_requested()) {
        throw CancellationError();
    }
}

}  // namespace

RefreshService::RefreshService(std::shared_ptr<const OpenRouterFetching> fetcher, std::function<Instant()> now)
    : m_fetcher(std::move(fetcher)), m_now(std::move(now))
{
}

RefreshOutcome RefreshService::refresh(const std::string& apiKey, bool includeCredits, std::stop_token stop) const
{
    checkCancellation(stop);
    const OpenRouterKeyResponse key = m_fetcher->fetchKey(apiKey, stop);
    checkCancellation(stop);
    // Read before the account endpoints are asked, so the snapshot carries the time of the key's
    // answer and not that of the slowest child.
    const Instant capturedAt = m_now();

    std::optional<OpenRouterCreditsResponse> credits;
    std::vector<OpenRouterActivityItem> activity;
    OpenRouterAPIKeyList apiKeys;
    EndpointRefreshStatus creditsStatus = EndpointRefreshStatus::notRequested();
    EndpointRefreshStatus activityStatus = EndpointRefreshStatus::notRequested();
    EndpointRefreshStatus keysStatus = EndpointRefreshStatus::notRequested();
    std::vector<std::string> warnings;

    // Despite its name, the flag governs all three account requests. When it is false, their
    // statuses stay notRequested and no warning arises.
    if (includeCredits) {
        // The children share one stop source, which the caller's stop request
        // reaches too, so that cancelling the refresh cancels every request.
        std::stop_source children;
        // If the stop was requested already, the callback runs at once in this constructor, so no
        // request made between the check above and here is lost.
        const std::stop_callback forward{stop, [&children] { children.request_stop(); }};
        const std::stop_token childStop = children.get_token();
        const OpenRouterFetching& fetcher = *m_fetcher;

        std::promise<ChildResult<OpenRouterCreditsResponse>> creditsPromise;
        std::promise<ChildResult<std::vector<OpenRouterActivityItem>>> activityPromise;
        std::promise<ChildResult<OpenRouterAPIKeyList>> keysPromise;
        auto creditsFuture = creditsPromise.get_future();
        auto activityFuture = activityPromise.get_future();
        auto keysFuture = keysPromise.get_future();

        // Declared last so that they are joined first, whichever way this block is left.
        std::jthread threads[3];
        // Starting a thread can itself throw. The handler then stops the children already running,
        // so joining them does not wait for their full requests.
        try {
            // Capturing by reference is sound because the threads are joined before the locals and
            // apiKey go away.
            threads[0] = startChild(creditsPromise, [&] {
                return runChild<OpenRouterCreditsResponse>(
                    [&](std::stop_token s) { return fetcher.fetchCredits(apiKey, std::move(s)); }, m_now, childStop);
            });
            threads[1] = startChild(activityPromise, [&] {
                return runChild<std::vector<OpenRouterActivityItem>>(
                    [&](std::stop_token s) { return fetcher.fetchActivity(apiKey, std::move(s)); }, m_now, childStop);
            });
            threads[2] = startChild(keysPromise, [&] {
                return runChild<OpenRouterAPIKeyList>(
                    [&](std::stop_token s) { return fetcher.fetchKeys(apiKey, std::move(s)); }, m_now, childStop);
            });

            // The futures are read in a fixed order, whichever child finishes first. get rethrows
            // a child's CancellationError, which skips the remaining reads.
            auto creditsResult = creditsFuture.get();
            credits = std::move(creditsResult.value);
            creditsStatus = std::move(creditsResult.status);
            auto activityResult = activityFuture.get();
            // A failed request and an account without activity both give an empty list;
            // activityStatus tells them apart.
            activity = std::move(activityResult.value).value_or(std::vector<OpenRouterActivityItem>{});
            activityStatus = std::move(activityResult.status);
            auto keysResult = keysFuture.get();
            apiKeys = std::move(keysResult.value).value_or(OpenRouterAPIKeyList{});
            keysStatus = std::move(keysResult.status);
        } catch (...) {
            // The rest are cancelled here and waited for as the threads are joined.
            children.request_stop();
            throw;
        }

        if (const auto message = creditsStatus.failureMessage()) {
            warnings.push_back("Account credits unavailable: " + *message);
        }
        if (const auto message = activityStatus.failureMessage()) {
            warnings.push_back("Model activity unavailable: " + *message);
        }
        if (const auto message = keysStatus.failureMessage()) {
            warnings.push_back("API key list unavailable: " + *message);
        }
    }

    // Catches a stop that came after the children had finished, so a cancelled refresh returns no
    // outcome.
    checkCancellation(stop);

    UsageSnapshot snapshot = UsageSnapshot::make(key, credits, capturedAt, creditsStatus.fetchedAt());
    // Passes on why credits are absent. Credits that were never requested are no failure and leave
    // the snapshot as it is.
    if (includeCredits && !creditsStatus.isSuccess()) {
        snapshot = snapshot.retainingCredits(std::nullopt, creditsStatus.failureMessage());
    }
    std::optional<std::string> warning;
    // Joins the lines with single spaces and leaves `warning` unset when there are none.
    for (const std::string& line : warnings) {
        warning = warning ? *warning + " " + line : line;
    }

    // The totals and the model count must be taken before the return below moves the keys and the
    // activity away.
    KeyListTotals keyTotals = KeyListTotals::over(apiKeys.keys, apiKeys.isPartial);
    const std::int64_t activityModels = namedModelCount(activity);
    // The values follow the field order of RefreshOutcome. The three statuses share one type, so
    // swapping two of them would still compile.
    return RefreshOutcome{
        std::move(snapshot),      std::move(activity),       std::move(apiKeys.keys), keyTotals,     std::move(warning),
        std::move(creditsStatus), std::move(activityStatus), std::move(keysStatus),   activityModels};
}

}  // namespace tallyglass
