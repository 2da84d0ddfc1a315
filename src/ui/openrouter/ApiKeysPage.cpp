/*
 * Keeps the key health card and the key list in step with the store. A store change, passed
 * through redrawWhenInSight, runs readStore, which takes one ApiKeysPageInput and feeds the
 * freshness line, the card and the list from it. A typed query or a chosen filter leaves the card
 * alone and goes through updateList with a newly read input. The filter sits behind a shared
 * pointer, so the choice can outlive the page.
 */
#include "ui/openrouter/ApiKeysPage.hpp"

#include <QVBoxLayout>

#include "store/MonitorStore.hpp"
#include "ui/cards/OpenRouterCardParts.hpp"
#include "ui/openrouter/ApiKeyList.hpp"
#include "ui/openrouter/KeyHealthCard.hpp"
#include "ui/openrouter/ModelBreakdownModel.hpp"
#include "ui/openrouter/OpenRouterPagePieces.hpp"
#include "ui/dashboard/DashboardPage.hpp"

namespace tallyglass {

namespace {

const QString contentName = QStringLiteral("apiKeysContent");

}  // namespace

ApiKeysPage::ApiKeysPage(MonitorStore& store, QWidget* parent)
    : ApiKeysPage(store, std::make_shared<APIKeyFilter>(APIKeyFilter::all), parent)
{
}

// `filter` must not be null, since updateList dereferences it. m_layout is taken from m_content,
// so the header has to keep declaring m_content first.
ApiKeysPage::ApiKeysPage(MonitorStore& store, std::shared_ptr<APIKeyFilter> filter, QWidget* parent)
    : DashboardPage(store, DashboardSection::plain(DashboardSection::Kind::keys), std::nullopt, false,
                    makePageColumn(contentName), parent),
      m_store(store), m_filter(std::move(filter)), m_content(findChild<QWidget*>(contentName)),
      m_layout(static_cast<QVBoxLayout*>(m_content->layout())),
      m_list(new ApiKeyList([this](APIKeyFilter chosen) {
          *m_filter = chosen;
          updateList(ApiKeysPageInput::from(m_store));
      })),
      m_search(new orpages::ToolbarSearch(this, QStringLiteral("Filter keys"),
                                          [this](const QString& text) { setQuery(text); }))
{
    m_layout->addWidget(m_list);
    connect(&store, &MonitorStore::stateChanged, this, redrawWhenInSight(this, [this] { readStore(); }));
    readStore();
}

void ApiKeysPage::setQuery(const QString& query)
{
    if (query == m_query) {
        return;
    }
    m_query = query;
    updateList(ApiKeysPageInput::from(m_store));
}

void ApiKeysPage::readStore()
{
    const ApiKeysPageInput input = ApiKeysPageInput::from(m_store);
    setFreshness(input.pageLastUpdatedAt(),
                 pageIsCached(input.hasAPIKeysError, input.connectionState, input.lastRefreshFailed),
                 input.firstReading == FirstReading::syncing);
    // The verdict is rebuilt only when it reads differently; the list is
    // updated in place.
    KeyHealthLook health = keyHealthLook(input);
    // m_healthLook is empty until the first reading, so that one always builds a card. Inserted at
    // the list's own index, the card pushes the list down and lands above it.
    if (!m_healthLook || !(*m_healthLook == health)) {
        auto* card = new KeyHealthCard(health);
        if (m_health == nullptr) {
            m_layout->insertWidget(m_layout->indexOf(m_list), card);
            m_health = card;
        } else {
            replaceInLayout(m_layout, m_health, card);
        }
        m_healthLook = std::move(health);
    }
    updateList(input);
}

void ApiKeysPage::updateList(const ApiKeysPageInput& input)
{
    m_list->setInput(apiKeyListInput(input, m_query), *m_filter);
}

QWidget* makeApiKeysPage(const DashboardSection&, const DashboardPageContext& context, QWidget* parent)
{
    return new ApiKeysPage(context.store, parent);
}

DashboardPageFactory apiKeysPageFactory()
{
    // One filter per factory, captured by pointer: copies of the returned function share it too.
    // If `issues` is chosen on one page, the next page built opens on `issues`.
    auto filter = std::make_shared<APIKeyFilter>(APIKeyFilter::all);
    return [filter](const DashboardSection&, const DashboardPageContext& context, QWidget* parent) -> QWidget* {
        return new ApiKeysPage(context.store, filter, parent);
    };
}

}  // namespace tallyglass
