/*
 * Builds and paints the widgets that show provider readings: rate-window tiles, the daily chart,
 * the detail card, and the overview section with its clickable tiles. The constructors turn a
 * snapshot into a plain model through the functions in ProviderCardModels.hpp and lay out child
 * widgets from it once, leaving out what the model lacks. Tiles with a reset ahead also run a
 * timer: its tick recomputes the model from the stored windows and the clock, changes the existing
 * widgets in place, and stops once no reset is left to wait for. A tick therefore ages the reading
 * on show and does not fetch a new one. Clocks and callbacks are handed down from the section and
 * the detail card, and may be empty.
 */
#include "ui/providers/ProviderCards.hpp"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolTip>
#include <QVBoxLayout>

#include "ui/charts/DayChart.hpp"
#include "ui/design/AdaptiveGrid.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/BrandBadges.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/Gauges.hpp"
#include "ui/design/MiddleElidedText.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Typography.hpp"
#include "ui/providers/ProviderWidgets.hpp"

namespace tallyglass {

StatusPill* makeProviderStatusBadge(const StatusBadgeLook& look, QWidget* parent)
{
    return new StatusPill(look.text, look.color, look.systemImage, parent);
}

TextLinkButton::TextLinkButton(const QString& text, QWidget* parent) : FocusableButton(parent)
{
    setText(text);
    setFont(styleFont(TextStyle::callout, FontWeight::medium));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
}

// Measures with the button's own font, so the font must be set before a layout asks. The 4 extra
// pixels leave 2 on either side, since paintEvent centres the text.
QSize TextLinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 4, metrics.height() + 4};
}

void TextLinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    // Pressed is tested before hovered, because a pressed link normally has the pointer over it
    // too. A disabled link is drawn at 0.4 whatever the pointer does.
    const qreal opacity = isDown() ? 0.6 : (underMouse() ? 0.85 : 1.0);
    painter.setPen(Brand::accent.resolved(isEnabled() ? opacity : 0.4));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

namespace {

// Calling an empty std::function throws, so a card without a clock gets a default Instant instead.
// Its countdowns are then worked out against that fixed time.
Instant readClock(const CardClock& clock)
{
    return clock ? clock() : Instant{};
}

// Still worth a minute's tick: the window's reset lies ahead.
bool awaitsAReset(const ProviderRateWindow& window, Instant now)
{
    // A window without a reset time has no countdown to move, so it gives false just as an ended
    // one does.
    return window.resetsAt && !window.hasEnded(now);
}

// An absent window counts as nothing to wait for, which lets the overview tile test its primary
// and secondary windows in the same way.
bool awaitsAReset(const std::optional<ProviderRateWindow>& window, Instant now)
{
    return window && awaitsAReset(*window, now);
}

// The tile's header: the icon, the name with the status pill beside it, and
// the sources on a line of their own under both, so that the room under the
// pill serves the paths. Where the pill beside the name would leave a word of
// the name no room, the pill goes under the sources instead, so no word is
// clipped.
class TileHeader : public QWidget {
public:
    // Takes the four parts over as children, so Qt deletes them with the header. There is no
    // layout here: place() works out the geometry and resizeEvent applies it.
    TileHeader(QWidget* badge, TextView* name, MiddleElidedText* source, QWidget* pill)
        : m_badge(badge), m_name(name), m_source(source), m_pill(pill)
    {
        for (QWidget* child : {m_badge, static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_source), m_pill}) {
            child->setParent(this);
        }
        // The height depends on whether the name wraps and where the pill goes. Without this flag
        // the enclosing layout would not ask heightForWidth(), and a wrapped name or lowered pill
        // could be cut off.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override { return place(width).height; }
    [[nodiscard]] QSize sizeHint() const override
    {
        // The preferred width has room for the unwrapped name with the pill beside it, or for the
        // whole source line if that is wider.
        const int text =
            std::max(m_name->sizeHint().width() + pillGap + m_pill->sizeHint().width(), m_source->sizeHint().width());
        const int width = m_badge->sizeHint().width() + spacing + text;
        return {width, heightForWidth(width)};
    }
    // The narrowest width still holds the longest word of the name. The pill cannot fit beside the
    // name at that width, so the height returned includes the pill's own row.
    [[nodiscard]] QSize minimumSizeHint() const override
    {
        const int width = m_badge->sizeHint().width() + spacing + nameNeed();
        return {width, heightForWidth(width)};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Uses the same place() that answered heightForWidth(), so the parts fit the height the
        // layout was told. A change to the arrangement belongs in place(), not here.
        const Placement at = place(width());
        m_badge->setGeometry(at.badge);
        m_name->setGeometry(at.name);
        m_source->setGeometry(at.source);
        m_pill->setGeometry(at.pill);
    }

private:
    static constexpr int spacing = 10;
    // Spacing, the spacer of at least 4, spacing.
    static constexpr int pillGap = spacing + 4 + spacing;
    static constexpr int lineGap = 1;
    static constexpr int rowGap = 6;

