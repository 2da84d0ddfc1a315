/*
 * Lays out and paints a chart's callout box and its legend entry. The callout stacks three text
 * lines in a layout that fixes the widget to its contents' size, and setContent() is the one place
 * that changes the lines, the accessible name and the size together. The box paints just its panel
 * and outline; the texts are child widgets drawn on top. The legend entry centres a dot and a
 * caption in a row and can tell where the caption's baseline lies.
 */
#include "ui/charts/ChartCallout.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/design/Appearance.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

QFont calloutValueFont()
{
    // The house face has no rounded design; the figure keeps the weight.
    return styleFont(TextStyle::callout, FontWeight::semibold);
}

}  // namespace

ChartCallout::ChartCallout(ChartCalloutContent content, QWidget* parent) : QWidget(parent)
{
    // The panel has rounded corners, so whatever lies beneath has to show outside them instead of
    // a filled rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(horizontalMargin, verticalMargin, horizontalMargin, verticalMargin);
    column->setSpacing(2);
    // Ties the widget's size to the layout's size hint, so the box grows and shrinks with its
    // lines.
    column->setSizeConstraint(QLayout::SetFixedSize);
    m_title = new TextView({}, styleFont(TextStyle::caption2, FontWeight::medium), SystemColors::secondaryLabel);
    m_value = new TextView({}, calloutValueFont(), SystemColors::primaryLabel);
    m_detail = new TextView({}, styleFont(TextStyle::caption2), SystemColors::secondaryLabel);
    column->addWidget(m_title);
    column->addWidget(m_value);
    column->addWidget(m_detail);
    // The three lines start out empty; this fills them and sets the accessible name and first
    // size.
    setContent(content);
}

void ChartCallout::setContent(const ChartCalloutContent& content)
{
    m_content = content;
    m_title->setText(content.title);
    m_value->setText(content.value);
    m_detail->setText(content.detail.value_or(QString{}));
    // A hidden line takes no room in the layout, so without a detail the box is two lines high
    // rather than leaving a gap.
    m_detail->setVisible(content.detail.has_value());
    QString name = content.title + QStringLiteral(", ") + content.value;
    if (content.detail) {
        name += QStringLiteral(", ") + *content.detail;
    }
    setAccessibleName(name);
    // Resizes at once, so that a caller who reads size() next, to place the box, gets the size for
    // the new content.
    adjustSize();
}

int ChartCallout::lineCount() const
{
    return m_content.detail ? 3 : 2;
}

void ChartCallout::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = Appearance::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // Opaque, in the card's own colour: what it stands over, the curve or a
    // figure of the card, must not show through the figure it gives.
    fillRounded(painter, box, cornerRadius, Brand::cardShade.resolve(scheme));
    // A faint line that contrasts with the panel: white in the dark scheme, black otherwise, at
    // 0.08 opacity.
    const QColor outline = (scheme == ColorScheme::dark ? SystemColors::white : SystemColors::black).resolve(scheme, 0.08);
    strokeInside(painter, box, cornerRadius, outline, 1);
}

ChartLegendKey::ChartLegendKey(const QString& title, AdaptiveColor color, QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    m_dot = new Dot(color, dotDiameter);
    m_title = new TextView(title, styleFont(TextStyle::caption, FontWeight::medium), SystemColors::secondaryLabel);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    setAccessibleName(title);
}

int ChartLegendKey::firstBaseline() const
{
    // The row centres the caption, so half the spare height lies above it. A caption 15 high with
    // its baseline at 12 in a key 15 high gives 0 + 12 = 12; in a key 19 high it would give 2 + 12
    // = 14.
    return (sizeHint().height() - m_title->sizeHint().height()) / 2 + textBaseline(m_title->font());
}

}  // namespace tallyglass
