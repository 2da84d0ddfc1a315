/*
 * Draws the account balance card: a large balance with pills and a freshness line, a progress
 * ring, a trend sparkline and a strip of stats. The constructor lays out the lasting widgets and
 * ends in setModel, which copies a BalanceHeroModel into them and is the way to change what the
 * card shows. Between models a timer runs tick, which rewrites only the freshness line from the
 * stored model and the clock. The background is painted here, its glow tinted by the same model.
 */
#include "ui/openrouter/BalanceHeroCard.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include "ui/cards/OpenRouterCardParts.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/Gauges.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

constexpr qreal cornerRadius = 22;

}  // namespace

// Also points m_percent at the label inside the new ring, so the percentage has to be written
// after the last call, never before. The ring comes back hidden and at progress 0; the caller
// shows it and sets its progress.
RingGauge* BalanceHeroCard::makeRing(const std::vector<AdaptiveColor>& colors)
{
    auto* label = new QWidget;
    auto* labelColumn = new QVBoxLayout(label);
    labelColumn->setContentsMargins(0, 0, 0, 0);
    labelColumn->setSpacing(0);
    m_percent = new TextView(QString{}, systemFont(30, FontWeight::semibold));
    m_percent->setAlignment(Qt::AlignCenter);
    labelColumn->addWidget(m_percent, 0, Qt::AlignHCenter);
    auto* remaining =
        new TextView(QStringLiteral("remaining"), styleFont(TextStyle::caption), SystemColors::secondaryLabel);
    remaining->setAlignment(Qt::AlignCenter);
    labelColumn->addWidget(remaining, 0, Qt::AlignHCenter);
    auto* ring = new RingGauge(0, 14, colors, label);
    ring->setFixedSize(136, 136);
    ring->setAccessibleName(QStringLiteral("Balance remaining"));
    ring->setVisible(false);
    return ring;
}