    // One arrangement for a given width: the rectangles in the header's coordinates, and the total
    // height they need.
    struct Placement {
        QRect badge;
        QRect name;
        QRect source;
        QRect pill;
        int height = 0;
    };

    // The name's longest word.
    [[nodiscard]] int nameNeed() const
    {
        // The name can wrap between words but not inside one, so its widest word sets the least
        // room it needs. The width is rounded up, as dropping a fraction of a pixel could clip the
        // last letter. An empty name gives 0.
        const QFontMetricsF metrics(m_name->font());
        qreal longestWord = 0;
        for (const QString& word : m_name->text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            longestWord = std::max(longestWord, metrics.horizontalAdvance(word));
        }
        return static_cast<int>(std::ceil(longestWord));
    }

    // Works out the arrangement without touching the widgets, so it can serve size queries as well
    // as the actual resize.
    [[nodiscard]] Placement place(int width) const
    {
        const QSize badge = m_badge->sizeHint();
        const QSize pill = m_pill->sizeHint();
        const int textX = badge.width() + spacing;
        // Held at 0 for widths smaller than the badge and its spacing, so the rectangles do not
        // get negative widths.
        const int textWidth = std::max(0, width - textX);
        // Example with a 28 wide badge, a longest word of 60 and a pill of 70: the pill needs 60 +
        // 24 + 70 = 154. A header 240 wide leaves 202 for text, so the pill stays beside the name,
        // which gets 202 - 94 = 108. A header 180 wide leaves 142, so the pill moves below and the
        // name gets all 142.
        const bool pillBelow = nameNeed() + pillGap + pill.width() > textWidth;
        const int nameWidth = std::max(0, textWidth - (pillBelow ? 0 : pillGap + pill.width()));
        const int nameHeight = m_name->heightForWidth(nameWidth);
        // A pill beside the name can be taller than the name, so the line takes the larger height.
        // A pill below has no part in this line.
        const int lineHeight = std::max(nameHeight, pillBelow ? 0 : pill.height());
        const int sourceHeight = m_source->sizeHint().height();
        // Example: a line of 22, the gap of 1 and a source line of 14 make 37. Beside a badge 28
        // high the row is 37, the text starts at 0 and the badge at (37 - 28) / 2 = 4. With text
        // shorter than the badge, the text is the one centred.
        const int textHeight = lineHeight + lineGap + sourceHeight;
        const int rowHeight = std::max(badge.height(), textHeight);
        const int top = (rowHeight - textHeight) / 2;
        Placement at;
        at.badge = QRect(QPoint(0, (rowHeight - badge.height()) / 2), badge);
        at.name = QRect(textX, top + (lineHeight - nameHeight) / 2, nameWidth, nameHeight);
        at.source = QRect(textX, top + lineHeight + lineGap, textWidth, sourceHeight);
        if (pillBelow) {
            // The lowered pill starts under the whole row, so the badge stays centred on the name
            // and sources alone. With a row of 37 and a pill of 20, it sits at 43 and the height
            // becomes 63.
            at.pill = QRect(QPoint(textX, rowHeight + rowGap), pill);
            at.height = rowHeight + rowGap + pill.height();
        } else {
            // Right-aligned to the header's edge and centred on the name's line, not on the whole
            // row.
            at.pill = QRect(QPoint(width - pill.width(), top + (lineHeight - pill.height()) / 2), pill);
            at.height = rowHeight;
        }
        return at;
    }

