#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDBusConnection>
#include <QObject>
#include <QPoint>
#include <QStringList>

#include <QCoroTask>

#include "app/keepawake/KeepAwakeController.hpp"
#include "app/shell/SingleInstance.hpp"
#include "app/updates/AppUpdates.hpp"
#include "store/MonitorStore.hpp"

class QSettings;

namespace tallyglass {

class AboutSettingsButton;
class AppDelegate;
class AppUpdateButton;
class DashboardWindowHost;
class MenuBarLabelView;
class PanelPopup;
class TrayIcon;

class TallyglassApp;
class ShellEnvironment;

// The application: owns the store, keep-awake and the update wrapper for the
// life of the process and hands them to the tray item, its panel and the
// dashboard window. It runs the launch task and, when the application quits,
// the shutdown: keep-awake first, then the store.
class TallyglassApp : public QObject {
    Q_OBJECT

public:
    struct Parts {
        std::unique_ptr<MonitorStore> store;
        std::unique_ptr<KeepAwakeController> keepAwake;
        std::unique_ptr<AppUpdates> updates;
        QDBusConnection sessionBus = QDBusConnection::sessionBus();
        // Says whether an XEmbed tray is there; none asks Qt.
        std::function<bool()> xembedTray;
        // Per-user values kept apart from the state file: the dashboard's
        // selected section, and whether the no-tray notice was shown. None
        // keeps them for this run only.
        QSettings* settings = nullptr;
    };

    explicit TallyglassApp(Parts parts, QObject* parent = nullptr);
    ~TallyglassApp() override;

    TallyglassApp(const TallyglassApp&) = delete;
    TallyglassApp& operator=(const TallyglassApp&) = delete;

    [[nodiscard]] MonitorStore& store() const { return *m_store; }
    [[nodiscard]] KeepAwakeController& keepAwake() const { return *m_keepAwake; }
    [[nodiscard]] AppUpdates& updates() const { return *m_updates; }
    [[nodiscard]] AppDelegate& delegate() const { return *m_delegate; }
    [[nodiscard]] TrayIcon& trayIcon() const { return *m_trayIcon; }
    [[nodiscard]] MenuBarLabelView& label() const { return *m_label; }
    [[nodiscard]] PanelPopup& panel() const { return *m_panel; }
    [[nodiscard]] DashboardWindowHost& dashboard() const { return *m_dashboard; }
    [[nodiscard]] AboutSettingsButton& aboutAction() const { return *m_about; }
    [[nodiscard]] AboutSettingsButton& aboutAndSupportAction() const { return *m_aboutAndSupport; }
    [[nodiscard]] AppUpdateButton& updateAction() const { return *m_update; }
    [[nodiscard]] ShellEnvironment& environment() const { return *m_environment; }

    // What a desktop without a tray host gets told, over the dashboard window.
    static inline const QString noTrayText = QStringLiteral("This desktop shows no tray item");
    static inline const QString noTrayAdvice = QStringLiteral(
        "Tallyglass keeps running and opens this window instead. To bring the window back, start Tallyglass again "
        "from the application list.\n\n"
        "To get the tray item on GNOME, install and turn on the AppIndicator and KStatusNotifierItem Support "
        "extension (Debian package gnome-shell-extension-appindicator). On other desktops, add a system tray or "
        "status notifier area to the panel.");

    // Set once the no-tray notice was shown, cleared once a tray host shows
    // the item: a desktop without a tray is told of it once, not at every
    // start, and again after a tray came and went.
    static inline const QString noTrayNoticeShownKey = QStringLiteral("tray.noTrayNoticeShown");

    // Shows the tray item and runs the launch task with the command line.
    // From then on, whenever nothing shows the tray item, the dashboard opens.
    QCoro::Task<> launch(QStringList arguments);

    // Appearance, update wrapper, shutdown handler; safe to repeat.
    void startupHook();
    // Opens the dashboard window and brings it to the front.
    void openDashboard();
    // Opens (or closes) the panel at the tray item.
    void togglePanel(QPoint anchor);
    // What a later start of the program asked for.
    void handleRequest(SingleInstance::Request request);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void shutdown();
    void activate();
    // Opens the dashboard when no tray host shows the item, and says why:
    // on the error output once a run, in the notice once until a tray host
    // shows the item.
    void followTrayHost();
    // Puts the notice over the shown dashboard once nothing else is in front:
    // the setup sheet goes first, and a notice shown before the window
    // manager maps the window can end up beneath it.
    void presentNoTrayNotice();

    std::unique_ptr<MonitorStore> m_store;
    std::unique_ptr<KeepAwakeController> m_keepAwake;
    std::unique_ptr<AppUpdates> m_updates;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<TrayIcon> m_trayIcon;
    std::unique_ptr<MenuBarLabelView> m_label;
    std::unique_ptr<PanelPopup> m_panel;
    std::unique_ptr<ShellEnvironment> m_environment;
    std::unique_ptr<DashboardWindowHost> m_dashboard;
    AboutSettingsButton* m_about = nullptr;
    AboutSettingsButton* m_aboutAndSupport = nullptr;
    AppUpdateButton* m_update = nullptr;
    QSettings* m_settings = nullptr;
    bool m_followsTrayHost = false;
    bool m_toldNoTray = false;
    bool m_noTrayNoticeDue = false;
};

}  // namespace tallyglass
