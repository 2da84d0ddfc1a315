#pragma once

#include <optional>
#include <set>
#include <vector>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "core/model/Dates.hpp"
#include "core/model/DisplayModels.hpp"
#include "core/providers/ProviderHistoryAnalytics.hpp"
#include "core/providers/ProviderUsageSnapshot.hpp"
#include "ui/cards/ActiveProvidersSection.hpp"
#include "ui/dashboard/DashboardWindow.hpp"

class QAbstractButton;
class QVBoxLayout;

namespace tallyglass {

class DashboardPage;
class MonitorStore;

// What the all-providers page reads of the store.
struct ProvidersPageInput {
    std::vector<ProviderUsageSnapshot> snapshots;  // one per active provider, in display order
    // The providers whose snapshot is a placeholder for a reading on its way
    // (MonitorStore::awaitsProviderReading).
    std::set<LLMProviderKind> awaitingReading;
    MoneyFormatter formatter{DisplayCurrency::usd, MoneyFormatter::kFallbackUSDToGBP};
    Instant now{};
    // The newest stored reading that holds data (MonitorStore::latestProviderDataCapturedAt):
    // neither a failure nor a placeholder made for a provider not read yet dates the page.
    std::optional<Instant> dataCapturedAt;

    [[nodiscard]] std::optional<Instant> lastUpdatedAt() const { return dataCapturedAt; }
    // Every reading failed and shows nothing else: the page is not up to date
    // as of any time.
    [[nodiscard]] bool isUnavailable() const;
    [[nodiscard]] static ProvidersPageInput from(const MonitorStore& store);
};

// What one provider's page reads of the store.
struct SingleProviderPageInput {
    LLMProviderKind provider = LLMProviderKind::codex;
    // The stored reading while the provider is active, else a placeholder made now.
    ProviderUsageSnapshot snapshot;
    // `snapshot` is the stored reading; a placeholder dates nothing.
    bool isStoredReading = false;
    // The provider is active and its reading is on its way.
    bool awaitsReading = false;
    MoneyFormatter formatter{DisplayCurrency::usd, MoneyFormatter::kFallbackUSDToGBP};
    bool isRefreshingProviders = false;
    std::vector<DeepSeekBalanceSample> deepSeekHistory;
    std::vector<ProviderQuotaSample> quotaHistory;
    bool hasDeepSeekKey = false;
    Instant now{};

    [[nodiscard]] static SingleProviderPageInput from(const MonitorStore& store, LLMProviderKind provider);
    // When the figures shown were taken; none for a placeholder or a reading
    // that holds no data (readingTime).
    [[nodiscard]] std::optional<Instant> lastUpdatedAt() const;
    // A stored reading that holds no data (a failure, a request for a key):
    // the page is up to date as of no time. A placeholder is not yet read.
    [[nodiscard]] bool isUnavailable() const;
};

// The body of the all-providers page: a detail card per active provider, or
// the empty card with "Scan Apps & CLIs" and "Open Settings…". It rebuilds
// itself from the store whenever the store changes.
class ProvidersPageBody : public QWidget {
    Q_OBJECT
public:
    explicit ProvidersPageBody(MonitorStore& store, QWidget* parent = nullptr);
    void attach(DashboardPage* page);
    void rebuild();

    [[nodiscard]] const ProvidersPageInput& input() const { return m_input; }
    [[nodiscard]] QAbstractButton* scanButton() const { return m_scan; }
    [[nodiscard]] QAbstractButton* openSettingsButton() const { return m_openSettings; }

private:
    MonitorStore& m_store;
    ProvidersPageInput m_input;
    QPointer<DashboardPage> m_page;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
    QPointer<QAbstractButton> m_scan;
    QPointer<QAbstractButton> m_openSettings;
};

// The body of one provider's page: its detail card, the cards of its kind and
// the data-source card with "Refresh Now" and "Configure…".
class SingleProviderPageBody : public QWidget {
    Q_OBJECT
public:
    SingleProviderPageBody(MonitorStore& store, LLMProviderKind provider, QWidget* parent = nullptr);
    void attach(DashboardPage* page);
    void rebuild();

    [[nodiscard]] const SingleProviderPageInput& input() const { return m_input; }
    [[nodiscard]] QWidget* content() const { return m_content; }
    [[nodiscard]] QAbstractButton* refreshButton() const { return m_refresh; }
    [[nodiscard]] QAbstractButton* configureButton() const { return m_configure; }

private:
    void updateRefreshButton();
    void showFreshness();

    MonitorStore& m_store;
    LLMProviderKind m_provider;
    SingleProviderPageInput m_input;
    QPointer<DashboardPage> m_page;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
    QPointer<QAbstractButton> m_refresh;
    QPointer<QAbstractButton> m_configure;
};

// The overview's "Active providers" card, its countdowns on the store's clock.
[[nodiscard]] ActiveProvidersSectionFactory activeProvidersSectionFactory(MonitorStore& store);

// Dashboard page factories.
[[nodiscard]] QWidget* makeProvidersPage(const DashboardSection& section, const DashboardPageContext& context,
                                         QWidget* parent);
[[nodiscard]] QWidget* makeSingleProviderPage(const DashboardSection& section, const DashboardPageContext& context,
                                              QWidget* parent);
}  // namespace tallyglass
