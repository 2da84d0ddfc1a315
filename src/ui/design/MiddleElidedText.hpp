#pragma once

#include <functional>

#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/design/Brand.hpp"

class QFontMetricsF;

namespace tallyglass {

// How wide a text is drawn: a font's advance, or any measure a test picks.
using TextMeasure = std::function<qreal(const QString&)>;

// A list of sources ("Claude CLI · ~/.claude/projects") cut to a width.
struct PathListCut {
    QString text;     // what is drawn
    QString toolTip;  // the whole list, one to a line, when `text` leaves out any of it; else empty

    friend bool operator==(const PathListCut&, const PathListCut&) = default;
};

// `parts` joined by " · " and cut to `width`. Each path ("~/.codex/sessions",
// anything with a slash) gives up the middle of its folders on its own and
// keeps its last name; other parts stay whole. When not all parts fit even
// so, the leading ones that do are shown and the tooltip holds the list. The
// text never joins pieces of two parts; a first part too long for even its
// own cut loses its middle.
[[nodiscard]] PathListCut cutPathList(const QStringList& parts, qreal width, const TextMeasure& measure);
// The same for a list already joined by " · ", measured in `metrics`.
[[nodiscard]] PathListCut cutPathList(const QString& joined, const QFontMetricsF& metrics, qreal width);

// One line of plain text that gives up its middle when it does not fit, so a
// long model identifier keeps its vendor prefix and its end.
class MiddleElidedText : public QWidget {
    Q_OBJECT
public:
    MiddleElidedText(const QString& text, const QFont& font, AdaptiveColor color, QWidget* parent = nullptr);
    void setText(const QString& text);
    void setColor(AdaptiveColor color);
    // Read the text as a list of sources and cut it path by path
    // (cutPathList); what is left out goes into the tooltip.
    void setKeepsPathEnds(bool keeps);
    [[nodiscard]] const QString& text() const { return m_text; }
    // What is drawn at the current width.
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    // The narrowest width that still says something whole: with path ends
    // kept, the first source cut to its last name ("…/telemetry.json").
    [[nodiscard]] int keptEndWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] PathListCut cut() const;
    void updateToolTip();

    QString m_text;
    QFont m_font;
    AdaptiveColor m_color;
    bool m_keepsPathEnds = false;
};

}  // namespace tallyglass
