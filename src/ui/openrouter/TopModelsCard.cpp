/*
 * Shows a ranked list of models by rebuilding the card's body whenever its model changes. The
 * constructor installs an empty model at once, so the card has a body before any data comes. Each
 * later setModel call either returns early on an equal model or builds a detached widget tree and
 * swaps it in as a whole, for the empty state and the list alike.
 */
#include "ui/openrouter/TopModelsCard.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/cards/OpenRouterCardParts.hpp"
#include "ui/design/Brand.hpp"
#include "ui/design/BrandBadges.hpp"
#include "ui/design/BrandMarks.hpp"
#include "ui/design/Gauges.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

TopModelsCard::TopModelsCard(std::function<void()> showAll, QWidget* parent)
    : CardSurface(22, 20, parent), m_showAll(std::move(showAll))
{
    setObjectName(QStringLiteral("topModelsCard"));
    // This first call gets past the equality test, although both models are default ones, because
    // m_body is still null.
    setModel(TopModelsModel{});
}

void TopModelsCard::setModel(const TopModelsModel& model)
{
    // An equal model keeps the present widgets, and with them the focus and hover state a rebuild
    // would lose.
    if (m_body != nullptr && model == m_model) {
        return;
    }
    m_model = model;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(8);
    trailingRow->addWidget(new OpenRouterSourceBadge, 0, Qt::AlignVCenter);
    // The previous button belongs to the body being replaced, so the pointer is cleared first; it
    // stays null when the new model shows no link.
    m_seeAll = nullptr;
    if (model.showsSeeAll) {
        m_seeAll = new LinkButton(QStringLiteral("See All"));
        connect(m_seeAll, &QAbstractButton::clicked, this, [this] {
            if (m_showAll) {
                m_showAll();
            }
        });
        trailingRow->addWidget(m_seeAll, 0, Qt::AlignVCenter);
    }
    column->addWidget(new CardHeader(QStringLiteral("Top models"), model.subtitle,
                                     new IconChip(QStringLiteral("cpu.fill"), Brand::violet, 28, false), trailing));

    // The header is already in the column, so the empty state keeps the title, badge and any link.
    // This path does its own swap before returning.
    if (model.rows.empty()) {
        column->addWidget(
            new EmptyStateView(QStringLiteral("cpu"), model.emptyTitle, model.emptyMessage, Brand::violet));
        replaceInLayout(contentLayout(), m_body, body);
        return;
    }

    auto* list = new QVBoxLayout;
    list->setSpacing(12);
    for (const auto& row : model.rows) {
        auto* entry = new QWidget;
        entry->setObjectName(QStringLiteral("topModelRow"));
        entry->setAccessibleName(row.modelID + QStringLiteral(", ") + row.usageText);
        auto* entryColumn = new QVBoxLayout(entry);
        entryColumn->setContentsMargins(0, 0, 0, 0);
        entryColumn->setSpacing(6);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        // One colour per row, shared by the badge and the bar, ties the two together.
        const AdaptiveColor color = Brand::seriesColor(row.seriesIndex);
        line->addWidget(new ModelBrandBadge(row.modelID, color, 20), 0, Qt::AlignVCenter);
        // The name has all the stretch and the usage text none, so spare width goes to the name,
        // and a long identifier is shortened in the middle, keeping the provider and the end of
        // the model name readable.
        line->addWidget(new MiddleElidedText(row.modelID, styleFont(TextStyle::callout, FontWeight::medium),
                                             SystemColors::primaryLabel),
                        1);
        line->addSpacing(8);
        line->addWidget(new TextView(row.usageText, styleFont(TextStyle::callout, FontWeight::semibold)), 0);
        entryColumn->addLayout(line);
        entryColumn->addWidget(new CapsuleBar(row.progress, {fadedColor(color, 0.7), color}, 5, 0.08));
        list->addWidget(entry);
    }
    column->addLayout(list);
    replaceInLayout(contentLayout(), m_body, body);
}

}  // namespace tallyglass
