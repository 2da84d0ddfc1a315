/*
 * Draws the panel's buttons, a rounded square tile and a small round one, and decides which clicks
 * count as theirs. Both follow the same path on hover: entering or leaving starts an animation
 * from the present hover value, each step of it is stored and asks for a repaint, and painting
 * reads the stored value. Clicks are tested against the same outline that is painted and handed to
 * the focus ring, so the three have to change together. A tile's contents change through setLook,
 * which renews texts and bar, and through setIcon, which swaps the icon widget.
 */
#include "ui/panel/GlanceTiles.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include <QEasingCurve>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/design/Appearance.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/Gauges.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

constexpr qreal tileDotDiameter = 6;
constexpr int tilePadding = 10;
constexpr int barSlotHeight = 4;
constexpr int barInset = 4;
constexpr int contentSpacing = 5;

// Blends each channel, alpha included, in a straight line: t = 0 gives a, t = 1 gives b, and a
// channel going from 0.2 to 0.6 stands at 0.4 for t = 0.5.
QColor mix(const QColor& a, const QColor& b, qreal t)
{
    const auto lerp = [t](float x, float y) { return static_cast<float>(x + (y - x) * t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

void setUpHoverAnimation(QVariantAnimation& animation)
{
    animation.setDuration(glanceHoverAnimationMs);
    animation.setEasingCurve(QEasingCurve::OutCubic);
}

}  // namespace

GlanceSquareTileButton::GlanceSquareTileButton(const GlanceTileLook& look, QWidget* icon, QWidget* parent)
    : FocusableButton(parent), m_layout(new QVBoxLayout(this))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Leaves 108 - 2 * 10 = 88 pixels for the column; the stretches at its two ends share what the
    // contents don't use.
    setFixedHeight(glanceTileHeight);

    m_layout->setContentsMargins(tilePadding, tilePadding, tilePadding, tilePadding);
    m_layout->setSpacing(0);

    m_title = new TextView({}, styleFont(TextStyle::caption, FontWeight::semibold), SystemColors::primaryLabel, this);
    m_title->setAlignment(Qt::AlignCenter);
    // The children let the mouse through, so that a press on a text, the bar or the icon reaches
    // the button itself.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_metric = new TextView({}, styleFont(TextStyle::callout, FontWeight::semibold), SystemColors::primaryLabel, this);
    m_metric->setAlignment(Qt::AlignCenter);
    m_metric->setMinimumScaleFactor(0.7);
    m_metric->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_barSlot = new QWidget(this);
    m_barSlot->setFixedHeight(barSlotHeight);
    m_barSlot->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* barRow = new QHBoxLayout(m_barSlot);
    barRow->setContentsMargins(barInset, 0, barInset, 0);
    m_bar = new CapsuleBar(0, {Brand::instrument}, 3, 0.08, m_barSlot);
    // Kept beside the bar, so that setLook can tell whether the bar it has still fits the colours
    // asked for.
    m_barColors = {Brand::instrument};
    barRow->addWidget(m_bar, 0, Qt::AlignVCenter);

    // The status dot is painted into the top trailing corner beside the icon, so
    // that the column fits the tile's fixed height with the desktop's fonts.
    m_layout->addStretch(1);
    m_layout->addSpacing(contentSpacing);
    m_layout->addWidget(m_title);
    m_layout->addSpacing(contentSpacing);
    m_layout->addWidget(m_metric);
    m_layout->addSpacing(contentSpacing);
    m_layout->addWidget(m_barSlot);
    m_layout->addStretch(1);
    // Comes after the column is filled, because setIcon inserts at index 1, between the leading
    // stretch and the first spacing.
    setIcon(icon);

    setUpHoverAnimation(m_hoverAnimation);
    connect(&m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hover = value.toReal();
        update();
    });
    // Runs last, since it writes to the texts and the bar made above.
    setLook(look);
}

