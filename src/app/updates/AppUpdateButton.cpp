/*
 * Carries a press of the update action through to its outcome. With an updater controller the
 * press is handed over to it; otherwise press() awaits the store's release check, fallbackAlert()
 * turns the result into plain data, and the presenter shows it. The links are filtered when the
 * alert is built, so the default presenter opens just the targets it finds there. The action's
 * enabled state follows whichever of the two would handle the next press.
 */
#include "app/updates/AppUpdateButton.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

#include "app/about/AppMetadata.hpp"
#include "app/updates/AppUpdates.hpp"
#include "core/services/CurlHttpTransport.hpp"
#include "store/MonitorStore.hpp"
#include "ui/design/BrandImages.hpp"
#include "app/shell/ActionIcons.hpp"

namespace tallyglass {

namespace {

// The feed is outside input, and what the browser fetches from here may be a
// program: only an https address is opened, as for the store's update link.
std::optional<QUrl> secureWebAddress(const std::optional<std::string>& text)
{
    // Two tests in turn: the text must pass as a web address, then the parsed scheme must be
    // https. QUrl gives the scheme in lower case, so "HTTPS" in capitals does not fail the
    // comparison. None stands for both an absent and a refused address.
    if (!text || !isWebURL(*text)) {
        return std::nullopt;
    }
    QUrl url{QString::fromStdString(*text)};
    if (url.scheme() != QLatin1String("https")) {
        return std::nullopt;
    }
    return url;
}

// The system a release's download must be for, as the user knows it.
QString platformName(CpuArchitecture architecture)
{
    // There is no default case, so a compiler that checks switches over enums can point out an
    // architecture added later.
    switch (architecture) {
    case CpuArchitecture::x86_64:
        return QStringLiteral("Linux on x86_64");
    case CpuArchitecture::aarch64:
        return QStringLiteral("Linux on aarch64");
    case CpuArchitecture::other:
        break;
    }
    return QStringLiteral("this computer");
}

}  // namespace

QString FallbackAlert::title(Button button)
{
    switch (button) {
    case Button::ok:
        return QStringLiteral("OK");
    case Button::downloadUpdate:
        return QStringLiteral("Download Update");
    case Button::viewReleaseNotes:
        return QStringLiteral("View Release Notes");
    case Button::later:
        return QStringLiteral("Later");
    }
    // Reached only by a value outside the enum.
    return {};
}

FallbackAlert fallbackAlert(const std::optional<UpdateCheckResult>& result,
                            const std::optional<std::string>& errorMessage, const QString& runningVersion,
                            CpuArchitecture architecture)
{
    FallbackAlert alert;
    // No result means the check itself failed. The store's message explains it when there is one.
    if (!result) {
        alert.style = FallbackAlert::Style::warning;
        alert.messageText = QStringLiteral("Update check unavailable");
        alert.informativeText = errorMessage ? QString::fromStdString(*errorMessage)
                                             : QStringLiteral("Could not check for updates.");
        alert.buttons = {FallbackAlert::Button::ok};
        return alert;
    }
    alert.style = FallbackAlert::Style::informational;
    if (const auto* upToDate = std::get_if<UpToDate>(&*result)) {
        alert.messageText = QStringLiteral("Tallyglass is up to date");
        alert.informativeText = QStringLiteral("You are running Tallyglass ") +
                                QString::fromStdString(upToDate->currentVersion) + QLatin1Char('.');
        alert.buttons = {FallbackAlert::Button::ok};
        return alert;
    }
    // The up-to-date case has returned above. std::get throws on any other alternative, so a
    // further kind of result would need its own branch before this line.
    const auto& update = std::get<UpdateAvailable>(*result);
    alert.messageText =
        QStringLiteral("Tallyglass ") + QString::fromStdString(update.version) + QStringLiteral(" is available");
    alert.informativeText = QStringLiteral("You are currently running Tallyglass ") + runningVersion + QLatin1Char('.');
    // An empty target does not tell a missing address from a refused one; the branches below look
    // at update.downloadURL for that.
    alert.releaseNotesTarget = secureWebAddress(update.releaseURL);
    alert.downloadTarget = secureWebAddress(update.downloadURL);
    // A refused link is not offered as a button that would close the alert
    // and open nothing, and a button that opens something other than its name
    // says is explained: either way the alert says why. A release whose files
    // are all for other systems (a macOS disk image) reaches here with no
    // download at all, refused for what it is rather than for its link.
    const QString platform = platformName(architecture);
    // Without a page there is nothing for a download button to fall back on, so that button stays
    // only if the download's own address passed. "View Release Notes" is left out in all three
    // cases.
    if (!alert.releaseNotesTarget) {
        if (!update.downloadURL) {
            alert.informativeText += QStringLiteral("\n\nThis release has no download for ") + platform +
                                     QStringLiteral(", and its page is not a secure (https) address, so Tallyglass "
                                                    "does not open it.");
            alert.buttons = {FallbackAlert::Button::ok};
        } else if (!alert.downloadTarget) {
            alert.informativeText += QStringLiteral("\n\nThis release\u2019s links are not secure (https) addresses, "
                                                    "so Tallyglass does not open them.");
            alert.buttons = {FallbackAlert::Button::ok};
        } else {
            alert.informativeText += QStringLiteral("\n\nThis release\u2019s page is not a secure (https) address, "
                                                    "so Tallyglass does not open it.");
            alert.buttons = {FallbackAlert::Button::downloadUpdate, FallbackAlert::Button::later};
        }
        return alert;
    }
    if (!alert.downloadTarget) {
        // "Download Update" still leads somewhere: the page, which says how
        // else the release can be had.
        alert.downloadTarget = alert.releaseNotesTarget;
        // The choice rests on update.downloadURL because downloadTarget has just been filled with
        // the page. With no download on an aarch64 build the text ends "This release has no
        // download for Linux on aarch64, so “Download Update” opens its page."
        alert.informativeText +=
            update.downloadURL
                ? QStringLiteral("\n\nThis release\u2019s download for ") + platform +
                      QStringLiteral(" is not a secure (https) address, so \u201cDownload Update\u201d opens its "
                                     "page.")
                : QStringLiteral("\n\nThis release has no download for ") + platform +
                      QStringLiteral(", so \u201cDownload Update\u201d opens its page.");
    }
    // The order matters: presentFallbackAlert() makes the first button the default one.
    alert.buttons = {FallbackAlert::Button::downloadUpdate, FallbackAlert::Button::viewReleaseNotes,
                     FallbackAlert::Button::later};
    return alert;
}

AppUpdateButton::AppUpdateButton(AppUpdates& updates, MonitorStore& store, std::optional<QString> systemImage,
                                 QObject* parent)
    : QAction(QStringLiteral("Check for Updates\u2026"), parent),
      m_updates(updates),
      m_store(store),
      m_presenter(&AppUpdateButton::presentFallbackAlert)
{
    if (systemImage) {
        setIcon(symbolIcon(systemImage->toStdString()));
    }
    // One connection for each value updateEnabled() reads; a new input there needs its signal
    // connected here as well.
    connect(&updates, &AppUpdates::canCheckChanged, this, &AppUpdateButton::updateEnabled);
    connect(&updates, &AppUpdates::controllerChanged, this, &AppUpdateButton::updateEnabled);
    connect(&store, &MonitorStore::isCheckingForUpdatesChanged, this, &AppUpdateButton::updateEnabled);
    // The returned task is dropped. A QCoro task starts at once and runs on to its end without
    // being held, so the check still completes.
    connect(this, &QAction::triggered, this, [this] { press(); });
    // The signals report only later changes, so the first state is set by hand.
    updateEnabled();
}

void AppUpdateButton::updateEnabled()
{
    // Without a controller the action is disabled while the store is checking, which keeps a
    // second click from starting another check.
    setEnabled(m_updates.controller() ? m_updates.canCheck() : !m_store.isCheckingForUpdates());
}

QCoro::Task<> AppUpdateButton::press()
{
    if (UpdaterController* controller = m_updates.controller()) {
        // press() is public and can be called while the action is disabled, so the flag is tested
        // again.
        if (m_updates.canCheck()) {
            controller->checkForUpdates();
        }
        co_return;
    }
    // The action may be destroyed while the check is awaited. The guard lives in the coroutine's
    // frame and turns null then, so it must be tested after the wait before any member is touched.
    const QPointer<AppUpdateButton> guard{this};
    const std::optional<UpdateCheckResult> result =
        co_await m_store.checkForUpdates(AppMetadata::shortVersion().toStdString());
    if (!guard) {
        co_return;
    }
    // The message is read after the wait, so that it belongs to the check that has just ended. The
    // architecture is left to its default, that of the build.
    const FallbackAlert alert = fallbackAlert(result, m_store.updateStatusMessage(), AppMetadata::shortVersion());
    // Calling an empty std::function throws, so an empty presenter means no alert is shown.
    if (m_presenter) {
        m_presenter(alert);
    }
}

void AppUpdateButton::presentFallbackAlert(const FallbackAlert& alert)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Tallyglass"));
    // The application's icon takes the place of the style's symbol, so warning and informational
    // alerts differ in icon only when there is none.
    const QIcon icon = applicationIcon();
    if (!icon.isNull()) {
        box.setIconPixmap(icon.pixmap(64, 64));
    } else {
        box.setIcon(alert.style == FallbackAlert::Style::warning ? QMessageBox::Warning : QMessageBox::Information);
    }
    box.setText(alert.messageText);
    box.setInformativeText(alert.informativeText);
    // clickedButton() returns a widget, so each one is remembered with the choice it stands for.
    std::vector<std::pair<QAbstractButton*, FallbackAlert::Button>> buttons;
    for (const auto button : alert.buttons) {
        // Each alert built above holds exactly one of "OK" and "Later". As the single reject
        // button QMessageBox takes it for Escape and for closing the window, so dismissing the
        // alert opens nothing.
        const auto role = button == FallbackAlert::Button::later || button == FallbackAlert::Button::ok
                              ? QMessageBox::RejectRole
                              : QMessageBox::AcceptRole;
        buttons.emplace_back(box.addButton(FallbackAlert::title(button), role), button);
    }
    if (!buttons.empty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front().first));
    }
    box.raise();
    box.activateWindow();
    // Blocks in a nested event loop, so the rest of the application keeps running meanwhile.
    // Afterwards only the box and the alert are used.
    box.exec();
    for (const auto& [widget, button] : buttons) {
        if (box.clickedButton() != widget) {
            continue;
        }
        // "OK" and "Later" match neither branch and just close the box. The targets are tested
        // because an alert can carry a button without its address.
        if (button == FallbackAlert::Button::downloadUpdate && alert.downloadTarget) {
            QDesktopServices::openUrl(*alert.downloadTarget);
        } else if (button == FallbackAlert::Button::viewReleaseNotes && alert.releaseNotesTarget) {
            QDesktopServices::openUrl(*alert.releaseNotesTarget);
        }
    }
}

}  // namespace tallyglass
