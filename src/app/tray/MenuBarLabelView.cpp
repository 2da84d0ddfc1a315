/*
 * Keeps the tray item in step with the store and keep-awake. Their change signals lead to
 * refresh(), which rebuilds the whole content and hands on label and tooltip, but draws the icon
 * again only when the symbol differs or the appearance has changed. launch() stands apart from
 * this and starts the store once.
 */
#include "app/tray/MenuBarLabelView.hpp"

#include <QByteArray>

#include "app/keepawake/KeepAwakeController.hpp"
#include "app/tray/TrayIcon.hpp"
#include "app/tray/MenuBarLabelInputs.hpp"
#include "store/MonitorStore.hpp"
#include "ui/design/Appearance.hpp"

namespace tallyglass {

MenuBarLabelView::MenuBarLabelView(MonitorStore& store, KeepAwakeController& awake, TrayIcon& item,
                                   std::function<void()> onStartup, std::function<void()> openDashboard,
                                   QObject* parent)
    : QObject(parent),
      m_store(store),
      m_awake(awake),
      m_item(item),
      m_onStartup(std::move(onStartup)),
      m_openDashboard(std::move(openDashboard))
{
    connect(&store, &MonitorStore::stateChanged, this, &MenuBarLabelView::refresh);
    connect(&store, &MonitorStore::isRefreshingChanged, this, &MenuBarLabelView::refresh);
    connect(&store, &MonitorStore::isRefreshingProvidersChanged, this, &MenuBarLabelView::refresh);
    connect(&awake, &KeepAwakeController::isActiveChanged, this, &MenuBarLabelView::refresh);
    connect(&Appearance::instance(), &Appearance::changed, this, [this] {
        // The tint can change while the symbol stays the same, so the content is marked as missing
        // to force a new icon.
        m_hasContent = false;
        refresh();
    });
    refresh();
}

void MenuBarLabelView::refresh()
{
    MenuBarLabelContent next = menuBarLabel(menuBarLabelInputs(m_store, m_awake));
    // Compared before the move below overwrites the old symbol.
    const bool iconChanged = !m_hasContent || next.statusSymbol != m_content.statusSymbol;
    m_content = std::move(next);
    if (iconChanged) {
        m_item.setIcon(iconImages(m_content.statusSymbol, trayTint()));
    }
    m_hasContent = true;
    m_item.setLabel(QString::fromStdString(m_content.title));
    m_item.setToolTip(QString::fromStdString(m_content.statusDescription));
}

QCoro::Task<> MenuBarLabelView::launch(QStringList arguments)
{
    if (m_onStartup) {
        m_onStartup();
    }
    if (m_hasHandledLaunch) {
        co_return;
    }
    // Set before the co_await, so a second launch() while the store is starting runs only the
    // hook.
    m_hasHandledLaunch = true;
    if (arguments.contains(QStringLiteral("--show-dashboard")) && m_openDashboard) {
        m_openDashboard();
    }
    co_await m_store.start();
}

QColor MenuBarLabelView::trayTint()
{
    // Most panels are dark whatever the windows are; GNOME's always is.
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP").toLower();
    // The variable can list several names, as in "ubuntu:GNOME", so part of it is enough.
    if (Appearance::current() == ColorScheme::dark || desktop.contains("gnome") || desktop.contains("unity")) {
        return QColor{0xf5, 0xf5, 0xf7};
    }
    return QColor{0x1d, 0x1d, 0x1f};
}

QList<QImage> MenuBarLabelView::iconImages(const std::optional<std::string>& status, const QColor& tint)
{
    QList<QImage> images;
    for (const int height : {16, 22, 32, 48}) {
        // The ratio brings the canvas to the wanted pixel height: for 22 it is 22 / 14, about
        // 1.57, and the wide canvas becomes 52 by 22 pixels.
        QImage image = menuIcon(status, tint, static_cast<qreal>(height) / trayIconHeight);
        if (!image.isNull()) {
            images.append(std::move(image));
        }
    }
    return images;
}

}  // namespace tallyglass
