#include <algorithm>
#include <cstddef>
#include <cstdio>

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QSessionManager>
#include <QSettings>
#include <QTimer>

#include "app/keepawake/KeepAwakeController.hpp"
#include "app/shell/CommandLine.hpp"
#include "app/shell/DataFolderLock.hpp"
#include "app/shell/ProcessSignals.hpp"
#include "app/shell/SingleInstance.hpp"
#include "app/shell/StartFailure.hpp"
#include "app/shell/TallyglassApp.hpp"
#include "app/shell/TerminationSignals.hpp"
#include "app/updates/AppUpdates.hpp"
#include "core/services/CurlHttpTransport.hpp"
#include "core/services/HeapMemory.hpp"
#include "platform/LaunchConfiguration.hpp"
#include "store/AtomicFile.hpp"
#include "store/MonitorStore.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/DesktopColorScheme.hpp"

namespace {

// What a start that cannot go on says first, in its dialog.
const QString cannotStart = QStringLiteral("Tallyglass cannot start");

}  // namespace

int main(int argc, char** argv)
{
    // Answered before anything starts: no display is needed to read the
    // version, and a mistyped option neither hands over nor takes a lock.
    const tallyglass::CommandLine commandLine =
        tallyglass::CommandLine::parse({argv, static_cast<std::size_t>(std::max(argc, 0))});
    switch (commandLine.action) {
    case tallyglass::CommandLine::Action::run:
        break;
    case tallyglass::CommandLine::Action::showHelp:
        std::fputs(tallyglass::helpText().c_str(), stdout);
        return 0;
    case tallyglass::CommandLine::Action::showVersion:
        std::fputs(tallyglass::versionText(TALLYGLASS_VERSION).c_str(), stdout);
        return 0;
    case tallyglass::CommandLine::Action::refuse:
        std::fputs(tallyglass::errorText(commandLine.problem).c_str(), stderr);
        return 2;
    }

    tallyglass::setUpProcessSignals();

    // The allocator's and libcurl's process-wide set-ups must happen before
    // any thread exists.
    tallyglass::setUpHeap();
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

    // The command line as read above, Qt's options and their values left out.
    QStringList arguments{QApplication::arguments().value(0)};
    if (commandLine.showDashboard) {
        arguments.append(QStringLiteral("--show-dashboard"));
    }
    tallyglass::SingleInstance instance;
    switch (instance.claim()) {
    case tallyglass::SingleInstance::Claim::primary:
        break;
    case tallyglass::SingleInstance::Claim::secondary:
        if (instance.handOver(arguments)) {
            return 0;
        }
        return tallyglass::refuseStart(cannotStart,
                                       QStringLiteral("Another Tallyglass is running but does not answer. Quit it, "
                                                      "or end its process, and start Tallyglass again."));
    case tallyglass::SingleInstance::Claim::unavailable:
        // Running beats refusing to start: the data folder's lock below still
        // keeps a second writer out.
        std::fputs("tallyglass: the runtime folder is unusable; later starts cannot hand over to this one\n", stderr);
        break;
    }

    // Held until the process ends, past the store's last save.
    const QString stateFile = tallyglass::MonitorStore::defaultStateURL();
    tallyglass::DataFolderLock dataLock{QFileInfo{stateFile}.absolutePath()};
    const QString dataFolder = QDir::toNativeSeparators(dataLock.folder());
    const tallyglass::DataFolderLock::Outcome locked = dataLock.take();
    switch (locked) {
    case tallyglass::DataFolderLock::Outcome::held:
        // Holding the lock, this is the only process that saves: a pending
        // save beside the state file is one an earlier run was killed in the
        // middle of. Without the lock it may be another run's save in flight.
        tallyglass::removeAbandonedPendingFiles(stateFile);
        break;
    case tallyglass::DataFolderLock::Outcome::readOnly:
        // Nothing can write there, so there is no writer to keep out: the
        // program runs on what the folder holds and saves nothing.
        std::fprintf(stderr, "tallyglass: the data folder %s is read-only (%s); nothing will be saved\n",
                     qUtf8Printable(dataFolder), qUtf8Printable(dataLock.errorText()));
        break;
    case tallyglass::DataFolderLock::Outcome::heldByAnother:
        // Another environment's start, whose runtime folder this one cannot reach.
        return tallyglass::refuseStart(
            cannotStart, QStringLiteral("The data in %1 is in use by another Tallyglass, one that runs in another "
                                        "session or environment. Quit that one to start Tallyglass here.")
                             .arg(dataFolder));
    case tallyglass::DataFolderLock::Outcome::failed:
        return tallyglass::refuseStart(
            cannotStart, QStringLiteral("Cannot lock the data folder %1: %2.").arg(dataFolder, dataLock.errorText()));
    }

#ifndef QT_NO_SESSIONMANAGER
    // The desktop's session must not bring the dashboard back at the next
    // login: starting at login is the autostart entry's business.
    QObject::connect(&application, &QGuiApplication::saveStateRequest, &application,
                     [](QSessionManager& manager) { manager.setRestartHint(QSessionManager::RestartNever); });
#endif

    // A stop by signal is not put to the windows, any of which could turn a
    // quit() down: the loop ends, and the shutdown runs as on Quit.
    tallyglass::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &tallyglass::TerminationSignals::terminationRequested, &application,
                     [] { QCoreApplication::exit(0); });

    tallyglass::DesktopColorScheme colorScheme{tallyglass::Appearance::instance()};

    // Per-user values of the shell (the dashboard's section, the no-tray
    // notice) live apart from the state file.
    QSettings settings;
    tallyglass::TallyglassApp::Parts parts;
    parts.settings = &settings;
    {
        // A large state file takes a while to read and parse before the loop
        // runs; a stop meanwhile has nothing to wait for.
        const tallyglass::TerminationSignals::ImmediateStop stopAtOnce;
        parts.store = tallyglass::launchConfiguredMonitorStore();
    }
    if (locked == tallyglass::DataFolderLock::Outcome::readOnly) {
        parts.store->runWithoutSaving(dataLock.errorText().toStdString());
    }
    parts.keepAwake = std::make_unique<tallyglass::KeepAwakeController>();
    parts.updates = std::make_unique<tallyglass::AppUpdates>();
    tallyglass::TallyglassApp app{std::move(parts)};
    QObject::connect(&instance, &tallyglass::SingleInstance::requestReceived, &app,
                     &tallyglass::TallyglassApp::handleRequest);

    QTimer::singleShot(0, &app, [&app, arguments] { app.launch(arguments); });
    return QApplication::exec();
}
