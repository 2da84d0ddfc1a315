/*
 * Checks a helper that runs a function on a thread pool and hands its result back to the awaiting
 * coroutine. The work runs on a pool thread, its value or exception travels back, and the
 * coroutine resumes on the calling thread through the event loop. The tests therefore need a
 * running QCoreApplication.
 */
#include "store/OffMainThread.hpp"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <QCoroTask>

#include "store/support/RefreshFakes.hpp"

namespace tallyglass {
namespace {

TEST(OffMainThread, RunsElsewhereAndResumesOnTheCallingThread)
{
    QThreadPool pool;
    QThread* worker = nullptr;
    QThread* resumedOn = nullptr;
    // The coroutine reaches its captures through this closure object, so the closure is kept in a
    // named variable that outlives the task.
    auto body = [&]() -> QCoro::Task<int> {
        const int value = co_await offMainThread(pool, [&] {
            worker = QThread::currentThread();
            return 41;
        });
        resumedOn = QThread::currentThread();
        co_return value + 1;
    };
    EXPECT_EQ(QCoro::waitFor(body()), 42);
    EXPECT_NE(worker, QCoreApplication::instance()->thread());
    EXPECT_EQ(resumedOn, QCoreApplication::instance()->thread());
}

TEST(OffMainThread, ExceptionsReachTheAwait)
{
    QThreadPool pool;
    auto body = [&]() -> QCoro::Task<std::string> {
        try {
            co_await offMainThread(pool, [] { throw std::runtime_error("keyring locked"); });
        } catch (const std::runtime_error& e) {
            co_return std::string{e.what()};
        }
        co_return std::string{};
    };
    EXPECT_EQ(QCoro::waitFor(body()), "keyring locked");

    // The same check with a function that returns a value, since the case above returns void.
    auto withValue = [&]() -> QCoro::Task<std::string> {
        try {
            co_return std::to_string(co_await offMainThread(pool, []() -> int { throw std::out_of_range("range"); }));
        } catch (const std::out_of_range& e) {
            co_return std::string{e.what()};
        }
    };
    EXPECT_EQ(QCoro::waitFor(withValue()), "range");
}

// However quickly the work ends, the code after the await runs from the event
// loop, never inside the call that started it: a store's state right after an
// action does not depend on which thread ran first.
TEST(OffMainThread, ResumesFromTheLoopEvenWhenTheWorkEndedFirst)
{
    QThreadPool pool;
    bool resumed = false;
    auto body = [&]() -> QCoro::Task<> {
        co_await offMainThread(pool, [] {});
        resumed = true;
    };
    for (int round = 0; round < 50; ++round) {
        resumed = false;
        QCoro::Task<> task = body();
        // This blocks until the work has ended without turning the event loop, so the resumption
        // can be pending but must not have run yet.
        pool.waitForDone();
        EXPECT_FALSE(resumed) << round;
        // Turning the loop now delivers it. The rounds repeat because thread timing varies.
        EXPECT_TRUE(test::spinUntil([&] { return resumed; })) << round;
    }
}

}  // namespace
}  // namespace tallyglass
