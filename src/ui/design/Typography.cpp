/*
 * Chooses fonts by text style and weight, and measures, wraps, shrinks and elides text for custom
 * painting. The free functions do the work and TextView builds on them. A single line is first
 * shrunk down to an allowed scale and then elided, while wrapped text keeps its font and may be
 * cut to a number of lines. TextView caches its size hint and a few heights, so a change that
 * affects its measurements has to pass through relayout().
 */
#include "ui/design/Typography.hpp"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace tallyglass {

qreal pixelSize(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle: return 26;
    case TextStyle::title: return 22;
    case TextStyle::title2: return 17;
    case TextStyle::title3: return 15;
    case TextStyle::headline: return 13;
    case TextStyle::body: return 13;
    case TextStyle::callout: return 12;
    case TextStyle::subheadline: return 11;
    case TextStyle::footnote: return 10;
    case TextStyle::caption: return 10;
    case TextStyle::caption2: return 10;
    }
    return 13;
}

QFont systemFont(qreal pixels, FontWeight weight)
{
    QFont font;
    // QFont takes whole pixel sizes above zero, so 12.5 becomes 13 and anything that rounds below
    // 1 becomes 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    switch (weight) {
    case FontWeight::regular: font.setWeight(QFont::Normal); break;
    case FontWeight::medium: font.setWeight(QFont::Medium); break;
    case FontWeight::semibold: font.setWeight(QFont::DemiBold); break;
    case FontWeight::bold: font.setWeight(QFont::Bold); break;
    }
    return font;
}

QFont styleFont(TextStyle style, std::optional<FontWeight> weight)
{
    // Headline and body are both 13 pixels, so by default only the weight tells them apart.
    const FontWeight fallback = style == TextStyle::headline ? FontWeight::bold : FontWeight::regular;
    return systemFont(pixelSize(style), weight.value_or(fallback));
}

int textBaseline(const QFont& font)
{
    // A line is centred in its box, which is its height rounded up.
    const QFontMetricsF metrics(font);
    // Half of what rounding up adds goes above the text. With a height of 15.4 and an ascent of
    // 12.1 the box is 16, and 0.3 + 12.1 rounds to 12.
    return static_cast<int>(std::lround((std::ceil(metrics.height()) - metrics.height()) / 2 + metrics.ascent()));
}

qreal fitScale(qreal textWidth, qreal available, qreal minimumScale)
{
    const qreal floor = std::clamp(minimumScale, 0.0, 1.0);
    if (!(textWidth > available)) {
        return 1.0;
    }
    if (!(available > 0)) {
        return floor;
    }
    // Text 200 wide in a space of 150 gives 0.75. With a minimum of 0.8 the result is 0.8, and the
    // line is still too wide, so callers must be ready to elide it. The width is above zero here,
    // since it exceeds a positive space.
    return std::clamp(available / textWidth, floor, 1.0);
}

QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maximumLines)
{
    // The layout breaks only at line separators, not at newlines.
    QString flow = text;
    flow.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flow, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    // Separators and trailing spaces are dropped, as they would shift a centred or right-aligned
    // line.
    const auto lineText = [&flow](int start, int length) {
        QString line = flow.mid(start, length);
        line.remove(QChar::LineSeparator);
        while (!line.isEmpty() && line.back().isSpace()) {
            line.chop(1);
        }
        return line;
    };
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        const bool last = maximumLines > 0 && lines.size() == maximumLines - 1;
        // When text remains after the last allowed line, everything from the start of that line is
        // joined with spaces and elided to the width. Text from after a newline can thus appear on
        // that line, and if the joined text fits, no ellipsis is added.
        if (last && line.textStart() + line.textLength() < flow.size()) {
            QString rest = flow.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines.append(QFontMetricsF(font).elidedText(rest.simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(lineText(line.textStart(), line.textLength()));
        if (last) {
            break;
        }
    }
    layout.endLayout();
    return lines;
}

TextView::TextView(QString text, QFont font, AdaptiveColor color, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_font(std::move(font)), m_color(color)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(m_text);
}

void TextView::setText(const QString& text)
{
    // An unchanged text keeps the cached sizes and causes no new layout.
    if (text == m_text) {
        return;
    }
    m_text = text;
    setAccessibleName(m_text);
    relayout();
}

void TextView::setFont(const QFont& font)
{
    m_font = font;
    relayout();
}

void TextView::setColor(AdaptiveColor color)
{
    m_color = color;
    update();
}

void TextView::setWrapping(bool wraps)
{
    m_wraps = wraps;
    // A wrapped text grows with its lines; a fixed height would cut them off.
    QSizePolicy policy(QSizePolicy::Preferred, wraps ? QSizePolicy::Minimum : QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
    relayout();
}

void TextView::setMaximumLines(int lines)
{
    // Zero means no limit, and negative counts are treated the same way.
    m_maximumLines = std::max(0, lines);
    relayout();
}

void TextView::setMinimumScaleFactor(qreal factor)
{
    m_minimumScale = std::clamp(factor, 0.1, 1.0);
    relayout();
}

void TextView::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void TextView::relayout()
{
    // The caches go first, because updateGeometry() makes the layout ask for sizes again and it
    // must not get the old ones.
    m_sizeHint.reset();
    m_heights.clear();
    updateGeometry();
    update();
}

QSize TextView::sizeHint() const
{
    if (m_sizeHint) {
        return *m_sizeHint;
    }
    const QFontMetricsF metrics(m_font);
    if (m_wraps) {
        // Wrapped text is measured in a column 360 wide, with a height large enough not to limit
        // it.
        const QRectF bounds = metrics.boundingRect(QRectF(0, 0, 360, 100000), Qt::TextWordWrap, m_text);
        // A line limit needs the same line breaking that painting uses, so the height then comes
        // from heightForWidth().
        const int height = m_maximumLines > 0 ? heightForWidth(360) : static_cast<int>(std::ceil(bounds.height()));
        m_sizeHint = QSize(static_cast<int>(std::ceil(bounds.width())), height);
    } else {
        m_sizeHint = QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))),
                           static_cast<int>(std::ceil(metrics.height())));
    }
    return *m_sizeHint;
}

