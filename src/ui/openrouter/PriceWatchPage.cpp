/*
 * Connects the store with the tracked prices card and the change feed. Requests from the card
 * become store calls through the closures in TrackedPricesActions, and their effects return by the
 * store's signals, which lead to reload(). Each reload takes one PriceWatchInput, fills both cards
 * from it and then announces the freshness, which makePriceWatchPage passes on to the page's chip.
 */
#include "ui/openrouter/PriceWatchPage.hpp"

#include <QVBoxLayout>

#include <QCoroTask>

#include "store/MonitorStore.hpp"
#include "ui/dashboard/DashboardPage.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/design/Notices.hpp"
#include "ui/openrouter/ModelChangeFeed.hpp"
#include "ui/openrouter/PriceWatchModel.hpp"
#include "ui/openrouter/TrackedModelPrices.hpp"

namespace tallyglass {

namespace {

constexpr std::size_t suggestionLimit = 6;

}  // namespace

PriceWatchPage::PriceWatchPage(MonitorStore& store, QWidget* parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("priceWatchPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    TrackedPricesActions actions;
    actions.modelSuggestions = [this](const QString& query) {
        return m_store.modelSuggestions(query.toStdString(), suggestionLimit);
    };
    // The empty continuation is enough, because the store's signals bring the result. Naming the
    // page as context drops the continuation if the page is destroyed first.
    actions.onOpenAddModel = [this] { QCoro::connect(m_store.refreshModelCatalogIfNeeded(), this, [] {}); };
    actions.onAddModel = [this](const QString& id) { track(id); };
    actions.onRemoveModel = [this](const QString& id) { m_store.removeTrackedModelID(id.toStdString()); };
    actions.refresh = [this] { QCoro::connect(m_store.refreshModelPricing(), this, [] {}); };
    m_tracker = new TrackedModelPrices(std::move(actions));
    column->addWidget(m_tracker);
    m_feed = new ModelChangeFeed;
    column->addWidget(m_feed);
    column->addStretch(1);

    // One closure serves the three signals, so whichever part of the store changes, the whole page
    // is read again.
    const auto redraw = redrawWhenInSight(this, [this] { reload(); });
    for (const auto signal : {&MonitorStore::stateChanged, &MonitorStore::isRefreshingModelPricesChanged,
                              &MonitorStore::modelCatalogChanged}) {
        connect(&store, signal, this, redraw);
    }
    // Fills the page directly instead of through the redraw closure, so its accessors already hold
    // the store's values when the constructor returns.
    reload();
}

void PriceWatchPage::track(const QString& modelID)
{
    // An identifier for which the store answers false starts no price request.
    if (m_store.addTrackedModelID(modelID.toStdString())) {
        QCoro::connect(m_store.refreshModelPricing(), this, [] {});
    }
}

void PriceWatchPage::reload()
{
    const PriceWatchInput input = PriceWatchInput::from(m_store);
    // Both cards get the same instant, so expiry and relative times are measured from one moment.
    const Instant now = m_store.now();
    m_tracker->setData(input.rows, input.pricingError, input.isRefreshing, input.formatter, now);
    m_feed->setModel(changeFeedModel(input.trackedCount, input.awaitsRead, input.changes, input.formatter, now));
    m_lastUpdatedAt = input.lastUpdatedAt;
    m_isCached = priceWatchIsCached(input);
    m_isSyncing = priceWatchIsSyncing(input);
    // Emitted after the members are set, so a slot that calls the accessors sees the new values.
    emit freshnessChanged(m_lastUpdatedAt, m_isCached, m_isSyncing);
}

QWidget* makePriceWatchPage(const DashboardSection& section, const DashboardPageContext& context, QWidget* parent)
{
    auto* content = new PriceWatchPage(context.store);
    auto* page =
        new DashboardPage(context.store, section, content->lastUpdatedAt(), content->isCached(), content, parent);
    // The chip itself hears of a read on its way, which the page's own date and cached state cannot tell.
    FreshnessChip* chip = page->freshnessChip();
    // The content's first freshnessChanged went out in its constructor, before anything was
    // connected, so that state is handed over by hand; later ones arrive through the connection
    // below.
    chip->setState(content->lastUpdatedAt(), content->isCached(), content->isSyncing());
    QObject::connect(content, &PriceWatchPage::freshnessChanged, chip, &FreshnessChip::setState);
    return page;
}

}  // namespace tallyglass
