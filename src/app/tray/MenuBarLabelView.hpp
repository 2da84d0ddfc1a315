#pragma once

#include <functional>

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QStringList>

#include <QCoroTask>

#include "app/tray/MenuBarLabel.hpp"

namespace tallyglass {

class KeepAwakeController;
class MonitorStore;
class TrayIcon;

// The tray item's label: keeps the item's icon, live title and tooltip in step
// with the store and keep-awake, and carries the application's launch task.
class MenuBarLabelView : public QObject {
    Q_OBJECT

public:
    // `onStartup` is the application's startup hook; `openDashboard` opens
    // the dashboard window and brings the application to the front.
    MenuBarLabelView(MonitorStore& store, KeepAwakeController& awake, TrayIcon& item,
                     std::function<void()> onStartup, std::function<void()> openDashboard,
                     QObject* parent = nullptr);

    [[nodiscard]] const MenuBarLabelContent& content() const { return m_content; }
    [[nodiscard]] bool hasHandledLaunch() const { return m_hasHandledLaunch; }

    // Runs the startup hook every time; the first time also opens the
    // dashboard when `arguments` hold exactly "--show-dashboard", then starts
    // the store.
    QCoro::Task<> launch(QStringList arguments);

    // Recomputes the content and hands it to the item.
    void refresh();

    // The icon colour for the tray: light marks for dark panels.
    [[nodiscard]] static QColor trayTint();
    // The icon at the heights hosts pick from (16, 22, 32 and 48 pixels).
    [[nodiscard]] static QList<QImage> iconImages(const std::optional<std::string>& status, const QColor& tint);

private:
    MonitorStore& m_store;
    KeepAwakeController& m_awake;
    TrayIcon& m_item;
    std::function<void()> m_onStartup;
    std::function<void()> m_openDashboard;
    bool m_hasHandledLaunch = false;
    MenuBarLabelContent m_content;
    bool m_hasContent = false;
};

}  // namespace tallyglass
