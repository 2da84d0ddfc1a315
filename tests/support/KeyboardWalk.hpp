#pragma once

// Going round a window with the keyboard alone, as a person who cannot use a
// pointer does, and looking at each control the keys reach.

#include <algorithm>
#include <functional>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "ui/design/ControlStyle.hpp"

namespace tallyglass::test {

// Makes `window` the active one, so that it takes the keys.
inline bool activate(QWidget& window)
{
    window.show();
    window.raise();
    window.activateWindow();
    for (int round = 0; round < 20 && QApplication::activeWindow() != &window; ++round) {
        QApplication::processEvents();
    }
    return QApplication::activeWindow() == &window;
}

// A key as the desktop sends it: with the text it types, which lists, for
// one, search their rows by.
inline QKeyEvent keyEvent(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QString text;
    switch (key) {
    case Qt::Key_Space:
        text = QStringLiteral(" ");
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        text = QStringLiteral("\r");
        break;
    case Qt::Key_Tab:
        text = QStringLiteral("\t");
        break;
    default:
        break;
    }
    return QKeyEvent(type, key, modifiers, text);
}

// Presses and lets go of `key` where the desktop sends it: the focused
// widget, else `window` itself. True when the press was taken.
inline bool pressKey(QWidget& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window;
    const QPointer<QWidget> guard(target);
    QKeyEvent press = keyEvent(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    if (guard != nullptr) {
        QKeyEvent release = keyEvent(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(guard, &release);
    }
    QApplication::processEvents();
    return press.isAccepted();
}

// Gives `control` the focus as a person at the keyboard has it: the keys are
// in use, so that it shows its mark (Shift, which no control acts on, stands
// for the keys pressed to get there).
inline void focusByKeyboard(QWidget& control)
{
    control.setFocus(Qt::TabFocusReason);
    pressKey(*control.window(), Qt::Key_Shift);
}

// Presses Tab once round the window and hands each widget it lands on, while
// it holds the focus, to `visit`; the round ends where it began.
inline void walkTabStops(QWidget& window, const std::function<void(QWidget&)>& visit, int limit = 80)
{
    QPointer<QWidget> first;
    for (int i = 0; i < limit; ++i) {
        pressKey(window, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == nullptr || now == first) {
            break;
        }
        if (first == nullptr) {
            first = now;
        }
        visit(*now);
    }
}

// The widgets Tab moves the focus to, in order, once round the window.
inline std::vector<QPointer<QWidget>> tabStops(QWidget& window, int limit = 80)
{
    std::vector<QPointer<QWidget>> stops;
    walkTabStops(
        window, [&stops](QWidget& stop) { stops.emplace_back(&stop); }, limit);
    return stops;
}

// How many pixels around `control` differ by at least 3:1 in contrast from
// the same place with the focus elsewhere: the mark it shows now, as the eye
// can tell it from the surface. The focus stays with it.
inline int markPixelsNow(QWidget& control)
{
    QWidget* window = control.window();
    const QRect area = QRect(control.mapTo(window, QPoint(0, 0)), control.size()).adjusted(-4, -4, 4, 4);
    QApplication::processEvents();
    const QImage now = window->grab(area).toImage();
    control.clearFocus();
    QApplication::processEvents();
    const QImage unfocused = window->grab(area).toImage();
    control.setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();

    int changed = 0;
    for (int y = 0; y < std::min(now.height(), unfocused.height()); ++y) {
        for (int x = 0; x < std::min(now.width(), unfocused.width()); ++x) {
            if (contrastRatio(now.pixelColor(x, y), unfocused.pixelColor(x, y)) >= 3.0) {
                ++changed;
            }
        }
    }
    return changed;
}

// The pixels of the mark `control` shows when it takes the focus from the keyboard.
inline int focusMarkPixels(QWidget& control)
{
    focusByKeyboard(control);
    return markPixelsNow(control);
}

// Enough changed pixels for a mark a person sees round a control of that
// size: as many as a third of the control's outline is long.
inline int visibleMarkPixels(const QWidget& control)
{
    return std::max(24, (control.width() + control.height()) * 2 / 3);
}

}  // namespace tallyglass::test
