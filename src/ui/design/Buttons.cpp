/*
 * Lays out and paints push buttons and symbol links on top of Qt's own button behaviour.
 * buttonLook computes colours, font and scale from the kind, the state and the animation progress;
 * StyledButton feeds it m_hover and m_press, which two animations move between 0 and 1. Painting,
 * the focus shape and hit testing start from shapeRect, and it shares its measurements with
 * sizeHint, so they agree on where the button is. The primary button's shadow is a separate object
 * with its own updates.
 */
#include "ui/design/Buttons.hpp"

#include <algorithm>
#include <cmath>

#include <QEnterEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include "ui/design/Appearance.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

QColor mix(const QColor& a, const QColor& b, qreal t)
{
    // Gives a at t = 0 and b at t = 1, alpha included. It does not clamp, so t has to be in range
    // already.
    const auto lerp = [t](float x, float y) { return static_cast<float>(x + (y - x) * t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

}  // namespace

// Qt reads a single & in button text as a shortcut marker and a double one as the character: "R&D"
// becomes "R&&D".
QString escapeMnemonics(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

// The measuring methods call this with a fixed enabled state, no hover and the light scheme, since
// they need the font alone. labelFont must therefore not depend on state or scheme, or the
// measured size would no longer match the text drawn.
ButtonLook buttonLook(ButtonKind kind, bool enabled, qreal hover, qreal press, ColorScheme scheme, qreal iconSize,
                      bool destructive)
{
    // Bounds the progress so that mix stays between its two colours and the scale within its
    // range, whatever easing curve drives it.
    hover = std::clamp(hover, 0.0, 1.0);
    press = std::clamp(press, 0.0, 1.0);
    const auto label = [scheme](const AdaptiveColor& color, qreal opacity) { return color.resolve(scheme, opacity); };
    ButtonLook look;
    look.opacity = enabled ? 1.0 : 0.5;
    look.shadow = QColor(0, 0, 0, 0);
    switch (kind) {
    case ButtonKind::primary: {
        look.labelFont = styleFont(TextStyle::callout, FontWeight::semibold);
        // The painter applies look.opacity on top of this, so a disabled primary label ends at
        // 0.72 * 0.5 = 0.36.
        look.label = label(SystemColors::white, enabled ? 1.0 : 0.72);
        const QColor fill = mix(Brand::primaryActionFill.resolve(scheme), Brand::primaryActionHoverFill.resolve(scheme), hover);
        look.fillTop = fill;
        look.fillBottom = withOpacity(fill, 0.9);
        look.border = Brand::primaryActionStroke.resolve(scheme, 0.55);
        // Fully transparent when disabled, which paintShadow takes as the sign to draw nothing.
        look.shadow = QColor::fromRgbF(0, 0, 0, enabled ? 0.16f : 0.0f);
        look.scale = 1.0 - 0.015 * press;
        break;
    }
    case ButtonKind::secondary:
        look.labelFont = styleFont(TextStyle::callout, FontWeight::medium);
        look.label = label(SystemColors::primaryLabel, enabled ? 1.0 : 0.6);
        // The opacity multiplies the label colour's own alpha: at full hover 0.13 of about 0.85
        // leaves a wash of roughly 0.11.
        look.fillTop = look.fillBottom = SystemColors::primaryLabel.resolve(scheme, 0.08 + 0.05 * hover);
        look.border = SystemColors::primaryLabel.resolve(scheme, 0.14);
        look.scale = 1.0 - 0.015 * press;
        break;
    case ButtonKind::icon:
        look.labelFont = systemFont(0.44 * iconSize, FontWeight::medium);
        look.label = label(SystemColors::primaryLabel, enabled ? 1.0 : 0.55);
        look.fillTop = look.fillBottom = SystemColors::primaryLabel.resolve(scheme, 0.08 + 0.06 * hover);
        look.border = SystemColors::primaryLabel.resolve(scheme, 0.14);
        // Icons shrink further than capsules: a full press takes 1.12 off a circle of 28, where
        // 0.015 would take 0.42.
        look.scale = 1.0 - 0.04 * press;
        break;
    }
    // Only while it can be pressed: a disabled destructive button greys out like any other.
    if (destructive && enabled) {
        look.label = Brand::danger.resolve(scheme);
    }
    return look;
}

QSizeF buttonShapeSize(ButtonKind kind, QSizeF labelSize, qreal iconSize)
{
    switch (kind) {
    case ButtonKind::primary: return labelSize + 2 * primaryButtonPadding;
    case ButtonKind::secondary: return labelSize + 2 * secondaryButtonPadding;
    case ButtonKind::icon: return {iconSize, iconSize};
    }
    return labelSize;
}

bool buttonShapeContains(ButtonKind kind, const QRectF& shape, QPointF point)
{
    if (kind == ButtonKind::icon) {
        const QPointF d = point - shape.center();
        const qreal r = std::min(shape.width(), shape.height()) / 2;
        // Compares squared distances and so needs no root. In a circle of 28 the limit is 196; a
        // point 13 right and 13 down gives 338 and misses.
        return d.x() * d.x() + d.y() * d.y() <= r * r;
    }
    // The empty corners outside the capsule do not count as the button.
    return roundedPath(shape, capsuleRadius(shape)).contains(point);
}

StyledButton::StyledButton(ButtonKind kind, const QString& label, const QString& symbolName, QWidget* parent)
    : StyledButton(kind, label, parent)
{
    setSymbol(symbolName);
}

StyledButton::StyledButton(ButtonKind kind, const QString& label, QWidget* parent)
    : FocusableButton(parent), m_kind(kind)
{
    setLabel(label);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Only this kind casts a shadow, so other code tests m_shadow before using it.
    if (m_kind == ButtonKind::primary) {
        // Drawn past the button's edges, where its own painting cannot reach.
        m_shadow = SurfaceShadow::cast(
            this, ShadowLook{0, fixedColor(0xFF000000), 1, primaryShadowBlur, primaryShadowOffset},
            SurfaceShadow::Climb::throughPlainContainers, [this](QPainter& painter) { paintShadow(painter); });
    }
    m_hoverAnimation.setDuration(static_cast<int>(hoverAnimationSeconds * 1000));
    m_hoverAnimation.setEasingCurve(QEasingCurve::OutCubic);
    m_pressAnimation.setDuration(static_cast<int>(pressAnimationSeconds * 1000));
    m_pressAnimation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_hover = v.toReal();
        update();
    });
    connect(&m_pressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_press = v.toReal();
        update();
        // The press scale moves the shadow too, and it does not repaint with the button. Hover
        // changes only the fill, so its handler leaves the shadow alone.
        if (m_shadow) {
            m_shadow->update();
        }
    });
    // Starts from the current m_press, not from an end point: a release at 0.4 runs from 0.4 back
    // to 0 without a jump.
    const auto animatePress = [this](bool down) {
        m_pressAnimation.stop();
        m_pressAnimation.setStartValue(m_press);
        m_pressAnimation.setEndValue(down ? 1.0 : 0.0);
        m_pressAnimation.start();
    };
    connect(this, &QAbstractButton::pressed, this, [animatePress] { animatePress(true); });
    connect(this, &QAbstractButton::released, this, [animatePress] { animatePress(false); });
}

