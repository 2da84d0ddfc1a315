#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

namespace tallyglass {

class Appearance;

// Follows the desktop's light/dark preference through the XDG settings portal
// and hands it to the appearance. Without a reachable portal the appearance
// keeps what the platform palette showed at start.
class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    explicit DesktopColorScheme(Appearance& appearance, QDBusConnection bus = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);

    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString interface = QStringLiteral("org.freedesktop.portal.Settings");

    // Whether the portal's change signal reaches this watcher; without it only
    // the scheme read at start counts.
    [[nodiscard]] bool followsChanges() const { return m_followsChanges; }

signals:
    // After the first answer of the portal, or its failure, has been handled.
    void ready();

private slots:
    // Takes the whole message, so that no argument type has to be known to the
    // bus before the signal can be delivered.
    void onSettingChanged(const QDBusMessage& message);

private:
    void readInitial();
    void take(const QVariant& value);

    Appearance& m_appearance;
    QDBusConnection m_bus;
    bool m_followsChanges = false;
};

}  // namespace tallyglass
