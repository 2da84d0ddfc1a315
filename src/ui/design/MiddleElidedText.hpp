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

// `text` cut in its middle to `width` so that what is left still reads as a
// name: the cut falls between the words of "mistralai/mistral-small-3.2", never
// beside a dot, slash or dash ("mistralai/mistral…instruct", not
// "mistralai/mistr….2-24b"). Only a text that has no such cut short enough is
// cut inside a word.
[[nodiscard]] QString cutName(const QString& text, qreal width, const TextMeasure& measure);
[[nodiscard]] QString cutName(const QString& text, const QFontMetricsF& metrics, qreal width);

// `parts` joined by " · " and cut to `width` part by part: the leading parts
// that fit stay whole and the rest are counted ("Claude CLI · ~/.claude/projects
// · +1"). Only where not even the first part fits whole is it cut: a path gives
// up whole folders first ("~/…/projects"), and only then the inside of a name.
// The tooltip holds the list whenever the text leaves out any of it.
[[nodiscard]] PathListCut cutPathList(const QStringList& parts, qreal width, const TextMeasure& measure);
// The same for a list already joined by " · ", measured in `metrics`.
[[nodiscard]] PathListCut cutPathList(const QString& joined, const QFontMetricsF& metrics, qreal width);

// One line of plain text that gives up its middle when it does not fit
// (cutName), so a long model identifier keeps its vendor prefix and its end.
class MiddleElidedText : public QWidget {
    Q_OBJECT
public:
    MiddleElidedText(const QString& text, const QFont& font, AdaptiveColor color, QWidget* parent = nullptr);
    void setText(const QString& text);
    void setColor(AdaptiveColor color);
    // Read the text as a list of sources and cut it part by part
    // (cutPathList); what is left out goes into the tooltip.
    void setKeepsPathEnds(bool keeps);
    [[nodiscard]] const QString& text() const { return m_text; }
    // What is drawn at the current width.
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The cut at the current width, made once for each width and text.
    [[nodiscard]] const PathListCut& cut() const;
    void updateToolTip();

    QString m_text;
    mutable PathListCut m_cut;
    mutable int m_cutWidth = -1;
    QFont m_font;
    AdaptiveColor m_color;
    bool m_keepsPathEnds = false;
};

}  // namespace tallyglass
