#pragma once

#include <functional>

#include <QDBusConnection>
#include <QString>

class QObject;

namespace tallyglass {

inline constexpr int fileManagerCallTimeoutMs = 3000;

// Asks the desktop's file manager (org.freedesktop.FileManager1 on `bus`) to
// show `path`: selected in its folder when `selectItem`, else the folder itself
// opened. `done` runs on the main thread with whether a file manager took the
// request, unless `context` went away first. Only the path's file URL is sent.
void askFileManagerToShow(const QString& path, bool selectItem, QDBusConnection bus, QObject* context,
                          std::function<void(bool shown)> done);

}  // namespace tallyglass
