#include "ui/openrouter/ApiKeysPage.hpp"

#include <QVBoxLayout>

#include "store/MonitorStore.hpp"
#include "ui/cards/OpenRouterCardParts.hpp"
#include "ui/openrouter/ApiKeyList.hpp"
#include "ui/openrouter/KeyHealthCard.hpp"
#include "ui/openrouter/ModelBreakdownModel.hpp"
#include "ui/openrouter/OpenRouterPagePieces.hpp"

namespace tallyglass {

namespace {

const QString contentName = QStringLiteral("apiKeysContent");

}  // namespace

ApiKeysPage::ApiKeysPage(MonitorStore& store, QWidget* parent)
    : DashboardPage(store, DashboardSection::plain(DashboardSection::Kind::keys), std::nullopt, false,
                    makePageColumn(contentName), parent),
      m_store(store), m_content(findChild<QWidget*>(contentName)),
      m_layout(static_cast<QVBoxLayout*>(m_content->layout())),
      m_search(new orpages::ToolbarSearch(this, QStringLiteral("Filter keys"),
                                          [this](const QString& text) { setQuery(text); }))
{
    connect(&store, &MonitorStore::stateChanged, this, &ApiKeysPage::rebuild);
    rebuild();
}

void ApiKeysPage::setQuery(const QString& query)
{
    if (query == m_query) {
        return;
    }
    m_query = query;
    rebuildList(ApiKeysPageInput::from(m_store));
}

void ApiKeysPage::rebuild()
{
    const ApiKeysPageInput input = ApiKeysPageInput::from(m_store);
    setFreshness(input.pageLastUpdatedAt(), pageIsCached(input.hasAPIKeysError, input.connectionState));
    replaceInLayout(m_layout, m_health, new KeyHealthCard(keyHealthLook(input)));
    rebuildList(input);
}

void ApiKeysPage::rebuildList(const ApiKeysPageInput& input)
{
    replaceInLayout(m_layout, m_list, new ApiKeyList(apiKeyListInput(input, m_query), m_filter, [this](APIKeyFilter f) {
                        m_filter = f;
                        rebuildList(ApiKeysPageInput::from(m_store));
                    }));
}

QWidget* makeApiKeysPage(const DashboardSection&, const DashboardPageContext& context, QWidget* parent)
{
    return new ApiKeysPage(context.store, parent);
}

}  // namespace tallyglass