// Passing null leaves the tile without an icon. The old icon is hidden at once because deleteLater
// keeps it alive until the event loop runs, and out of the layout it would still be painted.
void GlanceSquareTileButton::setIcon(QWidget* icon)
{
    if (m_icon != nullptr) {
        m_layout->removeWidget(m_icon);
        m_icon->hide();
        m_icon->deleteLater();
    }
    m_icon = icon;
    if (icon != nullptr) {
        icon->setParent(this);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_layout->insertWidget(1, icon, 0, Qt::AlignHCenter);
        icon->show();
    }
}

void GlanceSquareTileButton::setLook(const GlanceTileLook& look)
{
    m_look = look;
    m_title->setText(look.title);
    m_metric->setText(look.metric);
    m_metric->setColor(look.metricColor);
    // A bar keeps the colours it was made with; new colours need a new bar.
    if (look.progressColors != m_barColors) {
        auto* fresh = new CapsuleBar(look.progress.value_or(0), look.progressColors, 3, 0.08, m_barSlot);
        // replaceWidget hands back the old bar's layout item, which is then the caller's to
        // delete; the bar widget is not part of it and goes separately.
        delete m_barSlot->layout()->replaceWidget(m_bar, fresh);
        delete m_bar;
        m_bar = fresh;
        m_barColors = look.progressColors;
    } else {
        m_bar->setProgress(look.progress.value_or(0));
    }
    // Only the bar is hidden. Its slot keeps the fixed height of 4, so the texts stay put when
    // progress comes or goes.
    m_bar->setVisible(look.progress.has_value());

    setToolTip(look.toolTip);
    setAccessibleName(look.accessibleName);
    setAccessibleDescription(look.accessibleValue);
    // paintEvent never draws this text. It is escaped because Qt would make a keyboard shortcut of
    // a single ampersand in a button's text.
    setText(escapeMnemonics(look.metric));
    update();
}

QSize GlanceSquareTileButton::sizeHint() const
{
    return {glanceTileHeight, glanceTileHeight};
}

QSize GlanceSquareTileButton::minimumSizeHint() const
{
    return {40, glanceTileHeight};
}

void GlanceSquareTileButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = Appearance::current();
    const QRectF shape = QRectF(rect());
    const QColor fill = mix(Brand::cardShade.resolve(scheme), Brand::canvasFill.resolve(scheme), m_hover);
    fillRounded(painter, shape, glanceTileCornerRadius, fill);

    QColor border;
    if (m_look.isHighlighted) {
        // A highlighted tile keeps this border whether or not the pointer is over it; only its
        // fill still follows the hover.
        border = m_look.highlightTint.resolve(scheme, 0.35);
    } else {
        border = mix(Brand::cardBorder.resolve(scheme), SystemColors::primaryLabel.resolve(scheme, 0.15), m_hover);
    }
    strokeInside(painter, shape, glanceTileCornerRadius, border, 1);

    // On a tile 108 wide the dot starts at x = 108 - 10 - 6 = 92 and y = 10.
    const QRectF dot(shape.right() - tilePadding - tileDotDiameter, shape.top() + tilePadding, tileDotDiameter,
                     tileDotDiameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_look.statusColor.resolve(scheme));
    painter.drawEllipse(dot);
}

FocusShape GlanceSquareTileButton::focusShape() const
{
    return {QRectF(rect()), glanceTileCornerRadius};
}

