#pragma once

#include <optional>

#include <QApplication>
#include <QMouseEvent>
#include <QPointF>
#include <QRectF>
#include <QWidget>

namespace tallyglass::test {

// A press and a release of the left button at `at` (the centre by default).
inline void click(QWidget* widget, std::optional<QPointF> at = std::nullopt)
{
    const QPointF point = at.value_or(QRectF(widget->rect()).center());
    const QPointF global = widget->mapToGlobal(point);
    QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

}  // namespace tallyglass::test
