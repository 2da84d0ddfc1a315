/*
 * Turns a change, a message or the age of a reading into small status widgets. The trend badge and
 * the freshness chip first reduce their input to stored words, then measure and paint from those
 * same words with shared padding, fonts and glyph sizes. Their setters rebuild the words before
 * asking for a new layout and a repaint, and the chip also does so on a timer, because its wording
 * ages without new data. The empty state and the banner instead arrange child widgets in layouts,
 * which take ownership of them for the view.
 */
#include "ui/design/Notices.hpp"

#include <cmath>
#include <cstdint>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/design/Formatting.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/RelativeTime.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

// A symbol widget that fills its square with a circle of the tint behind it.
class SymbolDisc : public QWidget {
public:
    SymbolDisc(QString name, AdaptiveColor tint, QWidget* parent = nullptr)
        : QWidget(parent), m_name(std::move(name)), m_tint(tint)
    {
        // The fixed square is what makes the backdrop a circle, since the ellipse is drawn to the
        // widget's whole rectangle and would stretch with it. The symbol takes 30 of the 60.
        setFixedSize(60, 60);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tint.resolved(0.12));
        painter.drawEllipse(QRectF(rect()));
        paintSymbolName(painter, m_name, rect(), 30, m_tint.resolved(), FontWeight::medium);
    }

private:
    QString m_name;
    AdaptiveColor m_tint;
};

// Shared by sizeHint and paintEvent of the badge; a padding changed in only one of them would clip
// the text or leave it off centre.
constexpr qreal trendPadX = 7;
constexpr qreal trendPadY = 3;
constexpr qreal trendSpacing = 3;

QFont trendFont()
{
    return styleFont(TextStyle::caption, FontWeight::semibold);
}

qreal trendArrowPixels()
{
    return pixelSize(TextStyle::caption2);
}

constexpr qreal chipPadX = 10;
constexpr qreal chipPadY = 5;
constexpr qreal chipSpacing = 4;

QFont chipFont()
{
    return styleFont(TextStyle::caption, FontWeight::medium);
}

}  // namespace

// Works from the change as a fraction: the sign picks the direction, the magnitude gives the
// figure. A change of -0.3 gives a down arrow, a figure of 30, "Down 30 percent" and the positive
// colour, because here a rise is the one that warns.
TrendBadgeContent trendBadgeContent(double change, const Locale& locale)
{
    // NaN and infinities are read as no change, which also keeps them away from llround, whose
    // result for them is unspecified.
    if (!std::isfinite(change)) {
        change = 0;
    }
    const bool up = change >= 0;
    const double magnitude = std::fabs(change);
    const long long percent = std::llround(magnitude * 100);
    // An arrow beside "0%" would claim a direction the figure does not show.
    const bool flat = percent == 0;
    TrendBadgeContent content;
    content.systemImage = flat ? QStringLiteral("arrow.right")
                               : (up ? QStringLiteral("arrow.up.right") : QStringLiteral("arrow.down.right"));
    content.percentText = wholePercentText(static_cast<double>(percent), locale);
    // The visible figure carries no sign, so the direction has to be spoken here; otherwise it
    // would exist only in the arrow and the colour.
    content.accessibleName = (flat ? QStringLiteral("Flat ") : (up ? QStringLiteral("Up ") : QStringLiteral("Down "))) +
                             integerText(static_cast<std::int64_t>(percent), locale) + QStringLiteral(" percent");
    // Colour goes by the unrounded magnitude, the arrow by the rounded percent. So 0.016 rounds to
    // 2 and gets an up arrow but stays grey, while 0.02 is the first rise to take the warning
    // colour.
    content.color = magnitude < 0.02 ? SystemColors::secondaryLabel : (up ? Brand::warning : Brand::positive);
    return content;
}

TrendBadge::TrendBadge(double change, QWidget* parent) : QWidget(parent), m_content(trendBadgeContent(change))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_content.accessibleName);
}

void TrendBadge::setChange(double change)
{
    m_content = trendBadgeContent(change);
    setAccessibleName(m_content.accessibleName);
    // The size policy is fixed, so the badge gets a new width only when the layout is told that
    // the hint has changed, as from one digit to two.
    updateGeometry();
    update();
}

