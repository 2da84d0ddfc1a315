#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>

#include "ui/design/FocusRing.hpp"

namespace tallyglass {

class TextView;

// An on/off switch drawn in the accent colour. It reports the user's flips
// through clicked(bool); setChecked() from the code is silent as far as the
// settings are concerned, so a page can show the store's value without
// writing it back.
class ToggleSwitch : public FocusableButton {
    Q_OBJECT
public:
    // `accessibleName` is the spoken name: the switch has no visible title of its own.
    explicit ToggleSwitch(const QString& accessibleName = {}, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
    // 0 off, 1 on; the knob travels in between.
    [[nodiscard]] qreal position() const { return m_position; }

protected:
    [[nodiscard]] FocusShape focusShape() const override;
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;
    bool hitButton(const QPoint& pos) const override;

private:
    [[nodiscard]] QRectF track() const;

    qreal m_position = 0;
    QVariantAnimation m_slide;
};

// A labelled switch: the title at the leading edge, the switch at the trailing edge.
class ToggleRow : public QWidget {
    Q_OBJECT
public:
    explicit ToggleRow(const QString& title, QWidget* parent = nullptr);
    [[nodiscard]] ToggleSwitch* toggle() const { return m_toggle; }
    [[nodiscard]] TextView* titleView() const { return m_title; }

protected:
    void changeEvent(QEvent* event) override;

private:
    TextView* m_title;
    ToggleSwitch* m_toggle;
};

}  // namespace tallyglass
