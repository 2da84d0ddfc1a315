#include "store/MonitorStore.hpp"

#include <utility>

namespace tallyglass {

// The settings and key actions start refreshes and post model-change
// notifications through these three calls. Until the refresh engine and the
// notifier are wired in they do nothing: a refresh that is not run changes
// nothing, and a notification that is not posted keeps its changes pending.

QCoro::Task<> MonitorStore::runRefresh()
{
    co_return;
}

QCoro::Task<> MonitorStore::runProviderRefresh()
{
    co_return;
}

QCoro::Task<bool> MonitorStore::postModelChangeNotification(std::vector<ModelCatalogChange> changes)
{
    (void)std::move(changes);
    co_return false;
}

}  // namespace tallyglass
