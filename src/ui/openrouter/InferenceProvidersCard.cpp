/*
 * Builds a card with one entry per row that inferenceProviderRows returns: a line of texts over a
 * bar in the row's colour. The rows are all created first and the amounts then get a common width,
 * because the widest is known only at the end. The card is static, so new data needs another call.
 */
#include "ui/openrouter/InferenceProvidersCard.hpp"

#include <algorithm>
#include <vector>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/design/Brand.hpp"
#include "ui/design/BrandMarks.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/Gauges.hpp"
#include "ui/design/Typography.hpp"
#include "ui/openrouter/ActivityModel.hpp"

namespace tallyglass {

// The result is null for an empty list, so callers must test it before adding it to a layout.
// Otherwise the card belongs to `parent`, or to the caller when that is null.
QWidget* makeInferenceProvidersCard(const std::vector<InferenceProviderSummary>& providers,
                                    const MoneyFormatter& formatter, std::optional<std::int64_t> foldedModels,
                                    QWidget* parent)
{
    if (providers.empty()) {
        return nullptr;
    }
    auto* surface = new CardSurface(22, 20, parent);
    QVBoxLayout* stack = surface->contentLayout();
    stack->setSpacing(14);
    stack->addWidget(new CardHeader(QStringLiteral("Inference providers"),
                                    QStringLiteral("OpenRouter · Spend routed by upstream host"),
                                    new IconChip(QStringLiteral("server.rack"), Brand::teal, 28, false),
                                    new OpenRouterSourceBadge));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(10);
    std::vector<TextView*> amounts;
    for (const InferenceProviderRow& row : inferenceProviderRows(providers, formatter, Locale::current(), foldedModels)) {
        auto* entry = new QVBoxLayout;
        entry->setSpacing(5);
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new Dot(row.color, 8), 0, Qt::AlignVCenter);
        auto* name = new TextView(row.name, styleFont(TextStyle::callout, FontWeight::semibold));
        name->setMinimumScaleFactor(0.8);
        line->addWidget(name);
        line->addWidget(new TextView(row.models, styleFont(TextStyle::caption), SystemColors::secondaryLabel));
        // The stretch pushes requests, share and amount to the right edge. The fixed 8 after it
        // keeps a gap when a long name uses up the stretch.
        line->addStretch(1);
        line->addSpacing(8);
        line->addWidget(new TextView(row.requests, styleFont(TextStyle::caption), SystemColors::secondaryLabel));
        auto* share =
            new TextView(row.share, styleFont(TextStyle::caption, FontWeight::medium), SystemColors::secondaryLabel);
        share->setObjectName(QStringLiteral("share"));
        share->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A fixed width with right alignment keeps the shares in one column, whatever their number
        // of digits.
        share->setFixedWidth(34);
        line->addWidget(share);
        auto* amount = new TextView(row.amount, styleFont(TextStyle::callout, FontWeight::semibold));
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Kept for the second pass below, which sets the widths.
        amounts.push_back(amount);
        line->addWidget(amount);
        entry->addLayout(line);
        entry->addWidget(new CapsuleBar(row.progress, {fadedColor(row.color, 0.7), row.color}, 5, 0.08));
        rows->addLayout(entry);
    }
    // The amounts share one column as wide as the widest, so the shares before them line up.
    int amountWidth = 0;
    // With hints of 40, 52 and 47, for example, every amount becomes 52 wide.
    for (const TextView* amount : amounts) {
        amountWidth = std::max(amountWidth, amount->sizeHint().width());
    }
    for (TextView* amount : amounts) {
        amount->setFixedWidth(amountWidth);
    }
    stack->addLayout(rows);
    return surface;
}

}  // namespace tallyglass
