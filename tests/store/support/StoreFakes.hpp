/*
 * Gives a test everything a MonitorStore takes from outside: stored keys, the time, and the tick
 * and wake events. StoreFixture owns one of each fake and passes shared handles to each store it
 * builds, so a test steers a running store by changing the fakes. make() returns after the store's
 * first key check has ended, so a failure flag meant for that check has to be set before make() is
 * called.
 */
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include <QDir>
#include <QTemporaryDir>

#include "core/model/Errors.hpp"
#include "store/APIKeyStorage.hpp"
#include "store/MonitorStore.hpp"
#include "store/ScheduleSources.hpp"
#include "support/AwaitTask.hpp"
#include "support/TestTime.hpp"

namespace tallyglass::test {

// A keyring failure as the real one would report it.
class FakeKeyringError : public UserFacingError {
public:
    [[nodiscard]] std::string errorDescription() const override { return "The system keyring is locked."; }
};

// Keys in memory; any account can be made to fail.
class InMemoryKeyStorage final : public APIKeyStorage {
public:
    // Keyed by the account names passed below. A test reaches this map and the flags without
    // taking m_mutex, so it should do so while no key call runs on another thread.
    std::map<std::string, std::string> items;
    // Each flag covers all three accounts and stays in force until the test clears it.
    bool failLoads = false;
    bool failSaves = false;
    bool failDeletes = false;

    // The stop token is ignored: a call runs to its end even when a stop was requested.
    void saveAPIKey(const std::string& key, std::stop_token) override { save("openrouter", key); }
    std::optional<std::string> loadAPIKey(std::stop_token) override { return load("openrouter"); }
    void deleteAPIKey(std::stop_token) override { remove("openrouter"); }
    void saveDeepSeekAPIKey(const std::string& key, std::stop_token) override { save("deepseek", key); }
    std::optional<std::string> loadDeepSeekAPIKey(std::stop_token) override { return load("deepseek"); }
    void deleteDeepSeekAPIKey(std::stop_token) override { remove("deepseek"); }
    void saveLanternixClientKey(const std::string& key, std::stop_token) override { save("lanternix", key); }
    std::optional<std::string> loadLanternixClientKey(std::stop_token) override { return load("lanternix"); }
    void deleteLanternixClientKey(std::stop_token) override { remove("lanternix"); }

private:
    void save(const std::string& account, const std::string& key)
    {
        const std::scoped_lock lock{m_mutex};
        // Checked before the map is touched, so a failed save leaves the former key in place.
        if (failSaves) {
            throw FakeKeyringError{};
        }
        items[account] = key;
    }
    std::optional<std::string> load(const std::string& account)
    {
        const std::scoped_lock lock{m_mutex};
        if (failLoads) {
            throw FakeKeyringError{};
        }
        const auto it = items.find(account);
        // An account without a key gives an empty optional, not an exception. The key is copied
        // while the lock is held.
        return it == items.end() ? std::nullopt : std::optional{it->second};
    }
    void remove(const std::string& account)
    {
        const std::scoped_lock lock{m_mutex};
        if (failDeletes) {
            throw FakeKeyringError{};
        }
        // Erasing an absent account does nothing, so a second delete succeeds too.
        items.erase(account);
    }
    std::mutex m_mutex;
};

// A clock the test moves by hand; safe to read from any thread.
class ManualClock {
public:
    explicit ManualClock(Instant start) : m_now(std::make_shared<Shared>(start)) {}
    explicit ManualClock(std::string_view iso) : ManualClock(at(iso)) {}

    void set(Instant instant)
    {
        const std::scoped_lock lock{m_now->mutex};
        m_now->value = instant;
    }
    void set(std::string_view iso) { set(at(iso)); }
    void advance(std::chrono::milliseconds by)
    {
        const std::scoped_lock lock{m_now->mutex};
        // A negative `by` moves the clock back.
        m_now->value += by;
    }
    [[nodiscard]] Instant now() const
    {
        const std::scoped_lock lock{m_now->mutex};
        return m_now->value;
    }
    [[nodiscard]] Clock clock() const
    {
        // Captures the shared state, not `this`: the function stays usable after the ManualClock
        // is gone, and later calls of set() and advance() show through it.
        return [shared = m_now] {
            const std::scoped_lock lock{shared->mutex};
            return shared->value;
        };
    }

private:
    // Held by shared_ptr because a mutex cannot be copied. Copies of a ManualClock therefore share
    // one time.
    struct Shared {
        explicit Shared(Instant v) : value(v) {}
        std::mutex mutex;
        Instant value;
    };
    std::shared_ptr<Shared> m_now;
};

// A tick or wake source fired by the test.
class ManualEventSource final : public EventSource {
public:
    // Counts each call of start(), also one made while already active; stop() does not lower it.
    int starts = 0;
    void start() override
    {
        ++starts;
        m_active = true;
    }
    void stop() override { m_active = false; }
    [[nodiscard]] bool isActive() const override { return m_active; }
    // Emits whether or not the source is active, so a test can also fire before start() or after
    // stop().
    void fire() { emit fired(); }

private:
    bool m_active = false;
};

// One store with fakes and a private folder for its state file.
struct StoreFixture {
    // Deleted from disk along with the fixture, so a store that still writes its file should be
    // destroyed first.
    QTemporaryDir folder;
    std::shared_ptr<InMemoryKeyStorage> keys = std::make_shared<InMemoryKeyStorage>();
    ManualClock clock{"2026-12-15T12:00:00Z"};
    std::shared_ptr<ManualEventSource> tick = std::make_shared<ManualEventSource>();
    std::shared_ptr<ManualEventSource> wake = std::make_shared<ManualEventSource>();

    // QTemporaryDir makes just its own folder; the `app` folder inside it is not created here.
    [[nodiscard]] QString statePath() const { return QDir{folder.path()}.filePath(QStringLiteral("app/state.json")); }

    // Stores made from one fixture share keys, clock and event sources, and by default the state
    // file, so a second make() can play a restart.
    [[nodiscard]] MonitorStoreServices services() const
    {
        MonitorStoreServices s;
        s.keychain = keys;
        s.now = clock.clock();
        s.tickSource = tick;
        s.wakeSource = wake;
        return s;
    }

    // The store once its construction-time keyring check has answered.
    [[nodiscard]] std::unique_ptr<MonitorStore> make(std::optional<PersistedMonitorState> initial = std::nullopt,
                                                     bool withFile = true, bool schedule = true) const
    {
        auto store = std::make_unique<MonitorStore>(withFile ? std::optional{statePath()} : std::nullopt,
                                                    std::move(initial), services(), schedule);
        // Runs a nested event loop. If the check throws, the exception leaves make() and the new
        // store is destroyed.
        await(store->awaitStoredKeyCheck());
        return store;
    }
};

}  // namespace tallyglass::test
