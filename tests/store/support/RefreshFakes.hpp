#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include "core/model/Errors.hpp"
#include "core/providers/LocalProviderScanner.hpp"
#include "core/services/DeepSeekFetching.hpp"
#include "core/services/OpenRouterFetching.hpp"
#include "store/MonitorNotificationSending.hpp"
#include "store/support/GatedFakes.hpp"
#include "store/support/StoreFakes.hpp"

namespace tallyglass::test {

// OpenRouter answering from a script: each endpoint returns its value or throws
// its error. Set the script between refreshes, never during one.
class ScriptedOpenRouter final : public OpenRouterFetching {
public:
    OpenRouterKeyResponse key;
    OpenRouterCreditsResponse credits;
    std::vector<OpenRouterActivityItem> activity;
    std::vector<OpenRouterAPIKey> keys;
    // The public model catalog; none unless a test sets one.
    std::vector<OpenRouterModel> models;
    bool keysPartial = false;
    // Null means that the endpoint answers with its value; a set error wins over the value.
    std::exception_ptr keyError;
    std::exception_ptr creditsError;
    std::exception_ptr activityError;
    std::exception_ptr keysError;
    // When set, answers the activity request in place of `activity`.
    std::function<std::vector<OpenRouterActivityItem>(std::stop_token)> activityAnswer;
    // The gate "key" holds the key request.
    mutable Gates gates;
    // Mutable because the fetch methods are const, and atomic so that the test can read it while a
    // request runs elsewhere.
    mutable std::atomic<int> keyCalls{0};
    mutable std::atomic<int> creditsCalls{0};

    // The key the last key request carried.
    [[nodiscard]] std::string sentKey() const
    {
        const std::scoped_lock lock{m_mutex};
        return m_sentKey;
    }

    // The call is counted and its key recorded before the gate, so a test can inspect both while
    // the request is held. The stop is looked at after the gate, so one requested during the hold
    // ends in CancellationError instead of an answer.
    OpenRouterKeyResponse fetchKey(const std::string& apiKey, std::stop_token stop) const override
    {
        ++keyCalls;
        {
            // The lock ends before the gate; otherwise sentKey() would block for as long as the
            // request is held.
            const std::scoped_lock lock{m_mutex};
            m_sentKey = apiKey;
        }
        gates.passIfGated("key");
        if (stop.stop_requested()) {
            throw CancellationError{};
        }
        return answer(key, keyError);
    }
    OpenRouterCreditsResponse fetchCredits(const std::string&, std::stop_token) const override
    {
        ++creditsCalls;
        return answer(credits, creditsError);
    }
    UsageSnapshot fetchUsageSnapshot(const std::string&, bool, std::stop_token) const override
    {
        throw std::logic_error{"not used by the store"};
    }
    std::vector<OpenRouterActivityItem> fetchActivity(const std::string&, std::stop_token stop) const override
    {
        // A set function takes over completely: activityError is not consulted then, so it has to
        // throw for itself if it should fail.
        if (activityAnswer) {
            return activityAnswer(std::move(stop));
        }
        return answer(activity, activityError);
    }
    OpenRouterAPIKeyList fetchKeys(const std::string&, std::stop_token) const override
    {
        // A set keysError throws before the partial flag matters.
        return {answer(keys, keysError), keysPartial};
    }
    std::vector<OpenRouterModel> fetchModels(std::stop_token) const override { return models; }

private:
    // Returns a copy, so the scripted value is still there for the next refresh.
    template <typename T>
    static T answer(const T& value, const std::exception_ptr& error)
    {
        if (error) {
            std::rethrow_exception(error);
        }
        return value;
    }
    mutable std::mutex m_mutex;
    mutable std::string m_sentKey;
};

// Records what would have been shown.
class RecordingNotifications final : public MonitorNotificationSending {
public:
    struct Post {
        std::string title;
        std::string body;
        std::string identifier;
    };

    MonitorNotificationPermission current = MonitorNotificationPermission::allowed;
    // What the permission becomes once the user was asked.
    MonitorNotificationPermission afterRequest = MonitorNotificationPermission::allowed;
    int requests = 0;
    bool refusePosts = false;
    // Runs inside each post, before it is recorded.
    std::function<void()> duringPost;
    std::vector<Post> posts;

    QCoro::Task<MonitorNotificationPermission> permission() override { co_return current; }
    // The hook runs before the refusal is checked, so it can switch refusePosts on for the very
    // post it runs in. A refused post throws and leaves no entry in posts.
    QCoro::Task<> post(std::string title, std::string body, std::string identifier) override
    {
        if (duringPost) {
            duringPost();
        }
        if (refusePosts) {
            throw std::runtime_error{"refused"};
        }
        posts.push_back({std::move(title), std::move(body), std::move(identifier)});
        co_return;
    }
    // Being asked changes the permission for good: later permission() calls return afterRequest
    // too.
    QCoro::Task<bool> requestAuthorization() override
    {
        ++requests;
        current = afterRequest;
        co_return current == MonitorNotificationPermission::allowed;
    }

