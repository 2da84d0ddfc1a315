#include "store/MonitorStore.hpp"

#include <string>

#include "store/PublishedValue.hpp"
#include "store/StateFile.hpp"

namespace tallyglass {

void MonitorStore::openSetupAssistant()
{
    setSetupSheetPresented(true);
}

void MonitorStore::setSetupSheetPresented(bool presented)
{
    setPublished(*this, m_isSetupSheetPresented, presented, &MonitorStore::isSetupSheetPresentedChanged);
}

void MonitorStore::setOpenRouterEnabled(bool enabled)
{
    changeState([enabled](PersistedMonitorState& s) { s.configuration.openRouterEnabledOverride = enabled; });
    save();
    // Switching off stops nothing: a running refresh finishes and the cached
    // account data stays.
    if (enabled && m_state.profile.hasStoredKey) {
        runRefresh();
    }
}

void MonitorStore::completeOnboarding()
{
    changeState([](PersistedMonitorState& s) { s.configuration.hasCompletedOnboardingOverride = true; });
    setSetupSheetPresented(false);
    save();
    // The refresh decides for itself what it can reach.
    runRefresh();
}

std::optional<std::string> MonitorStore::clearLocalCache()
{
    ++m_lanternixRevision;
    setPublished(*this, m_lanternixUsage, std::optional<LanternixUsage>{}, &MonitorStore::lanternixUsageChanged);
    setPublished(*this, m_lanternixUpdatedAt, std::optional<Instant>{}, &MonitorStore::lanternixUpdatedAtChanged);
    clearAccountCache();
    changeState([](PersistedMonitorState& s) {
        s.trackedModels.clear();
        s.modelCatalogChanges.clear();
        s.providerSnapshots.clear();
        AppConfiguration& c = s.configuration;
        c.modelPricingLastUpdatedAt.reset();
        c.modelPricingError.reset();
        c.pendingModelChangeIDsOverride = std::vector<std::string>{};
        c.lastRefreshError.reset();
        c.lastRefreshStatus = s.profile.hasStoredKey ? "Cache cleared" : "Not connected";
    });
    save();
    // The answer below depends on the file: a save in the background ends
    // here.
    finishSaves();

    // Cleared in memory is not cleared on disk: say so rather than report a
    // success the file does not show.
    std::optional<std::string> notOnDisk;
    const bool saveFailed = m_persistenceMessage && m_persistenceMessage->starts_with(stateFile::saveFailedPrefix);
    if (m_stateURL && (isSavingPaused() || saveFailed)) {
        notOnDisk = m_persistenceMessage.value_or(std::string{stateFile::saveFailedPrefix});
        changeState([&notOnDisk](PersistedMonitorState& s) {
            s.configuration.lastRefreshStatus = "Cache cleared in memory only: " + *notOnDisk;
        });
    }
    // What was cleared is read again at once, so that the pages load rather
    // than stand empty until the next due refresh: the refresh reads the
    // account when it is on and keyed, and the active providers whatever the
    // account; the catalog is read for the tracked models, whenever the read
    // before the clear had set the next one. Not awaited: the action answers
    // at once.
    runRefresh();
    m_nextModelPricingRefreshAt.reset();
    refreshModelPricingIfNeeded();
    return notOnDisk;
}

}  // namespace tallyglass