    QWidget* m_badge;
    TextView* m_name;
    MiddleElidedText* m_source;
    QWidget* m_pill;
};

}  // namespace

// The model is built from m_window and m_clock during initialisation. Members are initialised in
// the order the class declares them, so both must stay declared ahead of m_model.
RateWindowTile::RateWindowTile(const ProviderRateWindow& window, CardClock clock, QWidget* parent)
    : QWidget(parent), m_window(window), m_clock(std::move(clock)),
      m_model(rateWindowTileModel(m_window, readClock(m_clock)))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(14);
    m_ring = makeQuotaRing(m_model.ring, 52, 6, styleFont(TextStyle::caption, FontWeight::bold));
    row->addWidget(m_ring.ring, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* label = new TextView(m_model.label, styleFont(TextStyle::callout, FontWeight::semibold));
    label->setMinimumScaleFactor(0.8);
    column->addWidget(label);
    m_usage = new TextView(m_model.usageLine, styleFont(TextStyle::caption), SystemColors::secondaryLabel);
    column->addWidget(m_usage);
    // Depends on the reset time, not on the countdown text: a window that has already ended still
    // gets the label, hidden. Without a reset time no label is made, and tick() checks for that.
    if (m_window.resetsAt) {
        // Made inside the tile: shown while it has no parent, it would open as a
        // window of its own and take the keyboard from the dashboard.
        m_countdown = new TextView(m_model.countdown.value_or(QString{}), styleFont(TextStyle::caption),
                                   Brand::supportingInk, this);
        m_countdown->setVisible(m_model.countdown.has_value());
        column->addWidget(m_countdown);
    }
    row->addLayout(column, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_timer.setInterval(countdownTickMs);
    connect(&m_timer, &QTimer::timeout, this, &RateWindowTile::tick);
    // An ended window, or one without a reset time, would show the same text on each tick, so its
    // timer is not started.
    if (awaitsAReset(m_window, readClock(m_clock))) {
        m_timer.start();
    }
}

// Recomputes the model for the current time and updates the widgets made in the constructor. This
// is also how the tile passes from its countdown to the reset wording while it stays on screen.
void RateWindowTile::tick()
{
    const Instant now = readClock(m_clock);
    RateWindowTileModel next = rateWindowTileModel(m_window, now);
    // Compared with the previous model, so m_model must not be replaced before this point. Most
    // ticks change just the countdown, and the ring is then left alone.
    if (next.ring != m_model.ring) {
        m_ring.show(next.ring);
    }
    m_usage->setText(next.usageLine);
    if (m_countdown != nullptr) {
        m_countdown->setText(next.countdown.value_or(QString{}));
        m_countdown->setVisible(next.countdown.has_value());
    }
    m_model = std::move(next);
    // Checked after the widgets are updated: the tick that first finds the window ended shows the
    // reset state, and then stops the timer.
    if (!awaitsAReset(m_window, now)) {
        m_timer.stop();
    }
}

void RateWindowTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintInsetTile(painter, QRectF(rect()), 14, 0.04, 0.06);
}

