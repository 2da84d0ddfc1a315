#include <cstdio>

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QSessionManager>
#include <QSettings>
#include <QTimer>

#include "app/keepawake/KeepAwakeController.hpp"
#include "app/shell/DataFolderLock.hpp"
#include "app/shell/ProcessSignals.hpp"
#include "app/shell/SingleInstance.hpp"
#include "app/shell/TallyglassApp.hpp"
#include "app/shell/TerminationSignals.hpp"
#include "app/updates/AppUpdates.hpp"
#include "core/services/CurlHttpTransport.hpp"
#include "platform/LaunchConfiguration.hpp"
#include "store/AtomicFile.hpp"
#include "store/MonitorStore.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/DesktopColorScheme.hpp"

int main(int argc, char** argv)
{
    tallyglass::setUpProcessSignals();

    // libcurl's process-wide set-up must happen before any thread exists.
    tallyglass::initializeHttp();

    QApplication application{argc, argv};
    QApplication::setApplicationName(QStringLiteral("tallyglass"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tallyglass"));
    QApplication::setOrganizationName(QStringLiteral("tallyglass"));
    QApplication::setApplicationVersion(QStringLiteral(TALLYGLASS_VERSION));
    // Matches resources/tallyglass.desktop, so desktops group the windows under it.
    QApplication::setDesktopFileName(QStringLiteral("tallyglass"));
    // The tray item keeps the application alive; closing the dashboard only hides it.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = QApplication::arguments();
    tallyglass::SingleInstance instance;
    switch (instance.claim()) {
    case tallyglass::SingleInstance::Claim::primary:
        break;
    case tallyglass::SingleInstance::Claim::secondary:
        if (instance.handOver(arguments)) {
            return 0;
        }
        std::fputs("tallyglass: another instance is running but does not answer\n", stderr);
        return 1;
    case tallyglass::SingleInstance::Claim::unavailable:
        // Running beats refusing to start: the data folder's lock below still
        // keeps a second writer out.
        std::fputs("tallyglass: the runtime folder is unusable; later starts cannot hand over to this one\n", stderr);
        break;
    }

    // Held until the process ends, past the store's last save.
    const QString stateFile = tallyglass::MonitorStore::defaultStateURL();
    tallyglass::DataFolderLock dataLock{QFileInfo{stateFile}.absolutePath()};
    switch (dataLock.take()) {
    case tallyglass::DataFolderLock::Outcome::held:
        // Holding the lock, this is the only process that saves: a pending
        // save beside the state file is one an earlier run was killed in the
        // middle of. Without the lock it may be another run's save in flight.
        tallyglass::removeAbandonedPendingFiles(stateFile);
        break;
    case tallyglass::DataFolderLock::Outcome::heldByAnother:
        // Another environment's start, whose runtime folder this one cannot reach.
        std::fprintf(stderr, "tallyglass: the data in %s is in use by another Tallyglass\n",
                     qUtf8Printable(QDir::toNativeSeparators(dataLock.folder())));
        return 1;
    case tallyglass::DataFolderLock::Outcome::failed:
        std::fprintf(stderr, "tallyglass: cannot lock the data folder %s: %s\n",
                     qUtf8Printable(QDir::toNativeSeparators(dataLock.folder())), qUtf8Printable(dataLock.errorText()));
        return 1;
    }

#ifndef QT_NO_SESSIONMANAGER
    // The desktop's session must not bring the dashboard back at the next
    // login: starting at login is the autostart entry's business.
    QObject::connect(&application, &QGuiApplication::saveStateRequest, &application,
                     [](QSessionManager& manager) { manager.setRestartHint(QSessionManager::RestartNever); });
#endif

    tallyglass::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &tallyglass::TerminationSignals::terminationRequested, &application,
                     [] { QCoreApplication::quit(); });

    tallyglass::DesktopColorScheme colorScheme{tallyglass::Appearance::instance()};

    // Per-user values of the dashboard (its selected section) live apart from the state file.
    QSettings dashboardSettings;
    tallyglass::TallyglassApp::Parts parts;
    parts.dashboardStorage = &dashboardSettings;
    {
        // A large state file takes a while to read and parse before the loop
        // runs; a stop meanwhile has nothing to wait for.
        const tallyglass::TerminationSignals::ImmediateStop stopAtOnce;
        parts.store = tallyglass::launchConfiguredMonitorStore();
    }
    parts.keepAwake = std::make_unique<tallyglass::KeepAwakeController>();
    parts.updates = std::make_unique<tallyglass::AppUpdates>();
    tallyglass::TallyglassApp app{std::move(parts)};
    QObject::connect(&instance, &tallyglass::SingleInstance::requestReceived, &app,
                     &tallyglass::TallyglassApp::handleRequest);

    QTimer::singleShot(0, &app, [&app, arguments] { app.launch(arguments); });
    return QApplication::exec();
}
