#pragma once

#include <optional>

#include <QVariantAnimation>
#include <QWidget>

class QPainter;

#include "ui/design/Brand.hpp"

namespace tallyglass {

[[nodiscard]] QString statusPillAccessibleName(const QString& text);

// The height of a pill, whatever its text: rows that may hold one keep it.
[[nodiscard]] int statusPillHeight();

// How wide a pill with `text` is when its text is whole.
[[nodiscard]] qreal statusPillWidth(const QString& text, bool hasSymbol = false);
// A pill in `box`, its text cut short with an ellipsis where the box is
// narrower than the pill asks, for views that paint their own rows.
void paintStatusPill(QPainter& painter, const QRectF& box, const QString& text, const AdaptiveColor& color,
                     const std::optional<QString>& systemImage = std::nullopt);

// A capsule with a glowing dot (or a symbol) and a short status text on one
// line, cut short with an ellipsis when the pill is given less than it asks.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    StatusPill(QString text, AdaptiveColor color, std::optional<QString> systemImage = std::nullopt,
               QWidget* parent = nullptr);
    void setStatus(const QString& text, AdaptiveColor color, std::optional<QString> systemImage = std::nullopt);
    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] const AdaptiveColor& color() const { return m_color; }
    // None while the pill shows its dot.
    [[nodiscard]] const std::optional<QString>& systemImage() const { return m_systemImage; }
    // The text as it fits the pill's width now, cut short with an ellipsis.
    [[nodiscard]] QString shownText() const;
    // Read the text as a list of sources and cut it part by part, keeping
    // whole paths, rather than at its end (cutPathList); the tooltip then
    // holds the whole list whenever the pill leaves out any of it.
    void setKeepsPathEnds(bool keeps);
    [[nodiscard]] QSize sizeHint() const override;
    // Room for the dot and an ellipsis.
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] qreal leadingWidth() const;
    [[nodiscard]] qreal textRoom() const;
    void updateToolTip();
    [[nodiscard]] QSize sizeFor(const QString& text) const;

    QString m_text;
    AdaptiveColor m_color;
    std::optional<QString> m_systemImage;
    bool m_keepsPathEnds = false;
};

// The halo of a pulsing dot at a phase from 0 (small and opaque) to 1 (full and clear).
struct DotHalo {
    qreal diameter;
    qreal opacity;
};
[[nodiscard]] qreal statusDotFrame(qreal size);
[[nodiscard]] DotHalo statusDotHalo(qreal size, qreal phase);
inline constexpr qreal statusDotPulseSeconds = 1.6;

// A coloured dot that can pulse with a spreading halo while something is live.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    StatusDot(AdaptiveColor color, qreal size = 8, bool pulses = false, QWidget* parent = nullptr);
    void setPulses(bool pulses);
    void setColor(AdaptiveColor color);
    [[nodiscard]] const AdaptiveColor& color() const { return m_color; }
    [[nodiscard]] bool pulses() const { return m_pulses; }
    [[nodiscard]] bool isPulsing() const { return m_animation.state() == QAbstractAnimation::Running; }
    [[nodiscard]] qreal phase() const { return m_phase; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updatePulse(bool pulses);

    AdaptiveColor m_color;
    qreal m_size;
    bool m_pulses;
    qreal m_phase = 0;
    QVariantAnimation m_animation;
};

}  // namespace tallyglass
