/*
 * Holds one window's route as a string and saves it when settings storage was given. After
 * construction the route changes through setSelectedSectionRawValue(), whether the user selects a
 * section, the store carries a request, or the OpenRouter switch goes off. Requests are taken up
 * while the content is shown; one that arrives earlier waits in the store for contentShown().
 */
#include "ui/dashboard/DashboardNavigator.hpp"

#include "store/MonitorStore.hpp"
#include "ui/dashboard/DashboardStoreReadings.hpp"

namespace tallyglass {

DashboardNavigator::DashboardNavigator(MonitorStore& store, QSettings* storage, QObject* parent)
    : QObject(parent), m_store(store), m_storage(storage),
      m_openRouterEnabled(dashboard_store::isOpenRouterEnabled(store))
{
    m_selectedSectionRawValue = QStringLiteral("overview");
    if (m_storage) {
        const QVariant stored = m_storage->value(QString::fromLatin1(storageKey));
        if (stored.isValid()) {
            m_selectedSectionRawValue = stored.toString();
        }
    }
    connect(&m_store, &MonitorStore::requestedDashboardSectionRawValueChanged, this, [this] {
        if (m_isShown) {
            applyRequest();
        }
    });
    connect(&m_store, &MonitorStore::stateChanged, this, &DashboardNavigator::openRouterSwitchMayHaveChanged);
}

DashboardSection DashboardNavigator::section() const
{
    // The fallback affects the reading alone: a route that does not parse stays in the member and
    // in the settings.
    return DashboardSection::fromRawValue(m_selectedSectionRawValue.toStdString())
        .value_or(DashboardSection::overview());
}

void DashboardNavigator::select(const DashboardSection& section)
{
    setSelectedSectionRawValue(QString::fromStdString(section.rawValue()));
}

void DashboardNavigator::setSelectedSectionRawValue(const QString& raw)
{
    if (raw == m_selectedSectionRawValue) {
        return;
    }
    m_selectedSectionRawValue = raw;
    if (m_storage) {
        m_storage->setValue(QString::fromLatin1(storageKey), raw);
    }
    emit selectionChanged();
}

bool DashboardNavigator::contentShown()
{
    m_isShown = true;
    // Must come before the test below, which reads the section: a pending request for the about
    // tab keeps the setup assistant away.
    applyRequest();
    return !dashboard_store::hasCompletedOnboarding(m_store) &&
           !(section() == DashboardSection::settings(SettingsTab::about));
}

void DashboardNavigator::contentHidden()
{
    m_isShown = false;
}

void DashboardNavigator::applyRequest()
{
    const auto& request = m_store.requestedDashboardSectionRawValue();
    if (!request) {
        return;
    }
    // A request that is not a route stays in the store untouched.
    const auto parsed = DashboardSection::fromRawValue(*request);
    if (!parsed) {
        return;
    }
    select(*parsed);
    // Cleared after use, so the next contentShown() does not send the user back here.
    m_store.setRequestedDashboardSectionRawValue(std::nullopt);
}

void DashboardNavigator::openRouterSwitchMayHaveChanged()
{
    const bool enabled = dashboard_store::isOpenRouterEnabled(m_store);
    if (enabled == m_openRouterEnabled) {
        return;
    }
    m_openRouterEnabled = enabled;
    // Runs on a switch from on to off, not on other state changes; pages outside OpenRouter keep
    // their selection.
    if (!enabled && section().isOpenRouterPage()) {
        setSelectedSectionRawValue(QStringLiteral("overview"));
    }
}

}  // namespace tallyglass
