/*
 * Builds the card once, in its constructor, from a look whose texts come ready to show. The header
 * is made first, then either an empty notice or a donut beside three figures. No method changes
 * the card afterwards, so new figures need a new card.
 */
#include "ui/openrouter/ByokUsageCard.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/charts/DonutChart.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

ByokUsageCard::ByokUsageCard(const ByokLook& look, QWidget* parent) : CardSurface(22, 20, parent)
{
    setObjectName(QStringLiteral("byokUsageCard"));
    auto* column = contentLayout();
    column->setSpacing(16);
    auto* header =
        new CardHeader(QStringLiteral("BYOK split"), look.subtitle,
                       new IconChip(QStringLiteral("person.crop.rectangle.stack.fill"), Brand::teal, 28, false));
    m_subtitle = header->subtitleView();
    column->addWidget(header);
    // This return leaves m_share and m_donut null, while the filled path leaves m_emptyMessage
    // null. Callers of those accessors must check for null; the subtitle exists either way.
    if (!look.populated) {
        auto* empty = new EmptyStateView(QStringLiteral("person.crop.rectangle.stack"), look.emptyTitle,
                                         look.emptyMessage, Brand::teal);
        m_emptyMessage = empty->messageView();
        column->addWidget(empty);
        return;
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(22);

    auto* centre = new QWidget;
    // The labels lie over the donut's hole and must not take mouse events from the chart.
    centre->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* centreColumn = new QVBoxLayout(centre);
    centreColumn->setContentsMargins(0, 0, 0, 0);
    centreColumn->setSpacing(0);
    m_share = new TextView(look.share, styleFont(TextStyle::title2, FontWeight::semibold));
    m_share->setAlignment(Qt::AlignCenter);
    centreColumn->addWidget(m_share, 0, Qt::AlignHCenter);
    auto* caption = new TextView(QStringLiteral("BYOK"), styleFont(TextStyle::caption2), SystemColors::secondaryLabel);
    caption->setAlignment(Qt::AlignCenter);
    centreColumn->addWidget(caption, 0, Qt::AlignHCenter);
    // The slices take the raw usages, while the texts come from their own fields in the look. Each
    // slice has the colour of the figure with its name beside the chart, which serves as the
    // legend.
    m_donut =
        new DonutChart({{look.openRouterUsage, Brand::instrument, 1.0, 1.0}, {look.byokUsage, Brand::teal, 1.0, 1.0}},
                       DonutStyle{0.68, 2, 4});
    m_donut->setDiameter(118);
    m_donut->setCentre(centre);
    // One element for assistive technology: the share, not the slices.
    m_donut->setAccessibleName(QStringLiteral("BYOK share"));
    m_donut->setAccessibleDescription(look.share);
    auto* donutBlock = m_donut;
    row->addWidget(donutBlock, 0, Qt::AlignVCenter);

    auto* figures = new QVBoxLayout;
    figures->setSpacing(10);
    figures->addWidget(new SmallMetric(QStringLiteral("OpenRouter"), look.openRouter, Brand::instrument));
    figures->addWidget(new SmallMetric(QStringLiteral("BYOK"), look.byok, Brand::teal));
    figures->addWidget(new Separator);
    figures->addWidget(new SmallMetric(QStringLiteral("Latest BYOK"), look.latest));
    // The stretch of 1 gives the figures all the width that the donut leaves.
    row->addLayout(figures, 1);
    column->addLayout(row);
}

}  // namespace tallyglass
