#include "ui/design/ControlStyle.hpp"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>

#include "ui/design/Appearance.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/ContextMenuKey.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/MenuBarKey.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/Symbols.hpp"

namespace tallyglass {

namespace {

constexpr qreal checkBoxRadius = 2.5;
// Text fields and buttons round their corners as the cards and capsules do.
constexpr qreal fieldRadius = 6;
constexpr qreal buttonRadius = 6;
constexpr qreal menuTitleRadius = 5;
constexpr int fieldTextInset = 4;
// The text field itself keeps this much room between its contents' edge and
// the first letter.
constexpr int lineEditOwnMargin = 2;

bool isFramedField(const QStyleOption* option)
{
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    return frame != nullptr && frame->lineWidth > 0;
}

qreal relativeLuminance(const QColor& color)
{
    const auto channel = [](float value) {
        return value <= 0.04045F ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// A control marks the focus when the house's own controls mark theirs (see
// showsFocusRing); a text field too, whose caret shows where a click put
// the focus.
bool marksFocus(const QStyleOption& option, const QWidget* widget)
{
    return option.state.testFlag(QStyle::State_HasFocus) && (widget == nullptr || showsFocusRing(*widget));
}

// A one-pixel edge on the pixel grid, inside `rect`.
QRectF edgeRect(const QRect& rect)
{
    return QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
}

void paintCheckBox(const QStyleOption& option, QPainter& painter, bool marked)
{
    const bool enabled = option.state.testFlag(QStyle::State_Enabled);
    const QRectF box = edgeRect(option.rect);
    painter.setOpacity(enabled ? 1.0 : 0.5);
    painter.fillPath(roundedPath(box, checkBoxRadius), option.palette.base());
    if (option.state.testFlag(QStyle::State_Sunken)) {
        painter.fillPath(roundedPath(box, checkBoxRadius), withOpacity(option.palette.color(QPalette::Text), 0.12));
    }
    painter.setPen(QPen(controlOutline.resolved(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedPath(box, checkBoxRadius));
    if (marked) {
        paintFocusRing(painter, QRectF(option.rect), checkBoxRadius, Appearance::current());
    }

    const QColor mark = option.palette.color(QPalette::Text);
    const qreal side = box.height();
    const qreal pen = std::clamp(side * 0.14, 1.5, 2.5);
    painter.setPen(QPen(mark, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (option.state.testFlag(QStyle::State_NoChange)) {
        const qreal y = box.center().y();
        painter.drawLine(QPointF(box.left() + side * 0.25, y), QPointF(box.right() - side * 0.25, y));
    } else if (option.state.testFlag(QStyle::State_On)) {
        QPainterPath check;
        check.moveTo(box.left() + side * 0.24, box.top() + side * 0.52);
        check.lineTo(box.left() + side * 0.43, box.top() + side * 0.72);
        check.lineTo(box.left() + side * 0.77, box.top() + side * 0.28);
        painter.drawPath(check);
    }
}

void paintFieldFrame(const QStyleOption& option, QPainter& painter, bool marked)
{
    painter.setPen(QPen(controlOutline.resolved(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedPath(edgeRect(option.rect), fieldRadius));
    if (marked) {
        paintFocusRing(painter, QRectF(option.rect), fieldRadius, Appearance::current());
    }
}

// The field's ground inside its rounded edge; the corners outside stay the card's.
void paintFieldPanel(const QStyleOption& option, QPainter& painter, bool marked)
{
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(&option);
    if (frame != nullptr && frame->lineWidth <= 0) {
        painter.fillRect(option.rect, option.palette.base());
        return;
    }
    painter.fillPath(roundedPath(edgeRect(option.rect), fieldRadius), option.palette.base());
    paintFieldFrame(option, painter, marked);
}

// The ring of a button or picker goes around it (see polish), as around the
// house's own buttons, not on its edge.
void paintButtonPanel(const QStyleOption& option, QPainter& painter)
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(&option);
    const bool enabled = option.state.testFlag(QStyle::State_Enabled);
    const bool down = option.state.testFlag(QStyle::State_Sunken) || option.state.testFlag(QStyle::State_On);
    const bool isDefault = enabled && button != nullptr && button->features.testFlag(QStyleOptionButton::DefaultButton);
    const QRectF shape = edgeRect(option.rect);
    const QPainterPath path = roundedPath(shape, buttonRadius);
    painter.fillPath(path, option.palette.button());
    const qreal tint = down ? 0.16 : (option.state.testFlag(QStyle::State_MouseOver) && enabled ? 0.1 : 0.06);
    painter.fillPath(path, withOpacity(option.palette.color(QPalette::ButtonText), tint));
    QColor edge = isDefault ? Brand::accent.resolved() : controlOutline.resolved();
    if (!enabled) {
        edge = withOpacity(edge, 0.5);
    }
    painter.setPen(QPen(edge, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

}  // namespace

void ControlStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                      const QWidget* widget) const
{
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (control != CC_ComboBox || combo == nullptr || combo->editable || painter == nullptr) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QStyleOptionButton panel;
    panel.QStyleOption::operator=(*option);
    paintButtonPanel(panel, *painter);
    const QRect arrow = subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget);
    QColor mark = option->palette.color(QPalette::ButtonText);
    if (!option->state.testFlag(State_Enabled)) {
        mark = withOpacity(mark, 0.5);
    }
    const qreal side = std::min<qreal>(14, arrow.height());
    const QRectF box(arrow.center().x() - side / 2 + 0.5, arrow.center().y() - side / 2 + 0.5, side, side);
    paintSymbol(*painter, "chevron.down", box, side, mark);
    painter->restore();
}

QRect ControlStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                                   const QWidget* widget) const
{
    QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
    if (control == CC_ComboBox && subControl == SC_ComboBoxEditField) {
        rect.adjust(fieldTextInset, 0, 0, 0);
    }
    return rect;
}

QRect ControlStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    QRect rect = QProxyStyle::subElementRect(element, option, widget);
    if (element == SE_LineEditContents && isFramedField(option)) {
        const int across = static_cast<int>(secondaryButtonPadding.width()) - lineEditOwnMargin;
        rect.setLeft(option->rect.left() + across);
        rect.setRight(option->rect.right() - across);
    }
    return rect;
}

QSize ControlStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                     const QWidget* widget) const
{
    QSize size = QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    if (type == CT_ComboBox) {
        // The text stands in from the rounded edge (subControlRect); the picker
        // is as much wider, so that its longest item still shows whole.
        size.rwidth() += fieldTextInset;
    }
    if (type == CT_LineEdit && isFramedField(option)) {
        const int frame = proxy()->pixelMetric(PM_DefaultFrameWidth, option, widget);
        const int across = static_cast<int>(secondaryButtonPadding.width()) - lineEditOwnMargin - frame;
        size.rwidth() += 2 * std::max(0, across);
        size.setHeight(option->fontMetrics.height() + 2 * static_cast<int>(secondaryButtonPadding.height()));
    }
    return size;
}

void takeHeightOf(const QWidget& button, QWidget& control)
{
    control.setFixedHeight(button.sizeHint().height());
}

qreal contrastRatio(const QColor& a, const QColor& b)
{
    const qreal la = relativeLuminance(a);
    const qreal lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ControlStyle::ControlStyle() = default;

void ControlStyle::polish(QApplication* application)
{
    QProxyStyle::polish(application);
    followKeyboardUse();
    followContextMenuKey();
    followMenuBarKey();
}

void ControlStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (qobject_cast<FocusableButton*>(widget) != nullptr) {
        // The house's own buttons ring themselves.
        return;
    }
    if (qobject_cast<QCheckBox*>(widget) != nullptr || qobject_cast<QRadioButton*>(widget) != nullptr) {
        // Their mark is drawn on the box.
        followFocus(widget, [widget] { widget->update(); });
    } else if (qobject_cast<QAbstractButton*>(widget) != nullptr || qobject_cast<QComboBox*>(widget) != nullptr) {
        // Every other button, whatever it is built on (a tool button in a
        // toolbar, a flat or a styled push button, a message box's), and every
        // picker takes the house's ring around it. A control that has set up
        // its own ring, with its own outline, keeps it.
        ringOnFocus(widget, [widget] { return FocusShape{QRectF(widget->rect()), buttonRadius}; });
    }
}

ActiveMenuTitleLook activeMenuTitleLook(ColorScheme scheme)
{
    return {Brand::accent.resolve(scheme), Brand::filledChipGlyph.resolve(scheme)};
}

void ControlStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    const auto* title = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuItem && title != nullptr && option->state.testFlag(State_Selected) &&
        option->state.testFlag(State_Enabled)) {
        // The entry the keys are on in an open menu takes the active title's
        // look: the desktop's highlight, a dark olive in the dark scheme,
        // hardly parts from the menu.
        const ActiveMenuTitleLook look = activeMenuTitleLook(Appearance::current());
        QStyleOptionMenuItem entry = *title;
        entry.palette.setColor(QPalette::Highlight, look.fill);
        entry.palette.setColor(QPalette::HighlightedText, look.text);
        QProxyStyle::drawControl(element, &entry, painter, widget);
        return;
    }
    if (element != CE_MenuBarItem || title == nullptr || painter == nullptr ||
        !option->state.testFlag(State_Selected) || !option->state.testFlag(State_Enabled)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const ActiveMenuTitleLook look = activeMenuTitleLook(Appearance::current());
    painter->save();
    painter->fillRect(option->rect, option->palette.window());
    painter->setRenderHint(QPainter::Antialiasing);
    fillRounded(*painter, QRectF(option->rect).adjusted(1, 2, -1, -2), menuTitleRadius, look.fill);
    int flags = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
    if (proxy()->styleHint(SH_UnderlineShortcut, option, widget) == 0) {
        flags |= Qt::TextHideMnemonic;
    }
    painter->setPen(look.text);
    // Where the desktop style sets an inactive title's text, so that it
    // stays put as the title turns active.
    painter->drawText(option->rect.adjusted(0, 1, 0, -3), flags, title->text);
    painter->restore();
}

void ControlStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    void (*paint)(const QStyleOption&, QPainter&, bool) = nullptr;
    switch (element) {
    case PE_FrameFocusRect:
        // The house's ring is the one mark of the focus; the desktop's dotted
        // or grey box would stand beside it or in its stead.
        return;
    case PE_IndicatorCheckBox:
        paint = paintCheckBox;
        break;
    case PE_FrameLineEdit:
        paint = paintFieldFrame;
        break;
    case PE_PanelLineEdit:
        paint = paintFieldPanel;
        break;
    case PE_PanelButtonCommand:
        paint = [](const QStyleOption& o, QPainter& p, bool) { paintButtonPanel(o, p); };
        break;
    default:
        break;
    }
    if (paint == nullptr || option == nullptr || painter == nullptr) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paint(*option, *painter, marksFocus(*option, widget));
    painter->restore();
}

}  // namespace tallyglass
