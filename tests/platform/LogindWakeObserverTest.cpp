#include "platform/LogindWakeObserver.hpp"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include "platform/support/DbusMockFixture.hpp"

namespace tallyglass {
namespace {

const QString logind = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString manager = QStringLiteral("org.freedesktop.login1.Manager");

// Sends the sleep announcements, then a marker signal behind them; the marker
// arriving proves every earlier signal has been delivered.
int wakesAfter(test::DbusMockFixture& bus, LogindWakeObserver& observer, const QList<bool>& sleeping)
{
    int wakes = 0;
    QObject::connect(&observer, &EventSource::fired, [&wakes] { ++wakes; });
    for (const bool value : sleeping) {
        EXPECT_TRUE(bus.emitSignal(logind, logindPath, manager, QStringLiteral("PrepareForSleep"),
                                   QStringLiteral("b"), {value}));
    }
    QEventLoop loop;
    bus.connection().connect(logind, logindPath, manager, QStringLiteral("PrepareForShutdown"), &loop,
                             SLOT(quit()));
    EXPECT_TRUE(bus.emitSignal(logind, logindPath, manager, QStringLiteral("PrepareForShutdown"),
                               QStringLiteral("b"), {false}));
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    return wakes;
}

TEST(LogindWakeObserver, FiresOnlyForTheResumeAfterSleep)
{
    test::DbusMockFixture bus;
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("logind"), logind));
    LogindWakeObserver observer{bus.connection()};
    observer.start();
    ASSERT_TRUE(observer.isActive());

    EXPECT_EQ(wakesAfter(bus, observer, {true, false}), 1);
}

TEST(LogindWakeObserver, StoppedOrNeverStartedFiresNothing)
{
    test::DbusMockFixture bus;
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("logind"), logind));
    LogindWakeObserver idle{bus.connection()};
    EXPECT_EQ(wakesAfter(bus, idle, {true, false}), 0);

    LogindWakeObserver stopped{bus.connection()};
    stopped.start();
    stopped.stop();
    EXPECT_FALSE(stopped.isActive());
    EXPECT_EQ(wakesAfter(bus, stopped, {true, false}), 0);
}

TEST(LogindWakeObserver, WithoutABusStaysInactive)
{
    LogindWakeObserver observer{QDBusConnection{QStringLiteral("no-such-connection")}};
    observer.start();
    EXPECT_FALSE(observer.isActive());
}

}  // namespace
}  // namespace tallyglass
