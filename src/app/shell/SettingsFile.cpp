/*
 * Tests in advance whether the settings could be written, by asking the system about the nearest
 * existing folder and then the file, and words the notice that carries the reason.
 */
#include "app/shell/SettingsFile.hpp"

#include <cerrno>
#include <system_error>

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace tallyglass {

namespace {

std::optional<QString> whyNotWritable(const QString& path)
{
    // On failure access leaves the cause in errno, which becomes the returned text.
    if (::access(QFile::encodeName(path).constData(), W_OK) == 0) {
        return std::nullopt;
    }
    return QString::fromStdString(std::error_code{errno, std::system_category()}.message());
}

}  // namespace

std::optional<QString> whySettingsCannotBeSaved(const QSettings& settings)
{
    const QFileInfo file{settings.fileName()};
    QString folder = file.absolutePath();
    // With /home/a/.config missing and /home/a present, this stops at /home/a. The root is its own
    // parent, so the break ends the climb there.
    while (!QFileInfo::exists(folder)) {
        const QString above = QFileInfo{folder}.absolutePath();
        if (above == folder) {
            break;
        }
        folder = above;
    }
    if (auto why = whyNotWritable(folder)) {
        return why;
    }
    return file.exists() ? whyNotWritable(file.absoluteFilePath()) : std::nullopt;
}

QString settingsNotSavedMessage(const QString& reason)
{
    return QStringLiteral("Settings cannot be saved (%1). The page last open and the notices shown last until "
                          "Tallyglass quits.")
        .arg(reason);
}

}  // namespace tallyglass
