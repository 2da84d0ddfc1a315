#include "ui/design/FocusRing.hpp"

#include <memory>
#include <utility>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

#include "ui/design/Appearance.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/ControlStyle.hpp"
#include "ui/design/Painting.hpp"

namespace tallyglass {

namespace {

constexpr const char* focusWatchName = "tallyglassFocusWatch";

class FocusWatch : public QObject {
public:
    FocusWatch(QWidget* control, std::function<void()> changed, std::function<FocusShape()> shape)
        : QObject(control), m_control(control), m_changed(std::move(changed)), m_shape(std::move(shape))
    {
        setObjectName(QLatin1String(focusWatchName));
        control->installEventFilter(this);
    }

    void changed() const { m_changed(); }
    [[nodiscard]] FocusShape shape() const { return m_shape ? m_shape() : FocusShape{QRectF(m_control->rect())}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_control && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            m_changed();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_control;
    std::function<void()> m_changed;
    std::function<FocusShape()> m_shape;
};

const FocusWatch* watchOf(const QWidget& control)
{
    return static_cast<const FocusWatch*>(
        control.findChild<QObject*>(QLatin1String(focusWatchName), Qt::FindDirectChildrenOnly));
}

// Sets up the watch of `control`, once: polishing again, as a new style
// sheet does, sets up no second one, and the first outline given stays.
void watchFocus(QWidget* control, std::function<void()> changed, std::function<FocusShape()> shape)
{
    followKeyboardUse();
    if (watchOf(*control) == nullptr) {
        new FocusWatch(control, std::move(changed), std::move(shape));
    }
}

// A key pressed to move about or to act, as against a shortcut (Ctrl+R after
// a click, say) or a modifier on its own, which leave the marks as they are.
bool isKeyboardAtWork(const QKeyEvent& event)
{
    if ((event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != Qt::NoModifier) {
        return false;
    }
    switch (event.key()) {
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return false;
    default:
        return true;
    }
}

// A window that opens to take the keys: not a tooltip, nor one that never
// takes the focus.
bool takesTheKeys(const QWidget& window)
{
    return window.windowType() != Qt::ToolTip && !window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

// Return acts as Space on every kind of button, whatever it is built on, and
// on a picker that is not typed into, which Space opens.
bool pressesAsSpace(const QObject* receiver)
{
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    if (widget == nullptr || !widget->hasFocus()) {
        return false;
    }
    if (qobject_cast<const QAbstractButton*>(widget) != nullptr) {
        return true;
    }
    const auto* picker = qobject_cast<const QComboBox*>(widget);
    return picker != nullptr && !picker->isEditable();
}

// The same key as Space, so that the control's own handling of Space (for a
// button: press on the way down, click on the way up) serves Return too.
QKeyEvent asSpace(const QKeyEvent& event)
{
    return QKeyEvent(event.type(), Qt::Key_Space, event.modifiers() & ~Qt::KeypadModifier, QStringLiteral(" "),
                     event.isAutoRepeat());
}

// How far past a control's edge a scrolled page keeps in view as the control
// takes the focus: the room Qt's own scroll area keeps as Tab moves on in it,
// which takes in the ring and some of what stands around the control.
constexpr int focusInViewMargin = 50;

// Scrolls each page `control` stands in, innermost first, until it shows
// with its ring. Later, once the control is laid out: the focus may have
// come to a control just built. With `whenOutOfSight`, for the focus given
// back to a control built anew where the old one stood, a page that still
// shows some of it stays where the person left it.
void bringIntoView(QWidget* control, bool whenOutOfSight)
{
    QMetaObject::invokeMethod(
        control,
        [control, whenOutOfSight] {
            if (control->window()->focusWidget() != control) {
                return;
            }
            for (QWidget* up = control->parentWidget(); up != nullptr; up = up->parentWidget()) {
                auto* page = qobject_cast<QScrollArea*>(up);
                if (page == nullptr || page->widget() == nullptr || !page->widget()->isAncestorOf(control)) {
                    continue;
                }
                const QRect shown(control->mapTo(page->viewport(), QPoint(0, 0)), control->size());
                if (!whenOutOfSight || !page->viewport()->rect().intersects(shown)) {
                    page->ensureWidgetVisible(control, focusInViewMargin, focusInViewMargin);
                }
            }
        },
        Qt::QueuedConnection);
}

// The application's one rule of when the focus marks show, and of Return and
// keypad Enter: it sees every event before the widget it is for. It also
// keeps the control with the focus in view while the keys are in use,
// whichever way the focus came: Tab or Shift+Tab from inside the page or
// from beyond it, a shortcut, or a page that gives the focus back after it
// changed.
class FocusVisibility : public QObject {
public:
    static FocusVisibility& instance()
    {
        // Made with the first control that marks its focus, for the life of
        // the application.
        static QPointer<FocusVisibility> rule;
        if (rule == nullptr) {
            rule = new FocusVisibility(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(rule);
        }
        return *rule;
    }

    [[nodiscard]] bool marksShow() const { return m_marksShow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (event->type() == QEvent::KeyPress && isKeyboardAtWork(*key)) {
                setMarksShow(true);
            }
            if (isKeyboardAtWork(*key)) {
                keyAtWork();
            }
            if (isReturnKey(*key) && key->key() == Qt::Key_Enter) {
                // Keypad Enter is Return wherever it is pressed, so that
                // whatever acts on Return acts on it. Return goes to the
                // widget and on to those around it unless taken; the Enter it
                // stands for goes no further.
                QKeyEvent asReturn(key->type(), Qt::Key_Return, key->modifiers() & ~Qt::KeypadModifier,
                                   QStringLiteral("\r"), key->isAutoRepeat());
                QCoreApplication::sendEvent(watched, &asReturn);
                key->accept();
                return true;
            }
            if (isReturnKey(*key) && pressesAsSpace(watched)) {
                QKeyEvent space = asSpace(*key);
                QCoreApplication::sendEvent(watched, &space);
                key->setAccepted(space.isAccepted());
                return true;
            }
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            setMarksShow(false);
            break;
        case QEvent::FocusIn:
            if (auto* control = qobject_cast<QWidget*>(watched); control != nullptr) {
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                const bool byTheKeys = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                       reason == Qt::ShortcutFocusReason;
                // A click puts the focus where the pointer is: nothing moves under it.
                if (reason != Qt::MouseFocusReason && (byTheKeys || m_marksShow)) {
                    bringIntoView(control, !byTheKeys);
                }
            }
            break;
        case QEvent::Show:
            // A window the keys opened (Return on a button that opens a
            // popover or a dialog) goes on with the keys, its first control
            // marked; one opened any other way (a click, the tray, the
            // program) starts without marks.
            if (const auto* widget = qobject_cast<const QWidget*>(watched);
                widget != nullptr && widget->isWindow() && takesTheKeys(*widget) && !m_keyAtWork) {
                setMarksShow(false);
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    using QObject::QObject;

    void setMarksShow(bool show)
    {
        if (show == m_marksShow) {
            return;
        }
        m_marksShow = show;
        // Only the control holding the focus has a mark to show or take away.
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr) {
            return;
        }
        if (const FocusWatch* watch = watchOf(*focus)) {
            watch->changed();
        } else {
            focus->update();
        }
    }

    // A key is being handled: from its arrival until the event loop has
    // handed out what the key set off, a window shown on the way included.
    void keyAtWork()
    {
        m_keyAtWork = true;
        const unsigned key = ++m_keys;
        QMetaObject::invokeMethod(
            this,
            [this, key] {
                if (key == m_keys) {
                    m_keyAtWork = false;
                }
            },
            Qt::QueuedConnection);
    }

    bool m_marksShow = false;
    bool m_keyAtWork = false;
    unsigned m_keys = 0;
};

// The ring around a control, made when it first takes the focus, so that
// controls never focused carry nothing. It is made then rather than when the
// mark first shows: the key that shows it may also rebuild what the control
// stands in, and a ring made in the midst of that would lay the page out
// between the old content and the new.
class FocusRingCaster {
public:
    FocusRingCaster(QWidget* control, std::function<FocusShape()> shape) : m_control(control), m_shape(std::move(shape))
    {
    }

    void changed()
    {
        if (m_ring == nullptr && m_control->hasFocus()) {
            cast();
        }
        if (m_ring != nullptr) {
            m_ring->update();
        }
    }

private:
    void cast()
    {
        QWidget* control = m_control;
        // A shadow's blur reaches three quarters of its width past its shape.
        const ShadowLook reach{0, SystemColors::clear, 1, focusRingReach / 0.75, QPointF(0, 0)};
        // Above whatever the control stands on, in the nearest ancestor with
        // room for all of it: the ring is drawn only outside the control.
        m_ring = SurfaceShadow::cast(
            control, reach, SurfaceShadow::Climb::pastAnything,
            [control, shape = m_shape](QPainter& painter) {
                if (!showsFocusRing(*control)) {
                    return;
                }
                const FocusShape outline = shape ? shape() : FocusShape{QRectF(control->rect()), 0};
                paintFocusRingAround(painter, outline, Appearance::current());
            },
            SurfaceShadow::Layer::above);
        m_ring->setObjectName(QStringLiteral("focusRing"));
    }

    QWidget* m_control;
    std::function<FocusShape()> m_shape;
    QPointer<QWidget> m_ring;
};

// The ring of a scrolled page, over its viewport and as large.
class InsideRing : public QWidget {
public:
    explicit InsideRing(QAbstractScrollArea* area) : QWidget(area), m_area(area)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        area->viewport()->installEventFilter(this);
        follow();
    }

    void follow()
    {
        setGeometry(m_area->viewport()->geometry());
        raise();
        setVisible(showsFocusRing(*m_area));
        update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
            follow();
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 8, Appearance::current());
    }

private:
    QAbstractScrollArea* m_area;
};

}  // namespace

void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius, ColorScheme scheme)
{
    strokeInside(painter, rect, radius, focusRingColor.resolve(scheme), focusRingWidth);
}

std::optional<QColor> focusRingHaloAround(const QColor& fill, ColorScheme scheme)
{
    if (!fill.isValid() || fill.alpha() < 255 || contrastRatio(focusRingColor.resolve(scheme), fill) >= 3.0) {
        return std::nullopt;
    }
    return focusRingHalo.resolve(scheme);
}

void paintFocusRingAround(QPainter& painter, const FocusShape& shape, ColorScheme scheme)
{
    const auto grown = [&shape](qreal by) {
        return std::pair{shape.rect.adjusted(-by, -by, by, by), shape.radius > 0 ? shape.radius + by : 0};
    };
    if (const std::optional<QColor> halo = focusRingHaloAround(shape.fill, scheme)) {
        // Over the shape's own outermost pixel too: a one-pixel gap alone
        // is too thin for the eye to part the ring from the fill.
        constexpr qreal intoShape = 1;
        const auto [band, radius] = grown(focusRingGap);
        strokeInside(painter, band, radius, *halo, focusRingGap + intoShape);
    }
    const auto [ring, radius] = grown(focusRingReach);
    paintFocusRing(painter, ring, radius, scheme);
}

bool showsFocusRing(const QWidget& control)
{
    return control.hasFocus() && FocusVisibility::instance().marksShow();
}

void followKeyboardUse()
{
    FocusVisibility::instance();
}

void followFocus(QWidget* control, std::function<void()> changed)
{
    watchFocus(control, std::move(changed), {});
}

void ringOnFocus(QWidget* control, std::function<FocusShape()> shape)
{
    if (watchOf(*control) != nullptr) {
        return;
    }
    auto caster = std::make_shared<FocusRingCaster>(control, shape);
    watchFocus(
        control, [caster] { caster->changed(); }, std::move(shape));
}

void updateFocusRing(QWidget& control)
{
    if (const FocusWatch* watch = watchOf(control)) {
        watch->changed();
    }
}

FocusShape focusShapeOf(const QWidget& control)
{
    const FocusWatch* watch = watchOf(control);
    return watch != nullptr ? watch->shape() : FocusShape{QRectF(control.rect())};
}

void ringInsideOnFocus(QAbstractScrollArea* area)
{
    auto* ring = new InsideRing(area);
    followFocus(area, [ring] { ring->follow(); });
}

bool isReturnKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers others = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && others == Qt::NoModifier;
}

FocusableButton::FocusableButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    ringOnFocus(this, [this] { return focusShape(); });
}

FocusShape FocusableButton::focusShape() const
{
    return {QRectF(rect()), 6};
}

}  // namespace tallyglass
