#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "store/support/RefreshFakes.hpp"

namespace tallyglass::test {

inline void pressReturn(QWidget* widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
    QApplication::processEvents();
}

// Replaces the field's text as a person typing or pasting would.
inline void type(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    field->insert(text);
}

// Types and ends the edit with Return.
inline void enter(QLineEdit* field, const QString& text)
{
    type(field, text);
    pressReturn(field);
}

}  // namespace tallyglass::test