bool StyledButton::event(QEvent* event)
{
    const bool handled = FocusableButton::event(event);
    // changeEvent repaints the button itself; the shadow needs its own update to vanish or return
    // with the enabled state.
    if (event->type() == QEvent::EnabledChange && m_shadow) {
        m_shadow->update();
    }
    return handled;
}

StyledButton* StyledButton::icon(const QString& symbolName, qreal size, QWidget* parent)
{
    // For an icon button the label is the symbol's name: paintEvent draws m_label as a symbol, not
    // as text.
    auto* button = new StyledButton(ButtonKind::icon, symbolName, parent);
    button->m_iconSize = size;
    // The constructor announced a size before m_iconSize was set, so the layout has to be told
    // again.
    button->updateGeometry();
    return button;
}

void StyledButton::setLabel(const QString& label)
{
    m_label = label;
    // m_label keeps the raw text for measuring and painting; only the copy held by QAbstractButton
    // is escaped.
    setText(m_kind == ButtonKind::icon ? label : escapeMnemonics(label));
    setAccessibleName(m_kind == ButtonKind::icon ? QString{} : label);
    updateGeometry();
    update();
}

void StyledButton::setSymbol(const QString& symbolName)
{
    // An icon button already draws its label as the symbol, so a second one is ignored.
    if (m_kind == ButtonKind::icon) {
        return;
    }
    m_symbol = symbolName;
    updateGeometry();
    update();
}

qreal StyledButton::symbolPixels() const
{
    // The symbol font's glyphs carry a margin; a little larger than the text
    // they stand as tall as its capitals.
    const ButtonLook look = buttonLook(m_kind, true, 0, 0, ColorScheme::light, m_iconSize);
    // pixelSize is -1 for a font set in points, and the point size stands in then. A text size of
    // 13 gives 16.25, rounded to 16.
    const qreal text = look.labelFont.pixelSize() > 0 ? look.labelFont.pixelSize() : look.labelFont.pointSizeF();
    return std::round(text * 1.25);
}

void StyledButton::setDestructive(bool destructive)
{
    m_destructive = destructive;
    update();
}

