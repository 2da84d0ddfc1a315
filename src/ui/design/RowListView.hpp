#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include <QAbstractListModel>
#include <QListView>
#include <QString>

class QMenu;
class QScrollArea;

namespace tallyglass {

// The looks of a list's painted rows, one a row, with the text that names each
// row and the one assistive technology reads.
template <typename Look> class PaintedRowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] const std::vector<Look>& looks() const { return m_looks; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_looks.size());
    }
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount()) {
            return {};
        }
        const Look& look = m_looks[static_cast<std::size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return shownText(look);
        case Qt::AccessibleTextRole:
            return spokenText(look);
        default:
            return {};
        }
    }

protected:
    [[nodiscard]] virtual QString shownText(const Look& look) const = 0;
    [[nodiscard]] virtual QString spokenText(const Look& look) const = 0;

    // Rows of the same items in the same order (`sameItems`) are updated in
    // place, repainting only those whose look changed, or every one with
    // `repaintAll`; any other list replaces the rows.
    void takeLooks(std::vector<Look> looks, bool sameItems, bool repaintAll = false)
    {
        if (!sameItems || looks.size() != m_looks.size()) {
            beginResetModel();
            m_looks = std::move(looks);
            endResetModel();
            return;
        }
        int first = -1;
        int last = -1;
        for (std::size_t i = 0; i < looks.size(); ++i) {
            if (repaintAll || !(looks[i] == m_looks[i])) {
                first = first < 0 ? static_cast<int>(i) : first;
                last = static_cast<int>(i);
            }
        }
        m_looks = std::move(looks);
        if (first >= 0) {
            emit dataChanged(index(first), index(last));
        }
    }

private:
    std::vector<Look> m_looks;
};

// A list of painted rows inside a card of a scrolling page, as tall as all its
// rows: the page scrolls, the list does not. The card shows through it; arrow
// keys move between rows, Page Up and Page Down by as much of the list as
// the page shows, Home and End to its ends, and the row in focus is kept in
// sight of the page; tabbing in lands on a row, so the focus mark shows where
// the keyboard is; the context menu (a right click, or the menu key) opens at
// its row.
class RowListView : public QListView {
    Q_OBJECT
public:
    explicit RowListView(QWidget* parent = nullptr);
    // The context menu of `row` as it opens; none for a row that offers nothing.
    [[nodiscard]] virtual QMenu* makeContextMenu(int row) = 0;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    // The height of every row together.
    [[nodiscard]] virtual int rowsHeight() const = 0;
    // Takes the rows' height; call it when rows come, go or change height.
    void fitRows();

    void contextMenuEvent(QContextMenuEvent* event) override;
    [[nodiscard]] QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // The page the list scrolls with, if any.
    [[nodiscard]] QScrollArea* page() const;
};

}  // namespace tallyglass
