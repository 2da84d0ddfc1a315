#include "store/OffMainThread.hpp"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <QCoroTask>

namespace tallyglass {
namespace {

TEST(OffMainThread, RunsElsewhereAndResumesOnTheCallingThread)
{
    QThreadPool pool;
    QThread* worker = nullptr;
    QThread* resumedOn = nullptr;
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

    auto withValue = [&]() -> QCoro::Task<std::string> {
        try {
            co_return std::to_string(co_await offMainThread(pool, []() -> int { throw std::out_of_range("range"); }));
        } catch (const std::out_of_range& e) {
            co_return std::string{e.what()};
        }
    };
    EXPECT_EQ(QCoro::waitFor(withValue()), "range");
}

}  // namespace
}  // namespace tallyglass
