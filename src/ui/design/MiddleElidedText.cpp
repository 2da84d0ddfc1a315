#include "ui/design/MiddleElidedText.hpp"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

namespace tallyglass {

MiddleElidedText::MiddleElidedText(const QString& text, const QFont& font, AdaptiveColor color, QWidget* parent)
    : QWidget(parent), m_text(text), m_font(font), m_color(color)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void MiddleElidedText::setText(const QString& text)
{
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void MiddleElidedText::setColor(AdaptiveColor color)
{
    m_color = color;
    update();
}

QString MiddleElidedText::shownText() const
{
    return QFontMetricsF(m_font).elidedText(m_text, Qt::ElideMiddle, width());
}

QSize MiddleElidedText::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))),
                 static_cast<int>(std::ceil(metrics.height())));
}

QSize MiddleElidedText::minimumSizeHint() const
{
    const QFontMetricsF metrics(m_font);
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("abc…xyz")))),
                 static_cast<int>(std::ceil(metrics.height())));
}

void MiddleElidedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(m_color.resolved());
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

}  // namespace tallyglass