BalanceHeroCard::BalanceHeroCard(Clock clock, QWidget* parent)
    : QWidget(parent), m_clock(std::move(clock)), m_eyebrow(makeEyebrow(QString{})),
      m_alertPill(new StatusPill(QStringLiteral("Budget alert"), Brand::danger,
                                 QStringLiteral("exclamationmark.triangle.fill"))),
      m_cachedPill(new StatusPill(QStringLiteral("Cached"), Brand::warning, QStringLiteral("clock.arrow.circlepath"))),
      m_balance(new TextView(QString{}, systemFont(60, FontWeight::semibold))),
      m_freshness(new TextView(QString{}, styleFont(TextStyle::callout), SystemColors::secondaryLabel)),
      m_trendBlock(new QWidget), m_trendTitle(new TextView(QString{}, styleFont(TextStyle::caption, FontWeight::medium),
                                                           SystemColors::secondaryLabel)),
      m_peak(new TextView(QString{}, styleFont(TextStyle::caption), SystemColors::secondaryLabel)),
      m_sparkline(new Sparkline({}, Brand::instrument, 2.25, true, true))
{
    setObjectName(QStringLiteral("balanceHeroCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(20);

    auto* top = new QHBoxLayout;
    top->setSpacing(24);
    auto* left = new QVBoxLayout;
    left->setSpacing(10);
    auto* eyebrowRow = new QHBoxLayout;
    eyebrowRow->setSpacing(8);
    eyebrowRow->addWidget(m_eyebrow);
    eyebrowRow->addWidget(m_alertPill);
    eyebrowRow->addWidget(m_cachedPill);
    eyebrowRow->addStretch(1);
    left->addLayout(eyebrowRow);
    // A long balance may shrink to half its size, from 60 points to 30, before it no longer fits.
    m_balance->setMinimumScaleFactor(0.5);
    left->addWidget(m_balance);
    m_freshness->setWrapping(true);
    left->addWidget(m_freshness);
    top->addLayout(left, 1);
    top->addSpacing(12);

    // Kept so that setModel can later swap the ring within this row.
    m_ringRow = top;
    m_ring = makeRing(m_ringColors);
    top->addWidget(m_ring, 0, Qt::AlignVCenter);
    m_column->addLayout(top);

    auto* trend = new QVBoxLayout(m_trendBlock);
    trend->setContentsMargins(0, 0, 0, 0);
    trend->setSpacing(6);
    auto* trendHeader = new QHBoxLayout;
    trendHeader->addWidget(m_trendTitle);
    trendHeader->addStretch(1);
    trendHeader->addWidget(m_peak);
    trend->addLayout(trendHeader);
    m_sparkline->setFixedHeight(54);
    trend->addWidget(m_sparkline);
    m_column->addWidget(m_trendBlock);

    m_timer.setInterval(tickMs);
    connect(&m_timer, &QTimer::timeout, this, &BalanceHeroCard::tick);
    m_timer.start();
    // An empty model puts the pills, ring, trend and strip into a defined state before the first
    // real one arrives.
    setModel(BalanceHeroModel{});
}

// The model is stored first because tick and paintEvent read m_model, not the argument.
void BalanceHeroCard::setModel(BalanceHeroModel model)
{
    m_model = std::move(model);
    m_eyebrow->setText(eyebrowText(m_model.eyebrow));
    // The accessible name takes the model's own text, not the form eyebrowText makes of it for
    // display.
    m_eyebrow->setAccessibleName(m_model.eyebrow);
    m_alertPill->setVisible(m_model.showsAlertPill);
    m_cachedPill->setVisible(m_model.showsCachedPill);
    m_balance->setText(m_model.balanceText);
    m_balance->setAccessibleName(m_model.balanceAccessibleName);

    // Without progress the ring is only hidden. Its old percentage and colours stay, and a colour
    // change waits until a model brings progress again.
    m_ring->setVisible(m_model.progress.has_value());
    if (m_model.progress) {
        // The ring keeps its colours for life; new colours need a new ring, while a
        // new progress animates on the same one.
        if (m_model.ringColors != m_ringColors) {
            m_ringColors = m_model.ringColors;
            auto* ring = makeRing(m_ringColors);
            QWidget* current = m_ring;
            replaceInLayout(m_ringRow, current, ring);
            // The swap worked on a plain QWidget pointer, so m_ring is set by hand. The progress
            // and percentage below must follow it, or they would go to the old ring and its label.
            m_ring = ring;
            m_ring->setVisible(true);
        }
        m_ring->setProgress(*m_model.progress);
        m_percent->setText(m_model.percentText);
        m_ring->setAccessibleDescription(m_model.percentText);
    }

    m_trendBlock->setVisible(m_model.showsTrend);
    m_trendTitle->setText(m_model.trendTitle);
    m_peak->setText(m_model.peakText);
    m_sparkline->setValues(m_model.trend);

    // The strip takes its stats when it is made, so each model gets a new one in the old one's
    // place.
    auto* strip = new StatStrip(m_model.stats);
    strip->setContentsMargins(0, 2, 0, 0);
    replaceInLayout(m_column, m_strip, strip);
    // Rewrites the freshness line at once; otherwise it would describe the previous model until
    // the timer next fires.
    tick();
    // Showing or hiding a pill or the ring refreshes only the card's own
    // layout; the rows they sit in keep their old measures until the next
    // activation, so a parent asking for the card's height before then would
    // lay it out short. Activating now refreshes them all.
    m_column->activate();
    update();
}

void BalanceHeroCard::tick()
{
    // With no clock given, the line is worked out for a default Instant rather than the current
    // time.
    m_freshness->setText(m_model.freshnessLine(m_clock ? m_clock() : Instant{}));
}

void BalanceHeroCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const QPainterPath shape = roundedPath(box, cornerRadius);
    painter.setClipPath(shape);
    painter.fillPath(shape, Brand::cardShade.resolved());
    const bool dark = Appearance::current() == ColorScheme::dark;
    const AdaptiveColor tint = m_model.backdropAlert ? Brand::danger : Brand::instrument;
    // The glow is centred on the top right corner and fades out 390 pixels away: on a card 600
    // wide it reaches along the top edge to x = 210. Its tint is stronger in dark mode, 0.16
    // against 0.09.
    QRadialGradient glow(box.topRight(), 390);
    glow.setColorAt(0, tint.resolved(dark ? 0.16 : 0.09));
    glow.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillPath(shape, glow);
    // The fills needed the clip to stay within the rounded corners; the border is drawn without
    // it, last, so that the glow does not cover it.
    painter.setClipping(false);
    strokeInside(painter, box, cornerRadius, Brand::cardBorder.resolved(), 1);
}

}  // namespace tallyglass
