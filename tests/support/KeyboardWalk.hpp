#pragma once

// Going round a window with the keyboard alone, as a person who cannot use a
// pointer does, and looking at each control the keys reach.

#include <algorithm>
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

// Presses and lets go of `key` where the desktop sends it: the focused
// widget, else `window` itself. True when the press was taken.
inline bool pressKey(QWidget& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window;
    const QPointer<QWidget> guard(target);
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    if (guard != nullptr) {
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(guard, &release);
    }
    QApplication::processEvents();
    return press.isAccepted();
}

// The widgets Tab moves the focus to, in order, once round the window.
inline std::vector<QPointer<QWidget>> tabStops(QWidget& window, int limit = 80)
{
    std::vector<QPointer<QWidget>> stops;
    for (int i = 0; i < limit; ++i) {
        pressKey(window, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == nullptr || (!stops.empty() && now == stops.front())) {
            break;
        }
        stops.emplace_back(now);
    }
    return stops;
}

// How many pixels around `control` change by at least 3:1 in contrast when it
// takes the focus: its focus mark as the eye can tell it from the surface.
inline int focusMarkPixels(QWidget& control)
{
    QWidget* window = control.window();
    control.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage focused = window->grab().toImage();
    control.clearFocus();
    QApplication::processEvents();
    const QImage unfocused = window->grab().toImage();
    control.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();

    const qreal ratio = focused.devicePixelRatio();
    const QRect area = QRect(control.mapTo(window, QPoint(0, 0)), control.size()).adjusted(-4, -4, 4, 4);
    const QRect pixels(QPoint(static_cast<int>(area.left() * ratio), static_cast<int>(area.top() * ratio)),
                       QPoint(static_cast<int>(area.right() * ratio), static_cast<int>(area.bottom() * ratio)));
    const QRect inside = pixels.intersected(focused.rect());
    int changed = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (contrastRatio(focused.pixelColor(x, y), unfocused.pixelColor(x, y)) >= 3.0) {
                ++changed;
            }
        }
    }
    return changed;
}

// Enough changed pixels for a mark a person sees round a control of that
// size: as many as a third of the control's outline is long.
inline int visibleMarkPixels(const QWidget& control)
{
    return std::max(24, (control.width() + control.height()) * 2 / 3);
}

}  // namespace tallyglass::test
