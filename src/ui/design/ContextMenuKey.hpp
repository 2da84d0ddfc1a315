#pragma once

class QKeyEvent;
class QWidget;

namespace tallyglass {

// Shift+F10, the context-menu key of keyboards that have no Menu key, as
// desktop programs take it: whatever the Menu key opens, it opens, where the
// Menu key opens it. Set up once for the application; the house style does so
// when the application takes it.
void followContextMenuKey();

// Shift+F10, with no other modifier.
[[nodiscard]] bool isContextMenuKey(const QKeyEvent& event);

// Sends the widget that takes the keys now the context-menu event the Menu key
// sends: for the keyboard, at the control's own caret, current row or middle,
// not at the pointer. True when a menu took it.
bool openContextMenuFromKeyboard();

}  // namespace tallyglass
