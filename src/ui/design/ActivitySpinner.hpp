/*
 * Declares a fixed-size spinner widget whose visibility controls its animation, so users show or
 * hide it instead of starting and stopping it.
 */
#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace tallyglass {

// A small indeterminate spinner in the accent colour.
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    explicit ActivitySpinner(int diameter = 12, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {m_diameter, m_diameter}; }
    // Read from the animation itself, hence false until the first show event.
    [[nodiscard]] bool isSpinning() const { return m_turn.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    // Degrees clockwise from the top, as the animation last reported them.
    qreal m_angle = 0;
    QVariantAnimation m_turn;
};

}  // namespace tallyglass
