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

// Sends the two sleep announcements and a marker signal behind them; the marker
// arriving proves every earlier signal has been delivered.
int wakesAfter(test::DbusMockFixture& bus, LogindWakeObserver& observer, const QList<bool>& sleeping)
{
    int wakes = 0;
    QObject::connect(&observer, &LogindWakeObserver::didWake, [&wakes] { ++wakes; });
    for (const bool value : sleeping) {
        EXPECT_TRUE(bus.emitSignal(logind, logindPath, manager, QStringLiteral("PrepareForSleep"),
                                   QStringLiteral("b"), {value}));
    }
    QEventLoop loop;
    QObject marker;
    bus.connection().connect(logind, logindPath, manager, QStringLiteral("PrepareForShutdown"), &loop,
                             SLOT(quit()));
    EXPECT_TRUE(bus.emitSignal(logind, logindPath, manager, QStringLiteral("PrepareForShutdown"),
                               QStringLiteral("b"), {false}));
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    return wakes;
}

TEST(LogindWakeObserver, ReportsOnlyTheResumeAfterSleep)
{
    test::DbusMockFixture bus;
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("logind"), logind));
    LogindWakeObserver observer{bus.connection()};
    ASSERT_TRUE(observer.isObserving());

    EXPECT_EQ(wakesAfter(bus, observer, {true, false}), 1);
}

TEST(LogindWakeObserver, WithoutABusObservesNothing)
{
    LogindWakeObserver observer{QDBusConnection{QStringLiteral("no-such-connection")}};
    EXPECT_FALSE(observer.isObserving());
}

}  // namespace
}  // namespace tallyglass
