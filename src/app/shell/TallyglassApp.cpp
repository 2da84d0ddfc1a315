#include "app/shell/TallyglassApp.hpp"

#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QWidget>
#include <QWindow>

#include "app/about/AboutSettings.hpp"
#include "app/keepawake/KeepAwakeController.hpp"
#include "app/shell/AppDelegate.hpp"
#include "app/shell/DashboardPages.hpp"
#include "app/shell/DashboardWindow.hpp"
#include "app/shell/PanelPopup.hpp"
#include "app/shell/SettingsFile.hpp"
#include "app/shell/ShellEnvironment.hpp"
#include "app/tray/MenuBarLabelView.hpp"
#include "app/tray/TrayIcon.hpp"
#include "app/updates/AppUpdateButton.hpp"
#include "app/updates/AppUpdates.hpp"
#include "store/AppAppearance.hpp"
#include "store/MonitorStore.hpp"
#include "ui/dashboard/DashboardCommands.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/design/BrandImages.hpp"
#include "ui/panel/GlanceView.hpp"
#include "ui/settings/GeneralPage.hpp"
#include "ui/settings/SettingsPages.hpp"
#include "ui/settings/SetupAssistantView.hpp"

namespace tallyglass {

TallyglassApp::TallyglassApp(Parts parts, QObject* parent)
    : QObject(parent),
      m_store(std::move(parts.store)),
      m_keepAwake(std::move(parts.keepAwake)),
      m_updates(parts.updates ? std::move(parts.updates) : std::make_unique<AppUpdates>()),
      m_delegate(std::make_unique<AppDelegate>()),
      m_trayIcon(std::make_unique<TrayIcon>(parts.sessionBus, std::move(parts.xembedTray))),
      m_panel(std::make_unique<PanelPopup>()),
      m_settings(parts.settings)
{
    // Saying so once beats losing the page last open, and the notice shown,
    // without a word at every start.
    if (m_settings != nullptr) {
        if (const std::optional<QString> reason = whySettingsCannotBeSaved(*m_settings)) {
            std::fprintf(stderr, "tallyglass: the settings file %s cannot be written (%s); settings will not be kept\n",
                         qUtf8Printable(m_settings->fileName()), qUtf8Printable(*reason));
            m_store->setSettingsMessage(settingsNotSavedMessage(*reason).toStdString());
        }
    }
    m_about = new AboutSettingsButton(*m_store, false, [this] { openDashboard(); }, this);
    m_aboutAndSupport = new AboutSettingsButton(*m_store, true, [this] { openDashboard(); }, this);
    m_update = new AppUpdateButton(*m_updates, *m_store, std::nullopt, this);
    m_environment = std::make_unique<ShellEnvironment>(*m_store, *m_keepAwake, *m_update, [this] { activate(); });
    m_dashboard = std::make_unique<DashboardWindowHost>([this]() -> QMainWindow* {
        auto* window = new DashboardWindow(*m_store, *m_environment, m_settings);
        registerDashboardPages(*window);
        // The About settings page belongs to the shell.
        window->setPageFactory(DashboardSection::Kind::settings,
                               settingsDashboardPages([](QWidget* pageParent) -> QWidget* {
                                   return new AboutSettingsPage(pageParent);
                               }));
        window->setSetupSheetFactory([this](MonitorStore& store, QWidget* sheet) -> QWidget* {
            SetupAssistantView::Options options;
            options.launchAtLoginToggle = [this](QWidget* holder) {
                return m_environment->makeLaunchAtLoginToggle(holder);
            };
            options.openURL = [this](const QUrl& url) { m_environment->openURL(url); };
            return new SetupAssistantView(store, std::move(options), sheet);
        });
        // The application menu opens with the about entry and the update check.
        QMenu* menu = window->commands().applicationMenu();
        QAction* first = menu->actions().value(0);
        menu->insertAction(first, m_about);
        menu->insertAction(first, m_update);
        menu->insertSeparator(first);
        return window;
    });

    m_label = std::make_unique<MenuBarLabelView>(
        *m_store, *m_keepAwake, *m_trayIcon, [this] { startupHook(); }, [this] { openDashboard(); });
    connect(m_trayIcon.get(), &TrayIcon::activationRequested, this, &TallyglassApp::togglePanel);
    connect(m_trayIcon.get(), &TrayIcon::hostChanged, this, &TallyglassApp::followTrayHost);
    connect(m_dashboard.get(), &DashboardWindowHost::opened, this, &TallyglassApp::presentNoTrayNotice);
    connect(m_store.get(), &MonitorStore::isSetupSheetPresentedChanged, this, &TallyglassApp::presentNoTrayNotice);
    if (auto* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, m_delegate.get(), &AppDelegate::applicationWillTerminate);
    }
    m_delegate->applicationDidFinishLaunching();
}

