#pragma once

#include <vector>

#include <QLayout>

namespace tallyglass {

// A row of items that becomes a column when the row does not fit: side by side
// while the items' preferred widths and the spacing fit the width, else stacked,
// each item taking the full width. In a row, extra width goes to the items by
// their stretch (to horizontally expanding items when none has a stretch); an
// item with a vertical alignment keeps its own height, the others fill the row.
// In a column, an item with a horizontal alignment keeps its preferred width.
//
//     auto* row = new FlowRow(12);
//     holder->setLayout(row);
//     row->addWidget(donut);
//     row->addWidget(figures, 1);
class FlowRow : public QLayout {
    Q_OBJECT
public:
    explicit FlowRow(int spacing = 12, QWidget* parent = nullptr);
    ~FlowRow() override;

    void addWidget(QWidget* widget, int stretch = 0, Qt::Alignment alignment = {});
    void addLayout(QLayout* layout, int stretch = 0);
    // Spacing between stacked items; the row spacing when not set.
    void setColumnSpacing(int spacing);
    [[nodiscard]] int columnSpacing() const;

    // Whether the items sit side by side at `width` (the content width).
    [[nodiscard]] bool fitsAsRow(int width) const;
    // At the current geometry.
    [[nodiscard]] bool isRow() const;

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return static_cast<int>(m_items.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item;
        int stretch;
    };
    [[nodiscard]] std::vector<Entry> visibleEntries() const;
    [[nodiscard]] int rowWidth() const;
    int arrange(const QRect& rect, bool apply) const;

    std::vector<Entry> m_items;
    int m_columnSpacing = -1;
};

}  // namespace tallyglass
