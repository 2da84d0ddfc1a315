#pragma once

#include <functional>
#include <vector>

#include <QStyledItemDelegate>

#include "ui/design/CardSurface.hpp"
#include "ui/design/RowListView.hpp"
#include "ui/openrouter/ApiKeysModel.hpp"

class QMenu;
class QVBoxLayout;

namespace tallyglass {

class EmptyStateView;
class SegmentedControl;
class TextView;

// The rows of the key list, one look per key, known by the key's hash. A list
// can hold a thousand keys: rows are painted, not built of widgets, so that
// what the list costs follows what is in sight.
class ApiKeyRowsModel : public PaintedRowsModel<ApiKeyRowLook> {
    Q_OBJECT
public:
    using PaintedRowsModel::PaintedRowsModel;

    // The same keys in the same order are updated in place, repainting only
    // the rows whose look changed; any other list replaces the rows.
    void setRows(std::vector<QString> ids, std::vector<ApiKeyRowLook> looks);
    [[nodiscard]] const std::vector<QString>& ids() const { return m_ids; }
    // What every row needs beside its bar at the natural width of its
    // figures, the widest of them: the rows share one bar length.
    [[nodiscard]] int widestBesideBar() const { return m_widestBesideBar; }

protected:
    [[nodiscard]] QString shownText(const ApiKeyRowLook& look) const override { return look.name; }
    [[nodiscard]] QString spokenText(const ApiKeyRowLook& look) const override;

private:
    std::vector<QString> m_ids;
    int m_widestBesideBar = 0;
};

// What one row needs beside its bar: chip, gaps, figures and remaining limit.
[[nodiscard]] int apiKeyRowWidthBesideBar(const ApiKeyRowLook& look);
// One length for every row's bar: the longest that leaves each row's figures
// whole, at most 220 and at least 60.
[[nodiscard]] int apiKeyBarLength(int rowWidth, int widestBesideBar);
// Every row is as tall as one with a pill, whether it has one or not.
[[nodiscard]] int apiKeyRowHeight();

// Paints one key: status chip, name and pill, spend or limit bar with a line
// of figures, and what is left of its limit, with a divider above every row
// but the first.
class ApiKeyRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The rows of the key list; the context menu copies a key's name.
class ApiKeyListView : public RowListView {
    Q_OBJECT
public:
    explicit ApiKeyListView(QWidget* parent = nullptr);
    [[nodiscard]] ApiKeyRowsModel& rows() const { return *m_rows; }
    [[nodiscard]] QMenu* makeContextMenu(int row) override;

protected:
    [[nodiscard]] int rowsHeight() const override;

private:
    ApiKeyRowsModel* m_rows;
};

// The "All keys" card: a filter of all, active or problem keys, the page's
// search, the rows and the reason when nothing can be listed. It is updated
// in place, so the filter, the focus and the scroll stay where they were.
class ApiKeyList : public CardSurface {
    Q_OBJECT
public:
    explicit ApiKeyList(std::function<void(APIKeyFilter)> onFilter, QWidget* parent = nullptr);

    void setInput(const ApiKeyListInput& input, APIKeyFilter filter);

    [[nodiscard]] ApiKeyListView* view() const { return m_view; }
    [[nodiscard]] const std::vector<ApiKeyRowLook>& rowLooks() const { return m_view->rows().looks(); }
    // None while there are no keys at all.
    [[nodiscard]] SegmentedControl* filterControl() const;
    [[nodiscard]] TextView* countView() const { return m_count; }
    // The empty state's message, when one is shown.
    [[nodiscard]] TextView* emptyMessageView() const;
    // How many keys of the account's it shows, when that is not all of them,
    // above the rows; none otherwise.
    [[nodiscard]] TextView* shownNoteView() const;

private:
    QWidget* m_accessory;
    TextView* m_count;
    SegmentedControl* m_filter;
    TextView* m_shownNote;
    QWidget* m_noteBox = nullptr;
    ApiKeyListView* m_view;
    QWidget* m_emptyBox = nullptr;
    QVBoxLayout* m_emptyLayout = nullptr;
    EmptyStateView* m_empty = nullptr;
};

}  // namespace tallyglass