TallyglassApp::~TallyglassApp()
{
    // Views go before the objects they read.
    m_panel.reset();
    m_dashboard.reset();
    m_label.reset();
    m_trayIcon.reset();
    m_environment.reset();
}

QCoro::Task<> TallyglassApp::launch(QStringList arguments)
{
    m_trayIcon->show();
    // The label's launch applies the appearance and opens the dashboard when
    // asked before it waits for the store, so a window opened for want of a
    // tray opens in the right colours and after the asked-for one.
    QCoro::Task<> labelLaunch = m_label->launch(std::move(arguments));
    if (!std::exchange(m_followsTrayHost, true)) {
        followTrayHost();
    }
    co_await std::move(labelLaunch);
}

void TallyglassApp::startupHook()
{
    const auto& raw = m_store->state().configuration.appearanceRawValue;
    applyAppAppearance(raw ? appAppearanceFromRaw(*raw).value_or(AppAppearance::system) : AppAppearance::system);
    m_updates->start();
    m_delegate->setShutdownHandler([this] { shutdown(); });
}

void TallyglassApp::shutdown()
{
    m_keepAwake->shutdown();
    m_store->shutdown();
}

void TallyglassApp::openDashboard()
{
    m_panel->close();
    m_dashboard->open();
}

void TallyglassApp::activate()
{
    // A desktop brings a window forward only when it asks; the dashboard is the
    // application's one window.
    if (QMainWindow* window = m_dashboard->window(); window && window->isVisible()) {
        window->raise();
        window->activateWindow();
    }
}

void TallyglassApp::togglePanel(QPoint anchor)
{
    if (!m_panel->content()) {
        auto* glance = new GlanceView(*m_store, *m_environment);
        connect(glance, &GlanceView::dashboardRequested, this, &TallyglassApp::openDashboard);
        m_panel->setContent(glance);
    }
    m_panel->toggleAt(anchor);
}

void TallyglassApp::handleRequest(SingleInstance::Request request)
{
    switch (request) {
    case SingleInstance::Request::showDashboard:
        openDashboard();
        return;
    case SingleInstance::Request::activate:
        // A start from the application list: the panel belongs to a tray
        // item, and where none shows, the window is the way in.
        if (m_trayIcon->hostShowsItemNow().value_or(false)) {
            togglePanel(QPoint{});
        } else {
            openDashboard();
        }
        return;
    }
}

void TallyglassApp::followTrayHost()
{
    if (!m_followsTrayHost) {
        return;
    }
    if (const std::optional<bool> shows = m_trayIcon->hostShowsItem(); shows.value_or(true)) {
        if (shows && m_settings != nullptr && m_settings->contains(noTrayNoticeShownKey)) {
            m_settings->remove(noTrayNoticeShownKey);
        }
        return;
    }
    openDashboard();
    if (!std::exchange(m_toldNoTray, true)) {
        // Said at every start without a tray: it costs a line, and tells one
        // who started from a terminal why a window opened.
        std::fputs("tallyglass: this desktop shows no tray item, so the dashboard window opens instead; on GNOME the "
                   "AppIndicator extension adds the tray\n",
                   stderr);
        // A modal box at every login would stand in the way; once is enough
        // to learn how to get the tray item.
        m_noTrayNoticeDue = m_settings == nullptr || !m_settings->value(noTrayNoticeShownKey).toBool();
        presentNoTrayNotice();
    }
}

void TallyglassApp::presentNoTrayNotice()
{
    QMainWindow* window = m_dashboard->window();
    if (!m_noTrayNoticeDue || window == nullptr || !window->isVisible() || m_store->isSetupSheetPresented()) {
        return;
    }
    if (QWindow* handle = window->windowHandle(); handle != nullptr && !handle->isExposed()) {
        handle->installEventFilter(this);
        return;
    }
    m_noTrayNoticeDue = false;
    if (m_settings != nullptr) {
        m_settings->setValue(noTrayNoticeShownKey, true);
    }
    auto* notice =
        new QMessageBox(QMessageBox::Information, QStringLiteral("Tallyglass"), noTrayText, QMessageBox::Ok, window);
    notice->setObjectName(QStringLiteral("noTrayNotice"));
    if (const QIcon icon = applicationIcon(); !icon.isNull()) {
        notice->setIconPixmap(icon.pixmap(64, 64));
    }
    notice->setInformativeText(noTrayAdvice);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setWindowModality(Qt::WindowModal);
    notice->open();
}

bool TallyglassApp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose) {
        if (auto* handle = qobject_cast<QWindow*>(watched); handle != nullptr && handle->isExposed()) {
            handle->removeEventFilter(this);
            presentNoTrayNotice();
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tallyglass
