#pragma once

#include <functional>
#include <vector>

#include <QLayout>

namespace tallyglass {

// How many columns of at least `minimumColumnWidth` fit in `width` with
// `spacing` between them (never fewer than one, never more than
// `maximumColumns` when that is above 0), and how wide each column is.
struct AdaptiveGridColumns {
    int columns = 1;
    qreal columnWidth = 0;
};
[[nodiscard]] AdaptiveGridColumns adaptiveGridColumns(int width, int minimumColumnWidth, int spacing,
                                                      int maximumColumns = 0);
// `columns` evened out over the rows they give `itemCount` items: four items
// that fit three to a row stand two by two, not three and one. Never more
// columns than items, never fewer than one.
[[nodiscard]] int evenColumnCount(int columns, int itemCount);

// A grid that fills its width with as many equal columns of a minimum width as
// fit, and wraps its items into rows in the order they were added. A row is as
// tall as its tallest item; items share that height unless told otherwise, so
// cards side by side line up. Hidden widgets take no cell.
//
//     auto* grid = new AdaptiveGrid(240, 16);
//     container->setLayout(grid);
//     grid->addWidget(card);
class AdaptiveGrid : public QLayout {
    Q_OBJECT
public:
    explicit AdaptiveGrid(int minimumColumnWidth, int spacing = 16, QWidget* parent = nullptr);
    ~AdaptiveGrid() override;

    void setMinimumColumnWidth(int width);
    [[nodiscard]] int minimumColumnWidth() const { return m_minimumColumnWidth; }
    // 0 (the default) sets no cap.
    void setMaximumColumns(int columns);
    void setVerticalSpacing(int spacing);
    [[nodiscard]] int verticalSpacing() const;
    // True (the default): every item of a row gets the row's height.
    void setRowsShareHeight(bool share);
    // True: no row ends in an empty cell that reads as a missing item. The
    // columns that fit are evened out over the visible items (evenColumnCount):
    // three items where four would fit share the whole width, four where three
    // would fit stand two by two; a last row still short of items shares the
    // whole width between them (three where two fit: two, then one as wide as
    // both). False (the default) leaves the cells after the last item empty.
    void setFillsRows(bool fills);
    // Replaces the minimum-width rule with a column count chosen from the width,
    // for grids whose rows must stay whole (four in a row, else two by two).
    void setColumnRule(std::function<int(int width)> rule);
    // The number of columns at the width of the widget the grid lays out (the
    // layout's own geometry is cleared by every invalidation).
    [[nodiscard]] int columnCount() const;

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return static_cast<int>(m_items.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;
    [[nodiscard]] AdaptiveGridColumns columnsAt(int width) const;

    std::vector<QLayoutItem*> m_items;
    std::function<int(int)> m_columnRule;
    int m_minimumColumnWidth;
    int m_maximumColumns = 0;
    int m_verticalSpacing = -1;
    bool m_rowsShareHeight = true;
    bool m_fillsRows = false;
};

}  // namespace tallyglass
