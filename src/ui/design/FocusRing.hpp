#pragma once

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QColor>
#include <QRectF>

#include "ui/design/Brand.hpp"

class QAbstractScrollArea;
class QKeyEvent;
class QPainter;

namespace tallyglass {

// The mark of the control that has the keyboard focus: a ring in the house
// accent, which stands out by at least 3:1 from the canvas, the cards, the
// fields and the tints laid on them, in both appearances.
inline constexpr const AdaptiveColor& focusRingColor = Brand::accent;
inline constexpr qreal focusRingWidth = 2;
// Around a control the ring keeps this far from its edge, so that the surface
// shows between them and the ring never merges with the control's own fill,
// border or selection.
inline constexpr qreal focusRingGap = 1;
// How far a ring drawn around a control reaches past its shape.
inline constexpr qreal focusRingReach = focusRingGap + focusRingWidth;

// Between the ring and a control filled up to its edge in a colour the ring
// would merge with (an accent-filled button, a switch that is on), a band in
// this colour, which stands out from the fills and from the ring by 3:1 or
// more: the ring then reads as a ring, not as the control grown larger.
inline constexpr const AdaptiveColor& focusRingHalo = Brand::filledChipGlyph;

// A control's outline, in its own coordinates.
struct FocusShape {
    FocusShape() = default;
    FocusShape(const QRectF& outline, qreal cornerRadius = 0, const QColor& edgeFill = {})
        : rect(outline), radius(cornerRadius), fill(edgeFill)
    {
    }

    QRectF rect;
    qreal radius = 0;
    // The opaque colour the control is filled with up to its edge; none
    // (invalid) for a control that is outlined, washed or see-through there.
    QColor fill;
};

// The band between the ring and `fill`, when the ring alone would stand out
// from the fill by less than 3:1; none otherwise, or without a fill.
[[nodiscard]] std::optional<QColor> focusRingHaloAround(const QColor& fill, ColorScheme scheme);

// The ring inside `rect`, its outer edge on `rect`'s: for a mark drawn within
// a control's bounds (a field's frame, a row of a list).
void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius, ColorScheme scheme);
// The ring around `shape`, outside it by the gap. Around a fill the ring
// would merge with, the halo fills the gap and the shape's outermost pixel.
void paintFocusRingAround(QPainter& painter, const FocusShape& shape, ColorScheme scheme);

// A control shows its mark while it holds the keyboard focus and the keys are
// in use. That is decided once for the whole application: a key press shows
// the mark, a press of a pointer button takes it away, and so does a window
// that opens other than by a key (a click, the tray, the program), until the
// next key. The keys then go where the eye sees the mark, and neither a click
// nor a window just opened leaves one behind; a window the keys opened shows
// the mark on the control it gives the focus to, a field's as a button's.
[[nodiscard]] bool showsFocusRing(const QWidget& control);
// Sets up that rule, the program's rule of Return and keypad Enter (see
// isReturnKey) and the rule that a scrolled page brings the control taking
// the focus into view while the keys are in use, ring and all, once for the
// application. The house style does so when the
// application takes it, and so does every control that marks its focus.
void followKeyboardUse();
// Calls `changed` whenever `control`'s mark may have come or gone: as it takes
// and loses the focus and as the keys come into use or go out of it. A
// control that draws its own mark sets this up once; one the ring goes around
// needs ringOnFocus alone.
void followFocus(QWidget* control, std::function<void()> changed);

// Draws the ring around `control` while it shows its mark, outside its bounds,
// where its own painting cannot reach. `shape` gives the outline (the
// control's rectangle when empty); it is asked each time the ring is drawn.
void ringOnFocus(QWidget* control, std::function<FocusShape()> shape = {});

// Draws `control`'s mark again, for a control whose outline or fill changed
// while it kept the focus.
void updateFocusRing(QWidget& control);

// The outline the ring goes around `control`: the one given to ringOnFocus,
// else the control's rectangle.
[[nodiscard]] FocusShape focusShapeOf(const QWidget& control);

// A scrolled page that takes the focus, so that its keys scroll it, marks it
// with the ring just inside its edge, where the page's margins leave room.
void ringInsideOnFocus(QAbstractScrollArea* area);

// Return and keypad Enter with no other modifier. Throughout the program
// keypad Enter reaches every widget as Return, and Return presses a focused
// button (and opens a focused picker) as Space does.
[[nodiscard]] bool isReturnKey(const QKeyEvent& event);

// A button of the house's own drawing. Tab reaches it, a click does not give
// it the focus; while it shows its mark the ring goes around its shape.
class FocusableButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit FocusableButton(QWidget* parent = nullptr);

protected:
    // The outline the ring goes around: by default the button's rectangle
    // with corners rounded as a field's.
    [[nodiscard]] virtual FocusShape focusShape() const;
};

}  // namespace tallyglass
