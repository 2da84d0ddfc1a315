#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include "ui/design/Brand.hpp"

class QFontMetricsF;

namespace tallyglass {

// `text` cut to `width`, where its last path ("~/.codex/sessions", a part of a
// list joined by " · ") gives up the middle of its folders first: what stands
// around the path and the path's last name stay whole, so
// "Codex CLI · ~/.codex/sessions" becomes "Codex CLI · ~/.co…/sessions". A text
// with no path, or one too narrow even for that, loses its middle.
[[nodiscard]] QString elidePath(const QString& text, const QFontMetricsF& metrics, qreal width);

// One line of plain text that gives up its middle when it does not fit, so a
// long model identifier keeps its vendor prefix and its end.
class MiddleElidedText : public QWidget {
    Q_OBJECT
public:
    MiddleElidedText(const QString& text, const QFont& font, AdaptiveColor color, QWidget* parent = nullptr);
    void setText(const QString& text);
    void setColor(AdaptiveColor color);
    // Cut a path in its folders rather than the text in its middle (elidePath).
    void setKeepsPathEnds(bool keeps);
    [[nodiscard]] const QString& text() const { return m_text; }
    // What is drawn at the current width.
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QFont m_font;
    AdaptiveColor m_color;
    bool m_keepsPathEnds = false;
};

}  // namespace tallyglass