QSize TrendBadge::sizeHint() const
{
    const QFontMetricsF metrics(trendFont());
    const qreal w = trendPadX * 2 + trendArrowPixels() + trendSpacing + metrics.horizontalAdvance(m_content.percentText);
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(trendPadY * 2 + metrics.height()))};
}

// The baseline of the vertically centred text, measured from the top of a badge at its hinted
// height. With a font height of 14.4 and an ascent of 11, the hint is 21 high and the baseline (21
// - 14.4) / 2 + 11 = 14.3, rounded to 14.
int TrendBadge::firstBaseline() const
{
    const QFontMetricsF metrics(trendFont());
    return static_cast<int>(std::lround((sizeHint().height() - metrics.height()) / 2 + metrics.ascent()));
}

void TrendBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box = rect();
    const QColor color = m_content.color.resolved();
    fillRounded(painter, box, capsuleRadius(box), withOpacity(color, 0.13));
    const QRectF arrow(trendPadX, box.center().y() - trendArrowPixels() / 2, trendArrowPixels(), trendArrowPixels());
    paintSymbolName(painter, m_content.systemImage, arrow, trendArrowPixels(), color, FontWeight::bold);
    painter.setFont(trendFont());
    painter.setPen(color);
    // The left inset repeats the terms of sizeHint in order: padding, arrow, gap. What remains up
    // to the right padding is the advance measured there, plus what rounding up added.
    painter.drawText(box.adjusted(trendPadX + trendArrowPixels() + trendSpacing, 0, -trendPadX, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_content.percentText);
}

EmptyStateView::EmptyStateView(const QString& systemImage, const QString& title, const QString& message,
                               AdaptiveColor tint, QWidget* actions, QWidget* parent)
    : QWidget(parent),
      m_message(new TextView(message, styleFont(TextStyle::callout), SystemColors::secondaryLabel))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 22, 0, 22);
    column->setSpacing(10);
    column->addWidget(new SymbolDisc(systemImage, tint), 0, Qt::AlignHCenter);
    auto* heading = new TextView(title, styleFont(TextStyle::headline));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    m_message->setWrapping(true);
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Caps the line length, so a wide window centres the message instead of stretching it into one
    // long line.
    m_message->setMaximumWidth(emptyStateMessageWidth);
    column->addWidget(m_message, 0, Qt::AlignHCenter);
    // The actions are optional. When given, they become a child of this view and sit 14 below the
    // message: the column's spacing of 10 plus these 4.
    if (actions != nullptr) {
        column->addSpacing(4);
        column->addWidget(actions, 0, Qt::AlignHCenter);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

InsightBanner::InsightBanner(const QString& text, const QString& systemImage, AdaptiveColor color, QWidget* parent)
    : QWidget(parent), m_color(color),
      m_symbol(new SymbolView(systemImage, pixelSize(TextStyle::body), color, FontWeight::semibold)),
      m_text(new TextView(text, styleFont(TextStyle::callout, FontWeight::medium), SystemColors::primaryLabel))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    m_text->setWrapping(true);
    // The text is as tall as its lines at the width it gets, which the layouts
    // ask it. Its size hint, measured at a narrower width of its own, is no
    // floor here: that held one line at the height of two wherever the
    // banner's row has the room for one.
    QSizePolicy textPolicy = m_text->sizePolicy();
    textPolicy.setVerticalPolicy(QSizePolicy::Preferred);
    m_text->setSizePolicy(textPolicy);
    // The stretch gives the text all the width the symbol leaves, and both are held to the top so
    // the symbol stays by the first line when the text wraps.
    row->addWidget(m_text, 1, Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(text);
}

void InsightBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box = rect();
    fillRounded(painter, box, 12, m_color.resolved(0.09));
    strokeInside(painter, box, 12, m_color.resolved(0.2), 0.5);
}

