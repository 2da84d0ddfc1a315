// Clear Cache and Quit right after a save, as a person meets them: whatever
// the background write is doing at that moment, the action answers and the
// file holds what it should.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include "store/StateFile.hpp"
#include "store/support/ActionFakes.hpp"
#include "store/support/RefreshFakes.hpp"
#include "support/HangGuard.hpp"

namespace tallyglass {
namespace {

using test::actions::ActionFixture;

QByteArray readAll(const QString& path)
{
    QFile file{path};
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray{};
}

// A save that has landed, so that the save thread waits for the next one as it
// does in a running program; then one or two more saves and `round % 6` turns
// of the event loop. Across the rounds the action lands while the newest write
// waits for the thread, while it runs, after it ended but before the store
// heard of it, and after.
void saveThenSaveAgain(MonitorStore& store, const QString& path, int round)
{
    store.changeState([&](PersistedMonitorState& s) { s.budget.dailyBudget = -round; });
    store.save();
    const QByteArray landed = stateFile::encode(store.state());
    ASSERT_TRUE(test::spinUntil([&] { return readAll(path) == landed; }));
    QCoreApplication::processEvents();
    for (int step = 0; step <= round % 2; ++step) {
        store.changeState([&](PersistedMonitorState& s) { s.budget.dailyBudget = round * 2 + step; });
        store.save();
    }
    for (int turn = 0; turn < round % 6; ++turn) {
        QCoreApplication::processEvents();
        if (round % 4 == 3) {
            std::this_thread::sleep_for(std::chrono::microseconds{200 * turn});
        }
    }
}

// No model is tracked: a clear would read the catalog again, and that read's
// own save would race the saves the test makes.
PersistedMonitorState withCachedData()
{
    PersistedMonitorState s;
    s.snapshots.push_back(UsageSnapshot{});
    s.apiKeys.push_back(OpenRouterAPIKey{});
    return s;
}

TEST(SaveRace, ClearCacheRightAfterASaveAnswersAndTheFileHoldsTheClear)
{
    ActionFixture fx;
    auto store = fx.store(withCachedData());
    store->saveInBackground();
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        store->changeState([](PersistedMonitorState& s) { s.snapshots.push_back(UsageSnapshot{}); });
        saveThenSaveAgain(*store, fx.statePath(), round);
        {
            const test::HangGuard guard{"Clear Cache right after a save"};
            ASSERT_EQ(store->clearLocalCache(), std::nullopt);
        }
        ASSERT_TRUE(store->state().snapshots.empty());
        ASSERT_EQ(readAll(fx.statePath()), stateFile::encode(store->state()));
    }
}

// Quit asks the store to shut down; a stop by signal takes the same way. The
// store's end without a shutdown (a test, a failed start) must not hang either.
TEST(SaveRace, QuitRightAfterASaveEndsAndTheFileHoldsTheNewestState)
{
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        ActionFixture fx;
        auto store = fx.store(withCachedData());
        store->saveInBackground();
        saveThenSaveAgain(*store, fx.statePath(), round);
        const QByteArray newest = stateFile::encode(store->state());
        const test::HangGuard guard{"the store's end right after a save"};
        if (round % 2 == 0) {
            store->shutdown();
            ASSERT_EQ(readAll(fx.statePath()), newest);
        }
        store.reset();
        ASSERT_EQ(readAll(fx.statePath()), newest);
    }
}

}  // namespace
}  // namespace tallyglass
