/*
 * Puts the item in the desktop's tray by one of two routes. show() exports it on the session bus
 * and registers it with the StatusNotifier watcher; when that fails or the watcher goes away, a
 * QSystemTrayIcon serves until a registration succeeds. Replies come asynchronously and are
 * counted in m_pendingAnswers, so that updateHost() announces a change only when none is
 * outstanding. The setters store the content for both routes: bus hosts are told by signal, the
 * fallback is updated directly.
 */
#include "app/tray/TrayIcon.hpp"

#include "app/tray/StatusNotifierItemAdaptor.hpp"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace tallyglass {

namespace {

const QString applicationTitle = QStringLiteral("Tallyglass");

}  // namespace


// The process id keeps bus names apart: process 4321 uses org.kde.StatusNotifierItem-4321-1. An
// empty probe function is replaced by Qt's own check for a tray.
TrayIcon::TrayIcon(QDBusConnection sessionBus, XEmbedTrayProbe xembedTray, QObject* parent)
    : QObject(parent),
      m_bus(std::move(sessionBus)),
      m_serviceName(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid())),
      m_xembedTray(xembedTray ? std::move(xembedTray) : XEmbedTrayProbe{&QSystemTrayIcon::isSystemTrayAvailable})
{
    // Comes before the adaptor, whose properties use these types.
    registerStatusNotifierTypes();
    new StatusNotifierItemAdaptor(this);
    m_xembedProbe.setInterval(xembedProbeIntervalMs);
    connect(&m_xembedProbe, &QTimer::timeout, this, &TrayIcon::probeXEmbedTray);
}

TrayIcon::~TrayIcon()
{
    if (m_exported) {
        m_bus.unregisterObject(itemPath);
        m_bus.unregisterService(m_serviceName);
    }
}

void TrayIcon::show()
{
    if (m_shown) {
        return;
    }
    m_shown = true;
    if (m_bus.isConnected()) {
        // The object is exported before the name is claimed, so whoever sees the name can already
        // find the item.
        m_exported = m_bus.registerObject(itemPath, this, QDBusConnection::ExportAdaptors);
        m_exported = m_exported && m_bus.registerService(m_serviceName);
    }
    if (m_exported) {
        m_watcher = new QDBusServiceWatcher(watcherService, m_bus,
                                            QDBusServiceWatcher::WatchForRegistration |
                                                QDBusServiceWatcher::WatchForUnregistration,
                                            this);
        connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayIcon::registerWithWatcher);
        connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
            // With the watcher gone, its last answer about hosts no longer holds. If it returns,
            // serviceRegistered leads back to registerWithWatcher().
            setRegistered(false);
            m_watcherHasHost = false;
            showFallback();
        });
        // Hosts come and go while the watcher stays: a panel restarting, say.
        for (const char* change : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
            // The slot is looked up by name at run time, so onWatcherHostsChanged() must remain a
            // slot.
            m_bus.connect(watcherService, watcherPath, watcherService, QString::fromLatin1(change), this,
                          SLOT(onWatcherHostsChanged()));
        }
    }
    // Checked after the service watcher is connected, so a watcher that starts in between is not
    // missed.
    if (m_exported && m_bus.interface() && m_bus.interface()->isServiceRegistered(watcherService).value()) {
        registerWithWatcher();
    } else {
        showFallback();
    }
}

void TrayIcon::registerWithWatcher()
{
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherService,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    ++m_pendingAnswers;
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        // Lowered first, because showFallback() ends in updateHost(), which does nothing while an
        // answer is outstanding.
        --m_pendingAnswers;
        if (finished->isError()) {
            setRegistered(false);
            showFallback();
            return;
        }
        // Dropped only once the watcher has accepted the item, so a failed attempt leaves the
        // fallback in place.
        m_fallback.reset();
        m_xembedProbe.stop();
        setRegistered(true);
        // Being registered is not yet being shown: a watcher can run with no host to draw the
        // item.
        askWatcherForHost();
    });
}

void TrayIcon::askWatcherForHost()
{
    QDBusMessage get = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    ++m_pendingAnswers;
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        --m_pendingAnswers;
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        // A watcher that cannot say counts as one without a host, as Qt's own tray icon takes it.
        m_watcherHasHost = !reply.isError() && reply.value().variant().toBool();
        updateHost();
    });
}