ProviderDailyChart::ProviderDailyChart(const ProviderUsageSnapshot& snapshot, const MoneyFormatter& formatter,
                                       QWidget* parent)
    : QWidget(parent)
{
    // The model settles whether the chart shows tokens or spend. The axis labels and the hover
    // callout below must use the same choice, so both capture it.
    const DailyChartModel model = dailyChartModel(snapshot);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_title = new TextView(model.title, styleFont(TextStyle::caption, FontWeight::medium), SystemColors::secondaryLabel);
    column->addWidget(m_title);

    m_chart = new DayChart;
    m_chart->setFixedHeight(150);
    m_chart->setDays(model.days, 5);
    const bool spend = model.spendMode;
    // The formatter is captured by copy because the chart calls this long after the constructor's
    // reference may be gone.
    m_chart->setValueAxis(3, [spend, formatter](double value) {
        return dailyChartAxisLabel(value, spend, formatter);
    }, !spend, spend ? formatter.displayAmount(1) : 1);
    const AdaptiveColor tintColor = tint(snapshot.provider);
    m_chart->addArea(model.values, tintColor, 0.32, 0.02);
    m_chart->addLine(model.values, tintColor, 2.25);
    ChartHoverStyle style;
    style.ruleOpacity = 0.22;
    style.ruleWidth = 1;
    style.pointColor = tintColor;
    style.pointSymbolSize = 60;
    style.calloutGap = 6;
    m_chart->hover().setStyle(style);
    // The trend is copied for the same reason, as the snapshot belongs to the caller. An index
    // past its end gives an empty callout rather than a read outside the vector.
    m_chart->hover().setCallout([trend = snapshot.trend, spend, formatter](std::size_t index) {
        return index < trend.size() ? dailyChartCallout(trend[index], spend, formatter) : ChartCalloutContent{};
    });
    column->addWidget(m_chart);
}

// Stacks the sections from top to bottom, leaving out those the model has nothing for. The model
// takes no time: countdowns are left to the window tiles, which read the clock themselves.
ProviderDetailCard::ProviderDetailCard(const ProviderUsageSnapshot& snapshot, const MoneyFormatter& formatter,
                                       CardClock clock, std::function<void()> configure, bool awaitsReading,
                                       QWidget* parent)
    : CardSurface(22, 20, parent), m_model(providerDetailModel(snapshot, formatter, Locale::current(), awaitsReading))
{
    QVBoxLayout* stack = contentLayout();
    stack->setSpacing(18);

    m_statusPill = makeProviderStatusBadge(m_model.badge);
    auto* header = new CardHeader(m_model.title, keepingPathsWhole(m_model.subtitle),
                                  new ProviderIconBadge(m_model.provider, 30), m_statusPill);
    stack->addWidget(header);

    if (m_model.banner) {
        auto* banner = new InsightBanner(m_model.banner->text, m_model.banner->systemImage, m_model.banner->color);
        // A banner that asks for setup shares a row with the button and takes the spare width.
        // Other banners go straight into the stack, and m_configure is then not assigned.
        if (m_model.banner->showsConfigure) {
            auto* row = new QWidget;
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(12);
            rowLayout->addWidget(banner, 1, Qt::AlignVCenter);
            m_configure = new StyledButton(ButtonKind::primary, QStringLiteral("Configure…"));
            // The callback is captured by copy, as the click comes after the constructor has
            // returned. With an empty callback the button does nothing.
            connect(m_configure, &QAbstractButton::clicked, this, [configure] {
                if (configure) {
                    configure();
                }
            });
            rowLayout->addWidget(m_configure, 0, Qt::AlignVCenter);
            stack->addWidget(row);
        } else {
            stack->addWidget(banner);
        }
    }

    if (!m_model.rateWindows.empty()) {
        auto* holder = new QWidget;
        holder->setObjectName(QStringLiteral("rateWindowGrid"));
        auto* grid = new AdaptiveGrid(240, 12, holder);
        grid->setVerticalSpacing(12);
        // Three windows where two fit read as two and one as wide as both,
        // never a window beside an empty cell.
        grid->setFillsRows(true);
        for (const ProviderRateWindow& window : m_model.rateWindows) {
            // The tiles each take their own copy of the clock and run their own timer, so one can
            // stop at its reset while the others go on.
            grid->addWidget(new RateWindowTile(window, clock));
        }
        stack->addWidget(holder);
    }

    if (m_model.showsStatStrip) {
        stack->addWidget(new StatStrip(m_model.statItems));
    }

    if (m_model.chart) {
        m_chart = new ProviderDailyChart(snapshot, formatter);
        stack->addWidget(m_chart);
    }

    if (!m_model.topModels.empty()) {
        auto* section = new QWidget;
        auto* column = new QVBoxLayout(section);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(
            new TextView(QStringLiteral("Top models"), styleFont(TextStyle::caption, FontWeight::medium),
                         SystemColors::secondaryLabel));
        // Walks by index because a row draws on two lists: the display text from the model and the
        // raw model name from the snapshot for the badge. Row i must therefore describe
        // snapshot.topModels[i]. If providerDetailModel reordered or filtered its rows, badges
        // would land beside the wrong names.
        for (std::size_t i = 0; i < m_model.topModels.size(); ++i) {
            const ProviderTopModelRow& row = m_model.topModels[i];
            auto* entry = new QVBoxLayout;
            entry->setSpacing(5);
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            line->addWidget(new ModelBrandBadge(QString::fromStdString(snapshot.topModels[i].model), m_model.tint, 18),
                            0, Qt::AlignVCenter);
            // Long model identifiers keep both ends; the middle gives way.
            line->addWidget(new MiddleElidedText(row.model, styleFont(TextStyle::callout, FontWeight::medium),
                                                 SystemColors::primaryLabel),
                            1);
            line->addSpacing(8);
            line->addWidget(new TextView(row.tokens, styleFont(TextStyle::caption), SystemColors::secondaryLabel));
            // Without a cost no label is added, so the token count closes the line.
            if (row.cost) {
                line->addWidget(new TextView(*row.cost, styleFont(TextStyle::callout, FontWeight::semibold)));
            }
            entry->addLayout(line);
            entry->addWidget(new CapsuleBar(row.progress, {m_model.tint}, 4, 0.08));
            column->addLayout(entry);
        }
        stack->addWidget(section);
    }
}

