#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include "ui/design/Brand.hpp"

namespace tallyglass {

// One line of plain text that gives up its middle when it does not fit, so a
// long model identifier keeps its vendor prefix and its end.
class MiddleElidedText : public QWidget {
    Q_OBJECT
public:
    MiddleElidedText(const QString& text, const QFont& font, AdaptiveColor color, QWidget* parent = nullptr);
    void setText(const QString& text);
    void setColor(AdaptiveColor color);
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
};

}  // namespace tallyglass
