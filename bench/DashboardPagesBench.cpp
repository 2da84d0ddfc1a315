// How long the dashboard keeps the main thread with a large account.
//
//   tallyglass_pages_bench            the API keys page at 10, 100 and 1,000
//                                     kept keys (build, update after a state
//                                     change, page switch, teardown), the
//                                     models page at 10 to 2,000 models, then
//                                     every page at the largest state the
//                                     store keeps (every list at its bound)
//   tallyglass_pages_bench --runs N   repeats each figure N times (default 5)
//                                     and prints the median and the worst
//   tallyglass_pages_bench --page R   only the page of route R (such as
//                                     "models"), at the largest state
//
// Each figure is one stretch of main-thread work, timed from the call that
// starts it until the events it posted (layout, deferred deletes, the first
// paint) are done: the longest a click, a hand-over or a signal would wait.
// Run it offscreen from the release preset:
//
//   QT_QPA_PLATFORM=offscreen build/release/bench/tallyglass_pages_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QVariantAnimation>

#include "app/shell/DashboardPages.hpp"
#include "core/model/Errors.hpp"
#include "core/providers/LocalProviderScanner.hpp"
#include "core/services/DeepSeekFetching.hpp"
#include "core/services/OpenRouterFetching.hpp"
#include "store/MonitorStore.hpp"
#include "support/LargestState.hpp"
#include "ui/dashboard/DashboardEnvironment.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardWindow.hpp"

using namespace tallyglass;

namespace {

const Instant benchNow = std::chrono::sys_days{std::chrono::year{2026} / 12 / 1} + std::chrono::hours{12};

// Every fetch and scan is called off as soon as it starts, which changes
// nothing in the state: only the pages' own work is timed.
[[noreturn]] void callOff()
{
    throw CancellationError{};
}

class CalledOffOpenRouter final : public OpenRouterFetching {
public:
    [[noreturn]] OpenRouterKeyResponse fetchKey(const std::string&, std::stop_token) const override { callOff(); }
    [[noreturn]] OpenRouterCreditsResponse fetchCredits(const std::string&, std::stop_token) const override
    {
        callOff();
    }
    [[noreturn]] UsageSnapshot fetchUsageSnapshot(const std::string&, bool, std::stop_token) const override
    {
        callOff();
    }
    [[noreturn]] std::vector<OpenRouterActivityItem> fetchActivity(const std::string&,
                                                                   std::stop_token) const override
    {
        callOff();
    }
    [[noreturn]] OpenRouterAPIKeyList fetchKeys(const std::string&, std::stop_token) const override { callOff(); }
    [[noreturn]] std::vector<OpenRouterModel> fetchModels(std::stop_token) const override { callOff(); }
};

class CalledOffDeepSeek final : public DeepSeekFetching {
public:
    [[noreturn]] DeepSeekBalanceResponse fetchBalance(const std::string&, std::stop_token) const override
    {
        callOff();
    }
};

class CalledOffScanner final : public ProviderUsageScanning {
public:
    [[noreturn]] std::map<LLMProviderKind, ProviderDetectionResult> detectProviders(std::stop_token) const override
    {
        callOff();
    }
    [[noreturn]] ProviderUsageSnapshot scanProvider(LLMProviderKind, Instant, std::stop_token) const override
    {
        callOff();
    }
};

MonitorStoreServices calledOffServices()
{
    MonitorStoreServices s;
    s.client = std::make_shared<CalledOffOpenRouter>();
    s.deepSeekClient = std::make_shared<CalledOffDeepSeek>();
    s.providerScanner = std::make_shared<CalledOffScanner>();
    s.now = [] { return benchNow; };
    return s;
}

// Until nothing posted is left, deferred deletes included, then one paint.
void settle(QWidget& window)
{
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    window.repaint();
}

double millisecondsOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct Figure {
    double median = 0;
    double worst = 0;
};

Figure figureOf(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.back()};
}

// The largest state with `keys` of its keys, a tenth of them disabled and a
// fifth near their limit or expiring, so every kind of row is drawn.
PersistedMonitorState stateWithKeys(std::size_t keys)
{
    PersistedMonitorState s = test::largestState(test::StateFill::ordinary);
    s.apiKeys.resize(std::min(keys, s.apiKeys.size()));
    for (std::size_t i = 0; i < s.apiKeys.size(); ++i) {
        OpenRouterAPIKey& k = s.apiKeys[i];
        k.disabled = i % 10 == 3;
        k.limitRemaining = i % 5 == 1 ? 5.0 : 60.0;
        k.expiresAt = i % 7 == 2 ? "2026-12-05T00:00:00Z" : "2027-06-01T00:00:00Z";
        k.usageMonthly = 1000.0 - static_cast<double>(i);
    }
    s.apiKeyTotals.reset();
    s.configuration.selectedCurrencyRawValue = "usd";
    return s;
}

