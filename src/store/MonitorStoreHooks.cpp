#include "store/MonitorStore.hpp"

#include <utility>

namespace tallyglass {

// The key and settings actions start refreshes and post model-change
// notifications through these three calls, so tests can hold or observe them.

QCoro::Task<> MonitorStore::runRefresh()
{
    auto refreshing = refresh();
    co_await refreshing;
}

QCoro::Task<> MonitorStore::runProviderRefresh()
{
    auto refreshing = refreshProviders();
    co_await refreshing;
}

QCoro::Task<bool> MonitorStore::postModelChangeNotification(std::vector<ModelCatalogChange> changes)
{
    auto posting = sendModelChangeNotification(std::move(changes));
    co_return co_await posting;
}

}  // namespace tallyglass
