/*
 * Draws status pills and glowing dots, and wraps each in a widget. The pill's painting and
 * measuring are free functions shared by StatusPill and by views that paint their own rows, so
 * both look and measure alike; padding, dot and spacing have to change in the measuring and the
 * painting together. StatusDot adds a looping animation that drives one phase value, from which
 * paintEvent derives the halo. That animation runs only while the dot is visible and set to pulse.
 */
#include "ui/design/StatusIndicators.hpp"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>

#include "ui/design/MiddleElidedText.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

constexpr qreal pillPadX = 9;
constexpr qreal pillPadY = 4;
constexpr qreal pillSpacing = 5;
constexpr qreal pillDot = 6;

// A glow of `radius` around a circle, fading out.
void paintGlow(QPainter& painter, QPointF centre, qreal circleRadius, qreal glowRadius, const QColor& color)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // radii.
    if (!(glowRadius > 0)) {
        return;
    }
    const qreal outer = circleRadius + glowRadius;
    QRadialGradient gradient(centre, outer);
    // The same colour at zero alpha, so the glow fades without shifting in hue.
    QColor clear = color;
    clear.setAlpha(0);
    gradient.setColorAt(0, color);
    // Full colour holds up to the circle's edge and fades from there: a circle of 3 with a glow of
    // 2 puts this stop at 0.6.
    gradient.setColorAt(circleRadius / outer, color);
    gradient.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, outer, outer);
}

QFont pillTextFont()
{
    return styleFont(TextStyle::caption, FontWeight::semibold);
}

qreal pillLeadingWidth(bool hasSymbol)
{
    return hasSymbol ? pixelSize(TextStyle::caption2) * 1.1 : pillDot;
}

// The capsule, its dot or symbol and `shown` inside `box`.
void paintPill(QPainter& painter, const QRectF& box, const QString& shown, const QColor& color,
               const std::optional<QString>& systemImage)
{
    // Row views pass in their own painter, so its pen, brush, font and hints are put back at the
    // end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, box, capsuleRadius(box), withOpacity(color, 0.12));
    strokeInside(painter, box, capsuleRadius(box), withOpacity(color, 0.22), 0.5);

    const qreal leading = pillLeadingWidth(systemImage.has_value());
    const qreal midY = box.center().y();
    const QRectF lead(box.left() + pillPadX, midY - leading / 2, leading, leading);
    if (systemImage) {
        paintSymbolName(painter, *systemImage, lead, pixelSize(TextStyle::caption2), color, FontWeight::bold);
    } else {
        // paintGlow also leaves the painter without a pen, which the dot below relies on to be
        // drawn without an outline.
        paintGlow(painter, lead.center(), pillDot / 2, 2, withOpacity(color, 0.35));
        painter.setBrush(color);
        painter.drawEllipse(lead.center(), pillDot / 2, pillDot / 2);
    }
    painter.setFont(pillTextFont());
    painter.setPen(SystemColors::primaryLabel.resolved());
    // Past a dot the text starts 20 from the left, which is 9 of padding, 6 of dot and 5 of
    // spacing, and it stops 9 short of the right edge.
    const QRectF textBox = box.adjusted(pillPadX + leading + pillSpacing, 0, -pillPadX, 0);
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
}

}  // namespace

qreal statusPillWidth(const QString& text, bool hasSymbol)
{
    // With a dot the fixed part comes to 29, so a text 40.4 wide needs 69.4. The painting in
    // paintPill has to use the same parts, or texts that should fit would be cut off.
    return pillPadX * 2 + pillLeadingWidth(hasSymbol) + pillSpacing + QFontMetricsF(pillTextFont()).horizontalAdvance(text);
}

void paintStatusPill(QPainter& painter, const QRectF& box, const QString& text, const AdaptiveColor& color,
                     const std::optional<QString>& systemImage)
{
    // The width of a pill without text is its fixed part; what the box has beyond that is left for
    // the text.
    const qreal room = box.width() - (statusPillWidth(QString{}, systemImage.has_value()));
    const QString shown = box.width() >= std::ceil(statusPillWidth(text, systemImage.has_value()))
                              ? text
                              : QFontMetricsF(pillTextFont()).elidedText(text, Qt::ElideRight, room);
    paintPill(painter, box, shown, color.resolved(), systemImage);
}

QString statusPillAccessibleName(const QString& text)
{
    return QStringLiteral("Status: ") + text;
}

int statusPillHeight()
{
    // Taken from the font's height and not from a text's own bounds, so an empty pill is as tall
    // as any other.
    return static_cast<int>(std::ceil(pillPadY * 2 + QFontMetricsF(pillTextFont()).height()));
}