void StyledButton::setFullWidth(bool fullWidth)
{
    // Icon buttons stay circles of fixed size, so a request for full width is dropped for them.
    m_fullWidth = fullWidth && m_kind != ButtonKind::icon;
    setSizePolicy(m_fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
}

QSizeF StyledButton::labelSize() const
{
    const ButtonLook look = buttonLook(m_kind, true, 0, 0, ColorScheme::light, m_iconSize);
    const QFontMetricsF metrics(look.labelFont);
    // The result for an icon does not affect its shape, because buttonShapeSize uses iconSize
    // alone for that kind.
    if (m_kind == ButtonKind::icon || m_symbol.isEmpty()) {
        return {metrics.horizontalAdvance(m_label), metrics.height()};
    }
    const qreal side = symbolPixels();
    return {side + buttonSymbolSpacing + metrics.horizontalAdvance(m_label), std::max(metrics.height(), side)};
}

QRectF StyledButton::symbolRect() const
{
    if (m_kind == ButtonKind::icon || m_symbol.isEmpty()) {
        return {};
    }
    const QRectF shape = shapeRect();
    const QSizeF content = labelSize();
    // Symbol and text are centred as one group, with at least 4 kept free on each side. Content of
    // 120 in a shape of 100 is cut to 92, so it starts 46 left of the centre, 4 inside the edge.
    const qreal left = shape.center().x() - std::min(content.width(), shape.width() - 8) / 2;
    const qreal side = symbolPixels();
    return {left, shape.center().y() - side / 2, side, side};
}

QRectF StyledButton::textRect() const
{
    if (m_kind == ButtonKind::icon) {
        return {};
    }
    const QRectF shape = shapeRect();
    const qreal available = shape.width() - 8;
    if (m_symbol.isEmpty()) {
        // With no symbol the box spans the shape less 8, and drawText does the centring.
        return {shape.center().x() - available / 2, shape.top(), available, shape.height()};
    }
    const QRectF symbol = symbolRect();
    const qreal left = symbol.right() + buttonSymbolSpacing;
    // Ends where the text naturally ends or 4 inside the shape, whichever comes first; in the
    // second case paintEvent elides. The max below keeps the width from turning negative when the
    // symbol takes up all the room.
    const qreal right = std::min(shape.right() - 4, left + labelSize().width() - symbol.width() - buttonSymbolSpacing);
    return {left, shape.top(), std::max(0.0, right - left), shape.height()};
}

QRectF StyledButton::shapeRect() const
{
    const QRectF area(rect());
    const QSizeF natural = buttonShapeSize(m_kind, labelSize(), m_iconSize);
    // The shape is never larger than the widget and is centred in spare room. A natural width of
    // 80.3 in a widget of 81 leaves 0.35 on each side; full width takes all 81.
    const qreal w = m_fullWidth ? area.width() : std::min(area.width(), natural.width());
    const qreal h = std::min(area.height(), natural.height());
    return QRectF(area.center().x() - w / 2, area.center().y() - h / 2, w, h);
}

QSize StyledButton::sizeHint() const
{
    const QSizeF shape = buttonShapeSize(m_kind, labelSize(), m_iconSize);
    // Rounded up, since a widget a fraction too narrow would make shapeRect shrink and the text
    // elide.
    return QSize(static_cast<int>(std::ceil(shape.width())), static_cast<int>(std::ceil(shape.height())));
}

QSize StyledButton::minimumSizeHint() const
{
    return sizeHint();
}

ButtonLook StyledButton::look() const
{
    return buttonLook(m_kind, isEnabled(), m_hover, m_press, Appearance::current(), m_iconSize, m_destructive);
}

void StyledButton::transformToPressedShape(QPainter& painter, const ButtonLook& look) const
{
    // Moving the centre to the origin and back makes the button shrink in place. With the centre
    // at x = 50 and a scale of 0.985, the left edge moves from 0 to 0.75.
    const QPointF centre = shapeRect().center();
    painter.translate(centre);
    painter.scale(look.scale, look.scale);
    painter.translate(-centre);
}

void StyledButton::paintShadow(QPainter& painter) const
{
    const ButtonLook look = this->look();
    if (look.shadow.alpha() == 0) {
        return;
    }
    painter.save();
    // Multiplied rather than set, because this painter is handed in and may carry an opacity
    // already. The same transform as in paintEvent keeps the shadow under the shrinking button.
    painter.setOpacity(painter.opacity() * look.opacity);
    transformToPressedShape(painter, look);
    const QRectF shape = shapeRect();
    // Qualified because the member function of the same name hides the free one.
    tallyglass::paintShadow(painter, shape, capsuleRadius(shape), look.shadow, primaryShadowBlur, primaryShadowOffset);
    painter.restore();
}

void StyledButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ButtonLook look = this->look();
    const QRectF shape = shapeRect();
    const qreal radius = capsuleRadius(shape);

    // Opacity and scale are set before any drawing so they cover fill, border and label alike.
    // shapeRect itself stays unscaled, so the clickable area does not shrink during a press.
    painter.setOpacity(look.opacity);
    transformToPressedShape(painter, look);

    // Runs from top to bottom; it shows on primary buttons only, as the other kinds set both ends
    // to one colour.
    QLinearGradient gradient(shape.topLeft(), shape.bottomLeft());
    gradient.setColorAt(0, look.fillTop);
    gradient.setColorAt(1, look.fillBottom);
    fillRounded(painter, shape, radius, gradient);
    strokeInside(painter, shape, radius, look.border, 1);

    if (m_kind == ButtonKind::icon) {
        // The same 0.44 as buttonLook uses for the icon font; the two need to change together.
        paintSymbolName(painter, m_label, shape, 0.44 * m_iconSize, look.label, FontWeight::medium);
        return;
    }
    if (!m_symbol.isEmpty()) {
        paintSymbolName(painter, m_symbol, symbolRect(), symbolPixels(), look.label, FontWeight::medium);
    }
    const QRectF textBox = textRect();
    painter.setFont(look.labelFont);
    painter.setPen(look.label);
    // Elided with the font it is drawn in, so the cut text fits the box.
    painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetricsF(look.labelFont).elidedText(m_label, Qt::ElideRight, textBox.width()));
}

