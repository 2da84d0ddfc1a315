/*
 * Builds the verdict card once from a KeyHealthLook: a glowing chip with title and message, a row
 * of count tiles, and issue rows when there are some. The small classes and functions before the
 * constructor make these parts. healthTile hands its value text back so that TileRow can fit all
 * values to one size on each resize. The card keeps pointers to the parts for its accessors, while
 * the widget tree owns them.
 */
#include "ui/openrouter/KeyHealthCard.hpp"

#include <algorithm>
#include <utility>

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

// The tiles' values shrink to this share of their size before they are cut short.
constexpr qreal minimumScale = 0.7;

// Used both to create the values and as the full size that TileRow shrinks from, so the two cannot
// drift apart.
QFont valueFont()
{
    return styleFont(TextStyle::title3, FontWeight::semibold);
}

// The verdict's filled chip with a glow of its colour under it. The glow
// falls outside the chip, so the row centres on the chip itself.
class GlowingChip : public QWidget {
public:
    GlowingChip(QString symbol, AdaptiveColor tint) : m_symbol(std::move(symbol)), m_tint(tint)
    {
        setObjectName(QStringLiteral("statusChip"));
        setFixedSize(chipSize, chipSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Only the corner radius is taken from this look, so the scheme is fixed here. The colours
        // are chosen at paint time.
        const qreal radius = iconChipLook(chipSize, true, m_tint, ColorScheme::light).cornerRadius;
        SurfaceShadow::cast(this, {radius, m_tint, 0.35, 10, QPointF(0, 4)});
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF chip(rect());
        // The scheme is read on each paint, so a repaint after a switch between light and dark
        // picks up the new colours.
        const auto look = iconChipLook(chipSize, true, m_tint, Appearance::instance().scheme());
        fillRounded(painter, chip, look.cornerRadius, look.background);
        paintSymbolName(painter, m_symbol, chip, look.glyphPixels, look.glyph, FontWeight::semibold);
    }

private:
    static constexpr int chipSize = 52;
    QString m_symbol;
    AdaptiveColor m_tint;
};

// The tiles side by side, their values at one size: when one has to shrink
// to fit its tile, the others shrink with it.
class TileRow : public QWidget {
public:
    TileRow()
    {
        m_layout = new QHBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(12);
    }

    // `tile` must already have its layout, because resizeEvent reads the margins from it. Tiles
    // get equal stretch and so equal shares of the width. Nothing is fitted here: a tile added
    // later keeps its full-size value until the next resize.
    void addTile(QWidget* tile, TextView* value)
    {
        m_layout->addWidget(tile, 1);
        m_tiles.emplace_back(tile, value);
    }

protected:
    // Finds the smallest size that any value needs and gives it to all. A tile 120 wide with
    // margins of 12 leaves 96 for its text; if three values fit at 20, 17 and 20 pixels, all three
    // are set to 17.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The row's layout has sized the tiles (their own layouts may not
        // have run yet): a value has the tile's width inside its margins.
        const QFont base = valueFont();
        // Starting from the full size, not the current one, lets the values grow back when the row
        // widens.
        int pixels = base.pixelSize();
        for (const auto& [tile, value] : m_tiles) {
            const QMargins margins = tile->layout()->contentsMargins();
            const int room = tile->width() - margins.left() - margins.right();
            pixels = std::min(pixels, fittedFont(base, value->text(), room, minimumScale).pixelSize());
        }
        QFont shared = base;
        shared.setPixelSize(pixels);
        for (const auto& [tile, value] : m_tiles) {
            // Setting a font can trigger a new layout, so values that already have the right one
            // are left alone.
            if (value->font() != shared) {
                value->setFont(shared);
            }
        }
    }

private:
    QHBoxLayout* m_layout;
    std::vector<std::pair<QWidget*, TextView*>> m_tiles;
};

// Returns the tile and hands its value text back through `valueView`, which the caller needs to
// register it with the row.
QWidget* healthTile(const HealthTile& tile, TextView*& valueView)
{
    auto* panel = new orpages::TintedPanel(SystemColors::primaryLabel, 0.045, 14);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(new SymbolView(tile.symbol, pixelSize(TextStyle::callout), tile.tint, FontWeight::semibold), 0,
                      Qt::AlignLeft);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    // Shrunk by the row, with the others (TileRow); past that it is cut short.
    auto* value = new TextView(tile.value, valueFont());
    valueView = value;
    texts->addWidget(value);
    texts->addWidget(new TextView(tile.title, styleFont(TextStyle::caption), SystemColors::secondaryLabel));
    column->addLayout(texts);
    // The tile takes up extra width but keeps its own height.
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Title and value are joined in one name, so a tile is announced as a whole, such as "Active,
    // 4".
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
    // The stretch gives the texts the spare width, which keeps the pill at the right edge.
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

    auto* tiles = new TileRow;
    for (const HealthTile& tile : look.tiles) {
        // Set by healthTile. Pushing the tile and its value in the same pass keeps m_tiles and
        // m_tileValues in the same order.
        TextView* value = nullptr;
        QWidget* widget = healthTile(tile, value);
        m_tiles.push_back(widget);
        m_tileValues.push_back(value);
        tiles->addTile(widget, value);
    }
    column->addWidget(tiles);

    // An empty layout is not added, as it would serve no purpose below the tiles. m_rows then
    // stays empty.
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
