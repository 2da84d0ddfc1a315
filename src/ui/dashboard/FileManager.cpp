/*
 * Turns a local path into one D-Bus call and reduces the reply to a bool for the callback; the
 * wait is asynchronous, so the calling thread goes on meanwhile.
 */
#include "ui/dashboard/FileManager.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>

namespace tallyglass {

void askFileManagerToShow(const QString& path, bool selectItem, QDBusConnection bus, QObject* context,
                          std::function<void(bool shown)> done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"),
        selectItem ? QStringLiteral("ShowItems") : QStringLiteral("ShowFolders"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // This answer comes before the function returns, the others after it; a caller must cope with
    // both.
    if (!bus.isConnected()) {
        done(false);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, fileManagerCallTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         done(!finished->isError());
                     });
}

}  // namespace tallyglass
