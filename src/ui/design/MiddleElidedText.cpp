#include "ui/design/MiddleElidedText.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>

namespace tallyglass {

namespace {

const QString separator = QStringLiteral(" \u00B7 ");
const QChar ellipsis(0x2026);

// One part of the list: a path splits into its folders and its last name.
struct ListPart {
    QString head;  // a path's folders, "~/.claude"; empty for a name
    QString tail;  // the path's last name with its slash, "/projects"; or the whole name
    bool isPath = false;

    // The part keeping at most `keep` characters of its folders.
    [[nodiscard]] QString cutTo(qsizetype keep) const
    {
        if (!isPath || keep >= head.size()) {
            return head + tail;
        }
        // "~/." says no more than "~/".
        if (keep > 0 && head.at(keep - 1) == QLatin1Char('.')) {
            --keep;
        }
        return head.left(keep) + ellipsis + tail;
    }
};

ListPart listPart(const QString& text)
{
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return {{}, text, false};
    }
    return {text.left(slash), text.mid(slash), true};
}

QString joinedCut(const std::vector<ListPart>& parts, std::size_t count, qsizetype keep)
{
    QString text;
    for (std::size_t i = 0; i < count; ++i) {
        text += (i == 0 ? QString{} : separator) + parts[i].cutTo(keep);
    }
    return text;
}

// The plain middle cut, for a part too long for anything better.
QString middleCut(const QString& text, qreal width, const TextMeasure& measure)
{
    for (qsizetype keep = text.size() - 1; keep > 0; --keep) {
        const QString cut = text.left((keep + 1) / 2) + ellipsis + text.right(keep / 2);
        if (measure(cut) <= width) {
            return cut;
        }
    }
    return ellipsis;
}

}  // namespace

PathListCut cutPathList(const QStringList& parts, qreal width, const TextMeasure& measure)
{
    const QString whole = parts.join(separator);
    if (parts.isEmpty() || measure(whole) <= width) {
        return {whole, {}};
    }
    const QString list = parts.join(QLatin1Char('\n'));
    std::vector<ListPart> split;
    qsizetype longestHead = 0;
    for (const QString& part : parts) {
        split.push_back(listPart(part));
        longestHead = std::max(longestHead, split.back().head.size());
    }
    // As many leading parts as fit, each path keeping as much of its folders
    // as the others do and the width allows.
    for (std::size_t count = split.size(); count > 0; --count) {
        for (qsizetype keep = longestHead; keep >= 0; --keep) {
            const QString text = joinedCut(split, count, keep);
            if (measure(text) <= width) {
                return {text, list};
            }
        }
    }
    return {middleCut(parts.front(), width, measure), list};
}

PathListCut cutPathList(const QString& joined, const QFontMetricsF& metrics, qreal width)
{
    return cutPathList(joined.split(separator), width,
                       [&metrics](const QString& text) { return metrics.horizontalAdvance(text); });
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
    updateToolTip();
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
    if (m_keepsPathEnds && !keeps) {
        setToolTip({});
    }
    m_keepsPathEnds = keeps;
    updateToolTip();
    update();
}

PathListCut MiddleElidedText::cut() const
{
    const QFontMetricsF metrics(m_font);
    if (m_keepsPathEnds) {
        return cutPathList(m_text, metrics, width());
    }
    return {metrics.elidedText(m_text, Qt::ElideMiddle, width()), {}};
}

QString MiddleElidedText::shownText() const
{
    return cut().text;
}

void MiddleElidedText::updateToolTip()
{
    if (m_keepsPathEnds) {
        setToolTip(cut().toolTip);
    }
}

void MiddleElidedText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateToolTip();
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

int MiddleElidedText::keptEndWidth() const
{
    if (!m_keepsPathEnds) {
        return minimumSizeHint().width();
    }
    const QString first = m_text.section(separator, 0, 0);
    return static_cast<int>(std::ceil(QFontMetricsF(m_font).horizontalAdvance(listPart(first).cutTo(0))));
}

void MiddleElidedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(m_color.resolved());
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

}  // namespace tallyglass
