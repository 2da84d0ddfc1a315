/*
 * Lays items out in equal columns and wraps them into rows. Column arithmetic sits in free
 * functions, columnsAt() combines it with the grid's settings, and arrange() walks the rows either
 * to measure them or to place the items. Qt asks for a height through heightForWidth() and later
 * sets the geometry; both go through arrange(), so the height promised is the height used. Each
 * setter invalidates the layout, which makes Qt ask again.
 */
#include "ui/design/AdaptiveGrid.hpp"

#include <algorithm>
#include <utility>

#include <QWidget>

namespace tallyglass {

namespace {

// Items whose height depends on their width, such as wrapped text, are asked at the column's
// width; the others give their hint. Neither may fall below the item's minimum height.
int itemHeight(QLayoutItem* item, int width)
{
    const int wanted = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    return std::max(wanted, item->minimumSize().height());
}

}  // namespace

AdaptiveGridColumns adaptiveGridColumns(int width, int minimumColumnWidth, int spacing, int maximumColumns)
{
    const int minimum = std::max(1, minimumColumnWidth);
    const int gap = std::max(0, spacing);
    // n columns have n - 1 gaps between them, so one gap is added to the width to let each column
    // count as minimum plus gap. With a minimum of 240 and a gap of 16, a width of 496 gives 512 /
    // 256 = 2 columns, and 495 gives 1.
    int columns = std::max(1, (std::max(0, width) + gap) / (minimum + gap));
    if (maximumColumns > 0) {
        columns = std::min(columns, maximumColumns);
    }
    // A single column may be narrower than the minimum: a width of 100 yields one column of 100. A
    // negative width ends at 0.
    const qreal columnWidth = std::max<qreal>(0, (width - static_cast<qreal>(gap) * (columns - 1)) / columns);
    return {columns, columnWidth};
}

int evenColumnCount(int columns, int itemCount)
{
    const int wanted = std::max(1, columns);
    if (itemCount <= 0) {
        return wanted;
    }
    // Both divisions round up: first the rows needed, then the fewest columns that fill no more
    // rows than that. Five items at four columns need (5 + 3) / 4 = 2 rows, and (5 + 1) / 2 = 3
    // columns, so they stand three and two.
    const int rows = (itemCount + wanted - 1) / wanted;
    return (itemCount + rows - 1) / rows;
}

AdaptiveGrid::AdaptiveGrid(int minimumColumnWidth, int spacing, QWidget* parent)
    : QLayout(parent), m_minimumColumnWidth(minimumColumnWidth)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGrid::~AdaptiveGrid()
{
    // The grid owns its layout items but not the widgets in them. takeAt() returns null once the
    // list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void AdaptiveGrid::setMinimumColumnWidth(int width)
{
    m_minimumColumnWidth = width;
    invalidate();
}

void AdaptiveGrid::setMaximumColumns(int columns)
{
    m_maximumColumns = columns;
    invalidate();
}

void AdaptiveGrid::setVerticalSpacing(int spacing)
{
    m_verticalSpacing = spacing;
    invalidate();
}

int AdaptiveGrid::verticalSpacing() const
{
    // Negative means not set and follows spacing(); 0 is a real choice and puts the rows edge to
    // edge.
    return m_verticalSpacing >= 0 ? m_verticalSpacing : spacing();
}

void AdaptiveGrid::setRowsShareHeight(bool share)
{
    m_rowsShareHeight = share;
    invalidate();
}

void AdaptiveGrid::setFillsRows(bool fills)
{
    m_fillsRows = fills;
    invalidate();
}

void AdaptiveGrid::setColumnRule(std::function<int(int width)> rule)
{
    m_columnRule = std::move(rule);
    invalidate();
}

AdaptiveGridColumns AdaptiveGrid::columnsAt(int width) const
{
    // A column rule replaces the minimum width and the maximum alike; a result below 1 counts as
    // 1.
    int columns = m_columnRule ? std::max(1, m_columnRule(width))
                               : adaptiveGridColumns(width, m_minimumColumnWidth, spacing(), m_maximumColumns).columns;
    if (m_fillsRows) {
        const auto visible =
            std::count_if(m_items.begin(), m_items.end(), [](QLayoutItem* item) { return !item->isEmpty(); });
        // Evening out can lower the count, so the column width is worked out afresh below. Three
        // items in a width of 1008, where four columns of 240 with gaps of 16 fit, get three
        // columns of (1008 - 32) / 3, about 325.
        columns = evenColumnCount(columns, static_cast<int>(visible));
    }
    const int gap = std::max(0, spacing());
    return {columns, std::max<qreal>(0, (width - static_cast<qreal>(gap) * (columns - 1)) / columns)};
}

int AdaptiveGrid::columnCount() const
{
    const QWidget* host = parentWidget();
    // A grid nested in another layout has the same parent widget but only part of its area, so
    // there its own geometry is the one to use.
    const bool ownsHost = host != nullptr && host->layout() == this;
    const QRect area = (ownsHost ? host->contentsRect() : geometry()).marginsRemoved(contentsMargins());
    return columnsAt(area.width()).columns;
}

void AdaptiveGrid::addItem(QLayoutItem* item)
{
    m_items.push_back(item);
    invalidate();
}

QLayoutItem* AdaptiveGrid::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[static_cast<std::size_t>(index)] : nullptr;
}

// The caller becomes the owner of the item. Later items move down by one index, so a loop that
// empties the grid must keep taking index 0.
QLayoutItem* AdaptiveGrid::takeAt(int index)
{
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = m_items[static_cast<std::size_t>(index)];
    m_items.erase(m_items.begin() + index);
    invalidate();
    return item;
}

int AdaptiveGrid::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Only the width matters for measuring, so the rectangle has no height, and with `false` no
    // item is moved.
    return arrange(QRect(0, 0, width, 0).marginsRemoved(margins), false) + margins.top() + margins.bottom();
}

