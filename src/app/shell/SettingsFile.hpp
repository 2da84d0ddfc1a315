#pragma once

#include <optional>

#include <QString>

class QSettings;

namespace tallyglass {

// Why the shell's per-user settings cannot be saved where they live, in the
// system's words ("Read-only file system", "Permission denied"); none when
// they can. QSettings replaces its file with a new one written beside it,
// making the folder first when it is missing: the file, when there is one,
// and the folder, else the nearest one above it that exists, must take writes.
[[nodiscard]] std::optional<QString> whySettingsCannotBeSaved(const QSettings& settings);

// What the dashboard's banner says of it, as it says of local data it cannot save.
[[nodiscard]] QString settingsNotSavedMessage(const QString& reason);

}  // namespace tallyglass