bool GlanceSquareTileButton::hitButton(const QPoint& pos) const
{
    // The half pixel moves the test to the pixel's centre. Pixel (0, 0) misses: its centre lies
    // about 21.9 from the corner arc's centre at (16, 16), beyond the radius of 16.
    return roundedPath(QRectF(rect()), glanceTileCornerRadius).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void GlanceSquareTileButton::animateHover(bool on)
{
    m_hoverAnimation.stop();
    // Starting from the present value lets a pointer that leaves halfway fade back without a jump.
    m_hoverAnimation.setStartValue(m_hover);
    m_hoverAnimation.setEndValue(on ? 1.0 : 0.0);
    m_hoverAnimation.start();
}

void GlanceSquareTileButton::enterEvent(QEnterEvent* event)
{
    animateHover(true);
    FocusableButton::enterEvent(event);
}

void GlanceSquareTileButton::leaveEvent(QEvent* event)
{
    animateHover(false);
    FocusableButton::leaveEvent(event);
}

GlanceCircleButton::GlanceCircleButton(QString symbol, qreal size, qreal glyphPixels, QWidget* parent)
    : FocusableButton(parent), m_symbol(std::move(symbol)), m_size(size), m_glyphPixels(glyphPixels)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setUpHoverAnimation(m_hoverAnimation);
    connect(&m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hover = value.toReal();
        update();
    });
}

QSize GlanceCircleButton::sizeHint() const
{
    // Rounded up so that a fractional size is not cut off: 30.5 asks for 31 pixels.
    const int side = static_cast<int>(std::ceil(m_size));
    return {side, side};
}

void GlanceCircleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = Appearance::current();
    const QRectF circle = this->circle();
    const qreal side = circle.width();
    fillRounded(painter, circle, side / 2, SystemColors::primaryLabel.resolve(scheme, fillOpacity()));
    strokeInside(painter, circle, side / 2, SystemColors::primaryLabel.resolve(scheme, 0.14), 1);
    // Has to stay a named variable, since the string_view passed below only points into its bytes.
    const QByteArray name = m_symbol.toUtf8();
    paintSymbol(painter, std::string_view(name.constData(), static_cast<std::size_t>(name.size())), circle,
                m_glyphPixels, SystemColors::primaryLabel.resolve(scheme), FontWeight::medium);
}

// The circle never outgrows the widget and stays centred in it: a size of 30 in a widget of 40 by
// 24 gives a side of 24 starting at (8, 0).
QRectF GlanceCircleButton::circle() const
{
    const qreal side = std::min({m_size, qreal(width()), qreal(height())});
    return {QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side)};
}

FocusShape GlanceCircleButton::focusShape() const
{
    const QRectF shape = circle();
    return {shape, shape.width() / 2};
}

qreal GlanceCircleButton::fillOpacity() const
{
    // Goes from 0.08 at rest to 0.14 under the pointer, with 0.11 halfway; without brightening the
    // hover value has no effect.
    return m_brightensOnHover ? 0.08 + 0.06 * m_hover : 0.08;
}

// Compares squared distances, which spares the square root. With a radius of 15 in a 30 pixel
// square, pixel (0, 0) is 14.5 off on both axes, and 420.5 > 225 makes it a miss.
bool GlanceCircleButton::hitButton(const QPoint& pos) const
{
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - QRectF(rect()).center();
    const qreal r = std::min({m_size, qreal(width()), qreal(height())}) / 2;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void GlanceCircleButton::animateHover(bool on)
{
    // Flips at once, while m_hover takes the length of the animation to follow.
    m_isHovering = on;
    m_hoverAnimation.stop();
    m_hoverAnimation.setStartValue(m_hover);
    m_hoverAnimation.setEndValue(on ? 1.0 : 0.0);
    m_hoverAnimation.start();
}

void GlanceCircleButton::enterEvent(QEnterEvent* event)
{
    animateHover(true);
    FocusableButton::enterEvent(event);
}

void GlanceCircleButton::leaveEvent(QEvent* event)
{
    animateHover(false);
    FocusableButton::leaveEvent(event);
}

// The glyph scales with the circle: a size of 36 gives 0.44 * 36 = 15.84 pixels.
GlanceSettingsGearIcon::GlanceSettingsGearIcon(qreal size, QWidget* parent)
    : GlanceCircleButton(QStringLiteral("gearshape"), size, 0.44 * size, parent)
{
    setBrightensOnHover(true);
}

}  // namespace tallyglass
