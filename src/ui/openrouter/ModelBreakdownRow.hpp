#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QHash>
#include <QRectF>
#include <QStyledItemDelegate>
#include <QWidget>

#include "ui/design/BrandMarks.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/RowListView.hpp"
#include "ui/openrouter/ModelBreakdownModel.hpp"

class QMenu;

namespace tallyglass {

// Fixed widths of the list's numeric columns, shared by the header and the rows.
namespace model_columns {
inline constexpr int requests = 54;
inline constexpr int tokens = 52;
inline constexpr int cost = 66;
inline constexpr int share = 92;
inline constexpr int track = 26;
inline constexpr int spacing = 10;
}  // namespace model_columns

// The widths of the three columns that sort. The fixed ones above while the
// identifiers fit beside them; where they do not, each column gives up what
// its texts leave free.
struct ModelColumnWidths {
    int requests = model_columns::requests;
    int tokens = model_columns::tokens;
    int cost = model_columns::cost;

    friend bool operator==(const ModelColumnWidths&, const ModelColumnWidths&) = default;
};
// The widest of the rows' texts, measured once for a list: what the columns
// follow whatever its order or the row expanded.
struct ModelRowMeasures {
    int identifier = 0;
    int requests = 0;
    int tokens = 0;
    int cost = 0;

    friend bool operator==(const ModelRowMeasures&, const ModelRowMeasures&) = default;
};
[[nodiscard]] ModelRowMeasures measureModelRows(const std::vector<ModelRowLook>& rows);
// Each column as wide as the widest of its title (with the chevron on the
// active one) and its figures, never wider than the fixed width.
[[nodiscard]] ModelColumnWidths fittedModelColumns(const ModelRowMeasures& rows, ModelSortState sort);
// The list's width at which every identifier shows whole beside the fixed columns.
[[nodiscard]] int modelListWidthForWholeIdentifiers(const ModelRowMeasures& rows);
// The widths for a list `width` wide.
[[nodiscard]] ModelColumnWidths modelColumnWidths(const ModelRowMeasures& rows, ModelSortState sort, int width);

// A sort button reaches this far past its column on every side: room for
// its focus ring around a title that ends where the column's figures end.
inline constexpr int sortButtonRingRoom = 3;

// A column title that sorts by its key; the active one carries a chevron.
class ModelSortButton : public FocusableButton {
    Q_OBJECT
public:
    ModelSortButton(const SortButtonLook& look, int width, QWidget* parent = nullptr);
    [[nodiscard]] const SortButtonLook& look() const { return m_look; }
    void setLook(const SortButtonLook& look);
    void setColumnWidth(int width);
    [[nodiscard]] QSize sizeHint() const override;
    // Where the title and its chevron are drawn, flush with the column's end.
    [[nodiscard]] QRectF labelRect() const;
    // Around the label with room for its glyphs on either side, which a
    // column narrowed to its figures would not leave.
    [[nodiscard]] FocusShape focusShape() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SortButtonLook m_look;
    int m_width;
};

// The list's column header: "Model", three sort buttons and "Share".
class ModelBreakdownHeader : public QWidget {
    Q_OBJECT
public:
    ModelBreakdownHeader(ModelSortState sort, std::function<void(ModelSortKey)> onSelectSort,
                         QWidget* parent = nullptr);
    [[nodiscard]] ModelSortButton* button(ModelSortKey key) const;
    void setSort(ModelSortState sort);
    void setColumnWidths(const ModelColumnWidths& widths);

private:
    ModelSortButton* m_requests;
    ModelSortButton* m_tokens;
    ModelSortButton* m_cost;
};

// Where a row draws each of its parts.
struct ModelRowGeometry {
    QRectF body;  // the row below its divider: hover and expansion fill it
    QRectF badge;
    QRectF identifier;
    QRectF provider;
    QRectF requests;
    QRectF tokens;
    QRectF cost;
    QRectF bar;
    QRectF share;
    QRectF track;
    std::optional<QRectF> stats;  // the expanded panel
};
// `row` is the whole row; every row but the first has a divider above it.
[[nodiscard]] ModelRowGeometry modelRowGeometry(const QRectF& row, bool divided, bool expanded,
                                                const ModelColumnWidths& widths);
[[nodiscard]] int modelRowHeight(bool divided, bool expanded);

// The rows of the list, one look per model, and the one expanded. A list can
// hold every model the activity names, so rows are painted, not built of
// widgets: what it costs follows what is in sight.
class ModelRowsModel : public PaintedRowsModel<ModelRowLook> {
    Q_OBJECT
public:
    using PaintedRowsModel::PaintedRowsModel;

    // The same models in the same order are updated in place, repainting
    // only the rows whose look changed; any other list replaces the rows.
    void setRows(std::vector<ModelRowLook> looks, std::optional<std::size_t> expanded);
    [[nodiscard]] std::optional<std::size_t> expandedRow() const { return m_expanded; }
    // The height of every row together.
    [[nodiscard]] int height() const;

protected:
    [[nodiscard]] QString shownText(const ModelRowLook& look) const override { return look.identifier; }
    [[nodiscard]] QString spokenText(const ModelRowLook& look) const override;

private:
    // The same rows with another one expanded, or none: rows change height.
    void setExpandedRow(std::optional<std::size_t> expanded);

    std::optional<std::size_t> m_expanded;
};

// Paints one model: badge, identifier and provider, figures, share bar and the
// track symbol, with its statistics below when expanded.
class ModelRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // A badge reads its logo from the resources: once per model and tint.
    [[nodiscard]] const BadgeContent& badge(const ModelRowLook& look) const;
    struct Badge {
        AdaptiveColor tint;  // the row's, which the content may not keep
        BadgeContent content;
    };
    mutable QHash<QString, Badge> m_badges;
};

// The rows of "All models". A click, or Enter or Space on the row in focus,
// expands a row; a click on the tag tracks the model's price; the context
// menu copies the identifier or tracks the price. The row of the models
// folded together expands alike and offers neither.
class ModelListView : public RowListView {
    Q_OBJECT
public:
    explicit ModelListView(QWidget* parent = nullptr);
    [[nodiscard]] ModelRowsModel& rows() const { return *m_rows; }
    void setColumnWidths(const ModelColumnWidths& widths);
    [[nodiscard]] const ModelColumnWidths& columnWidths() const { return m_widths; }
    [[nodiscard]] ModelRowGeometry rowGeometry(int row) const;
    [[nodiscard]] std::optional<int> hoveredRow() const { return m_hovered; }
    void setHoveredRow(std::optional<int> row);
    // The track symbol's opacity: its hover opacity while its row is hovered.
    [[nodiscard]] qreal trackOpacity(int row) const;
    [[nodiscard]] QMenu* makeContextMenu(int row) override;

signals:
    void toggleRequested(int row);
    void trackRequested(int row);

protected:
    [[nodiscard]] int rowsHeight() const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // A new list: its height, and no hovered row past its end.
    void takeNewRows();
    [[nodiscard]] bool isOnTrack(int row, QPointF at) const;

    ModelRowsModel* m_rows;
    ModelColumnWidths m_widths;
    std::optional<int> m_hovered;
    int m_pressedRow = -1;
};

}  // namespace tallyglass