    [[nodiscard]] std::vector<std::string> bodies() const
    {
        std::vector<std::string> result;
        for (const auto& p : posts) {
            result.push_back(p.body);
        }
        return result;
    }
};

// Local tools as a test describes them.
class FakeScanner final : public ProviderUsageScanning {
public:
    // Kinds left out are reported as not detected.
    std::map<LLMProviderKind, ProviderDetectionResult> detection;
    std::map<LLMProviderKind, ProviderUsageSnapshot> readings;
    // Scanning this provider throws, as a scan that runs out of memory does.
    std::optional<LLMProviderKind> throwing;
    // Set before a refresh: every scan waits here until the test releases it,
    // so that the test can look at the views while the refresh is mid-way.
    std::shared_ptr<Gate> gate;
    mutable std::atomic<int> scans{0};

    std::map<LLMProviderKind, ProviderDetectionResult> detectProviders(std::stop_token) const override
    {
        auto result = detection;
        for (const LLMProviderKind kind : allProviderKinds) {
            // try_emplace fills only the gaps, so a scripted detection is kept and the result has
            // an entry for every kind in allProviderKinds.
            result.try_emplace(kind, ProviderDetectionResult{kind, false, {}, false});
        }
        return result;
    }
    // Order of precedence: the scripted failure, then a scripted reading, then an empty snapshot.
    ProviderUsageSnapshot scanProvider(LLMProviderKind provider, Instant now, std::stop_token) const override
    {
        ++scans;
        // Waits before taking the lock, so several scans can be held at once and be counted by the
        // gate. A released Gate stays open; holding a later refresh takes a new one.
        if (gate) {
            gate->pass();
        }
        const std::scoped_lock lock{m_mutex};
        // An empty optional equals no provider, so nothing throws by default.
        if (throwing == provider) {
            throw std::bad_alloc{};
        }
        if (const auto found = readings.find(provider); found != readings.end()) {
            ProviderUsageSnapshot snapshot = found->second;
            // The scripted time is overwritten with that of the scan, as a fresh reading would
            // have it.
            snapshot.capturedAt = now;
            return snapshot;
        }
        // With no script DeepSeek asks for an API key, and other providers count as detected
        // without usage.
        return ProviderUsageSnapshot::empty(provider, now,
                                            provider == LLMProviderKind::deepseek ? ProviderStatus::apiKeyRequired
                                                                                  : ProviderStatus::detectedNoUsage,
                                            "scanner", std::nullopt, std::nullopt);
    }

private:
    mutable std::mutex m_mutex;
};

// Runs the event loop until `done` holds; waits on events, never on a clock.
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    const QDeadlineTimer deadline{timeoutMs};
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // time-out of 0. On expiry the result is false, which the caller has to assert on.
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return true;
}

// A store over the fakes with a keyed, management OpenRouter account switched on.
struct RefreshFixture : StoreFixture {
    std::shared_ptr<ScriptedOpenRouter> openRouter = std::make_shared<ScriptedOpenRouter>();
    std::shared_ptr<RecordingNotifications> notifications = std::make_shared<RecordingNotifications>();
    std::shared_ptr<FakeScanner> scanner = std::make_shared<FakeScanner>();
    std::shared_ptr<FakeDeepSeek> deepSeek = std::make_shared<FakeDeepSeek>();

    // Goes together with keyedState(): the key stored here backs its hasStoredKey, and both sides
    // say that it is a management key. Change them together.
    RefreshFixture()
    {
        keys->items["openrouter"] = "sk-or-v1-test";
        openRouter->key.data.label = "Main key";
        openRouter->key.data.isManagementKey = true;
        openRouter->credits.data = {100, 20};
    }

    [[nodiscard]] static PersistedMonitorState keyedState()
    {
        PersistedMonitorState state;
        state.configuration.openRouterEnabledOverride = true;
        state.profile.hasStoredKey = true;
        state.profile.isManagementKey = true;
        return state;
    }

    // Starts from the base fixture's services and replaces four; the others, such as the release
    // checker, stay as the base set them.
    [[nodiscard]] MonitorStoreServices services() const
    {
        MonitorStoreServices s = StoreFixture::services();
        s.client = openRouter;
        s.notifications = notifications;
        s.providerScanner = scanner;
        s.deepSeekClient = deepSeek;
        return s;
    }

    // Pass an empty state or withFile = false to build the store without an initial state or a
    // state file. The returned pointer opens no gates when it goes, so a test that holds a request
    // or a scan must release it itself.
    [[nodiscard]] std::unique_ptr<MonitorStore> make(std::optional<PersistedMonitorState> initial = keyedState(),
                                                     bool withFile = true) const
    {
        auto store = std::make_unique<MonitorStore>(withFile ? std::optional{statePath()} : std::nullopt,
                                                    std::move(initial), services(), true);
        // Lets the stored key check finish first, so that a test does not start with it still
        // under way.
        await(store->awaitStoredKeyCheck());
        return store;
    }
};

}  // namespace tallyglass::test
