#include "ui/openrouter/ByokUsageCard.hpp"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "ui/design/Notices.hpp"
#include "ui/design/Typography.hpp"
#include "ui/openrouter/OpenRouterPagePieces.hpp"

namespace tallyglass {

ByokUsageCard::ByokUsageCard(const ByokLook& look, QWidget* parent) : CardSurface(22, 20, parent)
{
    setObjectName(QStringLiteral("byokUsageCard"));
    auto* column = contentLayout();
    column->setSpacing(16);
    auto* header = new CardHeader(QStringLiteral("BYOK split"), look.subtitle,
                                  new IconChip(QStringLiteral("person.crop.rectangle.stack.fill"), Brand::teal, 28, false));
    m_subtitle = header->subtitleView();
    column->addWidget(header);
    if (!look.populated) {
        auto* empty = new EmptyStateView(QStringLiteral("person.crop.rectangle.stack"), QStringLiteral("No BYOK activity"),
                                         look.emptyMessage, Brand::teal);
        m_emptyMessage = empty->messageView();
        column->addWidget(empty);
        return;
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(22);

    auto* donutBlock = new QWidget;
    donutBlock->setFixedSize(118, 118);
    auto* stack = new QStackedLayout(donutBlock);
    stack->setStackingMode(QStackedLayout::StackAll);
    auto* centre = new QWidget;
    centre->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* centreColumn = new QVBoxLayout(centre);
    centreColumn->setSpacing(0);
    centreColumn->addStretch(1);
    m_share = new TextView(look.share, styleFont(TextStyle::title2, FontWeight::semibold));
    m_share->setAlignment(Qt::AlignCenter);
    centreColumn->addWidget(m_share, 0, Qt::AlignHCenter);
    auto* caption = new TextView(QStringLiteral("BYOK"), styleFont(TextStyle::caption2), SystemColors::secondaryLabel);
    caption->setAlignment(Qt::AlignCenter);
    centreColumn->addWidget(caption, 0, Qt::AlignHCenter);
    centreColumn->addStretch(1);
    m_donut = new orpages::SectorRing(
        {{look.openRouterUsage, Brand::instrument, 1.0}, {look.byokUsage, Brand::teal, 1.0}}, 0.68, 2, 118);
    m_donut->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(centre);
    stack->addWidget(m_donut);
    donutBlock->setAccessibleName(QStringLiteral("BYOK share"));
    donutBlock->setAccessibleDescription(look.share);
    row->addWidget(donutBlock, 0, Qt::AlignVCenter);

    auto* figures = new QVBoxLayout;
    figures->setSpacing(10);
    figures->addWidget(new SmallMetric(QStringLiteral("OpenRouter"), look.openRouter, Brand::instrument));
    figures->addWidget(new SmallMetric(QStringLiteral("BYOK"), look.byok, Brand::teal));
    figures->addWidget(new orpages::Hairline);
    figures->addWidget(new SmallMetric(QStringLiteral("Latest BYOK"), look.latest));
    row->addLayout(figures, 1);
    column->addLayout(row);
}

}  // namespace tallyglass
