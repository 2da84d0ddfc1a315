#include "ui/design/ContextMenuKey.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace tallyglass {

namespace {

// The widget the Menu key's event goes to: the one grabbing the keys, else
// the focus of an open popup, else the focused widget, else the active window.
QWidget* keyboardMenuTarget()
{
    if (QWidget* grabber = QWidget::keyboardGrabber()) {
        return grabber;
    }
    if (QWidget* popup = QApplication::activePopupWidget()) {
        return popup->focusWidget() != nullptr ? popup->focusWidget() : popup;
    }
    if (QWidget* focus = QApplication::focusWidget()) {
        return focus;
    }
    return QApplication::activeWindow();
}

class ContextMenuKey : public QObject {
public:
    static void install()
    {
        static QPointer<ContextMenuKey> rule;
        if (rule == nullptr) {
            rule = new ContextMenuKey(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(rule);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Once, where the key first reaches a widget, the one the Menu key's
        // event would go to (it reaches the window holding it before, and,
        // untaken, each widget up from there after).
        if (event->type() != QEvent::KeyPress || watched != keyboardMenuTarget() ||
            !isContextMenuKey(*static_cast<QKeyEvent*>(event))) {
            return QObject::eventFilter(watched, event);
        }
        if (!openContextMenuFromKeyboard()) {
            return QObject::eventFilter(watched, event);
        }
        event->accept();
        return true;
    }

private:
    using QObject::QObject;
};

}  // namespace

void followContextMenuKey()
{
    ContextMenuKey::install();
}

bool isContextMenuKey(const QKeyEvent& event)
{
    return event.key() == Qt::Key_F10 && (event.modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

bool openContextMenuFromKeyboard()
{
    QWidget* target = keyboardMenuTarget();
    if (target == nullptr || !target->isEnabled()) {
        return false;
    }
    // Where Qt puts the Menu key's menu: the middle of what the widget
    // reports as its caret (a field's cursor, a list's current row, or the
    // widget itself).
    const QPoint at = target->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at), Qt::NoModifier);
    QApplication::sendEvent(target, &menu);
    return menu.isAccepted();
}

}  // namespace tallyglass
