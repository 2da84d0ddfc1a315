/*
 * Checks how starts of the program that share a runtime folder settle which one runs, and how a
 * later one passes its request on over a local socket. The running instance answers from the event
 * loop of the test's thread, while handOver() blocks its caller. Each exchange therefore puts the
 * caller on a second thread and keeps this thread's loop turning until the caller is done. The
 * other tests cover a left-over socket file, a folder that cannot be made, nobody listening and a
 * line that is no request.
 */
#include "app/shell/SingleInstance.hpp"

#include <gtest/gtest.h>

#include <future>
#include <optional>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

namespace tallyglass {
namespace {

// Hands over from a thread of its own, as a second process would, while this
// thread's loop lets the running instance answer.
bool handOverFromElsewhere(const SingleInstance& later, const QStringList& arguments)
{
    auto done = std::async(std::launch::async, [&] { return later.handOver(arguments, 10000); });
    // A wait of zero only asks whether the answer is there. Blocking here would stop the loop that
    // has to give it, and the hand-over would run into its 10 seconds.
    while (done.wait_for(std::chrono::milliseconds{0}) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done.get();
}

TEST(SingleInstance, ALaterStartHandsItsRequestToTheRunningOne)
{
    QTemporaryDir runtime;
    SingleInstance first{runtime.path()};
    ASSERT_EQ(first.claim(), SingleInstance::Claim::primary);
    EXPECT_TRUE(first.isPrimary());
    EXPECT_TRUE(QFileInfo{first.socketPath()}.exists());

    std::vector<SingleInstance::Request> received;
    QObject::connect(&first, &SingleInstance::requestReceived,
                     [&](SingleInstance::Request request) { received.push_back(request); });

    SingleInstance second{runtime.path()};
    EXPECT_EQ(second.claim(), SingleInstance::Claim::secondary);
    EXPECT_FALSE(second.isPrimary());
    EXPECT_TRUE(handOverFromElsewhere(second, {QStringLiteral("tallyglass"), QStringLiteral("--show-dashboard")}));
    EXPECT_TRUE(handOverFromElsewhere(second, {QStringLiteral("tallyglass")}));
    // The order is that of the two hand-overs: the dashboard argument becomes showDashboard, the
    // bare program name becomes activate.
    EXPECT_EQ(received, (std::vector{SingleInstance::Request::showDashboard, SingleInstance::Request::activate}));
}

// Opening the window a later start asks for can keep the running one busy
// for a while: the later start has its answer before that, not after.
TEST(SingleInstance, TheLaterStartIsAnsweredBeforeItsRequestIsCarriedOut)
{
    QTemporaryDir runtime;
    SingleInstance first{runtime.path()};
    ASSERT_EQ(first.claim(), SingleInstance::Claim::primary);
    SingleInstance second{runtime.path()};
    ASSERT_EQ(second.claim(), SingleInstance::Claim::secondary);

    std::future<bool> handedOver;
    std::optional<bool> answeredWhileBusy;
    // Runs inside processEvents() below, so handedOver is already set when it is waited on. Were
    // the answer sent only after this returned, the later start would give up and yield false, or
    // the 30 seconds would pass and leave the optional empty; both fail the last check.
    QObject::connect(&first, &SingleInstance::requestReceived, [&](SingleInstance::Request) {
        // Busy until the later start gave up waiting, or had its answer.
        if (handedOver.wait_for(std::chrono::seconds{30}) == std::future_status::ready) {
            answeredWhileBusy = handedOver.get();
        }
    });
    handedOver = std::async(std::launch::async, [&] { return second.handOver({QStringLiteral("tallyglass")}); });
    // Longer than the 30 seconds the slot may take, so the slot's own wait ends first.
    const QDeadlineTimer deadline{std::chrono::seconds{40}};
    while (!answeredWhileBusy && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(answeredWhileBusy, true);
}

TEST(SingleInstance, ASocketLeftByACrashDoesNotBlockTheNextStart)
{
    QTemporaryDir runtime;
    // A process that crashed leaves its socket file behind, with nobody listening.
    QFile stale{QDir{runtime.path()}.filePath(QStringLiteral("tallyglass.socket"))};
    // Opening for writing creates the file, which is enough to occupy the socket's name.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    SingleInstance next{runtime.path()};
    EXPECT_EQ(next.claim(), SingleInstance::Claim::primary);
}

TEST(SingleInstance, AFolderThatCannotBeMadeIsUnavailableNotAnotherInstance)
{
    QTemporaryDir runtime;
    QFile blocker{QDir{runtime.path()}.filePath(QStringLiteral("file"))};
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The parent of "run" is a plain file, so the folder cannot be created whatever rights the
    // test runs with.
    SingleInstance instance{QDir{runtime.path()}.filePath(QStringLiteral("file/run"))};
    EXPECT_EQ(instance.claim(), SingleInstance::Claim::unavailable);
    EXPECT_FALSE(instance.isPrimary());
}

TEST(SingleInstance, NobodyToHandOverToIsAFailure)
{
    QTemporaryDir runtime;
    const SingleInstance alone{runtime.path()};
    // Nobody claimed the folder, so there is no listener; the short limit keeps the failure quick.
    EXPECT_FALSE(alone.handOver({QStringLiteral("tallyglass")}, 300));
}

TEST(SingleInstance, AnUnknownLineGetsNoAnswerAndNoRequest)
{
    QTemporaryDir runtime;
    SingleInstance first{runtime.path()};
    ASSERT_EQ(first.claim(), SingleInstance::Claim::primary);
    int requests = 0;
    QObject::connect(&first, &SingleInstance::requestReceived, [&] { ++requests; });

    // The path is copied in, and the socket lives wholly on this thread, where the blocking waits
    // need no event loop.
    auto reply = std::async(std::launch::async, [path = first.socketPath()] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(5000)) {
            // Differs from the empty reply expected below, so a failed connection cannot pass for
            // a refusal.
            return QByteArray{"no connection"};
        }
        socket.write("rm -rf\n");
        socket.waitForBytesWritten(5000);
        // Returns once the other side closes, or after 5 seconds; what is read next is all that
        // arrived until then.
        socket.waitForDisconnected(5000);
        return socket.readAll();
    });
    while (reply.wait_for(std::chrono::milliseconds{0}) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(reply.get(), QByteArray{});
    EXPECT_EQ(requests, 0);
}

}  // namespace
}  // namespace tallyglass
