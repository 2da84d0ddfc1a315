#include "ui/design/MenuBarKey.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>

namespace tallyglass {

namespace {

// The menu bar drawn in `window` (not handed to the desktop's own menu),
// shown and on; none without one.
QMenuBar* shownMenuBar(const QWidget& window)
{
    for (QMenuBar* bar : window.findChildren<QMenuBar*>()) {
        if (bar->window() == &window && bar->isVisible() && bar->isEnabled() && !bar->isNativeMenuBar()) {
            return bar;
        }
    }
    return nullptr;
}

// A tap of Alt as the keyboard sends it, to `receiver`: the menu bar watches
// for it from the window, whose controls pass it up, and turns its keyboard
// mode on or off when Alt is let go with nothing pressed in between.
void tapAlt(QWidget& receiver)
{
    const QPointer<QWidget> guard(&receiver);
    for (const QEvent::Type type : {QEvent::ShortcutOverride, QEvent::KeyPress, QEvent::KeyRelease}) {
        if (guard == nullptr) {
            return;
        }
        QKeyEvent alt(type, Qt::Key_Alt, Qt::NoModifier);
        QApplication::sendEvent(guard, &alt);
    }
}

class MenuBarKey : public QObject {
public:
    static void install()
    {
        static QPointer<MenuBarKey> rule;
        if (rule == nullptr) {
            rule = new MenuBarKey(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(rule);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Once, where the key first reaches a widget: the focused one, or
        // the menu bar while it has the keys.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
            !isMenuBarKey(*static_cast<QKeyEvent*>(event))) {
            return QObject::eventFilter(watched, event);
        }
        auto* widget = static_cast<QWidget*>(watched);
        if (shownMenuBar(*widget->window()) == nullptr) {
            return QObject::eventFilter(watched, event);
        }
        tapAlt(*widget);
        event->accept();
        return true;
    }

private:
    using QObject::QObject;
};

}  // namespace

void followMenuBarKey()
{
    MenuBarKey::install();
}

bool isMenuBarKey(const QKeyEvent& event)
{
    return event.key() == Qt::Key_F10 && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace tallyglass
