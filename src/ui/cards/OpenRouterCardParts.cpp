/*
 * Draws the small fixed-size pieces of a card (a text on a capsule, a symbol button, a text link)
 * and builds two layout helpers. Each widget reports its natural size in sizeHint() and paints
 * centred in its rect, so the font, insets and pixel size used for measuring must stay the ones
 * used for painting. The colours are resolved anew at each paint, not stored resolved.
 */
#include "ui/cards/OpenRouterCardParts.hpp"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "ui/design/Painting.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

CapsuleText::CapsuleText(const QString& text, const QFont& font, qreal fillOpacity, qreal horizontalInset,
                         qreal verticalInset, QWidget* parent)
    : QWidget(parent), m_text(text), m_font(font), m_fillOpacity(fillOpacity), m_horizontalInset(horizontalInset),
      m_verticalInset(verticalInset)
{
    // With a fixed policy the layout gives the widget exactly its sizeHint(), so the capsule hugs
    // its text instead of stretching.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void CapsuleText::setText(const QString& text)
{
    m_text = text;
    setAccessibleName(text);
    // The new text may need another width, so the layout has to ask for sizeHint() again; update()
    // covers the case where the size stays the same.
    updateGeometry();
    update();
}

QSize CapsuleText::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    // Rounded up so a fraction of a pixel does not clip the text: an advance of 40.2 with insets
    // of 6 gives 52.2, so 53.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text) + 2 * m_horizontalInset)),
                 static_cast<int>(std::ceil(metrics.height() + 2 * m_verticalInset)));
}

void CapsuleText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    fillRounded(painter, box, capsuleRadius(box), SystemColors::primaryLabel.resolved(m_fillOpacity));
    painter.setFont(m_font);
    painter.setPen(SystemColors::secondaryLabel.resolved());
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

SymbolButton::SymbolButton(const QString& symbol, qreal pixels, AdaptiveColor color, QWidget* parent)
    : FocusableButton(parent), m_pixels(pixels), m_color(color)
{
    // The symbol's name is kept as the button's text, and paintEvent() reads it back from there.
    setText(symbol);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolButton::sizeHint() const
{
    // Leaves room around the glyph: 12 pixels give 15.6, so a square of 16.
    const int side = static_cast<int>(std::ceil(m_pixels * 1.3));
    return {side, side};
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? 0.6 : 1.0);
    paintSymbolName(painter, text(), QRectF(rect()), m_pixels, m_color.resolved());
}

QWidget* makePageColumn(const QString& objectName)
{
    // Made without a parent, so the caller has to put it into a layout or delete it.
    auto* content = new QWidget;
    content->setObjectName(objectName);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    return content;
}

void addOnFirstBaseline(QBoxLayout* row, QWidget* item, int itemBaseline, int rowBaseline)
{
    auto* lowered = new QVBoxLayout;
    // With the row's baseline at 20 and the item's at 12, the item moves down by 8. An item whose
    // baseline is already lower gets 0 and stays at the top.
    lowered->setContentsMargins(0, std::max(0, rowBaseline - itemBaseline), 0, 0);
    lowered->setSpacing(0);
    lowered->addWidget(item);
    // Takes up the spare height, so a taller row does not shift the item off the baseline.
    lowered->addStretch(1);
    row->addLayout(lowered);
}

LinkButton::LinkButton(const QString& text, QWidget* parent) : FocusableButton(parent)
{
    setText(text);
    setFont(styleFont(TextStyle::callout, FontWeight::medium));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The text is centred, so the extra 8 and 4 become 4 pixels at each side and 2 above and
    // below.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 8)),
                 static_cast<int>(std::ceil(metrics.height() + 4)));
}

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    // Pressed is tested first, then disabled: 0.6 while held down, 0.4 when disabled, otherwise
    // full strength.
    painter.setPen(Brand::accent.resolved(isDown() ? 0.6 : (isEnabled() ? 1.0 : 0.4)));
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace tallyglass
