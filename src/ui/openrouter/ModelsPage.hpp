#pragma once

#include <memory>

#include <QString>

#include "ui/dashboard/DashboardPage.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/openrouter/ModelBreakdownModel.hpp"

namespace tallyglass {

class ModelBreakdownCard;

namespace orpages {
class ToolbarSearch;
}

// The models page: where the spend goes, model by model, with a search field
// in the window's toolbar and a way to start tracking a model's price.
class ModelsPage : public DashboardPage {
    Q_OBJECT
public:
    // The list starts sorted by cost, descending.
    explicit ModelsPage(MonitorStore& store, QWidget* parent = nullptr);
    // The list starts in the order `sort` holds, and the order chosen on the
    // page is kept there.
    ModelsPage(MonitorStore& store, std::shared_ptr<ModelSortState> sort, QWidget* parent = nullptr);

    void setQuery(const QString& query);
    [[nodiscard]] const QString& query() const { return m_query; }
    [[nodiscard]] ModelBreakdownCard* breakdown() const { return m_card; }
    [[nodiscard]] orpages::ToolbarSearch* search() const { return m_search; }
    // Adds the model to the tracked list and, when it was new, refreshes prices.
    void trackModel(const QString& identifier);

private:
    void reload();

    MonitorStore& m_store;
    std::shared_ptr<ModelSortState> m_sort;
    QString m_query;
    ModelBreakdownCard* m_card;
    orpages::ToolbarSearch* m_search;
};

// A models page of its own, sorted by cost.
[[nodiscard]] QWidget* makeModelsPage(const DashboardSection& section, const DashboardPageContext& context,
                                      QWidget* parent);
// Models pages that keep the order chosen on one for the next: the window
// builds a page a person worked in anew when they come back to it, which
// drops the search, the open row and the donut's selection, while the order
// they chose lasts as long as the factory, that is the window.
[[nodiscard]] DashboardPageFactory modelsPageFactory();

}  // namespace tallyglass