QSize AdaptiveGrid::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int width = m_minimumColumnWidth + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize AdaptiveGrid::minimumSize() const
{
    const QMargins margins = contentsMargins();
    // The height is left at 0 because it depends on the width; heightForWidth() carries the real
    // demand.
    return {m_minimumColumnWidth + margins.left() + margins.right(), 0};
}

void AdaptiveGrid::setGeometry(const QRect& rect)
{
    // The base class stores the rectangle that geometry() returns, which columnCount() reads for a
    // nested grid.
    QLayout::setGeometry(rect);
    arrange(rect.marginsRemoved(contentsMargins()), true);
}

// Returns the height of the rows without the margins, which callers take off the rectangle
// beforehand. Items are touched only when `apply` is true.
int AdaptiveGrid::arrange(const QRect& rect, bool apply) const
{
    std::vector<QLayoutItem*> visible;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            visible.push_back(item);
        }
    }
    if (visible.empty()) {
        return 0;
    }
    const auto grid = columnsAt(rect.width());
    const auto columns = static_cast<std::size_t>(grid.columns);
    // Not const, because columnSpan reads it by reference and a short last row may widen it
    // further down.
    qreal columnWidth = grid.columnWidth;
    // A column's two edges are rounded on their own, so every gap keeps the
    // spacing and a column may be a pixel wider than its neighbour.
    const auto columnSpan = [&](std::size_t column) {
        // For three columns in 501 pixels with gaps of 16, each is 156.33 wide: they start at 0,
        // 172 and 345 and are 156, 157 and 156 wide, with both gaps exactly 16.
        const qreal left = static_cast<qreal>(column) * (columnWidth + spacing());
        const int x = rect.left() + qRound(left);
        return std::pair{x, std::max(0, rect.left() + qRound(left + columnWidth) - x)};
    };
    int y = rect.top();
    for (std::size_t start = 0; start < visible.size(); start += columns) {
        const std::size_t end = std::min(visible.size(), start + columns);
        if (m_fillsRows && end - start < columns) {
            // The short last row's items share the whole width between them.
            const auto items = static_cast<qreal>(end - start);
            // Only the last row can be short, so no later row sees the changed width. Two items
            // left over in 501 pixels with a gap of 16 get 242.5 each.
            columnWidth = std::max<qreal>(0, (rect.width() - spacing() * (items - 1)) / items);
        }
        int rowHeight = 0;
        for (std::size_t i = start; i < end; ++i) {
            rowHeight = std::max(rowHeight, itemHeight(visible[i], columnSpan(i - start).second));
        }
        if (apply) {
            for (std::size_t i = start; i < end; ++i) {
                const auto [x, width] = columnSpan(i - start);
                // Without a shared height an item keeps its own, and the row still advances by its
                // tallest item.
                const int height = m_rowsShareHeight ? rowHeight : itemHeight(visible[i], width);
                visible[i]->setGeometry(QRect(x, y, width, height));
            }
        }
        y += rowHeight;
        // Spacing goes between rows only; after the last one it would add to the measured height.
        if (end < visible.size()) {
            y += verticalSpacing();
        }
    }
    return y - rect.top();
}

}  // namespace tallyglass
