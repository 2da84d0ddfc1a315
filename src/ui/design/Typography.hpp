#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QFont>
#include <QStringList>
#include <QString>
#include <QWidget>

class QPainter;

#include "ui/design/Brand.hpp"

namespace tallyglass {

// The desktop text styles the views are written against, in logical pixels.
enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, subheadline, footnote, caption, caption2 };
enum class FontWeight { regular, medium, semibold, bold };

[[nodiscard]] qreal pixelSize(TextStyle style);
// The system font at a size in logical pixels (rounded to whole pixels).
[[nodiscard]] QFont systemFont(qreal pixels, FontWeight weight = FontWeight::regular);
// A text style; the headline is bold unless another weight is asked for.
[[nodiscard]] QFont styleFont(TextStyle style, std::optional<FontWeight> weight = std::nullopt);

// Scale factor a single line of `textWidth` needs to fit `available`, never
// below `minimumScale` (what does not fit then is elided) and never above 1.
[[nodiscard]] qreal fitScale(qreal textWidth, qreal available, qreal minimumScale);

// From the top of a one-line text of `font` at its natural height, as a
// TextView draws it, to the text's baseline; rows that line texts up on their
// first baseline need it.
[[nodiscard]] int textBaseline(const QFont& font);

// The lines `text` breaks into at words within `width`. With `maximumLines`
// above 0 there are no more than that many, and the last one ends in an
// ellipsis when text is left over.
[[nodiscard]] QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maximumLines = 0);

// `font` shrunk (in whole pixels, never below `minimumScale`) so that `text`
// fits one line of `width`; `font` itself when it fits or may not shrink.
[[nodiscard]] QFont fittedFont(const QFont& font, const QString& text, qreal width, qreal minimumScale);

// One line of `text` in `box`, shrunk as fittedFont allows and then cut short
// with an ellipsis: what a one-line TextView draws, for views that paint
// their own rows.
void paintLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
               Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, qreal minimumScale = 1.0);

// A plain-text label. Text from outside (names, labels, model ids) is never
// read as markup. Its colour is adaptive and resolved at paint time.
class TextView : public QWidget {
    Q_OBJECT
public:
    explicit TextView(QString text = {}, QFont font = styleFont(TextStyle::body),
                      AdaptiveColor color = SystemColors::primaryLabel, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setFont(const QFont& font);
    void setColor(AdaptiveColor color);
    // Several lines broken at words; else one line.
    void setWrapping(bool wraps);
    // A wrapping text stops at this many lines, the last cut short with an
    // ellipsis; 0 lets it take every line it needs.
    void setMaximumLines(int lines);
    [[nodiscard]] int maximumLines() const { return m_maximumLines; }
    // How far a single line may shrink before it is elided (1 = not at all).
    void setMinimumScaleFactor(qreal factor);
    void setAlignment(Qt::Alignment alignment);

    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] AdaptiveColor color() const { return m_color; }
    [[nodiscard]] bool wraps() const { return m_wraps; }
    [[nodiscard]] QFont font() const { return m_font; }
    // The font a single line is drawn with at the current width.
    [[nodiscard]] QFont fittedFont() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return m_wraps; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();

    QString m_text;
    QFont m_font;
    AdaptiveColor m_color;
    bool m_wraps = false;
    int m_maximumLines = 0;
    qreal m_minimumScale = 1.0;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Measured once per text, font and shape (relayout forgets them).
    mutable std::optional<QSize> m_sizeHint;
    mutable std::vector<std::pair<int, int>> m_heights;  // width, height: the last few asked
};

}  // namespace tallyglass
