#include "ui/openrouter/KeyHealthCard.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/design/Appearance.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"
#include "ui/openrouter/OpenRouterPagePieces.hpp"

namespace tallyglass {

namespace {

// The verdict's filled chip with a glow of its colour under it. The glow
// falls outside the chip, so the row centres on the chip itself.
class GlowingChip : public QWidget {
public:
    GlowingChip(QString symbol, AdaptiveColor tint) : m_symbol(std::move(symbol)), m_tint(tint)
    {
        setObjectName(QStringLiteral("statusChip"));
        setFixedSize(chipSize, chipSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const qreal radius = iconChipLook(chipSize, true, m_tint, ColorScheme::light).cornerRadius;
        SurfaceShadow::cast(this, {radius, m_tint, 0.35, 10, QPointF(0, 4)});
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF chip(rect());
        const auto look = iconChipLook(chipSize, true, m_tint, Appearance::instance().scheme());
        fillRounded(painter, chip, look.cornerRadius, look.background);
        paintSymbolName(painter, m_symbol, chip, look.glyphPixels, look.glyph, FontWeight::semibold);
    }

private:
    static constexpr int chipSize = 52;
    QString m_symbol;
    AdaptiveColor m_tint;
};

QWidget* healthTile(const HealthTile& tile)
{
    auto* panel = new orpages::TintedPanel(SystemColors::primaryLabel, 0.045, 14);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(new SymbolView(tile.symbol, pixelSize(TextStyle::callout), tile.tint, FontWeight::semibold), 0,
                      Qt::AlignLeft);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* value = new TextView(tile.value, styleFont(TextStyle::title3, FontWeight::semibold));
    value->setMinimumScaleFactor(0.7);
    texts->addWidget(value);
    texts->addWidget(new TextView(tile.title, styleFont(TextStyle::caption), SystemColors::secondaryLabel));
    column->addLayout(texts);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    panel->setAccessibleName(tile.title + QStringLiteral(", ") + tile.value);
    return panel;
}

QWidget* issueRow(const HealthIssueRow& row)
{
    auto* panel = new orpages::TintedPanel(row.color, 0.07, 12);
    auto* line = new QHBoxLayout(panel);
    line->setContentsMargins(10, 10, 10, 10);
    line->setSpacing(12);
    line->addWidget(new IconChip(row.symbol, row.color, 30, false), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new TextView(row.keyName, styleFont(TextStyle::callout, FontWeight::semibold));
    texts->addWidget(name);
    texts->addWidget(new TextView(row.detail, styleFont(TextStyle::caption), SystemColors::secondaryLabel));
    line->addLayout(texts, 1);
    line->addSpacing(8);
    line->addWidget(new StatusPill(row.pill, row.color), 0, Qt::AlignVCenter);
    panel->setAccessibleName(row.keyName + QStringLiteral(", ") + row.detail + QStringLiteral(", ") + row.pill);
    return panel;
}

}  // namespace

KeyHealthCard::KeyHealthCard(const KeyHealthLook& look, QWidget* parent) : CardSurface(22, 20, parent)
{
    setObjectName(QStringLiteral("keyHealthCard"));
    auto* column = contentLayout();
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* chip = new GlowingChip(look.symbol, look.color);
    header->addWidget(chip, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = new TextView(look.title, styleFont(TextStyle::title2, FontWeight::semibold));
    m_title->setMinimumScaleFactor(0.8);
    m_message = new TextView(look.message, styleFont(TextStyle::callout), SystemColors::secondaryLabel);
    m_message->setWrapping(true);
    // The texts centre on the chip, however many lines the message takes.
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    texts->addStretch(1);
    header->addLayout(texts, 1);
    column->addLayout(header);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    for (const HealthTile& tile : look.tiles) {
        QWidget* widget = healthTile(tile);
        m_tiles.push_back(widget);
        tiles->addWidget(widget, 1);
    }
    column->addLayout(tiles);

    if (!look.rows.empty()) {
        auto* rows = new QVBoxLayout;
        rows->setSpacing(8);
        for (const HealthIssueRow& row : look.rows) {
            QWidget* widget = issueRow(row);
            m_rows.push_back(widget);
            rows->addWidget(widget);
        }
        column->addLayout(rows);
    }
}

}  // namespace tallyglass
