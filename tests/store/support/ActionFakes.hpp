#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThreadPool>

#include <QCoroTask>

#include "core/model/Errors.hpp"
#include "core/services/DeepSeekFetching.hpp"
#include "core/services/GitHubReleaseChecker.hpp"
#include "core/services/OpenRouterClient.hpp"
#include "core/services/OpenRouterFetching.hpp"
#include "store/OffMainThread.hpp"
#include "store/MonitorStore.hpp"
#include "store/support/GatedFakes.hpp"
#include "store/support/StoreFakes.hpp"

namespace tallyglass::test::actions {

// Answers scripted per call; counts what was asked.
class FakeOpenRouter final : public OpenRouterFetching {
public:
    explicit FakeOpenRouter(std::shared_ptr<Gates> gates) : m_gates(std::move(gates)) {}

    // Default: every key is valid, labelled after itself, with credit access.
    std::function<OpenRouterKeyResponse(const std::string&)> keyAnswer = [](const std::string& key) {
        OpenRouterKeyResponse response;
        response.data.label = "label of " + key.substr(0, 8);
        return response;
    };
    std::function<OpenRouterCreditsResponse(const std::string&)> creditsAnswer = [](const std::string&) {
        return OpenRouterCreditsResponse{};
    };
    std::function<std::vector<OpenRouterModel>()> modelsAnswer = [] { return std::vector<OpenRouterModel>{}; };
    // Whether a held key request notices a stop; when not, its answer
    // arrives as if it had crossed the stop on the wire.
    std::atomic<bool> honourStop = true;

    OpenRouterKeyResponse fetchKey(const std::string& apiKey, std::stop_token stop) const override
    {
        record("key:" + apiKey);
        m_gates->passIfGated("key:" + apiKey);
        if (honourStop && stop.stop_requested()) {
            throw CancellationError{};
        }
        return keyAnswer(apiKey);
    }
    OpenRouterCreditsResponse fetchCredits(const std::string& apiKey, std::stop_token) const override
    {
        record("credits:" + apiKey);
        return creditsAnswer(apiKey);
    }
    UsageSnapshot fetchUsageSnapshot(const std::string&, bool, std::stop_token) const override
    {
        throw OpenRouterClientError::invalidResponse();
    }
    std::vector<OpenRouterActivityItem> fetchActivity(const std::string&, std::stop_token) const override
    {
        throw OpenRouterClientError::invalidResponse();
    }
    OpenRouterAPIKeyList fetchKeys(const std::string&, std::stop_token) const override
    {
        throw OpenRouterClientError::invalidResponse();
    }
    std::vector<OpenRouterModel> fetchModels(std::stop_token) const override
    {
        record("models");
        m_gates->passIfGated("models");
        return modelsAnswer();
    }

    [[nodiscard]] std::vector<std::string> calls() const
    {
        const std::scoped_lock lock{m_mutex};
        return m_calls;
    }
    [[nodiscard]] int count(const std::string& call) const
    {
        const std::scoped_lock lock{m_mutex};
        return static_cast<int>(std::count(m_calls.begin(), m_calls.end(), call));
    }

private:
    void record(std::string call) const
    {
        const std::scoped_lock lock{m_mutex};
        m_calls.push_back(std::move(call));
    }
    std::shared_ptr<Gates> m_gates;
    mutable std::mutex m_mutex;
    mutable std::vector<std::string> m_calls;
};

class FakeReleaseChecker final : public ReleaseChecking {
public:
    explicit FakeReleaseChecker(std::shared_ptr<Gates> gates) : m_gates(std::move(gates)) {}

    std::function<GitHubRelease()> answer = [] { return GitHubRelease{}; };

    GitHubRelease fetchLatestRelease(std::stop_token) const override
    {
        m_gates->passIfGated("release");
        return answer();
    }

private:
    std::shared_ptr<Gates> m_gates;
};

// The store with its refresh and notification hooks observed: counts the
// refreshes the actions start, records the notifications and answers with
// `notificationPosted`. A named gate holds the account refresh.
class ObservedStore final : public MonitorStore {
public:
    using MonitorStore::MonitorStore;

    std::shared_ptr<Gates> gates;
    int refreshes = 0;
    int providerRefreshes = 0;
    bool notificationPosted = true;
    std::vector<std::vector<ModelCatalogChange>> notifications;

protected:
    QCoro::Task<> runRefresh() override
    {
        ++refreshes;
        if (gates) {
            auto held = offMainThread(*QThreadPool::globalInstance(), [g = gates] { g->passIfGated("refresh"); });
            co_await held;
        }
    }
    QCoro::Task<> runProviderRefresh() override
    {
        ++providerRefreshes;
        co_return;
    }
    QCoro::Task<bool> postModelChangeNotification(std::vector<ModelCatalogChange> changes) override
    {
        notifications.push_back(std::move(changes));
        co_return notificationPosted;
    }
};

// A store with every fake wired in; gates open before the store goes away.
struct ActionFixture : StoreFixture {
    std::shared_ptr<Gates> gates = std::make_shared<Gates>();
    std::shared_ptr<FakeOpenRouter> openRouter = std::make_shared<FakeOpenRouter>(gates);
    std::shared_ptr<FakeDeepSeek> deepSeek = std::make_shared<FakeDeepSeek>(gates);
    std::shared_ptr<FakeReleaseChecker> releases = std::make_shared<FakeReleaseChecker>(gates);

    ~ActionFixture() { gates->releaseAll(); }

    // Opens every gate before the store goes, so a failed test cannot leave
    // the store waiting for a worker that never returns.
    using StorePtr = std::unique_ptr<ObservedStore, std::function<void(ObservedStore*)>>;

    [[nodiscard]] StorePtr store(std::optional<PersistedMonitorState> initial = PersistedMonitorState{},
                                 bool withFile = true, bool schedule = false) const
    {
        MonitorStoreServices s = services();
        s.client = openRouter;
        s.deepSeekClient = deepSeek;
        s.releaseChecker = releases;
        StorePtr made{new ObservedStore(withFile ? std::optional{statePath()} : std::nullopt, std::move(initial),
                                        std::move(s), schedule),
                      [g = gates](ObservedStore* doomed) {
                          g->releaseAll();
                          delete doomed;
                      }};
        made->gates = gates;
        tallyglass::test::await(made->awaitStoredKeyCheck());
        return made;
    }
};

// Runs the event loop until the task is done and hands back its result.
template <typename T> T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<>&& task)
{
    QCoro::waitFor(std::move(task));
}

}  // namespace tallyglass::test::actions
