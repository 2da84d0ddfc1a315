/*
 * Turns pointer movement over a chart into a selected day and shows that day with a rule, a dot
 * and a callout. eventFilter() maps the pointer to an instant with dateAt(), setSelectedDate()
 * picks the nearest day, and place() positions the callout on an overlay that covers the whole
 * window. The overlay asks the hover for the point each time it paints, so drawing follows the
 * chart's current mapping. The selected date is kept beside the index, so new data can be matched
 * to it again. New days, styles and callout builders, as well as moves and resizes, lead back to
 * place().
 */
#include "ui/charts/ChartHover.hpp"

#include <algorithm>
#include <cmath>

#include <QAbstractSeries>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "core/model/DisplayModels.hpp"
#include "ui/charts/ChartStyle.hpp"
#include "ui/charts/DayAxis.hpp"
#include "ui/design/CardSurface.hpp"

namespace tallyglass {

namespace {

// Between a callout and the edge of the card it stays in.
constexpr int calloutMargin = 6;

qreal pointRadius(const ChartHoverStyle& style)
{
    // The symbol size is an area, so the radius is the root of size / pi: 50 gives about 4. A
    // negative size counts as 0, since its root would not be a number.
    return std::sqrt(std::max(0.0, style.pointSymbolSize) / M_PI);
}

// The nearest card around the chart, or the window when there is none.
QWidget* cardAround(QWidget* view, QWidget* window)
{
    // Starts at the view itself and climbs, so the innermost card wins when cards are nested.
    for (QWidget* each = view; each != nullptr && each != window; each = each->parentWidget()) {
        if (qobject_cast<CardSurface*>(each) != nullptr) {
            return each;
        }
    }
    return window;
}

// Where a callout may go, in the window: what shows of `card`, short of its edge.
QRect calloutRoom(QWidget* card, QWidget* window)
{
    QRect room = QRect(card->mapTo(window, QPoint(0, 0)), card->size())
                     .adjusted(calloutMargin, calloutMargin, -calloutMargin, -calloutMargin);
    // A scrolled page shows only part of its card.
    for (QWidget* each = card->parentWidget(); each != nullptr && each != window; each = each->parentWidget()) {
        // Each ancestor clips the room further, so a callout is not placed on a part of the card
        // that is scrolled out of sight.
        room &= QRect(each->mapTo(window, QPoint(0, 0)), each->size());
    }
    return room;
}

// What `card` shows besides the chart, its texts and controls and the rows
// that hold them, in the window; the hover's own overlay is not the card's.
std::vector<QRect> cardContent(QWidget* card, const QWidget* chart, QWidget* window, const QWidget* overlay)
{
    std::vector<QRect> rects;
    const auto widgets = card->findChildren<QWidget*>();
    for (const QWidget* each : widgets) {
        // Widgets that contain the chart count as part of it; their rectangles surround the plot
        // and would otherwise rule out nearly every position.
        const bool chartPart = each == chart || chart->isAncestorOf(each) || each->isAncestorOf(chart);
        // Matters when the card is the window itself: the search then also finds the overlay and
        // the callout, which would be in their own way.
        const bool overlayPart = overlay != nullptr && (each == overlay || overlay->isAncestorOf(each));
        if (chartPart || overlayPart || each->isWindow() || !each->isVisible()) {
            continue;
        }
        rects.emplace_back(each->mapTo(window, QPoint(0, 0)), each->size());
    }
    return rects;
}

// Draws the rule and the dot; the callout is its child widget.
class HoverOverlay : public QWidget {
public:
    HoverOverlay(ChartHover& hover, QWidget* parent) : QWidget(parent), m_hover(hover)
    {
        // The overlay covers the whole window, so without this it would take the mouse events
        // meant for the chart and everything else below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("chartHoverOverlay"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto point = m_hover.pointPosition();
        const auto ruleX = m_hover.ruleX();
        // The rule's position is derived from the point, so without one there is nothing to draw.
        if (!ruleX) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ChartHoverStyle& style = m_hover.style();
        if (style.ruleOpacity > 0 && m_plot.isValid()) {
            painter.setPen(QPen(chartPrimary(style.ruleOpacity), style.ruleWidth));
            painter.drawLine(QPointF(*ruleX, m_plot.top()), QPointF(*ruleX, m_plot.bottom()));
        }
        if (point && style.pointColor) {
            const qreal radius = pointRadius(style);
            painter.setPen(Qt::NoPen);
            painter.setBrush(chartColor(*style.pointColor));
            painter.drawEllipse(*point, radius, radius);
        }
    }

public:
    // The plot area in overlay coordinates, written by place() before it asks for a repaint.
    QRectF m_plot;

private:
    ChartHover& m_hover;
};

}  // namespace

// Scans all days, so they need not be sorted. A tie keeps the lower index: for days at 0, 10 and
// 20 and a selection at 5, the distances are 5, 5 and 15, and index 0 wins. Without a selection or
// without days there is no index.
std::optional<std::size_t> nearestDayIndex(const std::vector<Instant>& days, std::optional<Instant> selected)
{
    if (!selected || days.empty()) {
        return std::nullopt;
    }
    const auto distance = [&selected](Instant day) {
        // A negative difference is negated after adding 1, and the 1 is added back as unsigned: -5
        // becomes 4 + 1 = 5.
        const auto d = (day - *selected).count();
        // The difference of two instants inside the years 1 to 9999 fits; its
        // magnitude is compared as unsigned so the most negative value is safe.
        return d < 0 ? static_cast<std::uint64_t>(-(d + 1)) + 1 : static_cast<std::uint64_t>(d);
    };
    std::size_t best = 0;
    std::uint64_t bestDistance = distance(days[0]);
    for (std::size_t i = 1; i < days.size(); ++i) {
        const std::uint64_t d = distance(days[i]);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

QString calloutTitle(Instant day, const Locale& locale)
{
    return QString::fromStdString(UTCDateFormat::weekdayMonthDay(day, locale));
}

// Tries three places in turn: centred above the plot, then right of the rule, then left of it. The
// first that fits and touches nothing in keepClear is taken. If none does, the callout goes over
// the plot at its top, centred on the rule, even if it covers something.
QPoint calloutPosition(QSize size, qreal ruleX, const CalloutFrame& frame)
{
    const int w = size.width();
    const int h = size.height();
    const auto clear = [&frame, size](QPoint at) {
        const QRect box(at, size);
        return std::ranges::none_of(frame.keepClear, [&box](const QRect& kept) { return kept.intersects(box); });
    };
    const auto across = [&frame, w](qreal left) {
        // Keeps the box within the chart's width: a chart from 100 to 299 and a box 80 wide allow
        // a left edge of 100 to 220. The + 1 is there because QRect::right() is the last pixel
        // inside. For a box wider than the chart the upper bound is raised to the lower one, as
        // std::clamp needs, and the box starts at the chart's left edge.
        return std::clamp(static_cast<int>(std::lround(left)), frame.chart.left(),
                          std::max(frame.chart.left(), frame.chart.right() + 1 - w));
    };
    // With the plot's top at 50, a gap of 6 and a box 40 high, the box starts at 4, which is
    // refused when the room begins lower.
    const QPoint above(across(ruleX - w / 2.0), static_cast<int>(std::lround(frame.plot.top() - frame.gap)) - h);
    if (above.y() >= frame.room.top() && clear(above)) {
        return above;
    }
    // Beside the rule the box aligns with the plot's top, moved as needed to stay in the room; a
    // box taller than the room starts at the room's top.
    const int top = std::clamp(static_cast<int>(std::lround(frame.plot.top())), frame.room.top(),
                               std::max(frame.room.top(), frame.room.bottom() + 1 - h));
    // The sides are limited by both the chart and the visible room, whichever ends first.
    const qreal rightEdge = std::min(frame.chart.right(), frame.room.right()) + 1;
    const qreal leftEdge = std::max(frame.chart.left(), frame.room.left());
    const QPoint right(static_cast<int>(std::lround(ruleX + frame.clearance)), top);
    if (right.x() + w <= rightEdge && clear(right)) {
        return right;
    }
    const QPoint left(static_cast<int>(std::lround(ruleX - frame.clearance - w)), top);
    if (left.x() >= leftEdge && clear(left)) {
        return left;
    }
    return {across(ruleX - w / 2.0), top};
}

ChartHover::ChartHover(QChartView* view, QAbstractSeries* reference, QObject* parent)
    : QObject(parent), m_view(view), m_reference(reference)
{
    if (m_view) {
        // Without tracking, Qt reports mouse moves just while a button is held.
        m_view->setMouseTracking(true);
        m_view->viewport()->setMouseTracking(true);
        // The viewport receives the pointer events; the view itself is watched for its moves and
        // resizes.
        m_view->viewport()->installEventFilter(this);
        m_view->installEventFilter(this);
    }
}

ChartHover::~ChartHover()
{
    // The overlay is a child of the window, not of this object, so it has to be removed
    // explicitly.
    if (m_overlay) {
        m_overlay->deleteLater();
    }
}

void ChartHover::setDays(std::vector<Instant> days, std::vector<double> values)
{
    m_days = std::move(days);
    m_values = std::move(values);
    // Keeps both lists the same length, so one index serves both: seven days with five values get
    // 0 for the last two, and surplus values are dropped.
    m_values.resize(m_days.size(), 0.0);
    // The index is worked out again from the kept date, because the same date may now sit at
    // another index or have no days to match.
    const auto index = nearestDayIndex(m_days, m_selectedDate);
    if (index != m_selectedIndex) {
        m_selectedIndex = index;
        emit selectionChanged(m_selectedIndex);
    }
    place();
}

void ChartHover::setStyle(const ChartHoverStyle& style)
{
    m_style = style;
    place();
}

void ChartHover::setCallout(CalloutBuilder builder)
{
    m_builder = std::move(builder);
    place();
}

void ChartHover::setSelectedDate(std::optional<Instant> date)
{
    m_selectedDate = date;
    const auto index = nearestDayIndex(m_days, date);
    const bool changed = index != m_selectedIndex;
    // Stored before place(), which reads it, while the signal goes out after, so listeners are
    // told once the callout has been moved.
    m_selectedIndex = index;
    place();
    if (changed) {
        emit selectionChanged(m_selectedIndex);
    }
}

std::optional<Instant> ChartHover::dateAt(QPointF viewPoint) const
{
    if (!m_view || !m_reference || m_days.empty()) {
        return std::nullopt;
    }
    QChart* chart = m_view->chart();
    // `viewPoint` is in the viewport, where the scene is drawn.
    const QPointF scene = m_view->viewportTransform().inverted().map(viewPoint);
    const QPointF chartPoint = chart->mapFromScene(scene);
    const QPointF value = chart->mapToValue(chartPoint, m_reference);
    // The first day is the origin of the x values here and in pointPosition(); the two must agree,
    // or the dot would land on another day than the pointer's.
    return instantAtDayX(value.x(), m_days.front());
}

// Goes from chart to scene to viewport to window. The overlay fills the window from its top left
// corner, so window coordinates are also overlay coordinates. Without an overlay the point comes
// back unchanged.
QPointF ChartHover::toOverlay(QPointF chartPoint) const
{
    QChartView* view = m_view;
    QWidget* overlay = m_overlay;
    QWidget* host = overlay != nullptr ? overlay->parentWidget() : nullptr;
    if (view == nullptr || host == nullptr) {
        return chartPoint;
    }
    const QPointF scene = view->chart()->mapToScene(chartPoint);
    const QPointF inViewport = view->viewportTransform().map(scene);
    return inViewport + QPointF(view->viewport()->mapTo(host, QPoint(0, 0)));
}

std::optional<QPointF> ChartHover::pointPosition() const
{
    // An overlay is required too, so place() has to create it before it asks for the rule.
    if (!m_selectedIndex || !m_view || !m_reference || !m_overlay) {
        return std::nullopt;
    }
    const std::size_t i = *m_selectedIndex;
    QChart* chart = m_view->chart();
    const QPointF onChart = chart->mapToPosition(QPointF(dayX(m_days[i], m_days.front()), m_values[i]), m_reference);
    return toOverlay(onChart);
}

std::optional<qreal> ChartHover::ruleX() const
{
    const auto point = pointPosition();
    return point ? std::optional{point->x()} : std::nullopt;
}

qreal ChartHover::calloutClearance() const
{
    // Clear of the rule and of what marks the day on it: the dot or the bar.
    qreal mark = std::max(m_style.ruleWidth / 2, m_style.pointColor ? pointRadius(m_style) : 0.0);
    if (m_style.barWidth > 0 && m_view && m_reference) {
        QChart* chart = m_view->chart();
        // The distance on screen between x values 0 and 1 is the width of one day. With 20 pixels
        // a day and a bar width of 0.6, the bar reaches 6 pixels to each side of the rule.
        const qreal slot = chart->mapToPosition(QPointF(1, 0), m_reference).x() -
                           chart->mapToPosition(QPointF(0, 0), m_reference).x();
        mark = std::max(mark, std::abs(slot) * m_style.barWidth / 2);
    }
    // With a mark of 6 and a gap of 4, the margin of 6 applies instead of the gap and the
    // clearance is 12.
    return mark + std::max<qreal>(m_style.calloutGap, calloutMargin);
}

void ChartHover::ensureOverlay()
{
    if (m_overlay || !m_view) {
        return;
    }
    // Parented to the window, so the callout can reach beyond the chart's own edges without being
    // clipped.
    QWidget* window = m_view->window();
    auto* overlay = new HoverOverlay(*this, window);
    m_overlay = overlay;
    m_callout = new ChartCallout({}, overlay);
    window->installEventFilter(this);
}

void ChartHover::place()
{
    QChartView* view = m_view;
    if (!m_selectedIndex || view == nullptr) {
        if (QWidget* overlay = m_overlay; overlay != nullptr) {
            overlay->hide();
        }
        return;
    }
    ensureOverlay();
    QWidget* window = view->window();
    // The callout lives on the window, not in the chart; when a scroll area
    // (or a layout) moves the chart under it, its place is gone.
    for (QWidget* ancestor = view->parentWidget(); ancestor != nullptr && ancestor != window;
         ancestor = ancestor->parentWidget()) {
        // Qt does not add the same filter twice to an object, so repeating this at each placement
        // is fine and picks up ancestors that are new.
        ancestor->installEventFilter(this);
    }
    if (QWidget* current = m_overlay; current != nullptr && current->parentWidget() != window) {
        // The chart moved to another window since; start over there.
        current->deleteLater();
        // Cleared at once because deletion comes later, and ensureOverlay() does nothing while an
        // overlay is set.
        m_overlay = nullptr;
        ensureOverlay();
    }
    auto* overlay = static_cast<HoverOverlay*>(m_overlay.data());
    ChartCallout* callout = m_callout;
    if (overlay == nullptr || callout == nullptr) {
        return;
    }
    // The overlay is a child of the chart's window (made so just above).
    overlay->setGeometry(window->rect());
    QChart* chart = view->chart();
    const QRectF plot = chart->plotArea();
    overlay->m_plot = QRectF(toOverlay(plot.topLeft()), toOverlay(plot.bottomRight()));

    if (m_builder) {
        // The content decides the callout's size, so it has to be set before the size is measured
        // and the position chosen.
        callout->setContent(m_builder(*m_selectedIndex));
    }
    callout->adjustSize();
    const QSize size = callout->size();
    // Without a reference series there is no point, so the callout is centred on the plot instead.
    const qreal x = ruleX().value_or(overlay->m_plot.center().x());
    QWidget* card = cardAround(view, window);
    CalloutFrame frame;
    frame.plot = overlay->m_plot;
    frame.chart = QRect(view->mapTo(window, QPoint(0, 0)), view->size());  // in the window
    frame.room = calloutRoom(card, window);
    frame.keepClear = cardContent(card, view, window, overlay);
    frame.gap = m_style.calloutGap;
    frame.clearance = calloutClearance();
    callout->move(calloutPosition(size, x, frame));
    overlay->show();
    // Brings the overlay above sibling widgets that were added to the window or raised since.
    overlay->raise();
    overlay->update();
}

// Pointer events on the viewport set or clear the selection. A move of a widget between the view
// and its window clears it, while a resize, or a move of the view or window itself, places the
// callout again.
bool ChartHover::eventFilter(QObject* watched, QEvent* event)
{
    if (m_view && watched == m_view->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            setSelectedDate(dateAt(static_cast<QMouseEvent*>(event)->position()));
        } else if (event->type() == QEvent::Leave) {
            setSelectedDate(std::nullopt);
        }
    } else if (event->type() == QEvent::Move && m_selectedIndex && m_view && watched != m_view &&
               watched != m_view->window() && watched->isWidgetType() &&
               static_cast<QWidget*>(watched)->isAncestorOf(m_view)) {
        // Scrolled with the pointer still: the callout would float over other
        // cards until the pointer moved, so it goes until then.
        setSelectedDate(std::nullopt);
    } else if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
        if (m_selectedIndex) {
            place();
        }
    }
    // The base class returns false, so the events are observed but still reach the widgets they
    // were sent to.
    return QObject::eventFilter(watched, event);
}

}  // namespace tallyglass
