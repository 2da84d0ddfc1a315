/*
 * Shows model spend in a card and rebuilds it from the monitor store. Store changes and edits to
 * the search text both end in reload(), which reads the store afresh and hands the card its input
 * together with the current query. The sort order travels separately, through a shared state that
 * the card's signal writes and a later page can start from.
 */
#include "ui/openrouter/ModelsPage.hpp"

#include <QCoroTask>

#include "store/MonitorStore.hpp"
#include "ui/openrouter/ModelBreakdownCard.hpp"
#include "ui/openrouter/ModelBreakdownModel.hpp"
#include "ui/openrouter/OpenRouterPagePieces.hpp"
#include "ui/dashboard/DashboardPage.hpp"

namespace tallyglass {

ModelsPage::ModelsPage(MonitorStore& store, QWidget* parent)
    : ModelsPage(store, std::make_shared<ModelSortState>(), parent)
{
}

// The base is built before the members, so the card reads `*sort` before `sort` is moved into
// m_sort, and findChild can then look the card up.
ModelsPage::ModelsPage(MonitorStore& store, std::shared_ptr<ModelSortState> sort, QWidget* parent)
    : DashboardPage(store, DashboardSection::plain(DashboardSection::Kind::models), std::nullopt, false,
                    new ModelBreakdownCard(modelBreakdownInput(ModelsPageInput::from(store), {}),
                                           [this](const QString& id) { trackModel(id); }, *sort),
                    parent),
      m_store(store), m_sort(std::move(sort)), m_card(findChild<ModelBreakdownCard*>()),
      m_search(new orpages::ToolbarSearch(this, QStringLiteral("Filter models"),
                                          [this](const QString& text) { setQuery(text); }))
{
    connect(&store, &MonitorStore::stateChanged, this, redrawWhenInSight(this, [this] { reload(); }));
    connect(m_card, &ModelBreakdownCard::sortChanged, this, [this](ModelSortState chosen) { *m_sort = chosen; });
    // The card already has its input, but the freshness line is first set here.
    reload();
}

void ModelsPage::setQuery(const QString& query)
{
    if (query == m_query) {
        return;
    }
    m_query = query;
    reload();
}

void ModelsPage::reload()
{
    // One reading feeds both the freshness line and the card, so the two agree.
    const ModelsPageInput input = ModelsPageInput::from(m_store);
    setFreshness(input.lastUpdatedAt(),
                 pageIsCached(input.hasActivityError, input.connectionState, input.lastRefreshFailed),
                 input.firstReading == FirstReading::syncing);
    m_card->setInput(modelBreakdownInput(input, m_query));
}

void ModelsPage::trackModel(const QString& identifier)
{
    // An ID the store doesn't add starts no refresh. The refresh is bound to the store, not to
    // this page, which may be gone before it ends.
    if (m_store.addTrackedModelID(identifier.toStdString())) {
        // The store's own guard decides whether a second price refresh may run.
        QCoro::connect(m_store.refreshModelPricing(), &m_store, [] {});
    }
}

QWidget* makeModelsPage(const DashboardSection&, const DashboardPageContext& context, QWidget* parent)
{
    return new ModelsPage(context.store, parent);
}

DashboardPageFactory modelsPageFactory()
{
    // Made once per factory; the lambda's copies share it, so a sort chosen on one page is where
    // the next begins.
    auto sort = std::make_shared<ModelSortState>();
    return [sort](const DashboardSection&, const DashboardPageContext& context, QWidget* parent) -> QWidget* {
        return new ModelsPage(context.store, sort, parent);
    };
}

}  // namespace tallyglass
