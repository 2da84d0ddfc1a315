/*
 * Presents the tray item to desktop hosts as D-Bus properties, methods and signals. QtDBus takes
 * names and types from the meta-object, so the spelling of the properties, slots and signals is
 * itself the interface and cannot be changed freely. Title, icon, tooltip and label come from the
 * TrayIcon; the other properties are constants.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QString>

#include "app/tray/StatusNotifierTypes.hpp"

namespace tallyglass {

class TrayIcon;

// The org.kde.StatusNotifierItem interface of one TrayIcon, with the
// Ayatana label that desktops such as GNOME's AppIndicator host show beside
// the icon.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ emptyText)
    Q_PROPERTY(tallyglass::SniIconPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyText)
    Q_PROPERTY(tallyglass::SniIconPixmapList OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyText)
    Q_PROPERTY(tallyglass::SniIconPixmapList AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyText)
    Q_PROPERTY(tallyglass::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ label)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)

public:
    // The icon becomes the parent and so owns the adaptor; exporting the icon with ExportAdaptors
    // puts this interface on the bus.
    explicit StatusNotifierItemAdaptor(TrayIcon* item);

    [[nodiscard]] QString category() const { return QStringLiteral("ApplicationStatus"); }
    [[nodiscard]] QString id() const { return QStringLiteral("tallyglass"); }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString status() const { return QStringLiteral("Active"); }
    [[nodiscard]] int windowId() const { return 0; }
    // With no icon name given, a host has the pixmaps to draw from.
    [[nodiscard]] QString emptyText() const { return {}; }
    [[nodiscard]] SniIconPixmapList iconPixmap() const;
    [[nodiscard]] SniIconPixmapList noPixmaps() const { return {}; }
    [[nodiscard]] SniToolTip toolTip() const;
    // False tells the host to call Activate on a primary click instead of opening a menu.
    [[nodiscard]] bool itemIsMenu() const { return false; }
    // A D-Bus object path cannot be empty, so having no menu needs a path of its own.
    [[nodiscard]] QDBusObjectPath menu() const { return QDBusObjectPath{QStringLiteral("/NO_DBUSMENU")}; }
    // Also read as the guide, from which a host works out the room the label needs.
    [[nodiscard]] QString label() const;
    [[nodiscard]] uint orderingIndex() const { return 0; }

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    // Everything the item offers sits in its panel, so the context click opens it too.
    void ContextMenu(int x, int y);
    // Accepted and ignored, so a host that sends scrolling gets no unknown-method error.
    void Scroll(int delta, const QString& orientation)
    {
        Q_UNUSED(delta);
        Q_UNUSED(orientation);
    }

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    // Carries the new text itself, whereas after NewTitle, NewIcon or NewToolTip a host has to
    // read the property.
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    TrayIcon* m_item;
};

}  // namespace tallyglass
