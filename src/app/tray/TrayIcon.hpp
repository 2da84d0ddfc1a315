#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>

#include "app/tray/StatusNotifierTypes.hpp"

class QDBusServiceWatcher;
class QSystemTrayIcon;

namespace tallyglass {

// The application's item in the desktop's tray. Where a StatusNotifierWatcher
// runs on the session bus the item is a StatusNotifierItem of its own, so the
// live title reaches hosts that show a label beside the icon; elsewhere it
// falls back to a plain tray icon with the icon and the tooltip. It follows the
// watcher coming and going, and whether anything on the desktop shows the item
// at all: a desktop may have neither a watcher with a host nor an XEmbed tray.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
    static inline const QString itemPath = QStringLiteral("/StatusNotifierItem");

    // Says whether an XEmbed tray is there to take the plain icon.
    using XEmbedTrayProbe = std::function<bool()>;
    // Qt tells nothing public when an XEmbed tray starts or quits, so while
    // the plain icon stands in, the tray is looked for this often.
    static constexpr int xembedProbeIntervalMs = 2000;

    // `xembedTray` empty asks Qt, which looks for the tray's selection on X.
    explicit TrayIcon(QDBusConnection sessionBus = QDBusConnection::sessionBus(), XEmbedTrayProbe xembedTray = {},
                      QObject* parent = nullptr);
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
    // Whether a tray host shows the item: the watcher took it and has a host,
    // or the plain icon has an XEmbed tray. None until the watcher answered.
    [[nodiscard]] std::optional<bool> hostShowsItem() const { return m_hostShowsItem; }
    // The same, with the XEmbed tray looked for again now rather than at the
    // next probe: for a decision that rests on it.
    [[nodiscard]] std::optional<bool> hostShowsItemNow();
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
    // hostShowsItem() changed, or became known.
    void hostChanged();

private slots:
    // The watcher's hosts came or went.
    void onWatcherHostsChanged();

private:
    void registerWithWatcher();
    void askWatcherForHost();
    void setRegistered(bool registered);
    void showFallback();
    void updateFallback();
    void probeXEmbedTray();
    void updateHost();

    QDBusConnection m_bus;
    QString m_serviceName;
    bool m_exported = false;
    bool m_shown = false;
    bool m_registered = false;
    bool m_watcherHasHost = false;
    // Answers still to come from the watcher before the host is known.
    int m_pendingAnswers = 0;
    std::optional<bool> m_hostShowsItem;
    QDBusServiceWatcher* m_watcher = nullptr;
    std::unique_ptr<QSystemTrayIcon> m_fallback;
    XEmbedTrayProbe m_xembedTray;
    bool m_xembedTrayFound = false;
    QTimer m_xembedProbe;

    QList<QImage> m_images;
    SniIconPixmapList m_pixmaps;
    QString m_label;
    QString m_toolTip;
};

}  // namespace tallyglass
