#pragma once

#include <QString>

namespace tallyglass {

// Whether a person sees the program's windows: the application runs on an
// X11 or Wayland display, not headless (offscreen, as in tests and CI).
[[nodiscard]] bool isDesktopSession();

// For a start that cannot go on: writes "tallyglass: " and `message` to the
// error output and, on a desktop session, where a start from the application
// list has no terminal to read, also shows `title` and `message` in a dialog
// and waits until it is closed. Returns the exit status, 1.
[[nodiscard]] int refuseStart(const QString& title, const QString& message);

}  // namespace tallyglass