// Keeps copies of both windows so that tick() can rebuild the rate block without the snapshot. As
// in RateWindowTile, the model reads m_clock while members are initialised, so the clock must be
// declared before it.
ProviderOverviewTile::ProviderOverviewTile(const ProviderUsageSnapshot& snapshot, const MoneyFormatter& formatter,
                                           CardClock clock, bool hasDeepSeekKey, bool awaitsReading, QWidget* parent)
    : FocusableButton(parent), m_primary(snapshot.primaryRateWindow), m_secondary(snapshot.secondaryRateWindow),
      m_clock(std::move(clock)),
      m_model(providerTileModel(snapshot, formatter, readClock(m_clock), hasDeepSeekKey, Locale::current(),
                                awaitsReading)),
      m_content(new QWidget(this))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_model.name);
    setMinimumHeight(124);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 14, 14, 14);
    outer->setSpacing(0);
    outer->addWidget(m_content);
    outer->addStretch(1);
    // Presses and hovering must reach the tile, which is the button, and not the labels on top of
    // it. The price is that the labels get no tooltip events of their own, which event() makes up
    // for.
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    // Every name at the headline size: one too long for a narrow tile takes a second line.
    auto* name = new TextView(m_model.name, styleFont(TextStyle::headline));
    name->setWrapping(true);
    name->setMaximumLines(2);
    // Sources are often folders: short of room the line keeps whole paths and
    // counts the rest, and the tooltip lists them all.
    m_source =
        new MiddleElidedText(m_model.sourceSummary, styleFont(TextStyle::caption2), SystemColors::secondaryLabel);
    m_source->setKeepsPathEnds(true);
    m_header = new TileHeader(new ProviderIconBadge(m_model.provider, 28), name, m_source,
                              makeProviderStatusBadge(m_model.badge));
    stack->addWidget(m_header);

    // The block holds exactly one of four alternatives, so one branch runs and the tile keeps that
    // form. The rate branch is the one that keeps its widgets in m_rate and uses the timer.
    if (const auto* rate = std::get_if<TileRateBlock>(&m_model.block)) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        m_rate.ring = makeQuotaRing(rate->ring, 44, 5, styleFont(TextStyle::caption2, FontWeight::bold));
        row->addWidget(m_rate.ring.ring, 0, Qt::AlignVCenter);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        m_rate.headline = new TextView(rate->headline, styleFont(TextStyle::callout, FontWeight::semibold));
        m_rate.headline->setMinimumScaleFactor(0.8);
        column->addWidget(m_rate.headline);
        // The bar and its text belong together: secondaryText is read without a check of its own,
        // so tileRateBlock must set it whenever it sets barProgress.
        if (rate->barProgress) {
            m_rate.bar = new CapsuleBar(*rate->barProgress, rate->barColors, 4, 0.08);
            column->addWidget(m_rate.bar);
            m_rate.secondary =
                new TextView(*rate->secondaryText, styleFont(TextStyle::caption2), SystemColors::secondaryLabel);
            column->addWidget(m_rate.secondary);
        } else if (rate->resetLine) {
            m_rate.resetLine =
                new TextView(*rate->resetLine, styleFont(TextStyle::caption2), SystemColors::secondaryLabel);
            column->addWidget(m_rate.resetLine);
        }
        row->addLayout(column, 1);
        stack->addLayout(row);

        m_timer.setInterval(countdownTickMs);
        connect(&m_timer, &QTimer::timeout, this, &ProviderOverviewTile::tick);
        const Instant now = readClock(m_clock);
        // Either window is enough to keep ticking. With the 5h window ended and the weekly one
        // still ahead, the tile goes on until the weekly reset has passed too.
        if (awaitsAReset(m_primary, now) || awaitsAReset(m_secondary, now)) {
            m_timer.start();
        }
    } else if (const auto* balance = std::get_if<TileBalanceBlock>(&m_model.block)) {
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(new TextView(balance->amount, styleFont(TextStyle::title2, FontWeight::semibold)));
        column->addWidget(new TextView(balance->detail, styleFont(TextStyle::caption), SystemColors::secondaryLabel));
        stack->addLayout(column);
    } else if (const auto* message = std::get_if<TileMessageBlock>(&m_model.block)) {
        auto* text = new TextView(message->text, styleFont(TextStyle::caption),
                                  message->isError ? Brand::warning : SystemColors::secondaryLabel);
        text->setWrapping(true);
        text->setMaximumLines(2);
        stack->addWidget(text);
    } else if (const auto* tokens = std::get_if<TileTokenBlock>(&m_model.block)) {
        auto* column = new QVBoxLayout;
        column->setSpacing(6);
        auto* line = new QHBoxLayout;
        line->addWidget(new TextView(tokens->figure, styleFont(TextStyle::title3, FontWeight::semibold)), 0,
                        Qt::AlignBottom);
        line->addStretch(1);
        if (tokens->cost) {
            line->addWidget(new TextView(*tokens->cost, styleFont(TextStyle::caption, FontWeight::semibold),
                                         SystemColors::secondaryLabel),
                            0, Qt::AlignBottom);
        }
        column->addLayout(line);
        // The sparkline has its own flag, so a tile can show its token figure without a chart
        // under it.
        if (tokens->showsSparkline) {
            auto* spark = new Sparkline(tokens->sparkline, m_model.tint, 1.75, true, true);
            spark->setFixedHeight(26);
            spark->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            column->addWidget(spark);
        }
        stack->addLayout(column);
    }
}

