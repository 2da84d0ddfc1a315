#include "ui/design/FocusKeeping.hpp"

#include <algorithm>
#include <vector>

#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "ui/design/FocusRing.hpp"

namespace tallyglass {

namespace {

constexpr const char* standInName = "tallyglassFocusStandIn";

// Holds the focus for a control that is off. It paints nothing and takes no
// click; it stands under the control, as large, so that a scrolled page
// keeps the place in view.
class FocusStandIn : public QWidget {
public:
    explicit FocusStandIn(QWidget& control) : QWidget(control.parentWidget()), m_control(&control)
    {
        setObjectName(QLatin1String(standInName));
        // Never a stop Tab lands on, nor one a click reaches; but a place
        // in the Tab order, which Qt keeps for controls that take focus.
        setFocusPolicy(Qt::ClickFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(control.accessibleName());
        hide();
        // The stand-in goes with its control (a page rebuilt drops both).
        QObject::connect(&control, &QObject::destroyed, this, &QObject::deleteLater);
        control.installEventFilter(this);
    }

    [[nodiscard]] const QWidget* control() const { return m_control; }
    [[nodiscard]] bool hasWindowFocus() const { return window()->focusWidget() == this; }

    void hold()
    {
        // Right after the control, though the page ordered its stops anew.
        QWidget::setTabOrder(m_control, this);
        setGeometry(m_control->geometry());
        stackUnder(m_control);
        setAccessibleName(m_control->accessibleName());
        show();
        setFocus(Qt::OtherFocusReason);
    }

    // Gives the focus back to the control, on again; the stand-in steps
    // aside only once the focus has left it, so that Qt passes it nowhere.
    void release()
    {
        if (hasWindowFocus() && m_control != nullptr) {
            m_control->setFocus(Qt::OtherFocusReason);
        }
        if (!hasWindowFocus()) {
            hide();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Where the control is laid out, so is its place.
        if (watched == m_control && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            setGeometry(m_control->geometry());
        }
        return QWidget::eventFilter(watched, event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // The keys that press or choose act on nothing while the control is
        // off: not on this stand-in, nor on a default button or a page
        // around it. The others (Escape, the page's scrolling keys) go on
        // to the containers as from any control.
        if (isReturnKey(*event) || event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) {
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        QWidget::focusOutEvent(event);
        // Tab moved on, or the control has it back: nothing left to hold.
        // A window that goes inactive (a dialog the work opened) keeps its
        // place here; any other move leaves nothing to hold.
        if (!hasWindowFocus()) {
            hide();
        }
    }

private:
    QPointer<QWidget> m_control;
};

FocusStandIn* standInOf(const QWidget& control)
{
    if (control.parentWidget() == nullptr) {
        return nullptr;
    }
    for (QObject* child : control.parentWidget()->children()) {
        if (child->objectName() == QLatin1String(standInName)) {
            if (auto* standIn = static_cast<FocusStandIn*>(child); standIn->control() == &control) {
                return standIn;
            }
        }
    }
    return nullptr;
}

// Not hidden by hand up to `container`: shown with it, though Qt shows a
// widget just added to a layout only later.
bool showsWithin(const QWidget& widget, const QWidget& container)
{
    for (const QWidget* up = &widget; up != nullptr && up != &container; up = up->parentWidget()) {
        if (up->isHidden() && up->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            return false;
        }
    }
    return true;
}

// The stops inside `container`, in Tab order, the ones that are off too.
std::vector<QWidget*> stopsWithin(const QWidget& container)
{
    std::vector<QWidget*> stops;
    auto* start = const_cast<QWidget*>(&container);
    for (QWidget* next = start->nextInFocusChain(); next != nullptr && next != start; next = next->nextInFocusChain()) {
        if (container.isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) != 0 &&
            showsWithin(*next, container)) {
            stops.push_back(next);
        }
    }
    return stops;
}

FocusStandIn& standInFor(QWidget& control)
{
    FocusStandIn* standIn = standInOf(control);
    return standIn != nullptr ? *standIn : *new FocusStandIn(control);
}

}  // namespace

void setEnabledKeepingFocus(QWidget& control, bool enabled)
{
    if (!enabled && control.isEnabled() && control.window()->focusWidget() == &control &&
        control.parentWidget() != nullptr) {
        standInFor(control).hold();
    }
    control.setEnabled(enabled);
    if (enabled) {
        if (FocusStandIn* standIn = standInOf(control)) {
            standIn->release();
        }
    }
}

bool holdsFocus(const QWidget& control)
{
    const QWidget* focus = control.window()->focusWidget();
    if (focus == &control) {
        return true;
    }
    const FocusStandIn* standIn = standInOf(control);
    return standIn != nullptr && focus == standIn;
}

void giveFocus(QWidget& control)
{
    if (control.isEnabled() || control.parentWidget() == nullptr) {
        control.setFocus(Qt::OtherFocusReason);
    } else {
        standInFor(control).hold();
    }
}

FocusPlace FocusPlace::take(const QWidget& content, QWidget& holder)
{
    FocusPlace place;
    const QWidget* focus = content.window()->focusWidget();
    if (focus == nullptr || !content.isAncestorOf(focus)) {
        return place;
    }
    const std::vector<QWidget*> stops = stopsWithin(content);
    for (std::size_t i = 0; i < stops.size(); ++i) {
        if (holdsFocus(*stops[i])) {
            place.m_index = static_cast<int>(i);
        }
    }
    if (!place.m_index) {
        // Inside, on no stop of its own (a list's row): the first stop.
        place.m_index = 0;
    }
    place.m_holder = &holder;
    holder.setFocus(Qt::OtherFocusReason);
    return place;
}

void FocusPlace::restore(QWidget& content) const
{
    if (!m_index || m_holder == nullptr || m_holder->window()->focusWidget() != m_holder) {
        return;
    }
    const std::vector<QWidget*> stops = stopsWithin(content);
    if (stops.empty()) {
        return;
    }
    QWidget* stop = stops[std::min(static_cast<std::size_t>(*m_index), stops.size() - 1)];
    // Just added to a layout, the stop and what holds it show only later; a
    // control that is not shown takes no focus.
    for (QWidget* up = stop; up != nullptr; up = up == &content ? nullptr : up->parentWidget()) {
        if (up->isHidden() && !up->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            up->show();
        }
    }
    giveFocus(*stop);
}

}  // namespace tallyglass