StatusPill::StatusPill(QString text, AdaptiveColor color, std::optional<QString> systemImage, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_color(color), m_systemImage(std::move(systemImage))
{
    // Never wider than its text; short of room the text gives way before the row does.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(statusPillAccessibleName(m_text));
}

void StatusPill::setStatus(const QString& text, AdaptiveColor color, std::optional<QString> systemImage)
{
    m_text = text;
    m_color = color;
    m_systemImage = std::move(systemImage);
    setAccessibleName(statusPillAccessibleName(m_text));
    // The tooltip depends on whether the text fits, so this has to come after the new text and
    // symbol are stored.
    updateToolTip();
    updateGeometry();
    update();
}

qreal StatusPill::leadingWidth() const
{
    return pillLeadingWidth(m_systemImage.has_value());
}

QSize StatusPill::sizeHint() const
{
    return sizeFor(m_text);
}

QSize StatusPill::minimumSizeHint() const
{
    const QString ellipsis = QStringLiteral("\u2026");
    // Bounded by the text's own size, so a text narrower than an ellipsis does not ask for more
    // room than it needs whole.
    return m_text.isEmpty() ? sizeFor(m_text) : sizeFor(ellipsis).boundedTo(sizeFor(m_text));
}

QSize StatusPill::sizeFor(const QString& text) const
{
    return {static_cast<int>(std::ceil(statusPillWidth(text, m_systemImage.has_value()))), statusPillHeight()};
}

qreal StatusPill::textRoom() const
{
    // The counterpart of statusPillWidth: the same fixed parts taken off the actual width. It can
    // be negative when the pill is squeezed below its minimum.
    return width() - pillPadX * 2 - leadingWidth() - pillSpacing;
}

QString StatusPill::shownText() const
{
    // The natural width is rounded up; a pill given exactly that shows the text whole.
    if (width() >= sizeHint().width()) {
        return m_text;
    }
    const QFontMetricsF metrics(pillTextFont());
    return m_keepsPathEnds ? cutPathList(m_text, metrics, textRoom()).text
                           : metrics.elidedText(m_text, Qt::ElideRight, textRoom());
}

void StatusPill::setKeepsPathEnds(bool keeps)
{
    m_keepsPathEnds = keeps;
    updateToolTip();
    update();
}

void StatusPill::updateToolTip()
{
    // In the plain mode the tooltip is left alone, so one set by the caller stays.
    if (!m_keepsPathEnds) {
        return;
    }
    const bool whole = width() >= sizeHint().width();
    setToolTip(whole ? QString() : cutPathList(m_text, QFontMetricsF(pillTextFont()), textRoom()).toolTip);
}

void StatusPill::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width can change what is cut off, and with it whether a tooltip is needed.
    updateToolTip();
}

void StatusPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPill(painter, rect(), shownText(), m_color.resolved(), m_systemImage);
}

qreal statusDotFrame(qreal size)
{
    return 2.2 * size;
}

DotHalo statusDotHalo(qreal size, qreal phase)
{
    // Halfway, at 0.5, the scale is 0.7: a dot of size 8 has a frame of 17.6 and so a halo 12.32
    // across at half opacity.
    const qreal t = std::clamp(phase, 0.0, 1.0);
    const qreal scale = 0.4 + 0.6 * t;
    return {statusDotFrame(size) * scale, 1.0 - t};
}

StatusDot::StatusDot(AdaptiveColor color, qreal size, bool pulses, QWidget* parent)
    : QWidget(parent), m_color(color), m_size(size), m_pulses(pulses)
{
    // Rounded up, so the halo at its widest still fits: 17.6 for a dot of size 8 gives a side of
    // 18.
    const int side = static_cast<int>(std::ceil(statusDotFrame(size)));
    setFixedSize(side, side);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(static_cast<int>(statusDotPulseSeconds * 1000));
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    // A negative loop count repeats until stop is called. Nothing starts here; the first showEvent
    // does that if the dot pulses.
    m_animation.setLoopCount(-1);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_phase = v.toReal();
        update();
    });
}

QSize StatusDot::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(statusDotFrame(m_size)));
    return {side, side};
}

void StatusDot::setPulses(bool pulses)
{
    // Setting the same state again must not restart a running halo from its beginning.
    if (pulses == m_pulses) {
        return;
    }
    m_pulses = pulses;
    updatePulse(pulses);
}

void StatusDot::setColor(AdaptiveColor color)
{
    m_color = color;
    update();
}

void StatusDot::updatePulse(bool pulses)
{
    m_animation.stop();
    // Every start begins small and opaque; a stop simply drops the halo.
    m_phase = 0;
    // A hidden dot only remembers that it should pulse; showEvent comes back here to start the
    // animation.
    if (pulses && isVisible()) {
        m_animation.start();
    }
    update();
}

void StatusDot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updatePulse(m_pulses);
}

void StatusDot::hideEvent(QHideEvent* event)
{
    // Stopped so that a hidden dot causes no timer ticks. m_pulses is kept, which lets the next
    // show resume the pulse.
    m_animation.stop();
    QWidget::hideEvent(event);
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.resolved();
    const QPointF centre = QRectF(rect()).center();
    // The halo goes first so that the glow and the dot lie on top of it.
    if (m_pulses) {
        const DotHalo halo = statusDotHalo(m_size, m_phase);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(color, 0.35 * halo.opacity));
        painter.drawEllipse(centre, halo.diameter / 2, halo.diameter / 2);
    }
    // The glow reaches half the dot's size beyond its edge: 8 from the centre for a dot of size 8,
    // inside the frame's 8.8.
    paintGlow(painter, centre, m_size / 2, 0.5 * m_size, withOpacity(color, 0.7));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, m_size / 2, m_size / 2);
}

}  // namespace tallyglass