QSize TextView::minimumSizeHint() const
{
    const QFontMetricsF metrics(m_font);
    if (m_wraps) {
        return QSize(static_cast<int>(std::ceil(metrics.averageCharWidth() * 4)), static_cast<int>(std::ceil(metrics.height())));
    }
    const qreal full = metrics.horizontalAdvance(m_text);
    // A single line may be squeezed to its smallest size and then elided.
    const qreal smallest = std::min(full * m_minimumScale, metrics.horizontalAdvance(QStringLiteral("…")) * 3);
    return QSize(static_cast<int>(std::ceil(smallest)), static_cast<int>(std::ceil(metrics.height())));
}

int TextView::heightForWidth(int width) const
{
    // Layouts may ask about a width the widget will never get.
    width = std::min(width, maximumWidth());
    // Layouts ask again and again, for a few widths; breaking a text into
    // lines is what a page of wrapped texts spends its time on.
    for (const auto& [known, height] : m_heights) {
        if (known == width) {
            return height;
        }
    }
    const QFontMetricsF metrics(m_font);
    int height = 0;
    if (m_maximumLines > 0) {
        const auto lines = wrappedLines(m_text, m_font, width, m_maximumLines).size();
        // Painting advances by lineSpacing() for each line, so the height is counted the same way:
        // three lines of 17.5 give 52.5, rounded up to 53. An empty result still counts as one
        // line.
        height = static_cast<int>(std::ceil(static_cast<qreal>(std::max<qsizetype>(1, lines)) * metrics.lineSpacing()));
    } else {
        const QRectF bounds =
            metrics.boundingRect(QRectF(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, m_text);
        // An empty text still gets the height of one line.
        height = static_cast<int>(std::ceil(std::max(bounds.height(), metrics.height())));
    }
    // Four widths are kept, and the one stored first makes room for the next.
    if (m_heights.size() == 4) {
        m_heights.erase(m_heights.begin());
    }
    m_heights.emplace_back(width, height);
    return height;
}

QFont fittedFont(const QFont& font, const QString& text, qreal width, qreal minimumScale)
{
    if (minimumScale >= 1.0) {
        return font;
    }
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
    const qreal scale = fitScale(natural, width, minimumScale);
    if (scale >= 1.0) {
        return font;
    }
    QFont fitted = font;
    const qreal base = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    // Whole pixels: the floor keeps the line inside, but never below the smallest size allowed.
    const int smallest = static_cast<int>(std::lround(base * minimumScale));
    // From 13 pixels at a scale of 0.8, 10.4 becomes 10. With a minimum of 0.75 and a scale that
    // low, 9.75 would drop to 9, but the smallest size rounds to 10 and wins; the line may then be
    // slightly too wide.
    fitted.setPixelSize(std::max({1, smallest, static_cast<int>(std::floor(base * scale))}));
    return fitted;
}

void paintLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
               Qt::Alignment alignment, qreal minimumScale)
{
    const QFont fitted = fittedFont(font, text, box.width(), minimumScale);
    painter.setFont(fitted);
    painter.setPen(color);
    // Measured with the fitted font, so only what shrinking could not make fit is cut off.
    const QString shown = QFontMetricsF(fitted).elidedText(text, Qt::ElideRight, box.width());
    painter.drawText(box, static_cast<int>(alignment) | Qt::TextSingleLine, shown);
}

QFont TextView::fittedFont() const
{
    return m_wraps ? m_font : tallyglass::fittedFont(m_font, m_text, width(), m_minimumScale);
}

void TextView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_color.resolved());
    // With a line limit the lines are drawn one by one from wrappedLines(), the same breaks
    // heightForWidth() counted, so the text fills the height it asked for. Vertical alignment is
    // replaced by the top edge in both wrapped cases.
    if (m_wraps && m_maximumLines > 0) {
        painter.setFont(m_font);
        const QFontMetricsF metrics(m_font);
        const Qt::Alignment across = (m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
        qreal top = 0;
        for (const QString& line : wrappedLines(m_text, m_font, width(), m_maximumLines)) {
            painter.drawText(QRectF(0, top, width(), metrics.lineSpacing()),
                             static_cast<int>(across) | Qt::TextSingleLine, line);
            top += metrics.lineSpacing();
        }
        return;
    }
    if (m_wraps) {
        painter.setFont(m_font);
        const Qt::Alignment flow = (m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
        painter.drawText(rect(), static_cast<int>(flow) | Qt::TextWordWrap, m_text);
        return;
    }
    paintLine(painter, rect(), m_text, m_font, m_color.resolved(), m_alignment, m_minimumScale);
}

}  // namespace tallyglass
