#include "ui/design/RowListView.hpp"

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
    const QModelIndex index = fromKeyboard ? currentIndex() : indexAt(event->pos());
    if (!index.isValid()) {
        return;
    }
    setCurrentIndex(index);
    QMenu* menu = makeContextMenu(index.row());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPoint at = fromKeyboard ? visualRect(index).center() : event->pos();
    menu->popup(viewport()->mapToGlobal(at));
}

void RowListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    if (!current.isValid() || !hasFocus()) {
        return;
    }
    for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up); area != nullptr && area->widget() != nullptr) {
            const QRect shown = visualRect(current);
            const QPoint centre = viewport()->mapTo(area->widget(), shown.center());
            area->ensureVisible(centre.x(), centre.y(), 0, shown.height() / 2 + 8);
            return;
        }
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
