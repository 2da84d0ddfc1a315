#pragma once

#include <optional>

class QWidget;

namespace tallyglass {

// The keyboard's place kept while a control is off. A control that turns
// itself off while its work runs (a refresh, a scan, a check) would, as Qt
// has it, pass the focus to the next stop, which the next Return would press.
// Turned off through this rule, a control holding the focus leaves it with a
// stand-in of its own, in its place in the Tab order and where it stands on
// the page: the stand-in shows nothing, Return, Enter and Space do nothing
// there, Tab and Shift+Tab go on from the control's place, and once the
// control is on again it has the focus back, with its mark while the keys are
// in use. The same holds when the window is not the active one (a dialog the
// work opened): the control is the one the window gives the keys back to.
void setEnabledKeepingFocus(QWidget& control, bool enabled);

// Whether the keyboard's place is `control`: it holds the focus of its
// window, or its stand-in does while it is off.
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
