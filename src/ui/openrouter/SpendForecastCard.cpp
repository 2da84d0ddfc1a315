/*
 * Shows the month-end forecast as a card whose body is built anew for each changed model. setModel
 * lays out either an empty state or the figures, projection bar, statistics and banner, then swaps
 * the finished body in. The texts arrive ready in SpendForecastModel; only the bar is worked out
 * here, from the three amounts and the current width at each paint.
 */
#include "ui/openrouter/SpendForecastCard.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPen>
#include <QVBoxLayout>

#include "ui/cards/OpenRouterCardParts.hpp"
#include "ui/charts/ChartCallout.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

// The amounts are fixed for the view's life; a new forecast comes with a new view.
ProjectionBarView::ProjectionBarView(double spent, double projected, double budget, QWidget* parent)
    : QWidget(parent), m_spent(spent), m_projected(projected), m_budget(budget)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The 12 high track plus 3 above and 3 below, which the budget mark uses.
    setFixedHeight(18);
}

void ProjectionBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = this->width();
    // Worked out at paint time, so the bar follows a resize without any stored geometry.
    const auto geometry = projectionBarGeometry(m_spent, m_projected, m_budget, width);
    // At a height of 18 the track starts at (18 - 12) / 2 = 3 and ends at 15.
    const QRectF track(0, (height() - 12) / 2.0, width, 12);
    // Caps a part at the track's width: on a track of 200, a part of 260 is drawn 200 wide.
    const auto capsule = [&](double w) { return QRectF(track.left(), track.top(), std::min<qreal>(w, width), 12); };

    fillRounded(painter, track, 6, SystemColors::primaryLabel.resolved(0.07));

    // Drawn before the spent part, which then covers its left end; the other way round the
    // translucent violet would tint the spent amount.
    const QRectF projected = capsule(geometry.projectedWidth);
    QLinearGradient projectedFill(projected.topLeft(), projected.topRight());
    projectedFill.setColorAt(0, Brand::violet.resolved(0.35));
    projectedFill.setColorAt(1, Brand::violet.resolved(0.18));
    fillRounded(painter, projected, 6, projectedFill);
    QPen dashed(Brand::violet.resolved(0.45), 1);
    dashed.setDashPattern({3, 3});
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    // Moved in by half the pen's width, so the 1 wide outline stays inside the filled capsule; the
    // radius shrinks with it from 6 to 5.5.
    painter.drawPath(roundedPath(projected.adjusted(0.5, 0.5, -0.5, -0.5), 5.5));

    const QRectF spent = capsule(geometry.spentWidth);
    QLinearGradient spentFill(spent.topLeft(), spent.topRight());
    spentFill.setColorAt(0, Brand::instrument.resolved());
    spentFill.setColorAt(1, Brand::violet.resolved());
    fillRounded(painter, spent, 6, spentFill);

    // The mark is 2 wide and centred on the position, so 150 covers 149 to 151. It spans the full
    // height and shows above and below the track; without a position none is drawn.
    if (geometry.budgetPosition) {
        painter.fillRect(QRectF(*geometry.budgetPosition - 1, 0, 2, 18), SystemColors::primaryLabel.resolved(0.6));
    }
}

ProjectionBar::ProjectionBar(const SpendForecastModel& model, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new ProjectionBarView(model.spent, model.projected, model.budget));
    auto* legend = new QHBoxLayout;
    legend->setSpacing(14);
    for (const auto& entry : model.legend) {
        legend->addWidget(new ChartLegendKey(entry.text, entry.color));
    }
    legend->addStretch(1);
    column->addLayout(legend);
    // The name and value sit on the widget around bar and legend, since the bar itself is only
    // painted and has no text to read out.
    setAccessibleName(QStringLiteral("Month-end projection"));
    setAccessibleDescription(model.barAccessibleValue);
}

SpendForecastCard::SpendForecastCard(QWidget* parent) : CardSurface(22, 20, parent)
{
    setObjectName(QStringLiteral("spendForecastCard"));
    // Gives the card a body from the start, before the first forecast arrives.
    setModel(SpendForecastModel{});
}

void SpendForecastCard::setModel(const SpendForecastModel& model)
{
    // An equal model keeps the widgets as they are. The test for a body lets the constructor's
    // call through, where the default model may equal the stored one though nothing has been built
    // yet.
    if (m_body != nullptr && model == m_model) {
        return;
    }
    m_model = model;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // Stays null without a summary, so the header then has no days-left capsule.
    QWidget* trailing = nullptr;
    if (model.hasSummary) {
        trailing = new CapsuleText(model.daysLeftText, styleFont(TextStyle::caption, FontWeight::medium), 0.06, 8, 3);
    }
    column->addWidget(new CardHeader(QStringLiteral("Month-end forecast"),
                                     QStringLiteral("Account-wide, including BYOK"),
                                     new IconChip(QStringLiteral("sparkles"), Brand::violet, 28, false), trailing));
    // The old banner belongs to the body about to be replaced. Clearing the pointer before the
    // early return below keeps it from outliving that banner.
    m_banner = nullptr;
    if (!model.hasSummary) {
        column->addWidget(new EmptyStateView(QStringLiteral("sparkles"), QStringLiteral("Building your forecast"),
                                             model.emptyMessage, Brand::violet));
        // The swap comes last on both paths, so a half-built body never enters the card.
        replaceInLayout(contentLayout(), m_body, body);
        return;
    }

    auto* figures = new QVBoxLayout;
    figures->setSpacing(2);
    auto* projected = new TextView(model.projectedText, systemFont(36, FontWeight::semibold));
    projected->setMinimumScaleFactor(0.6);
    figures->addWidget(projected);
    auto* by = new TextView(model.projectedByText, styleFont(TextStyle::callout), SystemColors::secondaryLabel);
    figures->addWidget(by);
    column->addLayout(figures);

    column->addWidget(new ProjectionBar(model));

    auto* stats = new QHBoxLayout;
    stats->setSpacing(16);
    stats->addWidget(new MiniStat(model.monthToDateTitle, model.monthToDateText), 0);
    stats->addWidget(new MiniStat(QStringLiteral("Daily pace"), model.dailyPaceText), 0);
    // Exactly one item takes the spare width: the comparison with last week or, without one, a
    // stretch. Either way the first two statistics stay at the left.
    if (model.paceChange) {
        auto* pace = new QVBoxLayout;
        pace->setSpacing(3);
        pace->addWidget(
            new TextView(QStringLiteral("vs last week"), styleFont(TextStyle::caption), SystemColors::secondaryLabel));
        // The alignment keeps the badge at its own width instead of letting the column stretch it.
        pace->addWidget(new TrendBadge(*model.paceChange), 0, Qt::AlignLeft);
        stats->addLayout(pace, 1);
    } else {
        stats->addStretch(1);
    }
    column->addLayout(stats);

    m_banner = new InsightBanner(model.insightText, model.bannerSymbol, model.bannerColor);
    column->addWidget(m_banner);
    replaceInLayout(contentLayout(), m_body, body);
}

}  // namespace tallyglass
