/*
 * A list view that never scrolls itself: its height is that of its rows, and the QScrollArea found
 * among its ancestors does the scrolling. Key presses go through moveCursor, which picks the
 * target row, and the resulting change of current row reaches currentChanged, which brings that
 * row into the scroll area's sight. Gaining focus takes the same path when no row is current yet.
 * A subclass supplies the row heights and menus, and has to call fitRows after the rows change.
 */
#include "ui/design/RowListView.hpp"

#include <algorithm>

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollArea>

#include "ui/design/FocusRing.hpp"

namespace tallyglass {

RowListView::RowListView(QWidget* parent) : QListView(parent)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The viewport is filled from the palette's Base colour, so this has to be transparent too for
    // the card to show through.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    setFocusPolicy(Qt::StrongFocus);
    followFocus(this, [this] { viewport()->update(); });
}

void RowListView::fitRows()
{
    setFixedHeight(rowsHeight());
}

QSize RowListView::sizeHint() const
{
    return {QListView::sizeHint().width(), rowsHeight()};
}

QSize RowListView::minimumSizeHint() const
{
    return {0, rowsHeight()};
}

void RowListView::contextMenuEvent(QContextMenuEvent* event)
{
    const bool fromKeyboard = event->reason() == QContextMenuEvent::Keyboard;
    // A menu key press carries no useful pointer position, so the current row stands in for it.
    const QModelIndex index = fromKeyboard ? currentIndex() : indexAt(event->pos());
    if (!index.isValid()) {
        return;
    }
    setCurrentIndex(index);
    QMenu* menu = makeContextMenu(index.row());
    if (menu == nullptr) {
        return;
    }
    // popup returns at once while the menu is still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPoint at = fromKeyboard ? visualRect(index).center() : event->pos();
    menu->popup(viewport()->mapToGlobal(at));
}

QScrollArea* RowListView::page() const
{
    for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up); area != nullptr && area->widget() != nullptr) {
            return area;
        }
    }
    return nullptr;
}

QModelIndex RowListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    QScrollArea* area = page();
    if ((action != MovePageUp && action != MovePageDown) || !current.isValid() || area == nullptr) {
        return QListView::moveCursor(action, modifiers);
    }
    // The list is as tall as its rows, so its own page would be all of them:
    // a page is what the page in the window shows.
    const QRect shown = visualRect(current);
    const int step = action == MovePageDown ? area->viewport()->height() : -area->viewport()->height();
    // With a row centred at 500, a page 400 high and a list 800 high, Page Down aims at 900,
    // clamped to 799: the last row.
    const int y = std::clamp(shown.center().y() + step, 0, viewport()->height() - 1);
    const QModelIndex target = indexAt(QPoint(shown.center().x(), y));
    if (target.isValid()) {
        return target;
    }
    // No row lies at that point, so go to the end in the direction of travel.
    return model()->index(action == MovePageDown ? model()->rowCount() - 1 : 0, 0);
}

void RowListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    // Without the focus a change of current row leaves the page where the user scrolled it.
    if (!current.isValid() || !hasFocus()) {
        return;
    }
    if (QScrollArea* area = page()) {
        const QRect shown = visualRect(current);
        const QPoint centre = viewport()->mapTo(area->widget(), shown.center());
        // The margin is measured from the row's centre: a row 40 high asks for 28 each way, which
        // is the whole row and 8 to spare.
        area->ensureVisible(centre.x(), centre.y(), 0, shown.height() / 2 + 8);
    }
}

void RowListView::focusInEvent(QFocusEvent* event)
{
    if (!currentIndex().isValid() && model() != nullptr && model()->rowCount() > 0) {
        setCurrentIndex(model()->index(0, 0));
    }
    QListView::focusInEvent(event);
}

}  // namespace tallyglass
