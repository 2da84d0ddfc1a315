/*
 * Passes property reads and method calls from the bus straight to one TrayIcon, and the icon's
 * change signals back out under the protocol's names. No values are cached here, so a host that
 * reads a property after a signal gets the current one.
 */
#include "app/tray/StatusNotifierItemAdaptor.hpp"

#include "app/tray/TrayIcon.hpp"

namespace tallyglass {

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(TrayIcon* item) : QDBusAbstractAdaptor(item), m_item(item)
{
    // Automatic relaying matches signals by name, and the icon's are spelled differently, so they
    // are connected one by one.
    setAutoRelaySignals(false);
    connect(item, &TrayIcon::newTitle, this, &StatusNotifierItemAdaptor::NewTitle);
    connect(item, &TrayIcon::newIcon, this, &StatusNotifierItemAdaptor::NewIcon);
    connect(item, &TrayIcon::newToolTip, this, &StatusNotifierItemAdaptor::NewToolTip);
    connect(item, &TrayIcon::newLabel, this, &StatusNotifierItemAdaptor::XAyatanaNewLabel);
}

QString StatusNotifierItemAdaptor::title() const { return m_item->title(); }
SniIconPixmapList StatusNotifierItemAdaptor::iconPixmap() const { return m_item->iconPixmaps(); }
SniToolTip StatusNotifierItemAdaptor::toolTip() const { return m_item->sniToolTip(); }
QString StatusNotifierItemAdaptor::label() const { return m_item->label(); }
void StatusNotifierItemAdaptor::Activate(int x, int y) { m_item->activate(x, y); }
void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y) { m_item->activate(x, y); }
void StatusNotifierItemAdaptor::ContextMenu(int x, int y) { m_item->activate(x, y); }

}  // namespace tallyglass
