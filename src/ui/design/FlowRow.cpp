/*
 * Measures and places child items through one routine, arrange, so that the height reported and
 * the height used come from the same arithmetic. Sizes are asked for first, through sizeHint and
 * heightForWidth, which run arrange without moving anything; setGeometry then runs it again to
 * place the items. Row or column is not stored but worked out anew from the width at hand. Items
 * that report themselves empty take neither room nor spacing.
 */
#include "ui/design/FlowRow.hpp"

#include <algorithm>

#include <QWidget>
#include <QWidgetItem>

namespace tallyglass {

namespace {

int itemHeight(QLayoutItem* item, int width)
{
    const int wanted = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    // The upper bound is raised to the minimum, since std::clamp is undefined when its bounds
    // cross: with minimum 30 and maximum 10 both bounds become 30, and so does the height.
    return std::clamp(wanted, item->minimumSize().height(), std::max(item->minimumSize().height(),
                                                                       item->maximumSize().height()));
}

// Both the fit test and the widths handed out in arrange rest on this value; if they differed, a
// row judged to fit could overrun its rectangle.
int preferredWidth(QLayoutItem* item)
{
    return std::max(item->sizeHint().width(), item->minimumSize().width());
}

}  // namespace

FlowRow::FlowRow(int spacing, QWidget* parent) : QLayout(parent)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

FlowRow::~FlowRow()
{
    // takeAt removes the entry before the item is deleted, and its null at the end stops the loop.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowRow::addWidget(QWidget* widget, int stretch, Qt::Alignment alignment)
{
    // Has to come before the item is stored: Qt takes the widget out of any layout that managed it
    // until then.
    addChildWidget(widget);
    auto* item = new QWidgetItemV2(widget);
    item->setAlignment(alignment);
    m_items.push_back({item, stretch});
    invalidate();
}

void FlowRow::addLayout(QLayout* layout, int stretch)
{
    addChildLayout(layout);
    // A layout is itself a QLayoutItem, so it is stored without a wrapper.
    m_items.push_back({layout, stretch});
    invalidate();
}

void FlowRow::addItem(QLayoutItem* item)
{
    m_items.push_back({item, 0});
    invalidate();
}

void FlowRow::setColumnSpacing(int spacing)
{
    m_columnSpacing = spacing;
    invalidate();
}

int FlowRow::columnSpacing() const
{
    // Negative means not set, so that 0 remains a usable spacing.
    return m_columnSpacing >= 0 ? m_columnSpacing : spacing();
}

QLayoutItem* FlowRow::itemAt(int index) const
{
    // Qt walks a layout's items until it gets null, so an index past the end must be answered, not
    // asserted.
    return index >= 0 && index < count() ? m_items[static_cast<std::size_t>(index)].item : nullptr;
}

// The caller owns the returned item from here on; the destructor no longer reaches it.
QLayoutItem* FlowRow::takeAt(int index)
{
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = m_items[static_cast<std::size_t>(index)].item;
    m_items.erase(m_items.begin() + index);
    invalidate();
    return item;
}

std::vector<FlowRow::Entry> FlowRow::visibleEntries() const
{
    std::vector<Entry> visible;
    for (const Entry& entry : m_items) {
        if (!entry.item->isEmpty()) {
            visible.push_back(entry);
        }
    }
    return visible;
}

// Excludes the margins. Widths 100, 80 and 60 with spacing 12 give 240 + 24 = 264, so a content
// width of 264 is still a row and 263 a column.
int FlowRow::rowWidth() const
{
    const auto visible = visibleEntries();
    int width = 0;
    for (const Entry& entry : visible) {
        width += preferredWidth(entry.item);
    }
    // The size is unsigned, so taking 1 from an empty list would wrap round.
    if (!visible.empty()) {
        width += spacing() * static_cast<int>(visible.size() - 1);
    }
    return width;
}

bool FlowRow::fitsAsRow(int width) const
{
    return rowWidth() <= width;
}

bool FlowRow::isRow() const
{
    return fitsAsRow(contentsRect().width());
}

Qt::Orientations FlowRow::expandingDirections() const
{
    Qt::Orientations directions;
    for (const Entry& entry : m_items) {
        directions |= entry.item->expandingDirections();
    }
    return directions | Qt::Horizontal;
}

int FlowRow::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // The rectangle's height means nothing here: arrange reads only its left, top and width.
    return arrange(QRect(0, 0, width, 0).marginsRemoved(margins), false) + margins.top() + margins.bottom();
}

QSize FlowRow::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int width = rowWidth() + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize FlowRow::minimumSize() const
{
    // As narrow as a column can get: the widest minimum counts, not the sum, so the layout can
    // shrink below its row width and stack.
    int width = 0;
    for (const Entry& entry : visibleEntries()) {
        width = std::max(width, entry.item->minimumSize().width());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), 0};
}

