#pragma once

class QKeyEvent;

namespace tallyglass {

// F10, which desktop programs take to reach the menu bar: in a window with one
// it does what a tap of Alt does, putting the bar under the keys with its
// first title active; F10 or Escape there gives the keys back to the control
// that had them. Set up once for the application; the house style does so
// when the application takes it.
void followMenuBarKey();

// F10 with no modifier.
[[nodiscard]] bool isMenuBarKey(const QKeyEvent& event);

}  // namespace tallyglass