FocusShape StyledButton::focusShape() const
{
    const QRectF shape = shapeRect();
    // The primary capsule is filled to its edge; the others are washes the
    // surface shows through.
    return {shape, capsuleRadius(shape), m_kind == ButtonKind::primary ? look().fillTop : QColor()};
}

bool StyledButton::hitButton(const QPoint& pos) const
{
    // A position names a pixel by its corner, so half a pixel is added to test its middle. In a
    // circle of 28, columns 0 and 27 then both lie 13.5 from the centre.
    return buttonShapeContains(m_kind, shapeRect(), QPointF(pos) + QPointF(0.5, 0.5));
}

void StyledButton::animateHover(bool on)
{
    // Continues from the current m_hover, so crossing the edge quickly does not make the fill
    // flicker.
    m_hoverAnimation.stop();
    m_hoverAnimation.setStartValue(m_hover);
    m_hoverAnimation.setEndValue(on ? 1.0 : 0.0);
    m_hoverAnimation.start();
}

void StyledButton::enterEvent(QEnterEvent* event)
{
    animateHover(true);
    FocusableButton::enterEvent(event);
}

void StyledButton::leaveEvent(QEvent* event)
{
    animateHover(false);
    FocusableButton::leaveEvent(event);
}

void StyledButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
    FocusableButton::changeEvent(event);
}

SymbolLinkButton::SymbolLinkButton(const QString& title, const QString& symbolName, const QFont& font, QWidget* parent)
    : FocusableButton(parent), m_symbol(symbolName)
{
    setText(escapeMnemonics(title));
    // Also the unescaped title that sizeHint and paintEvent read, so setting another accessible
    // name changes the drawn text as well.
    setAccessibleName(title);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

qreal SymbolLinkButton::symbolPixels() const
{
    const QFont f = font();
    return std::round((f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF()) * 1.25);
}

QColor SymbolLinkButton::labelColor() const
{
    // Disabled is tested first and wins over pressed.
    return Brand::accent.resolved(!isEnabled() ? 0.4 : (isDown() ? 0.6 : 1.0));
}

QSize SymbolLinkButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const qreal side = symbolPixels();
    const qreal w = side + buttonSymbolSpacing + metrics.horizontalAdvance(accessibleName());
    // The extra 2 pays for the 1 pixel inset on each side in paintEvent; without it the text would
    // have too little room and elide.
    return {static_cast<int>(std::ceil(w)) + 2, static_cast<int>(std::ceil(std::max(metrics.height(), side))) + 2};
}

void SymbolLinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = labelColor();
    const qreal side = symbolPixels();
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    paintSymbolName(painter, m_symbol, QRectF(box.left(), box.center().y() - side / 2, side, side), side, color,
                    FontWeight::semibold);
    painter.setFont(font());
    painter.setPen(color);
    // Starts after the symbol and the spacing, the same parts sizeHint adds up.
    const QRectF textBox = box.adjusted(side + buttonSymbolSpacing, 0, 0, 0);
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font()).elidedText(accessibleName(), Qt::ElideRight, textBox.width()));
}

}  // namespace tallyglass