void FlowRow::setGeometry(const QRect& rect)
{
    // Stores the rectangle that contentsRect, and through it isRow, reads later.
    QLayout::setGeometry(rect);
    arrange(rect.marginsRemoved(contentsMargins()), true);
}

// Returns the height used, without margins; items move only when `apply` is set.
int FlowRow::arrange(const QRect& rect, bool apply) const
{
    const auto visible = visibleEntries();
    if (visible.empty()) {
        return 0;
    }
    if (!fitsAsRow(rect.width())) {
        int y = rect.top();
        for (std::size_t i = 0; i < visible.size(); ++i) {
            QLayoutItem* item = visible[i].item;
            const Qt::Alignment horizontal = item->alignment() & Qt::AlignHorizontal_Mask;
            int width = rect.width();
            int x = rect.left();
            if (horizontal) {
                // In a width of 200, an item preferring 80 starts 60 in when centred and 120 in
                // when right-aligned.
                width = std::min(rect.width(), preferredWidth(item));
                if (horizontal & Qt::AlignHCenter) {
                    x += (rect.width() - width) / 2;
                } else if (horizontal & Qt::AlignRight) {
                    x += rect.width() - width;
                }
            }
            // Asked for only after the width is settled, since a narrower item may need more
            // height.
            const int height = itemHeight(item, width);
            if (apply) {
                item->setGeometry(QRect(x, y, width, height));
            }
            y += height;
            if (i + 1 < visible.size()) {
                y += columnSpacing();
            }
        }
        return y - rect.top();
    }

    // Side by side: preferred widths, then the spare width by stretch.
    std::vector<int> widths;
    int stretchTotal = 0;
    int expanding = 0;
    for (const Entry& entry : visible) {
        widths.push_back(preferredWidth(entry.item));
        stretchTotal += std::max(0, entry.stretch);
        if (entry.item->expandingDirections() & Qt::Horizontal) {
            ++expanding;
        }
    }
    // Not negative here, since the fit test above has passed. With no stretch and no expanding
    // item it stays unused at the right.
    int spare = rect.width() - rowWidth();
    if (spare > 0 && (stretchTotal > 0 || expanding > 0)) {
        const int shares = stretchTotal > 0 ? stretchTotal : expanding;
        int handed = 0;
        int lastTaker = -1;
        for (std::size_t i = 0; i < visible.size(); ++i) {
            const int share = stretchTotal > 0
                                  ? std::max(0, visible[i].stretch)
                                  : ((visible[i].item->expandingDirections() & Qt::Horizontal) ? 1 : 0);
            if (share == 0) {
                continue;
            }
            // Division rounds down: 100 spare over stretches 1 and 2 gives 33 and 66.
            const int extra = spare * share / shares;
            widths[i] += extra;
            handed += extra;
            lastTaker = static_cast<int>(i);
        }
        if (lastTaker >= 0) {
            // The last item that took a share gets the pixels lost to rounding, here 1, so the row
            // ends exactly at the right edge.
            widths[static_cast<std::size_t>(lastTaker)] += spare - handed;
        }
    }
    int rowHeight = 0;
    for (std::size_t i = 0; i < visible.size(); ++i) {
        rowHeight = std::max(rowHeight, itemHeight(visible[i].item, widths[i]));
    }
    if (apply) {
        int x = rect.left();
        for (std::size_t i = 0; i < visible.size(); ++i) {
            QLayoutItem* item = visible[i].item;
            const Qt::Alignment vertical = item->alignment() & Qt::AlignVertical_Mask;
            int height = rowHeight;
            int y = rect.top();
            if (vertical) {
                // In a row 50 high, an item 20 high starts 15 down when centred and 30 down at the
                // bottom.
                height = std::min(rowHeight, itemHeight(item, widths[i]));
                if (vertical & Qt::AlignVCenter) {
                    y += (rowHeight - height) / 2;
                } else if (vertical & Qt::AlignBottom) {
                    y += rowHeight - height;
                }
            }
            item->setGeometry(QRect(x, y, widths[i], height));
            x += widths[i] + spacing();
        }
    }
    return rowHeight;
}

}  // namespace tallyglass
