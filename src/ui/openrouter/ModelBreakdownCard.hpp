#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "ui/openrouter/ModelBreakdownModel.hpp"
#include "ui/openrouter/ModelBreakdownRow.hpp"

class QVBoxLayout;

namespace tallyglass {

class CardSurface;
class EmptyStateView;
class ModelBreakdownHeader;
class ModelListView;
class TextView;

class DonutChart;

// The models page's content: the spend donut with its statistics and legend,
// then "All models", sortable and expandable row by row, the models folded
// together last. Sort, selection and the expanded row are its own; new data
// keeps them. The sort starts where it is given.
class ModelBreakdownCard : public QWidget {
    Q_OBJECT
public:
    ModelBreakdownCard(ModelBreakdownInput input, std::function<void(const QString&)> trackModel,
                       ModelSortState sort = {}, QWidget* parent = nullptr);

    void setInput(ModelBreakdownInput input);
    void selectSort(ModelSortKey key);
    void toggleExpanded(const std::string& identifier);
    // The chart's angle selection: a value on the slices' cumulative scale.
    void setSelectedAngle(std::optional<double> angle);

    [[nodiscard]] ModelSortState sort() const { return m_sort; }
    [[nodiscard]] const std::optional<std::string>& expandedModelID() const { return m_expanded; }
    [[nodiscard]] CardSurface* overviewCard() const { return m_overview; }
    [[nodiscard]] CardSurface* listCard() const { return m_list; }
    // None while there are no models to list.
    [[nodiscard]] ModelBreakdownHeader* header() const;
    [[nodiscard]] ModelListView* listView() const { return m_view; }
    [[nodiscard]] TextView* centerAmount() const { return m_centerAmount; }
    [[nodiscard]] TextView* centerCaption() const { return m_centerCaption; }
    // None without models to count.
    [[nodiscard]] TextView* countView() const;
    // None while there are models to list.
    [[nodiscard]] TextView* emptyMessageView() const;
    [[nodiscard]] DonutChart* donut() const { return m_donut; }

signals:
    // A sort button chose another order.
    void sortChanged(tallyglass::ModelSortState sort);

private:
    void rebuildOverview();
    void buildList();
    // The list takes the input, sort and expansion in place, so the focus
    // and the scroll stay where they were.
    void updateList();
    // The rows in the chosen order, with the one expanded.
    void showRows();
    void showSelection();

    ModelBreakdownInput m_input;
    ModelRowLooks m_looks;
    ModelRowMeasures m_measures;
    // The overview as last built, with nothing selected.
    std::optional<BreakdownOverview> m_overviewShown;
    std::function<void(const QString&)> m_trackModel;
    ModelSortState m_sort;
    std::optional<std::string> m_expanded;
    std::optional<double> m_selectedAngle;

    QVBoxLayout* m_layout;
    CardSurface* m_overview = nullptr;
    CardSurface* m_list = nullptr;
    ModelBreakdownHeader* m_header = nullptr;
    QWidget* m_listBox = nullptr;
    ModelListView* m_view = nullptr;
    QVBoxLayout* m_emptyLayout = nullptr;
    EmptyStateView* m_empty = nullptr;
    DonutChart* m_donut = nullptr;
    TextView* m_centerAmount = nullptr;
    TextView* m_centerCaption = nullptr;
    std::vector<QWidget*> m_legendRows;
    TextView* m_count = nullptr;
};

}  // namespace tallyglass
