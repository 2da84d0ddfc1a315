#pragma once

#include <QColor>
#include <QProxyStyle>

#include "ui/design/Brand.hpp"

namespace tallyglass {

// The edge of a check box, a text field or a push button. The desktop style
// derives its edges from the window colour, which leaves them barely visible
// on a card; this one stands out from the card and the canvas in both
// appearances.
inline constexpr AdaptiveColor controlOutline = adaptiveColor(0x8E8E93, 0x7C7C80);

// WCAG contrast ratio of two opaque colours (1 to 21).
[[nodiscard]] qreal contrastRatio(const QColor& a, const QColor& b);

// The menu bar's active title, the one the keys (or the pointer) are on or
// whose menu is open: filled in the accent, as a filled icon chip is, so that
// it stands out by 3:1 or more from the bar in both appearances.
struct ActiveMenuTitleLook {
    QColor fill;
    QColor text;
};
[[nodiscard]] ActiveMenuTitleLook activeMenuTitleLook(ColorScheme scheme);

// A control in a row with `button` takes the button's height, so that the row
// stands at one height on one centre line.
void takeHeightOf(const QWidget& button, QWidget& control);

// The desktop's style with the edges of the standard controls drawn in
// `controlOutline` and rounded as the design's own controls are; everything
// else is the desktop style's own.
class ControlStyle : public QProxyStyle {
    Q_OBJECT
public:
    ControlStyle();

    // The desktop's buttons, check boxes and pickers mark the focus with the
    // house's ring, shown when the house's own controls show theirs.
    void polish(QWidget* widget) override;
    // The application takes the program's rules of the keyboard with its style.
    void polish(QApplication* application) override;
    using QProxyStyle::polish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    // The menu bar's active title (see activeMenuTitleLook). The desktop
    // style draws a title only while its menu is open, so the title the keys
    // move to after Alt or F10 would look like every other.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    // A picker that is not typed into: the rounded panel of a button with a
    // chevron at its trailing end.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    // A picker's text stands clear of its rounded edge.
    [[nodiscard]] QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                                       const QWidget* widget = nullptr) const override;
    // A framed text field pads its text as an outlined button pads its label.
    [[nodiscard]] QRect subElementRect(SubElement element, const QStyleOption* option,
                                       const QWidget* widget = nullptr) const override;
    [[nodiscard]] QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                         const QWidget* widget = nullptr) const override;
};

}  // namespace tallyglass