bool ProviderOverviewTile::event(QEvent* event)
{
    // The content lets the pointer through to the tile, so the tile speaks for
    // it: over a cut line of sources, the list in full.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // The search starts at m_content, since childAt() on the tile passes over a child that is
        // transparent to the mouse. The position is first mapped into the content's coordinates.
        const QWidget* under = m_content->childAt(m_content->mapFrom(this, help->pos()));
        // Over a label without a tooltip, or over empty space, the event goes on to the base class
        // and gets its usual handling.
        if (under != nullptr && !under->toolTip().isEmpty()) {
            // The rectangle is the label's area in the tile's coordinates. Qt hides the tip once
            // the pointer leaves it, so the list does not linger over the rest of the tile.
            QToolTip::showText(help->globalPos(), under->toolTip(), this,
                               QRect(under->mapTo(this, QPoint(0, 0)), under->size()));
            return true;
        }
    }
    return FocusableButton::event(event);
}

// The same 16 is passed to paintInsetTile in paintEvent. Change both together so that the focus
// outline keeps following the tile's shape.
FocusShape ProviderOverviewTile::focusShape() const
{
    return {QRectF(rect()), 16};
}

// Updates the widgets the constructor made and neither adds nor removes one, so the null checks
// below follow the shape the block had at the start.
void ProviderOverviewTile::tick()
{
    auto* shown = std::get_if<TileRateBlock>(&m_model.block);
    if (shown == nullptr) {
        return;
    }
    const Instant now = readClock(m_clock);
    // Dereferences m_primary without a check: this relies on providerTileModel choosing a rate
    // block only when the snapshot has a primary window.
    TileRateBlock next = tileRateBlock(*m_primary, m_secondary, now);
    if (next.ring != shown->ring) {
        m_rate.ring.show(next.ring);
    }
    m_rate.headline->setText(next.headline);
    // Compared with the block still on show, so that block is replaced only after the widgets are
    // done. A share that is no longer known draws an empty bar.
    if (m_rate.bar != nullptr && next.barProgress != shown->barProgress) {
        m_rate.bar->setProgress(next.barProgress.value_or(0));
    }
    if (m_rate.secondary != nullptr) {
        m_rate.secondary->setText(next.secondaryText.value_or(QString{}));
    }
    if (m_rate.resetLine != nullptr) {
        m_rate.resetLine->setText(next.resetLine.value_or(QString{}));
    }
    *shown = std::move(next);
    // Comes last, so the tick that finds both windows ended still writes their reset wording
    // before the timer stops.
    if (!awaitsAReset(m_primary, now) && !awaitsAReset(m_secondary, now)) {
        m_timer.stop();
    }
}

void ProviderOverviewTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tile is drawn a little stronger under the pointer, 0.07 against 0.04, as a sign that it
    // can be clicked.
    paintInsetTile(painter, QRectF(rect()), 16, underMouse() ? 0.07 : 0.04, 0.07);
}

// Makes one tile per snapshot, in the order given. The section passes clicks on through its two
// callbacks and does no navigation of its own.
ActiveProvidersOverviewSection::ActiveProvidersOverviewSection(const std::vector<ProviderUsageSnapshot>& snapshots,
                                                               const MoneyFormatter& formatter,
                                                               std::function<void()> selectProviders,
                                                               std::function<void(LLMProviderKind)> onSelectProvider,
                                                               CardClock clock, bool hasDeepSeekKey,
                                                               int minimumColumnWidth,
                                                               std::set<LLMProviderKind> awaitingReading,
                                                               QWidget* parent)
    : CardSurface(22, 20, parent)
{
    QVBoxLayout* stack = contentLayout();
    stack->setSpacing(14);
    auto* viewAll = new TextLinkButton(QStringLiteral("View All"));
    m_viewAll = viewAll;
    connect(viewAll, &QAbstractButton::clicked, this, [selectProviders] {
        if (selectProviders) {
            selectProviders();
        }
    });
    stack->addWidget(new CardHeader(QStringLiteral("Active providers"),
                                    QStringLiteral("Detected Desktop apps, CLIs & billing APIs"),
                                    new IconChip(QStringLiteral("square.stack.3d.up.fill"), Brand::sky, 28, false),
                                    viewAll));
    auto* holder = new QWidget;
    auto* grid = new AdaptiveGrid(minimumColumnWidth, 14, holder);
    grid->setVerticalSpacing(14);
    grid->setRowsShareHeight(true);
    grid->setFillsRows(true);
    for (const ProviderUsageSnapshot& snapshot : snapshots) {
        // The awaiting set is looked up per provider, so one tile can read as syncing while its
        // neighbours show their readings.
        auto* tile = new ProviderOverviewTile(snapshot, formatter, clock, hasDeepSeekKey,
                                              awaitingReading.contains(snapshot.provider));
        // Copied out of the snapshot because the click handler outlives the loop and may outlive
        // the caller's vector.
        const LLMProviderKind kind = snapshot.provider;
        connect(tile, &QAbstractButton::clicked, this, [kind, selectProviders, onSelectProvider] {
            // Opening the clicked provider comes first. Without that callback the tile falls back
            // to what View All does, and with neither a click has no effect.
            if (onSelectProvider) {
                onSelectProvider(kind);
            } else if (selectProviders) {
                selectProviders();
            }
        });
        grid->addWidget(tile);
        m_tiles.push_back(tile);
    }
    stack->addWidget(holder);
}

}  // namespace tallyglass
