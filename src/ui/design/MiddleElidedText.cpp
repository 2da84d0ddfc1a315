#include "ui/design/MiddleElidedText.hpp"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

namespace tallyglass {

namespace {

const QString separator = QStringLiteral(" \u00B7 ");
const QChar ellipsis(0x2026);

}  // namespace

QString elidePath(const QString& text, const QFontMetricsF& metrics, qreal width)
{
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    const QString middle = metrics.elidedText(text, Qt::ElideMiddle, width);
    // The last part of the list that is a path.
    qsizetype start = text.lastIndexOf(QLatin1Char('/'));
    if (start < 0) {
        return middle;
    }
    const qsizetype before = text.lastIndexOf(separator, start);
    start = before < 0 ? 0 : before + separator.size();
    qsizetype end = text.indexOf(separator, start);
    end = end < 0 ? text.size() : end;
    const QString path = text.mid(start, end - start);
    const qsizetype lastSlash = path.lastIndexOf(QLatin1Char('/'));
    const QString head = path.left(lastSlash);
    // The path's last name with its slash, and whatever follows the path.
    const QString tail = path.mid(lastSlash) + text.mid(end);
    const QString lead = text.left(start);
    // As much of the path's start as fits beside what must stay.
    for (qsizetype keep = head.size() - 1; keep >= 0; --keep) {
        // "~/." says no more than "~/".
        if (keep > 0 && head.at(keep - 1) == QLatin1Char('.')) {
            continue;
        }
        const QString cut = lead + head.left(keep) + ellipsis + tail;
        if (metrics.horizontalAdvance(cut) <= width) {
            return cut;
        }
    }
    return middle;
}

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

void MiddleElidedText::setKeepsPathEnds(bool keeps)
{
    m_keepsPathEnds = keeps;
    update();
}

QString MiddleElidedText::shownText() const
{
    const QFontMetricsF metrics(m_font);
    return m_keepsPathEnds ? elidePath(m_text, metrics, width()) : metrics.elidedText(m_text, Qt::ElideMiddle, width());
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
