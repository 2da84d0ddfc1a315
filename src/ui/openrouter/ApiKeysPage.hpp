#pragma once

#include <memory>
#include <optional>

#include <QString>

#include "ui/dashboard/DashboardPage.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/openrouter/ApiKeysModel.hpp"

class QVBoxLayout;

namespace tallyglass {

class ApiKeyList;
class KeyHealthCard;

namespace orpages {
class ToolbarSearch;
}

// The API keys page: the key health verdict above the list of the account's
// keys, with a search field in the window's toolbar.
class ApiKeysPage : public DashboardPage {
    Q_OBJECT
public:
    // The list starts on all keys.
    explicit ApiKeysPage(MonitorStore& store, QWidget* parent = nullptr);
    // The list starts on the filter `filter` holds, and the filter chosen on
    // the page is kept there.
    ApiKeysPage(MonitorStore& store, std::shared_ptr<APIKeyFilter> filter, QWidget* parent = nullptr);

    // What the toolbar's search field sets.
    void setQuery(const QString& query);
    [[nodiscard]] const QString& query() const { return m_query; }
    [[nodiscard]] APIKeyFilter filter() const { return *m_filter; }
    [[nodiscard]] KeyHealthCard* healthCard() const { return m_health; }
    [[nodiscard]] ApiKeyList* keyList() const { return m_list; }
    [[nodiscard]] orpages::ToolbarSearch* search() const { return m_search; }

private:
    // Reads the store again: after every state change.
    void readStore();
    void updateList(const ApiKeysPageInput& input);

    MonitorStore& m_store;
    QString m_query;
    std::shared_ptr<APIKeyFilter> m_filter;
    QWidget* m_content;
    QVBoxLayout* m_layout;
    KeyHealthCard* m_health = nullptr;
    std::optional<KeyHealthLook> m_healthLook;
    ApiKeyList* m_list;
    orpages::ToolbarSearch* m_search;
};

// A keys page of its own, on all keys.
[[nodiscard]] QWidget* makeApiKeysPage(const DashboardSection& section, const DashboardPageContext& context,
                                       QWidget* parent);
// Keys pages that keep the filter chosen on one for the next, as long as the
// factory, that is the window, lives: a page a person worked in is built
// anew when they come back to it.
[[nodiscard]] DashboardPageFactory apiKeysPageFactory();

}  // namespace tallyglass
