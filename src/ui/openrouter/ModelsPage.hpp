#pragma once

#include <QString>

#include "ui/dashboard/DashboardPage.hpp"
#include "ui/dashboard/DashboardWindow.hpp"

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
    explicit ModelsPage(MonitorStore& store, QWidget* parent = nullptr);

    void setQuery(const QString& query);
    [[nodiscard]] const QString& query() const { return m_query; }
    [[nodiscard]] ModelBreakdownCard* breakdown() const { return m_card; }
    [[nodiscard]] orpages::ToolbarSearch* search() const { return m_search; }
    // Adds the model to the tracked list and, when it was new, refreshes prices.
    void trackModel(const QString& identifier);

private:
    void reload();

    MonitorStore& m_store;
    QString m_query;
    ModelBreakdownCard* m_card;
    orpages::ToolbarSearch* m_search;
};

[[nodiscard]] QWidget* makeModelsPage(const DashboardSection& section, const DashboardPageContext& context,
                                      QWidget* parent);

}  // namespace tallyglass