void TrayIcon::onWatcherHostsChanged()
{
    // Without a registration the fallback decides what is shown, and a later registration asks
    // about hosts itself.
    if (m_registered) {
        askWatcherForHost();
    }
}

void TrayIcon::setRegistered(bool registered)
{
    if (m_registered != registered) {
        m_registered = registered;
        emit registrationChanged();
    }
}

void TrayIcon::showFallback()
{
    // Failed registrations can lead here repeatedly; the existing icon stays and only the host
    // state is worked out again.
    if (m_fallback) {
        updateHost();
        return;
    }
    m_fallback = std::make_unique<QSystemTrayIcon>();
    connect(m_fallback.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context ||
            reason == QSystemTrayIcon::DoubleClick) {
            const QRect place = m_fallback->geometry();
            // Points to the middle of the icon's bottom edge: an icon 22 wide at x 100 gives x
            // 110. Without a valid geometry the point is null.
            emit activationRequested(place.isValid() ? QPoint{place.center().x(), place.bottom()} : QPoint{});
        }
    });
    updateFallback();
    // Shown even with no tray to take it: Qt docks it when one starts.
    m_fallback->show();
    emit registrationChanged();
    // The timer runs until a registration succeeds, so trays that start or stop later are noticed.
    // The direct call gives a first answer without waiting for an interval.
    m_xembedProbe.start();
    probeXEmbedTray();
}

void TrayIcon::probeXEmbedTray()
{
    m_xembedTrayFound = m_xembedTray();
    updateHost();
}

void TrayIcon::updateHost()
{
    // Nothing is lost by returning: the handler of the last reply leads here again.
    if (m_pendingAnswers > 0) {
        return;
    }
    // A registered item depends on the watcher's host alone, so without one the result is false
    // even if an XEmbed tray was found.
    const bool shows = m_registered ? m_watcherHasHost : m_fallback != nullptr && m_xembedTrayFound;
    if (m_hostShowsItem != shows) {
        m_hostShowsItem = shows;
        emit hostChanged();
    }
}

std::optional<bool> TrayIcon::hostShowsItemNow()
{
    // The fallback's tray can be probed on the spot. For a registered item the last settled answer
    // is returned, without a new question to the watcher.
    if (m_fallback) {
        probeXEmbedTray();
    }
    return m_hostShowsItem;
}

void TrayIcon::updateFallback()
{
    // The setters call this on either route; showFallback() calls it again to hand over what was
    // set earlier.
    if (!m_fallback) {
        return;
    }
    QIcon icon;
    for (const QImage& image : m_images) {
        icon.addPixmap(QPixmap::fromImage(image));
    }
    m_fallback->setIcon(icon);
    m_fallback->setToolTip(m_toolTip);
}

void TrayIcon::setIcon(const QList<QImage>& images)
{
    // Kept as images for a fallback created later, and as pixmaps ready for property reads. Unlike
    // the label and the tooltip, icons are not compared, so each call emits newIcon.
    m_images = images;
    m_pixmaps.clear();
    for (const QImage& image : images) {
        m_pixmaps.append(SniIconPixmap::fromImage(image));
    }
    updateFallback();
    emit newIcon();
}

void TrayIcon::setLabel(const QString& label)
{
    if (m_label == label) {
        return;
    }
    m_label = label;
    // The same text serves as label and as guide.
    emit newLabel(m_label, m_label);
    emit newTitle();
}

void TrayIcon::setToolTip(const QString& toolTip)
{
    if (m_toolTip == toolTip) {
        return;
    }
    m_toolTip = toolTip;
    updateFallback();
    emit newToolTip();
}

QString TrayIcon::title() const
{
    return applicationTitle;
}

SniToolTip TrayIcon::sniToolTip() const
{
    return SniToolTip{{}, {}, applicationTitle, m_toolTip};
}

void TrayIcon::activate(int x, int y)
{
    // A click at 0, 0 goes out as a null point, the same value the fallback sends when its
    // geometry is not valid.
    emit activationRequested(x == 0 && y == 0 ? QPoint{} : QPoint{x, y});
}

}  // namespace tallyglass

