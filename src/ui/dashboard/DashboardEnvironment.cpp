#include "ui/dashboard/DashboardEnvironment.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>

#include "ui/dashboard/FileManager.hpp"

namespace tallyglass {

void DashboardEnvironment::quit()
{
    // Ends the program whatever its windows say: quit() would first ask every
    // window to close, and a window that stays (the dashboard hides rather
    // than closes, the tray's own icon window) turns the request down.
    QCoreApplication::exit(0);
}

void DashboardEnvironment::openURL(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

void DashboardEnvironment::showInFileManager(const QString& path)
{
    const QFileInfo info(path);
    const bool isFolder = info.isDir();
    const QString folder = isFolder ? info.absoluteFilePath() : info.absolutePath();
    askFileManagerToShow(path, !isFolder, QDBusConnection::sessionBus(), this,
                         [folder](bool shown) {
                             if (!shown) {
                                 QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
                             }
                         });
}

std::optional<QString> DashboardEnvironment::chooseSaveLocation(QWidget* parent, const QString& title,
                                                                const QString& suggestedName,
                                                                const QString& nameFilter, const QString& suffix)
{
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(nameFilter);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace tallyglass
