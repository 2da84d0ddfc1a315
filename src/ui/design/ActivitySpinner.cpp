/*
 * Draws a faint full ring with a brighter arc that circles it, driven by an endless animation.
 * Each animation step stores an angle and asks for a repaint; showing starts the animation and
 * hiding stops it, so a hidden spinner causes no repaints.
 */
#include "ui/design/ActivitySpinner.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "ui/design/Brand.hpp"

namespace tallyglass {

ActivitySpinner::ActivitySpinner(int diameter, QWidget* parent) : QWidget(parent), m_diameter(diameter)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn.setStartValue(0.0);
    m_turn.setEndValue(360.0);
    m_turn.setDuration(900);
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toReal();
        update();
    });
}

void ActivitySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_turn.start();
}

void ActivitySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_turn.stop();
}

void ActivitySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A seventh of the diameter, but at least 1.5: 14 gives 2, while 7 would give 1 and is raised.
    const qreal pen = std::max(1.5, m_diameter / 7.0);
    // The stroke is centred on the box's edge, so insetting by a full pen width keeps its outer
    // half inside the widget.
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(SystemColors::secondaryLabel.resolved(0.35), pen));
    painter.drawEllipse(box);
    QPen arc(SystemColors::secondaryLabel.resolved(), pen);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Subtracting from
    // 90 starts at the top and turns clockwise: an angle of 90 gives 0, three o'clock. The
    // negative span makes the arc 100 degrees long, also clockwise.
    painter.drawArc(box, static_cast<int>(std::lround((90 - m_angle) * 16)), -100 * 16);
}

}  // namespace tallyglass
