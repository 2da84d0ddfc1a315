/*
 * Checks for a notification service and posts to it with asynchronous D-Bus calls, so the calling
 * thread is not blocked while a reply is pending. post() first asks the server whether it renders
 * markup and escapes the body to suit. The coroutines use m_bus after they have been suspended, so
 * the object must outlive the tasks it hands out.
 */
#include "platform/SystemMonitorNotifications.hpp"

#include <utility>

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

#include <QCoroDBus>

namespace tallyglass {
namespace {

const QString notificationService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationPath = QStringLiteral("/org/freedesktop/Notifications");
const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");

QDBusMessage notificationCall(const QString& method)
{
    // The service name is passed twice because the interface has the same name; busCall() does
    // likewise for the bus itself.
    return QDBusMessage::createMethodCall(notificationService, notificationPath, notificationService, method);
}

QDBusMessage busCall(const QString& method)
{
    return QDBusMessage::createMethodCall(busService, busPath, busService, method);
}

bool isReply(const QDBusMessage& message)
{
    // Callers read the first argument straight after this check, so a reply without arguments
    // counts as none.
    return message.type() == QDBusMessage::ReplyMessage && !message.arguments().isEmpty();
}

}  // namespace

SystemMonitorNotifications::SystemMonitorNotifications(QDBusConnection sessionBus)
    : m_bus{std::move(sessionBus)}
{
}

QCoro::Task<MonitorNotificationPermission> SystemMonitorNotifications::permission()
{
    if (!m_bus.isConnected()) {
        co_return MonitorNotificationPermission::unavailable;
    }
    auto hasOwner = busCall(QStringLiteral("NameHasOwner"));
    hasOwner << notificationService;
    const QDBusMessage ownerReply = co_await m_bus.asyncCall(hasOwner);
    // Both tests are needed: isReply() only says that the bus answered, and the answer itself may
    // be false.
    if (isReply(ownerReply) && ownerReply.arguments().constFirst().toBool()) {
        co_return MonitorNotificationPermission::allowed;
    }
    // A service the bus can start on demand counts as present.
    const QDBusMessage activatable = co_await m_bus.asyncCall(busCall(QStringLiteral("ListActivatableNames")));
    if (isReply(activatable) && activatable.arguments().constFirst().toStringList().contains(notificationService)) {
        co_return MonitorNotificationPermission::allowed;
    }
    co_return MonitorNotificationPermission::unavailable;
}

QCoro::Task<bool> SystemMonitorNotifications::serverRendersMarkup()
{
    const QDBusMessage reply = co_await m_bus.asyncCall(notificationCall(QStringLiteral("GetCapabilities")));
    // A failed query counts as no markup, and post() then sends the body unchanged.
    co_return isReply(reply) && reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
}

// The strings are taken by value so that they live in the coroutine: title is still read after the
// first suspension, when a caller's reference could be dangling.
QCoro::Task<> SystemMonitorNotifications::post(std::string title, std::string body, std::string identifier)
{
    // The notification protocol numbers notifications itself; the caller's
    // identifier only has to be unique on the caller's side.
    Q_UNUSED(identifier);
    if (!m_bus.isConnected()) {
        throw DesktopNotificationError{"No session bus for desktop notifications."};
    }
    // Key and model names come from outside; a server that reads the body as
    // markup must show them as they are.
    QString text = QString::fromStdString(body);
    if (co_await serverRendersMarkup()) {
        text = text.toHtmlEscaped();
    }
    auto notify = notificationCall(QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}};
    // Order and types follow the Notify signature, which is why the second argument is unsigned:
    // 0U asks for a new notification instead of replacing one. The final -1 leaves the display
    // time to the server.
    notify << QStringLiteral("Tallyglass") << 0U << QString{} << QString::fromStdString(title) << text << QStringList{} << hints << -1;
    const QDBusMessage reply = co_await m_bus.asyncCall(notify);
    // Only the message type matters here, as the number the server returns is not used.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw DesktopNotificationError{reply.errorMessage().toStdString()};
    }
}

QCoro::Task<bool> SystemMonitorNotifications::requestAuthorization()
{
    // Nothing is prompted for; the answer is the same check that permission() makes.
    co_return co_await permission() == MonitorNotificationPermission::allowed;
}

}  // namespace tallyglass
