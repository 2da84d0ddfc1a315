#pragma once

#include <memory>

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include "app/tray/StatusNotifierTypes.hpp"

class QDBusServiceWatcher;
class QSystemTrayIcon;

namespace tallyglass {

// The application's item in the desktop's tray. Where a StatusNotifierWatcher
// runs on the session bus the item is a StatusNotifierItem of its own, so the
// live title reaches hosts that show a label beside the icon; elsewhere it
// falls back to a plain tray icon with the icon and the tooltip. It follows the
// watcher coming and going.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
    static inline const QString itemPath = QStringLiteral("/StatusNotifierItem");

    explicit TrayIcon(QDBusConnection sessionBus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~TrayIcon() override;

    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Shows the item: registers with the watcher, or shows the fallback.
    void show();

    // The icon at the sizes the hosts pick from, largest last.
    void setIcon(const QList<QImage>& images);
    // The live title beside the icon; empty shows the icon alone.
    void setLabel(const QString& label);
    void setToolTip(const QString& toolTip);

    [[nodiscard]] bool isRegistered() const { return m_registered; }
    [[nodiscard]] bool usesFallback() const { return m_fallback != nullptr; }
    [[nodiscard]] const QString& serviceName() const { return m_serviceName; }
    [[nodiscard]] const QString& label() const { return m_label; }
    [[nodiscard]] const QString& toolTip() const { return m_toolTip; }
    [[nodiscard]] QSystemTrayIcon* fallbackIcon() const { return m_fallback.get(); }

    // Read through the StatusNotifierItem interface.
    [[nodiscard]] QString title() const;
    [[nodiscard]] SniIconPixmapList iconPixmaps() const { return m_pixmaps; }
    [[nodiscard]] SniToolTip sniToolTip() const;

    // Called by the D-Bus interface.
    void activate(int x, int y);

signals:
    // The user clicked the item; a null point when the host gave no position.
    void activationRequested(QPoint position);

    // The protocol's change signals, relayed by the D-Bus interface.
    void newTitle();
    void newIcon();
    void newToolTip();
    void newLabel(const QString& label, const QString& guide);

    void registrationChanged();

private:
    void registerWithWatcher();
    void setRegistered(bool registered);
    void showFallback();
    void updateFallback();

    QDBusConnection m_bus;
    QString m_serviceName;
    bool m_exported = false;
    bool m_shown = false;
    bool m_registered = false;
    QDBusServiceWatcher* m_watcher = nullptr;
    std::unique_ptr<QSystemTrayIcon> m_fallback;

    QList<QImage> m_images;
    SniIconPixmapList m_pixmaps;
    QString m_label;
    QString m_toolTip;
};

}  // namespace tallyglass
