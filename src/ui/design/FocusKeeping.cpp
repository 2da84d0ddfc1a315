#include "ui/design/FocusKeeping.hpp"

#include <algorithm>
#include <vector>

#include <QKeyEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "ui/design/FocusRing.hpp"

namespace tallyglass {

namespace {

constexpr const char* standInName = "tallyglassFocusStandIn";
// The control's property that names its stand-in, while there is one.
constexpr const char* standInProperty = "tallyglassFocusStandIn";
// The corners of the ring round a row that has no outline of its own.
constexpr qreal placeRadius = 8;

// Holds the focus for a control that is off or gone. It paints nothing and
// takes no click; it stands under the control, as large, or under the row
// that held it, so that a scrolled page keeps the place in view, and the ring
// goes round it there while the keys are in use.
class FocusStandIn : public QWidget {
public:
    FocusStandIn(QWidget& control, QWidget& place) : QWidget(place.parentWidget()), m_control(&control), m_place(&place)
    {
        setObjectName(QLatin1String(standInName));
        // Never a stop Tab lands on, nor one a click reaches; but a place
        // in the Tab order, which Qt keeps for controls that take focus.
        setFocusPolicy(Qt::ClickFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
        // The stand-in goes with its control or its row (a page rebuilt drops them).
        QObject::connect(&control, &QObject::destroyed, this, &QObject::deleteLater);
        QObject::connect(&place, &QObject::destroyed, this, &QObject::deleteLater);
        place.installEventFilter(this);
        control.setProperty(standInProperty, QVariant::fromValue(static_cast<QObject*>(this)));
        // The ring the control would show, round its outline; round the row
        // that held it, when that is the place.
        ringOnFocus(this, [this] {
            FocusShape shape = m_place != nullptr ? focusShapeOf(*m_place) : FocusShape{QRectF(rect())};
            if (m_place != m_control && shape.radius <= 0) {
                shape.radius = placeRadius;
            }
            return shape;
        });
    }

    ~FocusStandIn() override
    {
        if (m_control != nullptr) {
            m_control->setProperty(standInProperty, QVariant());
        }
    }

    FocusStandIn(const FocusStandIn&) = delete;
    FocusStandIn& operator=(const FocusStandIn&) = delete;

    [[nodiscard]] const QWidget* place() const { return m_place; }
    [[nodiscard]] bool hasWindowFocus() const { return window()->focusWidget() == this; }

    void hold()
    {
        if (m_control == nullptr || m_place == nullptr) {
            return;
        }
        // Right after the control, or the control inside it that had the
        // keys, though the page ordered its stops anew.
        QWidget* focus = window()->focusWidget();
        m_held = focus != nullptr && m_control->isAncestorOf(focus) ? focus : m_control.data();
        QWidget::setTabOrder(m_held, this);
        setGeometry(m_place->geometry());
        stackUnder(m_place);
        setAccessibleName(m_place->accessibleName().isEmpty() ? m_control->accessibleName()
                                                              : m_place->accessibleName());
        show();
        setFocus(Qt::OtherFocusReason);
    }

    // Gives the focus back to the control, on and shown again; the stand-in
    // steps aside only once the focus has left it, so that Qt passes it
    // nowhere.
    void release()
    {
        if (hasWindowFocus() && m_control != nullptr && m_control->isEnabled() && !m_control->isHidden()) {
            QWidget* back = m_held != nullptr && m_held->isEnabled() ? m_held.data() : m_control.data();
            back->setFocus(Qt::OtherFocusReason);
        }
        if (!hasWindowFocus()) {
            hide();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Where the place is laid out, so is the stand-in.
        if (watched == m_place && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            setGeometry(m_place->geometry());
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
    QPointer<QWidget> m_place;
    // The control, or the one inside it, that had the keys.
    QPointer<QWidget> m_held;
};

FocusStandIn* standInOf(const QWidget& control)
{
    return static_cast<FocusStandIn*>(control.property(standInProperty).value<QObject*>());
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

// The stand-in of `control` at `place`, made when first needed.
FocusStandIn& standInFor(QWidget& control, QWidget& place)
{
    FocusStandIn* standIn = standInOf(control);
    if (standIn != nullptr && standIn->place() != &place && !standIn->hasWindowFocus()) {
        delete standIn;
        standIn = nullptr;
    }
    return standIn != nullptr ? *standIn : *new FocusStandIn(control, place);
}

// Whether the keys are on `control` or on a control inside it.
bool focusWithin(const QWidget& control)
{
    const QWidget* focus = control.window()->focusWidget();
    return focus != nullptr && (focus == &control || control.isAncestorOf(focus));
}

}  // namespace

void setEnabledKeepingFocus(QWidget& control, bool enabled)
{
    if (!enabled && control.isEnabled() && control.window()->focusWidget() == &control &&
        control.parentWidget() != nullptr) {
        standInFor(control, control).hold();
    }
    control.setEnabled(enabled);
    if (enabled) {
        if (FocusStandIn* standIn = standInOf(control)) {
            standIn->release();
        }
    }
}

void setVisibleKeepingFocus(QWidget& control, bool visible, QWidget* place)
{
    QWidget& ground = place != nullptr ? *place : control;
    if (!visible && !control.isHidden() && focusWithin(control) && ground.parentWidget() != nullptr) {
        standInFor(control, ground).hold();
    }
    control.setVisible(visible);
    if (visible) {
        if (FocusStandIn* standIn = standInOf(control)) {
            standIn->release();
        }
    }
}

void holdFocusAt(QWidget& place)
{
    if (place.parentWidget() != nullptr) {
        standInFor(place, place).hold();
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
        standInFor(control, control).hold();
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
