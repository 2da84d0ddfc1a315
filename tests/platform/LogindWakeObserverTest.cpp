/*
 * Has a mocked logind announce sleep and resume, and counts how often the wake observer fires.
 * Signals arrive through the event loop some time after they are sent, so a count is read only
 * after a marker signal has come through behind them. One test puts the observer into a real store
 * to see that a resume leads to a refresh, and the last gives it a bus connection that does not
 * exist.
 */
#include "platform/LogindWakeObserver.hpp"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

#include "platform/support/DbusMockFixture.hpp"
#include "store/support/RefreshFakes.hpp"
#include "support/AwaitTask.hpp"

namespace tallyglass {
namespace {

const QString logind = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString manager = QStringLiteral("org.freedesktop.login1.Manager");

// The mock sends the signal on request. Its arguments travel as a list of variants, hence the bool
// wrapped in a QDBusVariant inside a QVariantList. The result tells whether the mock accepted the
// request, not whether the signal has arrived.
bool emitFromLogind(const test::DbusMock& mock, const QString& name, bool value)
{
    const QDBusMessage reply = mock.callMock(
        QStringLiteral("EmitSignal"),
        {manager, name, QStringLiteral("b"), QVariant::fromValue(QVariantList{QVariant::fromValue(QDBusVariant{value})})});
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Sends the sleep announcements, then a marker signal behind them; the marker
// arriving proves every earlier signal has been delivered.
int wakesAfter(test::PrivateDbusBus& bus, const test::DbusMock& mock, LogindWakeObserver& observer,
               const QList<bool>& sleeping)
{
    int wakes = 0;
    QObject::connect(&observer, &EventSource::fired, [&wakes] { ++wakes; });
    for (const bool value : sleeping) {
        EXPECT_TRUE(emitFromLogind(mock, QStringLiteral("PrepareForSleep"), value));
    }
    QEventLoop loop;
    // Connected before the marker is sent, so the marker cannot slip past the loop.
    bus.connection().connect(logind, logindPath, manager, QStringLiteral("PrepareForShutdown"), &loop,
                             SLOT(quit()));
    EXPECT_TRUE(emitFromLogind(mock, QStringLiteral("PrepareForShutdown"), false));
    // Ends the wait after fifteen seconds if the marker is lost, so the test does not hang.
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    return wakes;
}

TEST(LogindWakeObserver, FiresOnlyForTheResumeAfterSleep)
{
    test::PrivateDbusBus bus;
    const auto mock = test::DbusMock::fromTemplate(bus, QStringLiteral("logind"), logind);
    ASSERT_TRUE(mock->isRunning()) << mock->errorText().toStdString();
    LogindWakeObserver observer{bus.connection()};
    observer.start();
    ASSERT_TRUE(observer.isActive());

    // The announcement carries true before sleep and false after it. Both are sent, and only the
    // false one may count as a wake.
    EXPECT_EQ(wakesAfter(bus, *mock, observer, {true, false}), 1);
}

TEST(LogindWakeObserver, StoppedOrNeverStartedFiresNothing)
{
    test::PrivateDbusBus bus;
    const auto mock = test::DbusMock::fromTemplate(bus, QStringLiteral("logind"), logind);
    ASSERT_TRUE(mock->isRunning()) << mock->errorText().toStdString();
    LogindWakeObserver idle{bus.connection()};
    // The same two signals cross the bus, but this observer was never started.
    EXPECT_EQ(wakesAfter(bus, *mock, idle, {true, false}), 0);

    LogindWakeObserver stopped{bus.connection()};
    stopped.start();
    // Stopping must undo the subscription made by start(), not just change what isActive() says.
    stopped.stop();
    EXPECT_FALSE(stopped.isActive());
    EXPECT_EQ(wakesAfter(bus, *mock, stopped, {true, false}), 0);
}

TEST(LogindWakeObserver, ResumeLetsTheStoreRunItsDueRefresh)
{
    test::PrivateDbusBus bus;
    const auto mock = test::DbusMock::fromTemplate(bus, QStringLiteral("logind"), logind);
    ASSERT_TRUE(mock->isRunning()) << mock->errorText().toStdString();
    test::RefreshFixture f;
    MonitorStoreServices services = f.services();
    services.wakeSource = std::make_shared<LogindWakeObserver>(bus.connection());
    MonitorStore store{f.statePath(), test::RefreshFixture::keyedState(), services, true};
    test::await(store.start());
    // The refresh at start is the first key call, so a second one can only come from what follows.
    ASSERT_EQ(f.openRouter->keyCalls, 1);
    // Moves the fixture's clock far enough for another refresh to be due when the resume arrives.
    f.clock.advance(std::chrono::minutes{10});

    ASSERT_TRUE(emitFromLogind(*mock, QStringLiteral("PrepareForSleep"), false));
    // Waits for the refresh to finish, not just for its key call, so the store is not torn down in
    // the middle of it.
    EXPECT_TRUE(test::spinUntil([&] { return f.openRouter->keyCalls == 2 && !store.isRefreshing(); }));
}

TEST(LogindWakeObserver, WithoutABusStaysInactive)
{
    // Qt gives back an unconnected QDBusConnection for a name it does not know. Starting on it
    // must leave the observer inactive.
    LogindWakeObserver observer{QDBusConnection{QStringLiteral("no-such-connection")}};
    observer.start();
    EXPECT_FALSE(observer.isActive());
}

}  // namespace
}  // namespace tallyglass
