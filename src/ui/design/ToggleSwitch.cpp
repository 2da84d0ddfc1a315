/*
 * Draws an on/off switch whose knob slides when the user flips it, and a row that pairs such a
 * switch with a title. The checked state belongs to the button base class; m_position only says
 * where the knob is drawn, from 0 to 1. A flip animates that position towards the new state, while
 * a state set from code stops the animation and jumps. Painting derives both the knob's place and
 * the track's colour from it.
 */
#include "ui/design/ToggleSwitch.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "ui/design/Appearance.hpp"
#include "ui/design/Brand.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

constexpr QSize switchSize{34, 20};
// Dark enough that an off switch stands out from its card by 3:1 in both appearances.
constexpr AdaptiveColor switchTrackOff{0x66FFFFFF, 0x73000000};

}  // namespace

ToggleSwitch::ToggleSwitch(const QString& accessibleName, QWidget* parent) : FocusableButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(accessibleName);
    m_slide.setDuration(120);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_position = value.toReal();
        update();
    });
}

QSize ToggleSwitch::sizeHint() const
{
    return switchSize;
}

bool ToggleSwitch::hitButton(const QPoint& pos) const
{
    // The whole widget takes clicks, including any space around the centred track.
    return rect().contains(pos);
}

void ToggleSwitch::checkStateSet()
{
    // A value set from the code lands at once; only the user's flip slides.
    m_slide.stop();
    m_position = isChecked() ? 1 : 0;
    update();
    updateFocusRing(*this);
}

void ToggleSwitch::nextCheckState()
{
    // The base class flips the state first, because the end value below reads it. The slide starts
    // from where the knob is now, so a second flip at 0.6 turns back from 0.6 without a jump.
    FocusableButton::nextCheckState();
    m_slide.stop();
    m_slide.setStartValue(m_position);
    m_slide.setEndValue(isChecked() ? 1.0 : 0.0);
    m_slide.start();
    // The ring parts from the track only while the track is its colour.
    updateFocusRing(*this);
}

QRectF ToggleSwitch::track() const
{
    // Centres the track if the widget is larger than its hint: 50 by 30 puts it at 8, 5.
    return QRectF(QPointF(0, 0), QSizeF(switchSize))
        .translated((width() - switchSize.width()) / 2.0, (height() - switchSize.height()) / 2.0);
}

FocusShape ToggleSwitch::focusShape() const
{
    const QRectF shape = track();
    // On, the track is the ring's own colour.
    return {shape, capsuleRadius(shape), isChecked() ? Brand::accent.resolved() : QColor()};
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = this->track();
    const qreal opacity = isEnabled() ? 1.0 : 0.45;
    const QColor off = switchTrackOff.resolved(opacity);
    const QColor on = Brand::accent.resolved(opacity);
    // Blends each channel in a straight line, alpha included, as the two colours may differ in
    // opacity.
    const auto mix = [](const QColor& a, const QColor& b, qreal t) {
        return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                                static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                                static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                                static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    };
    fillRounded(painter, track, capsuleRadius(track), mix(off, on, m_position));
    const qreal inset = 2;
    const qreal knob = track.height() - 2 * inset;
    // The knob is 20 - 4 = 16 across and travels 34 - 4 - 16 = 14, so its left edge runs from 2 to
    // 16 within the track and is at 9 halfway.
    const qreal x = track.left() + inset + (track.width() - 2 * inset - knob) * m_position;
    const QRectF knobRect(x, track.top() + inset, knob, knob);
    paintShadow(painter, knobRect, knob / 2, QColor::fromRgbF(0, 0, 0, 0.25f), 2, QPointF(0, 1));
    const QColor knobColor =
        Appearance::current() == ColorScheme::dark && !isChecked() ? QColor(0xE6, 0xE6, 0xE6) : QColor(Qt::white);
    fillRounded(painter, knobRect, knob / 2, knobColor);
}

ToggleRow::ToggleRow(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_title = new TextView(title, styleFont(TextStyle::body), SystemColors::primaryLabel, this);
    // With the stretch given below, the title takes the spare width and wraps there.
    m_title->setWrapping(true);
    layout->addWidget(m_title, 1, Qt::AlignVCenter);
    m_toggle = new ToggleSwitch(title, this);
    layout->addWidget(m_toggle, 0, Qt::AlignVCenter);
}

void ToggleRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Only the title needs recolouring here; the switch reads isEnabled() when it paints itself.
    if (event->type() == QEvent::EnabledChange) {
        m_title->setColor(isEnabled() ? SystemColors::primaryLabel : SystemColors::secondaryLabel);
    }
}

}  // namespace tallyglass
