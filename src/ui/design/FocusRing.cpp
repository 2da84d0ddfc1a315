#include "ui/design/FocusRing.hpp"

#include <memory>
#include <utility>

#include <QAbstractScrollArea>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include "ui/design/Appearance.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/Painting.hpp"

namespace tallyglass {

namespace {

// Set on a control whose focus came from a click, until a key is pressed in it.
constexpr const char* focusByPointerProperty = "tallyglassFocusByPointer";
constexpr const char* focusWatchName = "tallyglassFocusWatch";

class FocusWatch : public QObject {
public:
    FocusWatch(QWidget* control, std::function<void()> changed)
        : QObject(control), m_control(control), m_changed(std::move(changed))
    {
        setObjectName(QLatin1String(focusWatchName));
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_control) {
            return QObject::eventFilter(watched, event);
        }
        switch (event->type()) {
        case QEvent::FocusIn:
            m_control->setProperty(focusByPointerProperty,
                                   static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason);
            m_changed();
            break;
        case QEvent::FocusOut:
            m_changed();
            break;
        case QEvent::KeyPress:
            if (m_control->property(focusByPointerProperty).toBool()) {
                m_control->setProperty(focusByPointerProperty, false);
                m_changed();
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_control;
    std::function<void()> m_changed;
};

// The ring around a control, made at its first focus, so that controls never
// focused carry nothing.
class FocusRingCaster {
public:
    FocusRingCaster(QWidget* control, std::function<FocusShape()> shape) : m_control(control), m_shape(std::move(shape))
    {
    }

    void changed()
    {
        if (m_ring == nullptr && showsFocusRing(*m_control)) {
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

void paintFocusRingAround(QPainter& painter, const FocusShape& shape, ColorScheme scheme)
{
    const QRectF ring = shape.rect.adjusted(-focusRingReach, -focusRingReach, focusRingReach, focusRingReach);
    paintFocusRing(painter, ring, shape.radius > 0 ? shape.radius + focusRingReach : 0, scheme);
}

bool showsFocusRing(const QWidget& control)
{
    return control.hasFocus() && !control.property(focusByPointerProperty).toBool();
}

void followFocus(QWidget* control, std::function<void()> changed)
{
    // Polishing again, as a new style sheet does, sets up no second watch.
    if (control->findChild<QObject*>(QLatin1String(focusWatchName), Qt::FindDirectChildrenOnly) == nullptr) {
        new FocusWatch(control, std::move(changed));
    }
}

void ringOnFocus(QWidget* control, std::function<FocusShape()> shape)
{
    auto caster = std::make_shared<FocusRingCaster>(control, std::move(shape));
    followFocus(control, [caster] { caster->changed(); });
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

namespace {

// The same key as Space, so that the button's own handling of Space (press on
// the way down, click on the way up) serves Return too.
QKeyEvent asSpace(const QKeyEvent& event)
{
    return QKeyEvent(event.type(), Qt::Key_Space, event.modifiers() & ~Qt::KeypadModifier, QStringLiteral(" "),
                     event.isAutoRepeat());
}

}  // namespace

void FocusableButton::keyPressEvent(QKeyEvent* event)
{
    if (isReturnKey(*event)) {
        QKeyEvent space = asSpace(*event);
        QAbstractButton::keyPressEvent(&space);
        event->setAccepted(space.isAccepted());
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void FocusableButton::keyReleaseEvent(QKeyEvent* event)
{
    if (isReturnKey(*event)) {
        QKeyEvent space = asSpace(*event);
        QAbstractButton::keyReleaseEvent(&space);
        event->setAccepted(space.isAccepted());
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

}  // namespace tallyglass
