#pragma once

#include <optional>

class QWidget;

namespace tallyglass {

// The keyboard's place kept while a control is off or gone. A control that
// turns itself off while its work runs (a refresh, a scan, a check), or that
// turns off or goes for good (a stepper's button at its limit, "Stop" once
// stopped), would, as Qt has it, pass the focus to the next stop, which the
// next Return would press. Turned off or hidden through this rule, a control
// holding the focus leaves it with a stand-in of its own, in its place in
// the Tab order and where it stands on the page (or round the row it stood
// in): the stand-in shows the ring there while the keys are in use, Return,
// Enter and Space do nothing there, Tab and Shift+Tab go on from the
// control's place, and once the control is on and shown again it has the
// focus back, with its mark while the keys are in use. The next control
// never has the focus without the person moving. The same holds when the
// window is not the active one (a dialog the work opened): the control is
// the one the window gives the keys back to.
void setEnabledKeepingFocus(QWidget& control, bool enabled);

// The same for a control that shows or hides, or a row or section that holds
// the focus inside it: hidden under the keys, it leaves them on a stand-in
// over `place`, ringed there (the row the control stands in, or the section
// beside one that went), or by default where it stood.
void setVisibleKeepingFocus(QWidget& control, bool visible, QWidget* place = nullptr);

// Rests the keys on `place`, a heading or row that acts on nothing (the
// head of content that took the place of what had the keys): ringed there,
// Return, Enter and Space do nothing until the person moves on with Tab or
// Shift+Tab, as the container orders its stops. The ring follows `place`'s
// own outline when it has one (see ringOnFocus).
void holdFocusAt(QWidget& place);

// Whether the keyboard's place is `control`: it holds the focus of its
// window, or its stand-in does while it is off or gone.
[[nodiscard]] bool holdsFocus(const QWidget& control);

// Gives the focus to `control`, or to its stand-in while it is off: for a
// control built anew (a page rebuilt from the store) in place of one that
// held the focus.
void giveFocus(QWidget& control);

// The keyboard's place in content that is built anew (a page redrawn from
// the store): taken before the old content goes, as the place among its
// stops in Tab order, off ones included, and given to the stop at the same
// place in the new content, or its last stop when it has fewer. Until then
// the container holds the keys, so that they do not wander off to another
// stop of the window as the old content is hidden.
class FocusPlace {
public:
    // Where the keys stand inside `content`, if they do; `holder` takes
    // them meanwhile.
    static FocusPlace take(const QWidget& content, QWidget& holder);

    // Gives the keys to the stop at the same place in `content`, if they
    // were taken and the holder still has them.
    void restore(QWidget& content) const;

private:
    std::optional<int> m_index;
    QWidget* m_holder = nullptr;
};

}  // namespace tallyglass
