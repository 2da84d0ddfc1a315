/*
 * Runs the notification adapter against a private D-Bus bus and checks the permission it reports,
 * the errors it raises and the arguments that reach a mock daemon's Notify method. Where all three
 * parts are used, the bus comes first, then the daemon, then the adapter on the bus's connection,
 * and destruction takes them down in reverse. The failure tests take a layer away: no daemon, a
 * daemon that has stopped, or no bus.
 */
#include "platform/SystemMonitorNotifications.hpp"

#include <vector>

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QVariantMap>

#include "platform/support/DbusMockFixture.hpp"
#include "support/AwaitTask.hpp"

namespace tallyglass {
namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");

// The arguments of every Notify call the mock daemon received, oldest first.
std::vector<QVariantList> notifyCalls(const test::DbusMock& daemon)
{
    // A mock that cannot be asked yields an empty list, so the callers' size assertion fails
    // before anything is indexed.
    return daemon.methodCalls(QStringLiteral("Notify")).value_or(std::vector<QVariantList>{});
}

QVariantMap hintsOf(const QVariant& value)
{
    // A nested dictionary arrives still packed as a QDBusArgument inside the QVariant; streaming
    // it out is what turns it into a map.
    QVariantMap map;
    value.value<QDBusArgument>() >> map;
    return map;
}

TEST(SystemMonitorNotifications, PostsOneNotificationWithTheAppNameAndTheDefaultSound)
{
    test::PrivateDbusBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();
    const auto daemon = test::DbusMock::fromTemplate(bus, QStringLiteral("notification_daemon"), service);
    ASSERT_TRUE(daemon->isRunning()) << daemon->errorText().toStdString();
    SystemMonitorNotifications notifications{bus.connection()};

    EXPECT_EQ(test::await(notifications.permission()), MonitorNotificationPermission::allowed);
    EXPECT_TRUE(test::await(notifications.requestAuthorization()));
    test::await(notifications.post("OpenRouter key needs attention", "Ops & <CI> has expired.",
                                   "tallyglass-key-health-1"));

    const auto calls = notifyCalls(*daemon);
    ASSERT_EQ(calls.size(), 1U);
    const auto& args = calls.front();
    // The checks below index by position, so the count is asserted first.
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), QStringLiteral("Tallyglass"));
    // Zero replaces no earlier notification, so this one is new.
    EXPECT_EQ(args[1].toUInt(), 0U);
    EXPECT_EQ(args[3].toString(), QStringLiteral("OpenRouter key needs attention"));
    // The mock daemon reads bodies as markup, so outside text is escaped.
    EXPECT_EQ(args[4].toString(), QStringLiteral("Ops &amp; &lt;CI&gt; has expired."));
    EXPECT_EQ(hintsOf(args[6]).value(QStringLiteral("sound-name")).toString(),
              QStringLiteral("message-new-instant"));
    // Minus one leaves the expiry time to the server.
    EXPECT_EQ(args[7].toInt(), -1);
}

TEST(SystemMonitorNotifications, PlainTextServerGetsTheBodyAsWritten)
{
    test::PrivateDbusBus bus;
    // With "body" as the only capability the daemon does not announce markup, so an escaped
    // "&amp;" would be shown literally; the ampersand has to arrive as written.
    const auto daemon = test::DbusMock::fromTemplate(bus, QStringLiteral("notification_daemon"), service,
                                                     QStringLiteral(R"({"capabilities": "body"})"));
    ASSERT_TRUE(daemon->isRunning()) << daemon->errorText().toStdString();
    SystemMonitorNotifications notifications{bus.connection()};

    test::await(notifications.post("Tallyglass", "A & B", "id"));

    const auto calls = notifyCalls(*daemon);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls.front()[4].toString(), QStringLiteral("A & B"));
}

TEST(SystemMonitorNotifications, WithoutAServiceIsUnavailableAndPostingFails)
{
    test::PrivateDbusBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();
    SystemMonitorNotifications notifications{bus.connection()};

    // The private bus activates no services, so nothing can start a daemon in answer to these
    // calls.
    EXPECT_EQ(test::await(notifications.permission()), MonitorNotificationPermission::unavailable);
    EXPECT_FALSE(test::await(notifications.requestAuthorization()));
    EXPECT_THROW(test::await(notifications.post("Tallyglass", "x", "id")), DesktopNotificationError);
}

TEST(SystemMonitorNotifications, ServiceThatLeftIsUnavailable)
{
    test::PrivateDbusBus bus;
    const auto daemon = test::DbusMock::fromTemplate(bus, QStringLiteral("notification_daemon"), service);
    ASSERT_TRUE(daemon->isRunning()) << daemon->errorText().toStdString();
    SystemMonitorNotifications notifications{bus.connection()};
    // The adapter has to see the daemon first; otherwise the last check could not show that
    // permission is asked afresh rather than remembered.
    ASSERT_EQ(test::await(notifications.permission()), MonitorNotificationPermission::allowed);

    daemon->stop();
    ASSERT_TRUE(bus.waitForNameGone(service));

    EXPECT_EQ(test::await(notifications.permission()), MonitorNotificationPermission::unavailable);
}

TEST(SystemMonitorNotifications, WithoutABusIsUnavailable)
{
    // Looking up a name that was never registered gives a QDBusConnection that is not connected.
    SystemMonitorNotifications notifications{QDBusConnection{QStringLiteral("no-such-connection")}};

    EXPECT_EQ(test::await(notifications.permission()), MonitorNotificationPermission::unavailable);
    EXPECT_THROW(test::await(notifications.post("Tallyglass", "x", "id")), DesktopNotificationError);
}

}  // namespace
}  // namespace tallyglass