// The largest state with its activity spread over `models` models.
PersistedMonitorState stateWithModels(std::size_t models)
{
    PersistedMonitorState s = test::largestState(test::StateFill::ordinary);
    for (std::size_t i = 0; i < s.activityItems.size(); ++i) {
        OpenRouterActivityItem& a = s.activityItems[i];
        a.model = "vendor-" + std::to_string(i % models) + "/model-name-with-a-long-variant";
        a.modelPermaslug = a.model + "-20260101";
    }
    s.configuration.selectedCurrencyRawValue = "usd";
    return s;
}

// Every key's spend moved, as a refresh that read new figures does.
void spendMore(PersistedMonitorState& s)
{
    for (OpenRouterAPIKey& k : s.apiKeys) {
        k.usageDaily += 0.25;
        k.usageMonthly += 0.25;
    }
}

class Bench {
public:
    explicit Bench(PersistedMonitorState state)
        : m_store(std::nullopt, std::move(state), calledOffServices(), false),
          m_window(std::make_unique<DashboardWindow>(m_store, m_environment, nullptr))
    {
        registerDashboardPages(*m_window);
        m_window->resize(1180, 860);
        m_window->navigator().select(DashboardSection::overview());
        m_window->show();
        settle(*m_window);
    }

    [[nodiscard]] MonitorStore& store() { return m_store; }

    double open(const DashboardSection& section)
    {
        return millisecondsOf([&] {
            m_window->navigator().select(section);
            if (QVariantAnimation* fade = m_window->pageFade()) {
                fade->setCurrentTime(fade->duration());
            }
            settle(*m_window);
        });
    }

    double teardown()
    {
        return millisecondsOf([&] {
            m_window.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
    }

private:
    MonitorStore m_store;
    DashboardEnvironment m_environment;
    std::unique_ptr<DashboardWindow> m_window;
};

// A page of a list at several lengths: build, update after a state change,
// page switch and teardown.
void listPage(int runs, const char* title, const char* column, std::initializer_list<std::size_t> lengths,
              PersistedMonitorState (*stateOf)(std::size_t), DashboardSection::Kind kind)
{
    std::printf("\n%s, ms (median / worst of %d)\n", title, runs);
    std::printf("%8s %18s %18s %18s %18s\n", column, "build", "update", "switch away", "teardown");
    const DashboardSection section = DashboardSection::plain(kind);
    for (const std::size_t length : lengths) {
        std::vector<double> build, update, away, teardown;
        for (int run = 0; run < runs; ++run) {
            Bench bench{stateOf(length)};
            build.push_back(bench.open(section));
            update.push_back(millisecondsOf([&] {
                bench.store().changeState(spendMore);
                QCoreApplication::processEvents();
            }));
            away.push_back(bench.open(DashboardSection::overview()));
            bench.open(section);
            teardown.push_back(bench.teardown());
        }
        const auto line = [](const Figure& f) { return std::to_string(f.median) + " / " + std::to_string(f.worst); };
        std::printf("%8zu %18s %18s %18s %18s\n", length, line(figureOf(build)).c_str(),
                    line(figureOf(update)).c_str(), line(figureOf(away)).c_str(), line(figureOf(teardown)).c_str());
    }
}

void everyPage(int runs, const std::optional<std::string>& only)
{
    std::printf("\nEvery page at the largest state, ms (median / worst of %d)\n", runs);
    std::printf("%-28s %18s %18s %18s\n", "page", "open", "update", "teardown");
    std::vector<DashboardSection> sections{
        DashboardSection::overview(),
        DashboardSection::plain(DashboardSection::Kind::providers),
        DashboardSection::plain(DashboardSection::Kind::activity),
        DashboardSection::plain(DashboardSection::Kind::models),
        DashboardSection::plain(DashboardSection::Kind::pricing),
        DashboardSection::plain(DashboardSection::Kind::keys),
    };
    for (const LLMProviderKind provider : allProviderKinds) {
        sections.push_back(DashboardSection::provider(provider));
    }
    for (const SettingsTab tab : allSettingsTabs) {
        sections.push_back(DashboardSection::settings(tab));
    }
    for (const DashboardSection& section : sections) {
        if (only && section.rawValue() != *only) {
            continue;
        }
        std::vector<double> open, update, teardown;
        for (int run = 0; run < runs; ++run) {
            Bench bench{test::largestState(test::StateFill::ordinary)};
            open.push_back(bench.open(section));
            update.push_back(millisecondsOf([&] {
                bench.store().changeState(spendMore);
                QCoreApplication::processEvents();
            }));
            teardown.push_back(bench.teardown());
        }
        const auto line = [](const Figure& f) { return std::to_string(f.median) + " / " + std::to_string(f.worst); };
        std::printf("%-28s %18s %18s %18s\n", section.rawValue().c_str(), line(figureOf(open)).c_str(),
                    line(figureOf(update)).c_str(), line(figureOf(teardown)).c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    std::optional<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--page" && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--page ROUTE]\n", argv[0]);
            return 2;
        }
    }
    QApplication app(argc, argv);
    if (!only) {
        listPage(runs, "API keys page", "keys", {10, 100, 1000}, stateWithKeys, DashboardSection::Kind::keys);
        listPage(runs, "Models page", "models", {10, 100, 500, 2000}, stateWithModels, DashboardSection::Kind::models);
    }
    everyPage(runs, only);
    return 0;
}
