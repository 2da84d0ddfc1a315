/*
 * Paints a row of equal segments and turns clicks and arrow, Home and End keys into a selected
 * index. Input from either source ends in setCurrentIndex, which bounds the index, repaints and
 * emits the signal only when the index differs. Painting and hit testing both take their geometry
 * from segmentRect, whose widths are measured from the titles on each call, so nothing cached can
 * go stale when the titles change.
 */
#include "ui/design/SegmentedControl.hpp"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/design/Appearance.hpp"
#include "ui/design/Brand.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

QFont segmentFont(bool selected)
{
    return styleFont(TextStyle::callout, selected ? FontWeight::semibold : FontWeight::medium);
}

// -1 (none) for a negative index, else within the segments.
int boundedIndex(int index, qsizetype count)
{
    // With three segments, 7 becomes 2, while -1 stays -1; with no segments every index becomes
    // -1.
    return index < 0 || count == 0 ? -1 : std::min(index, static_cast<int>(count) - 1);
}

}  // namespace

SegmentedControl::SegmentedControl(QStringList titles, int currentIndex, QWidget* parent)
    : QWidget(parent), m_titles(std::move(titles))
{
    // Set directly rather than through setCurrentIndex, so construction emits nothing.
    m_current = boundedIndex(currentIndex, m_titles.size());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    ringOnFocus(this, [this] { return FocusShape{trackRect(), trackRadius}; });
}

QRectF SegmentedControl::trackRect() const
{
    // The width comes from the size hint, not from the widget, so the track still ends at its last
    // segment if a layout makes the widget wider. Spare height is split above and below.
    return {0, (height() - controlHeight) / 2, static_cast<qreal>(sizeHint().width()), controlHeight};
}

void SegmentedControl::setTitles(QStringList titles)
{
    m_titles = std::move(titles);
    // The selection is kept by position, not by title: going from four titles to two moves index 3
    // to 1. No signal is emitted for this, so a caller that tracks the index has to read it again.
    m_current = boundedIndex(m_current, m_titles.size());
    updateGeometry();
    update();
}

void SegmentedControl::setCurrentIndex(int index)
{
    if (m_titles.isEmpty()) {
        return;
    }
    index = boundedIndex(index, m_titles.size());
    if (index == m_current) {
        return;
    }
    m_current = index;
    update();
    emit currentIndexChanged(index);
}

qreal SegmentedControl::segmentWidth() const
{
    // Equal segments, each wide enough for the widest title in its selected weight.
    const QFontMetricsF metrics(segmentFont(true));
    qreal widest = 0;
    for (const QString& title : m_titles) {
        widest = std::max(widest, metrics.horizontalAdvance(title));
    }
    // Measuring in the heavier selected font keeps the widths unchanged as the selection moves. A
    // widest title of 40.3 gives 64.3 with its padding, rounded up to 65.
    return std::ceil(widest + 2 * segmentPadding);
}

QSize SegmentedControl::sizeHint() const
{
    // Three segments of 65 ask for 195 plus an inset at each end, 199 in all.
    const qreal width = segmentWidth() * static_cast<qreal>(m_titles.size()) + 2 * inset;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(controlHeight)};
}

QRectF SegmentedControl::segmentRect(int index) const
{
    const qreal w = segmentWidth();
    const qreal top = (height() - controlHeight) / 2;
    return {inset + w * index, top + inset, w, controlHeight - 2 * inset};
}

int SegmentedControl::segmentAt(QPointF point) const
{
    for (int i = 0; i < m_titles.size(); ++i) {
        // The hit area grows by the inset above and below, so the track's upper and lower rims
        // count as part of a segment. The rims at the left and right ends do not. A point on the
        // edge two segments share goes to the earlier one.
        if (segmentRect(i).adjusted(0, -inset, 0, inset).contains(point)) {
            return i;
        }
    }
    return -1;
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = Appearance::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    const qreal radius = trackRadius;
    fillRounded(painter, track, radius, SystemColors::primaryLabel.resolve(scheme, 0.07));

    for (int i = 0; i < m_titles.size(); ++i) {
        const QRectF segment = segmentRect(i);
        const bool selected = i == m_current;
        if (selected) {
            // The pill's radius is the track's less the inset, 5 against 7, so that the two curves
            // run parallel.
            paintShadow(painter, segment, radius - inset, QColor(0, 0, 0, 40), 2, {0, 1});
            const QColor pill = scheme == ColorScheme::dark ? QColor(0x63, 0x63, 0x66) : QColor(Qt::white);
            fillRounded(painter, segment, radius - inset, pill);
        } else if (i > 0 && i - 1 != m_current) {
            // A hairline between two unselected neighbours.
            painter.setPen(QPen(SystemColors::primaryLabel.resolve(scheme, 0.12), 1));
            // Half a pixel off the grid, a pen 1 wide fills one column of pixels instead of
            // blurring over two.
            const qreal x = std::round(segment.left()) + 0.5;
            painter.drawLine(QPointF(x, segment.top() + 5), QPointF(x, segment.bottom() - 5));
        }
        painter.setFont(segmentFont(selected));
        painter.setPen(SystemColors::primaryLabel.resolve(scheme, selected ? 1.0 : 0.8));
        painter.drawText(segment, Qt::AlignCenter, m_titles[i]);
    }
}

void SegmentedControl::mousePressEvent(QMouseEvent* event)
{
    const int index = segmentAt(event->position());
    if (index >= 0 && event->button() == Qt::LeftButton) {
        setCurrentIndex(index);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SegmentedControl::keyPressEvent(QKeyEvent* event)
{
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // From no selection either arrow lands on the first segment; the arrows
    // never step off the ends into none.
    const auto step = [this](int by) { setCurrentIndex(m_current < 0 ? 0 : std::max(m_current + by, 0)); };
    switch (event->key()) {
    case Qt::Key_Left: step(rightToLeft ? 1 : -1); break;
    case Qt::Key_Right: step(rightToLeft ? -1 : 1); break;
    case Qt::Key_Home: setCurrentIndex(0); break;
    // With no titles this passes -1, which setCurrentIndex ignores because it returns early on an
    // empty list.
    case Qt::Key_End: setCurrentIndex(static_cast<int>(m_titles.size()) - 1); break;
    // Returning here skips the accept below, so a key this control does not use can still reach
    // the parent.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

}  // namespace tallyglass
