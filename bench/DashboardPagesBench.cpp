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
//   tallyglass_pages_bench --inputs   only the inputs on the 1,000 keys and
//                                     the 2,000 models: the list keys (Down,
//                                     PageDown, PageUp, End, Home) and the
//                                     wheel on both, the page switch, sort,
//                                     expand, collapse and track on the models
//
// Each figure is one stretch of main-thread work, timed from the call that
// starts it until the events it posted (layout, deferred deletes, the first
// paint) are done: the longest a click, a hand-over or a signal would wait.
// An input is timed from its event until what it changed is drawn.
// Run it offscreen from the release preset:
//
//   QT_QPA_PLATFORM=offscreen build/release/bench/tallyglass_pages_bench
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QVariantAnimation>
#include <QWheelEvent>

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
#include "ui/openrouter/ApiKeyList.hpp"
#include "ui/openrouter/ApiKeysPage.hpp"
#include "ui/openrouter/ModelBreakdownCard.hpp"
#include "ui/openrouter/ModelBreakdownRow.hpp"
#include "ui/openrouter/ModelsPage.hpp"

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
    [[noreturn]] std::vector<OpenRouterActivityItem> fetchActivity(const std::string&, std::stop_token) const override
    {
        callOff();
    }
    [[noreturn]] OpenRouterAPIKeyList fetchKeys(const std::string&, std::stop_token) const override { callOff(); }
    [[noreturn]] std::vector<OpenRouterModel> fetchModels(std::stop_token) const override { callOff(); }
};

