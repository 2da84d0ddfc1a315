#pragma once

// A real MonitorStore on fake services, for page tests and the page gallery.
//
//     test::PageHarness rich;                                   // the rich account
//     test::PageHarness empty{test::PageHarness::Fill::empty};  // a fresh install
//     auto input = OverviewInput::from(rich.store());
//
// The clock is pinned at Tuesday 15 December 2026, 14:30 UTC (test::harnessNow())
// and only moves when a test moves `clock`. The rich state holds an OpenRouter
// management account with 30 days of activity over seven models, eight API
// keys covering every health case, four tracked models with a history of
// catalog changes, Codex, Claude, Gemini and DeepSeek readings with trends and
// insights, and balance and quota histories. The fakes answer a refresh with
// the same data, so a page that refreshes keeps what it showed.
//
// It is one account: every gallery shot is drawn from it, so a figure reads
// the same on every page, card, panel and window that shows it
// (PageHarness.EveryViewReadsTheSameFigures). Its local tools read as the
// scanner reads them, priced at the reference prices.

#include <memory>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "store/MonitorStore.hpp"
#include "store/support/RefreshFakes.hpp"
#include "store/support/StoreFakes.hpp"
#include "ui/dashboard/DashboardEnvironment.hpp"

namespace tallyglass::test {

[[nodiscard]] Instant harnessNow();

// The sample account's own home folder, for as long as it lives: $HOME names
// a fresh folder, and statePath() lies where the application keeps its state
// on a freshly set-up desktop, so a page that names the data folder reads
// "~/.local/share/Tallyglass", as on a person's computer, whatever folder the
// tests run in.
//
//     test::SampleHome home;
//     test::PageHarness rich{test::PageHarness::Fill::rich, home.statePath()};
class SampleHome {
public:
    SampleHome();
    ~SampleHome();
    SampleHome(const SampleHome&) = delete;
    SampleHome& operator=(const SampleHome&) = delete;

    [[nodiscard]] QString path() const { return m_home.path(); }
    // <home>/.local/share/Tallyglass/state.json
    [[nodiscard]] QString statePath() const;

private:
    QTemporaryDir m_home;
    QByteArray m_previousHome;
    bool m_hadHome;
};

class PageHarness {
public:
    enum class Fill { rich, empty };

    // With a `statePath` the store saves there, as the application's does.
    explicit PageHarness(Fill fill = Fill::rich, std::optional<QString> statePath = std::nullopt);
    ~PageHarness();
    PageHarness(const PageHarness&) = delete;
    PageHarness& operator=(const PageHarness&) = delete;

    // The states themselves, for tests that start from one and change a field.
    [[nodiscard]] static PersistedMonitorState richState(Instant now = harnessNow());
    [[nodiscard]] static PersistedMonitorState emptyState();

    [[nodiscard]] MonitorStore& store() const { return *m_store; }
    // Hands the store to an owner of its own, such as the application in its
    // tests; the store keeps the harness's fakes and clock. store() is gone then.
    [[nodiscard]] std::unique_ptr<MonitorStore> releaseStore() { return std::move(m_store); }
    [[nodiscard]] DashboardEnvironment& environment() { return m_environment; }
    [[nodiscard]] Fill fill() const { return m_fill; }
    // Replaces the whole state, as a refresh or a settings change would.
    void setState(PersistedMonitorState state);

    ManualClock clock{harnessNow()};
    std::shared_ptr<InMemoryKeyStorage> keys = std::make_shared<InMemoryKeyStorage>();
    std::shared_ptr<ScriptedOpenRouter> openRouter = std::make_shared<ScriptedOpenRouter>();
    std::shared_ptr<FakeScanner> scanner = std::make_shared<FakeScanner>();
    std::shared_ptr<FakeDeepSeek> deepSeek = std::make_shared<FakeDeepSeek>();
    std::shared_ptr<RecordingNotifications> notifications = std::make_shared<RecordingNotifications>();

private:
    void scriptFakes(const PersistedMonitorState& state);

    Fill m_fill;
    DashboardEnvironment m_environment;
    std::unique_ptr<MonitorStore> m_store;
};

}  // namespace tallyglass::test
