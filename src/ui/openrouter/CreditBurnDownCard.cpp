/*
 * Lays out the card once from a finished look: a header, then either a notice that no runway can
 * be given, or a large day count with its date line, a progress bar and two small figures. All
 * values arrive computed and formatted, so this code only places them.
 */
#include "ui/openrouter/CreditBurnDownCard.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/cards/OpenRouterCardParts.hpp"
#include "ui/design/Brand.hpp"
#include "ui/design/Gauges.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

CreditBurnDownCard::CreditBurnDownCard(const BurnDownLook& look, QWidget* parent) : CardSurface(22, 20, parent)
{
    setObjectName(QStringLiteral("creditBurnDownCard"));
    auto* column = contentLayout();
    column->setSpacing(16);
    column->addWidget(
        new CardHeader(QStringLiteral("Credit runway"), QStringLiteral("At your recent pace"),
                       new IconChip(QStringLiteral("hourglass.bottomhalf.filled"), look.tint, 28, false)));
    // Returning here keeps the four view members null, so their accessors give null on an
    // unavailable runway. The header above still takes the look's tint in this case.
    if (!look.available) {
        column->addWidget(new EmptyStateView(QStringLiteral("hourglass"), QStringLiteral("Runway unavailable"),
                                             QStringLiteral("Appears when account credits and recent activity are "
                                                            "both available."),
                                             Brand::teal));
        return;
    }
    auto* figures = new QVBoxLayout;
    figures->setSpacing(4);
    auto* headline = new QHBoxLayout;
    headline->setSpacing(6);
    m_days = new TextView(look.daysLeft, systemFont(44, FontWeight::semibold));
    // A long count may shrink to 0.6 of its size, so from 44 down to 26.4, before it no longer
    // fits.
    m_days->setMinimumScaleFactor(0.6);
    headline->addWidget(m_days, 0, Qt::AlignTop);
    m_unit = new TextView(QStringLiteral("days left"), styleFont(TextStyle::title3), SystemColors::secondaryLabel);
    // The two texts differ in size, so aligning their tops would leave the small unit floating
    // high. Both baselines are passed in to set the words on the same line as the number.
    addOnFirstBaseline(headline, m_unit, textBaseline(m_unit->font()), textBaseline(m_days->font()));
    headline->addStretch(1);
    figures->addLayout(headline);
    m_runsOut = new TextView(look.runsOutAround, styleFont(TextStyle::callout), SystemColors::secondaryLabel);
    m_runsOut->setWrapping(true);
    figures->addWidget(m_runsOut);
    column->addLayout(figures);

    // The fill runs from the tint at 0.6 strength to the full tint.
    m_bar = new CapsuleBar(look.progress, {fadedColor(look.tint, 0.6), look.tint}, 8, 0.08);
    column->addWidget(m_bar);

    auto* stats = new QHBoxLayout;
    stats->addWidget(new MiniStat(QStringLiteral("Avg / day"), look.averagePerDay));
    stats->addWidget(new MiniStat(QStringLiteral("Remaining"), look.remaining));
    column->addLayout(stats);
}

}  // namespace tallyglass