class CalledOffDeepSeek final : public DeepSeekFetching {
public:
    [[noreturn]] DeepSeekBalanceResponse fetchBalance(const std::string&, std::stop_token) const override { callOff(); }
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

// Until nothing posted is left: what an input changed is drawn, and only that.
void drain()
{
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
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

// The largest state with its activity spread over `models` models, whose
// spend, requests and tokens rank them each in another order.
PersistedMonitorState stateWithModels(std::size_t models)
{
    PersistedMonitorState s = test::largestState(test::StateFill::ordinary);
    for (std::size_t i = 0; i < s.activityItems.size(); ++i) {
        OpenRouterActivityItem& a = s.activityItems[i];
        const std::size_t m = i % models;
        a.model = "vendor-" + std::to_string(m) + "/model-name-with-a-long-variant";
        a.modelPermaslug = a.model + "-20260101";
        a.usage = 0.01 * static_cast<double>((m * 7919) % 100000);
        a.requests = static_cast<std::int64_t>(1 + (m * 104729) % 50000);
        a.completionTokens = static_cast<std::int64_t>(1 + (m * 1299709) % 5000000);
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
    // With `stateFile` the store saves as the program does, to a file, in
    // the background.
    explicit Bench(PersistedMonitorState state, std::optional<QString> stateFile = std::nullopt)
        : m_store(std::move(stateFile), std::move(state), calledOffServices(), false),
          m_window(std::make_unique<DashboardWindow>(m_store, m_environment, nullptr))
    {
        m_store.saveInBackground();
        registerDashboardPages(*m_window);
        m_window->resize(1180, 860);
        m_window->navigator().select(DashboardSection::overview());
        m_window->show();
        m_window->activateWindow();
        settle(*m_window);
    }

    [[nodiscard]] MonitorStore& store() { return m_store; }
    [[nodiscard]] QWidget* page() const { return m_window->detail(); }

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
        std::printf("%8zu %18s %18s %18s %18s\n", length, line(figureOf(build)).c_str(), line(figureOf(update)).c_str(),
                    line(figureOf(away)).c_str(), line(figureOf(teardown)).c_str());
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

void press(QWidget* widget, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &up);
}

void clickAt(QWidget* widget, QPointF at)
{
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &up);
}

// One notch of the wheel, down or up, over the middle of the page. Sent
// where it scrolls: the window system's would climb there from the widget
// under the pointer, which takes no wheel.
void wheel(QWidget* page, bool down)
{
    QWidget* port = static_cast<QAbstractScrollArea*>(page)->viewport();
    const QPointF at = QRectF(port->rect()).center();
    QWheelEvent event(at, port->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(port, &event);
}

// The row of `view` in the middle of what its page shows.
int rowInSight(QAbstractItemView* view)
{
    QWidget* port = static_cast<QAbstractScrollArea*>(view->window()->findChild<DashboardPage*>())->viewport();
    const QPoint middle = view->viewport()->mapFrom(port, port->rect().center());
    return std::max(0, view->indexAt(middle).row());
}

struct Sampled {
    std::string name;
    std::vector<double> samples;
};

void printInputs(const char* title, int runs, const std::vector<Sampled>& rows)
{
    std::printf("\n%s, ms from the input to its drawn frame (median / worst of %d)\n", title, runs);
    for (const Sampled& row : rows) {
        const Figure f = figureOf(row.samples);
        std::printf("  %-22s %10.1f / %.1f\n", row.name.c_str(), f.median, f.worst);
    }
}

// The list keys on a list in focus, each from where a user would press it:
// Down, PageDown and End from the first row, PageUp and Home from the last.
void listKeys(QAbstractItemView* view, std::vector<Sampled>& rows, int runs)
{
    const auto from = [view](int key) {
        press(view, key);
        drain();
    };
    const std::vector<std::pair<const char*, std::pair<int, int>>> keys{
        {"Down", {Qt::Key_Home, Qt::Key_Down}},    {"PageDown", {Qt::Key_Home, Qt::Key_PageDown}},
        {"PageUp", {Qt::Key_End, Qt::Key_PageUp}}, {"End", {Qt::Key_Home, Qt::Key_End}},
        {"Home", {Qt::Key_End, Qt::Key_Home}},
    };
    for (const auto& [name, keysOf] : keys) {
        Sampled sampled{name, {}};
        for (int run = 0; run < runs; ++run) {
            from(keysOf.first);
            sampled.samples.push_back(millisecondsOf([&] {
                press(view, keysOf.second);
                drain();
            }));
        }
        rows.push_back(std::move(sampled));
    }
}

void wheels(QWidget* page, std::vector<Sampled>& rows, int runs)
{
    Sampled sampled{"wheel", {}};
    for (int run = 0; run < runs; ++run) {
        sampled.samples.push_back(millisecondsOf([&] {
            wheel(page, run % 4 < 2);
            drain();
        }));
    }
    rows.push_back(std::move(sampled));
}

void keysInputs(int runs)
{
    Bench bench{stateWithKeys(1000)};
    bench.open(DashboardSection::plain(DashboardSection::Kind::keys));
    auto* page = static_cast<ApiKeysPage*>(bench.page());
    ApiKeyListView* view = page->keyList()->view();
    view->setFocus(Qt::TabFocusReason);
    drain();
    std::vector<Sampled> rows;
    listKeys(view, rows, runs);
    wheels(page, rows, runs);
    printInputs("API keys page at 1,000 keys", runs, rows);
}

// The 2,000 models, fewer tracked than the store's bound, so that a model can be tracked.
PersistedMonitorState trackableModels()
{
    PersistedMonitorState s = stateWithModels(2000);
    s.configuration.trackedModelIDs.resize(10);
    return s;
}

void modelsInputs(int runs)
{
    const DashboardSection models = DashboardSection::plain(DashboardSection::Kind::models);
    std::vector<Sampled> rows;
    Sampled pageSwitch{"page switch", {}};
    for (int run = 0; run < runs; ++run) {
        Bench bench{trackableModels()};
        pageSwitch.samples.push_back(bench.open(models));
    }
    rows.push_back(std::move(pageSwitch));

    QTemporaryDir folder;
    Bench bench{trackableModels(), folder.filePath(QStringLiteral("state.json"))};
    bench.open(models);
    auto* page = static_cast<ModelsPage*>(bench.page());
    ModelBreakdownCard* card = page->breakdown();
    ModelListView* view = card->listView();
    // The list in sight, as after scrolling down to it.
    page->ensureWidgetVisible(view, 0, 0);
    drain();

    Sampled sort{"sort", {}};
    for (int run = 0; run < runs; ++run) {
        // By requests, then by cost, and so on: each click orders the rows anew.
        const ModelSortKey key = run % 2 == 0 ? ModelSortKey::requests : ModelSortKey::cost;
        ModelSortButton* button = card->header()->button(key);
        sort.samples.push_back(millisecondsOf([&] {
            clickAt(button, QRectF(button->rect()).center());
            drain();
        }));
    }
    rows.push_back(std::move(sort));

    Sampled expand{"expand", {}};
    Sampled collapse{"collapse", {}};
    for (int run = 0; run < runs; ++run) {
        const int row = rowInSight(view) + run;
        expand.samples.push_back(millisecondsOf([&] {
            clickAt(view->viewport(), view->rowGeometry(row).body.center());
            drain();
        }));
        collapse.samples.push_back(millisecondsOf([&] {
            clickAt(view->viewport(), view->rowGeometry(row).body.center());
            drain();
        }));
    }
    rows.push_back(std::move(expand));
    rows.push_back(std::move(collapse));

    Sampled track{"track (saves)", {}};
    for (int run = 0; run < runs; ++run) {
        int row = rowInSight(view);
        while (!view->rows().looks()[static_cast<std::size_t>(row)].trackEnabled) {
            ++row;
        }
        track.samples.push_back(millisecondsOf([&] {
            clickAt(view->viewport(), view->rowGeometry(row).track.center());
            drain();
        }));
    }
    rows.push_back(std::move(track));

    wheels(page, rows, runs);
    view->setFocus(Qt::TabFocusReason);
    drain();
    listKeys(view, rows, runs);
    printInputs("Models page at 2,000 models", runs, rows);
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    std::optional<std::string> only;
    bool inputsOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--page" && i + 1 < argc) {
            only = argv[++i];
        } else if (arg == "--inputs") {
            inputsOnly = true;
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--page ROUTE] [--inputs]\n", argv[0]);
            return 2;
        }
    }
    QApplication app(argc, argv);
    if (!only) {
        keysInputs(runs);
        modelsInputs(runs);
    }
    if (inputsOnly) {
        return 0;
    }
    if (!only) {
        listPage(runs, "API keys page", "keys", {10, 100, 1000}, stateWithKeys, DashboardSection::Kind::keys);
        listPage(runs, "Models page", "models", {10, 100, 500, 2000}, stateWithModels, DashboardSection::Kind::models);
    }
    everyPage(runs, only);
    return 0;
}