// The date counts only if knownReadingDate returns one for this `now`; without it the wording
// depends on the cached flag alone. freshnessToolTip applies the same test, so the two agree on
// whether there is a date to tell.
QString freshnessText(std::optional<Instant> date, bool isCached, Instant now, const Locale& locale)
{
    const std::optional<Instant> lastUpdatedAt = knownReadingDate(date, now);
    if (!lastUpdatedAt) {
        return isCached ? QStringLiteral("Unavailable") : QStringLiteral("Not refreshed yet");
    }
    const QString agePart =
        readsJustNow(*lastUpdatedAt, now, isCached)
            ? QStringLiteral("just now")
            : QString::fromStdString(formatRelativeNamed(*lastUpdatedAt, now, RelativeUnits::abbreviated, locale));
    return (isCached ? QStringLiteral("Cached · ") : QStringLiteral("Updated ")) + agePart;
}

QString freshnessToolTip(std::optional<Instant> date, Instant now, const Locale& locale)
{
    const std::optional<Instant> lastUpdatedAt = knownReadingDate(date, now);
    if (!lastUpdatedAt) {
        return QStringLiteral("Not refreshed yet");
    }
    return QStringLiteral("Last updated ") + QString::fromStdString(formatLocalDateTime(*lastUpdatedAt, locale));
}

FreshnessChip::FreshnessChip(std::optional<Instant> lastUpdatedAt, bool isCached, Clock clock, QWidget* parent)
    : QWidget(parent), m_lastUpdatedAt(lastUpdatedAt), m_isCached(isCached), m_clock(std::move(clock))
{
    // An empty clock falls back to the system time cut to milliseconds. This must come before the
    // first tick, since calling an empty std::function throws.
    if (!m_clock) {
        m_clock = [] { return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()); };
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(tickMs);
    connect(&m_timer, &QTimer::timeout, this, &FreshnessChip::tick);
    m_timer.start();
    // Fills in the text at once; waiting for the timer would leave the chip blank for its first
    // interval.
    tick();
}

void FreshnessChip::setState(std::optional<Instant> lastUpdatedAt, bool isCached, bool isSyncing)
{
    m_lastUpdatedAt = lastUpdatedAt;
    m_isCached = isCached;
    m_isSyncing = isSyncing;
    tick();
}

void FreshnessChip::tick()
{
    // The clock is read once, so the text and the tooltip describe the same moment.
    const Instant now = m_clock();
    // The word the rest of the program uses for a reading on its way.
    m_text = m_isSyncing ? QStringLiteral("Syncing") : freshnessText(m_lastUpdatedAt, m_isCached, now);
    setToolTip(m_isSyncing ? m_text : freshnessToolTip(m_lastUpdatedAt, now));
    setAccessibleName(m_text);
    // The words vary in length, "Syncing" against "Updated just now", and the chip's width follows
    // them.
    updateGeometry();
    update();
}

QSize FreshnessChip::sizeHint() const
{
    const QFontMetricsF metrics(chipFont());
    const qreal glyph = pixelSize(TextStyle::caption) * 1.2;
    const qreal w = chipPadX * 2 + glyph + chipSpacing + metrics.horizontalAdvance(m_text);
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(chipPadY * 2 + metrics.height()))};
}

void FreshnessChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box = rect();
    // Syncing outranks cached: a cached reading being refreshed loses the warning colour and shows
    // the turning arrow, matching the text set in tick.
    const bool cached = m_isCached && !m_isSyncing;
    const QColor foreground = cached ? Brand::warning.resolved() : SystemColors::secondaryLabel.resolved();
    const QColor fill = cached ? Brand::warning.resolved(0.12) : SystemColors::primaryLabel.resolved(0.06);
    fillRounded(painter, box, capsuleRadius(box), fill);
    // Must stay equal to the glyph size in sizeHint, because the text starts after it.
    const qreal glyph = pixelSize(TextStyle::caption) * 1.2;
    const QString symbol = m_isSyncing ? QStringLiteral("arrow.clockwise")
                           : cached    ? QStringLiteral("clock.arrow.circlepath")
                                       : QStringLiteral("clock");
    paintSymbolName(painter, symbol, QRectF(chipPadX, box.center().y() - glyph / 2, glyph, glyph), glyph, foreground,
                    FontWeight::medium);
    painter.setFont(chipFont());
    painter.setPen(foreground);
    painter.drawText(box.adjusted(chipPadX + glyph + chipSpacing, 0, -chipPadX, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

}  // namespace tallyglass
