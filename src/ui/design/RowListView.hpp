#pragma once

#include <QListView>

class QMenu;

namespace tallyglass {

// A list of painted rows inside a card of a scrolling page, as tall as all its
// rows: the page scrolls, the list does not. The card shows through it; arrow
// keys move between rows and the row in focus is kept in sight of the page;
// tabbing in lands on a row, so the focus mark shows where the keyboard is;
// the context menu (a right click, or the menu key) opens at its row.
class RowListView : public QListView {
    Q_OBJECT
public:
    explicit RowListView(QWidget* parent = nullptr);
    // The context menu of `row` as it opens.
    [[nodiscard]] virtual QMenu* makeContextMenu(int row) = 0;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    // The height of every row together.
    [[nodiscard]] virtual int rowsHeight() const = 0;
    // Takes the rows' height; call it when rows come, go or change height.
    void fitRows();

    void contextMenuEvent(QContextMenuEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
};

}  // namespace tallyglass
