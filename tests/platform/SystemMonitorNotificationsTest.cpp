#include "platform/SystemMonitorNotifications.hpp"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QVariantMap>

#include <QCoroTask>

#include "platform/support/DbusMockFixture.hpp"
#include "support/AwaitTask.hpp"

namespace tallyglass {
namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

QVariantMap hintsOf(const QVariant& value)
{
    QVariantMap map;
    value.value<QDBusArgument>() >> map;
    return map;
}

TEST(SystemMonitorNotifications, PostsOneNotificationWithTheAppNameAndTheDefaultSound)
{
    test::DbusMockFixture bus;
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("notification_daemon"), service));
    SystemMonitorNotifications notifications{bus.connection()};

    EXPECT_EQ(test::await(notifications.permission()), MonitorNotificationPermission::allowed);
    EXPECT_TRUE(test::await(notifications.requestAuthorization()));
    test::await(notifications.post("OpenRouter key needs attention",
                                      "Ops & <CI> has expired.",
                                      "tallyglass-key-health-1"));

    const auto calls = bus.methodCalls(service, path, QStringLiteral("Notify"));
    ASSERT_EQ(calls.size(), 1U);
    const auto& args = calls.front();
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), QStringLiteral("Tallyglass"));
    EXPECT_EQ(args[1].toUInt(), 0U);
    EXPECT_EQ(args[3].toString(), QStringLiteral("OpenRouter key needs attention"));
    // The mock daemon reads bodies as markup, so outside text is escaped.
    EXPECT_EQ(args[4].toString(), QStringLiteral("Ops &amp; &lt;CI&gt; has expired."));
    EXPECT_EQ(hintsOf(args[6]).value(QStringLiteral("sound-name")).toString(),
              QStringLiteral("message-new-instant"));
    EXPECT_EQ(args[7].toInt(), -1);
}

TEST(SystemMonitorNotifications, PlainTextServerGetsTheBodyAsWritten)
{
    test::DbusMockFixture bus;
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("notification_daemon"), service,
                                  QStringLiteral(R"({"capabilities": "body"})")));
    SystemMonitorNotifications notifications{bus.connection()};

    test::await(notifications.post("Tallyglass", "A & B", "id"));

    const auto calls = bus.methodCalls(service, path, QStringLiteral("Notify"));
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls.front()[4].toString(), QStringLiteral("A & B"));
}

TEST(SystemMonitorNotifications, ActivatableServiceCountsAsAllowed)
{
    test::DbusMockFixture bus;
    ASSERT_TRUE(bus.makeActivatable(QStringLiteral("notification_daemon"), service));
    SystemMonitorNotifications notifications{bus.connection()};

    EXPECT_EQ(test::await(notifications.permission()), MonitorNotificationPermission::allowed);
}

TEST(SystemMonitorNotifications, WithoutAServiceIsUnavailableAndPostingFails)
{
    test::DbusMockFixture bus;
    ASSERT_TRUE(bus.isRunning());
    SystemMonitorNotifications notifications{bus.connection()};

    EXPECT_EQ(test::await(notifications.permission()), MonitorNotificationPermission::unavailable);
    EXPECT_FALSE(test::await(notifications.requestAuthorization()));
    EXPECT_THROW(test::await(notifications.post("Tallyglass", "x",
                                                   "id")),
                 DesktopNotificationError);
}

TEST(SystemMonitorNotifications, WithoutABusIsUnavailable)
{
    SystemMonitorNotifications notifications{QDBusConnection{QStringLiteral("no-such-connection")}};

    EXPECT_EQ(test::await(notifications.permission()), MonitorNotificationPermission::unavailable);
    EXPECT_THROW(test::await(notifications.post("Tallyglass", "x",
                                                   "id")),
                 DesktopNotificationError);
}

}  // namespace
}  // namespace tallyglass
