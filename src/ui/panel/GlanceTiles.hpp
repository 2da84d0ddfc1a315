#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>

#include "ui/design/FocusRing.hpp"

#include "ui/panel/GlanceModel.hpp"

class QVBoxLayout;

namespace tallyglass {

class CapsuleBar;
class TextView;

inline constexpr int glanceTileHeight = 108;
inline constexpr qreal glanceTileCornerRadius = 16;
inline constexpr int glanceHoverAnimationMs = 120;

// A square tile of the panel: a status dot in the top trailing corner, an
// icon, a title, one large value and an optional bar. A click anywhere in the
// rounded shape counts.
class GlanceSquareTileButton : public FocusableButton {
    Q_OBJECT
public:
    GlanceSquareTileButton(const GlanceTileLook& look, QWidget* icon, QWidget* parent = nullptr);

    void setLook(const GlanceTileLook& look);
    // Replaces the icon; the tile takes ownership.
    void setIcon(QWidget* icon);
    [[nodiscard]] const GlanceTileLook& look() const { return m_look; }
    [[nodiscard]] QWidget* icon() const { return m_icon; }
    [[nodiscard]] TextView* metricView() const { return m_metric; }
    [[nodiscard]] CapsuleBar* bar() const { return m_bar; }
    [[nodiscard]] qreal hoverProgress() const { return m_hover; }
    [[nodiscard]] QVariantAnimation& hoverAnimation() { return m_hoverAnimation; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    [[nodiscard]] FocusShape focusShape() const override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void animateHover(bool on);

    GlanceTileLook m_look;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_icon;
    TextView* m_title;
    TextView* m_metric;
    QWidget* m_barSlot;
    CapsuleBar* m_bar;
    std::vector<AdaptiveColor> m_barColors;
    qreal m_hover = 0;
    QVariantAnimation m_hoverAnimation;
};

// A symbol on a faint circle with a thin ring; the circle is the hit area.
class GlanceCircleButton : public FocusableButton {
    Q_OBJECT
public:
    GlanceCircleButton(QString symbol, qreal size, qreal glyphPixels, QWidget* parent = nullptr);
    // The circle's fill brightens under the pointer.
    void setBrightensOnHover(bool brightens) { m_brightensOnHover = brightens; }
    // The fill's opacity over the primary colour at a hover progress.
    [[nodiscard]] qreal fillOpacity() const;
    [[nodiscard]] const QString& symbol() const { return m_symbol; }
    [[nodiscard]] bool isHovering() const { return m_isHovering; }
    [[nodiscard]] qreal hoverProgress() const { return m_hover; }
    [[nodiscard]] QVariantAnimation& hoverAnimation() { return m_hoverAnimation; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    [[nodiscard]] FocusShape focusShape() const override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    [[nodiscard]] QRectF circle() const;
    void animateHover(bool on);

    QString m_symbol;
    qreal m_size;
    qreal m_glyphPixels;
    bool m_brightensOnHover = false;
    bool m_isHovering = false;
    qreal m_hover = 0;
    QVariantAnimation m_hoverAnimation;
};

// The round gear of the panel's footer; the footer's button opens the settings.
class GlanceSettingsGearIcon : public GlanceCircleButton {
public:
    explicit GlanceSettingsGearIcon(qreal size, QWidget* parent = nullptr);
};

}  // namespace tallyglass
