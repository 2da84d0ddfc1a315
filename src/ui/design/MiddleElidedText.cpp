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

// Whether the character at `i` stands between the words of a name: anything
// but a letter or a digit does, save the dot inside a number ("3.2").
bool breaksWord(const QString& text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isLetterOrNumber()) {
        return false;
    }
    return c != QLatin1Char('.') || i == 0 || i + 1 >= text.size() || !text.at(i - 1).isDigit() ||
           !text.at(i + 1).isDigit();
}

// The plain middle cut, for a text with no cut between words short enough;
// still never beside a dot, slash or dash.
QString middleCut(const QString& text, qreal width, const TextMeasure& measure)
{
    for (qsizetype keep = text.size() - 1; keep > 0; --keep) {
        QString left = text.left((keep + 1) / 2);
        QString right = text.right(keep / 2);
        while (!left.isEmpty() && breaksWord(left, left.size() - 1)) {
            left.chop(1);
        }
        while (!right.isEmpty() && breaksWord(right, 0)) {
            right.remove(0, 1);
        }
        const QString cut = left + ellipsis + right;
        if (measure(cut) <= width) {
            return cut;
        }
    }
    return ellipsis;
}

// A path with whole folders left out of its middle, as much of it as is kept
// first: its leading folders while they fit, always its last name
// ("~/…/projects", "…/projects"). None for a name that is not a path.
QStringList folderCuts(const QString& part)
{
    QStringList cuts;
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || slash + 1 >= part.size()) {
        return cuts;
    }
    const QString name = part.mid(slash);
    const QStringList folders = part.left(slash).split(QLatin1Char('/'));
    for (qsizetype keep = folders.size() - 1; keep >= 0; --keep) {
        const QString lead = keep > 0 ? folders.first(keep).join(QLatin1Char('/')) + QLatin1Char('/') : QString();
        cuts << lead + ellipsis + name;
    }
    return cuts;
}

}  // namespace

QString cutName(const QString& text, qreal width, const TextMeasure& measure)
{
    if (measure(text) <= width) {
        return text;
    }
    // Where the words end and begin: the kept head ends at a word's end, the
    // kept tail starts at a word's start.
    std::vector<qsizetype> ends;
    std::vector<qsizetype> starts;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const bool before = breaksWord(text, i - 1);
        const bool here = breaksWord(text, i);
        if (!before && here) {
            ends.push_back(i);
        } else if (before && !here) {
            starts.push_back(i);
        }
    }
    struct Candidate {
        qsizetype head;
        qsizetype tail;
        qreal kept;     // the width of the head and tail together
        qreal balance;  // how unequal they are
    };
    std::vector<qreal> headWidths;
    for (const qsizetype end : ends) {
        headWidths.push_back(measure(text.left(end)));
    }
    std::vector<qreal> tailWidths;
    for (const qsizetype start : starts) {
        tailWidths.push_back(measure(text.mid(start)));
    }
    const qreal room = width - measure(ellipsis);
    std::vector<Candidate> candidates;
    for (std::size_t h = 0; h < ends.size(); ++h) {
        for (std::size_t t = 0; t < starts.size(); ++t) {
            const qreal kept = headWidths[h] + tailWidths[t];
            if (starts[t] > ends[h] && kept <= room) {
                candidates.push_back({ends[h], starts[t], kept, std::abs(headWidths[h] - tailWidths[t])});
            }
        }
    }
    // The most of the name that fits, its two ends as even as can be; the
    // sum of the pieces' widths is checked against the drawn cut.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.kept != b.kept ? a.kept > b.kept : a.balance < b.balance;
    });
    for (const Candidate& candidate : candidates) {
        const QString cut = text.left(candidate.head) + ellipsis + text.mid(candidate.tail);
        if (measure(cut) <= width) {
            return cut;
        }
    }
    return middleCut(text, width, measure);
}

QString cutName(const QString& text, const QFontMetricsF& metrics, qreal width)
{
    return cutName(text, width, [&metrics](const QString& piece) { return metrics.horizontalAdvance(piece); });
}

PathListCut cutPathList(const QStringList& parts, qreal width, const TextMeasure& measure)
{
    const QString whole = parts.join(separator);
    if (parts.isEmpty() || measure(whole) <= width) {
        return {whole, {}};
    }
    const QString list = parts.join(QLatin1Char('\n'));
    // One part at a time from the end: the last one shown first gives up
    // whole folders, then is counted with the others left out; the ones
    // before it stay whole.
    const qsizetype count = parts.size();
    for (qsizetype shown = count; shown > 0; --shown) {
        const QString& last = parts[shown - 1];
        const QString before = shown > 1 ? parts.first(shown - 1).join(separator) + separator : QString();
        const QString after = shown < count ? separator + QStringLiteral("+%1").arg(count - shown) : QString();
        const QStringList forms = (shown < count ? QStringList{last} : QStringList{}) + folderCuts(last);
        for (const QString& form : forms) {
            const QString text = before + form + after;
            if (measure(text) <= width) {
                return {text, list};
            }
        }
    }
    // Not even the first with the count: the first alone, and only where
    // not even its last name fits is a name cut inside.
    if (count > 1) {
        for (const QString& form : QStringList{parts.front()} + folderCuts(parts.front())) {
            if (measure(form) <= width) {
                return {form, list};
            }
        }
    }
    return {cutName(parts.front(), width, measure), list};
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
    m_cutWidth = -1;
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
    m_cutWidth = -1;
    updateToolTip();
    update();
}

const PathListCut& MiddleElidedText::cut() const
{
    if (m_cutWidth != width()) {
        const QFontMetricsF metrics(m_font);
        m_cut = m_keepsPathEnds ? cutPathList(m_text, metrics, width())
                                : PathListCut{cutName(m_text, metrics, width()), {}};
        m_cutWidth = width();
    }
    return m_cut;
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

void MiddleElidedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(m_color.resolved());
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

}  // namespace tallyglass
