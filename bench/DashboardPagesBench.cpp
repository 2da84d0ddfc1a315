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
//   tallyglass_pages_bench --switches only the sidebar switch to every page at
//                                     the bounds (1,000 keys, 2,000 models),
//                                     first and later visits, with the main
//                                     thread's CPU time for each
//   tallyglass_pages_bench --idle S   how long the program is left alone once
//                                     the window opened, before the switches
//                                     (default 4 s)
//   tallyglass_pages_bench --write-state FILE
//                                     writes that account as a state file, to
//                                     try the program on (dated Dec 1, 2026)
//   tallyglass_pages_bench --inputs   only the inputs on the 1,000 keys and
//                                     the 2,000 models: the list keys (Down,
//                                     PageDown, PageUp, End, Home) and the
//                                     wheel on both, the page switch, sort,
//                                     expand, collapse and track on the models
//
// Each figure is timed from the call or the input event that starts it until
// the last frame it caused is drawn: every relayout and repaint it set going
// counts, up to the first moment the event loop has nothing left to do (the
// later frames of an animation it started, such as a gauge filling, do not).
// Work that draws nothing (a teardown) ends with itself.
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

#include <sys/resource.h>
#include <time.h>

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "app/about/AboutSettings.hpp"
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
#include "ui/settings/SettingsPages.hpp"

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

// The clock every figure is read on, and the main thread's own CPU clock.
QElapsedTimer& benchClock()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock;
}

std::int64_t threadCpuNanoseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The application, noting when each frame it draws is done: a figure ends
// with the last frame an input caused, however many rounds of layout and
// repaint it took to get there.
class BenchApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        const bool handled = QApplication::notify(receiver, event);
        if (type == QEvent::UpdateRequest || type == QEvent::Paint) {
            lastFrameEnd = benchClock().nsecsElapsed();
            lastFrameCpu = threadCpuNanoseconds();
            ++frames;
        }
        return handled;
    }

    std::int64_t lastFrameEnd = 0;
    std::int64_t lastFrameCpu = 0;
    std::int64_t frames = 0;
};

BenchApplication& benchApp()
{
    return *static_cast<BenchApplication*>(QCoreApplication::instance());
}

// Runs the event loop for a while, deferred deletes included: running
// animations step on and what was let go is gone.
void runFor(std::int64_t nanoseconds)
{
    const std::int64_t until = benchClock().nsecsElapsed() + nanoseconds;
    while (benchClock().nsecsElapsed() < until) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
}

void settleQuietly()
{
    runFor(250'000'000);
}

// What an input costs: from its event until the last frame it caused is
// drawn, on the wall clock and in the main thread's CPU time. The input's
// work ends when the event loop first has nothing left to do and would
// wait: every relayout and repaint it set going, however many rounds, has
// run by then, and an animation it started draws its later frames only
// after such a wait.
struct Cost {
    double wall = 0;
    double cpu = 0;
};

Cost costToLastFrame(const std::function<void()>& input)
{
    BenchApplication& app = benchApp();
    const std::int64_t frames = app.frames;
    const std::int64_t start = benchClock().nsecsElapsed();
    const std::int64_t cpuStart = threadCpuNanoseconds();
    input();
    std::int64_t end = benchClock().nsecsElapsed();
    std::int64_t cpuEnd = threadCpuNanoseconds();
    bool idle = false;
    const QMetaObject::Connection waits =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] {
            if (!idle) {
                idle = true;
                if (app.frames != frames) {
                    end = app.lastFrameEnd;
                    cpuEnd = app.lastFrameCpu;
                }
            }
        });
    QTimer wake;
    wake.start(20);
    while (!idle) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    QObject::disconnect(waits);
    settleQuietly();
    return {static_cast<double>(end - start) / 1e6, static_cast<double>(cpuEnd - cpuStart) / 1e6};
}

double millisecondsOf(const std::function<void()>& work)
{
    return costToLastFrame(work).wall;
}

// Until the window is drawn and quiet.
void settle(QWidget& /*window*/)
{
    settleQuietly();
}

void drain()
{
    settleQuietly();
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
void shapeKeys(PersistedMonitorState& s, std::size_t keys)
{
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
}

PersistedMonitorState stateWithKeys(std::size_t keys)
{
    PersistedMonitorState s = test::largestState(test::StateFill::ordinary);
    shapeKeys(s, keys);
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

// Every page at the bounds: 1,000 keys and the activity over 2,000 models.
PersistedMonitorState boundsState()
{
    PersistedMonitorState s = stateWithModels(2000);
    shapeKeys(s, 1000);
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
        // The settings tabs as the application has them.
        m_window->setPageFactory(DashboardSection::Kind::settings,
                                 settingsDashboardPages([](QWidget* parent) -> QWidget* {
                                     return new AboutSettingsPage(parent);
                                 }));
        m_window->resize(1180, 860);
        m_window->navigator().select(DashboardSection::overview());
        m_window->show();
        m_window->activateWindow();
        settle(*m_window);
    }

    [[nodiscard]] MonitorStore& store() { return m_store; }
    [[nodiscard]] QWidget* page() const { return m_window->detail(); }

    double open(const DashboardSection& section) { return switchTo(section).wall; }

    // A sidebar click: from the selection until the new page is drawn.
    Cost switchTo(const DashboardSection& section)
    {
        return costToLastFrame([&] {
            m_window->navigator().select(section);
            if (QVariantAnimation* fade = m_window->pageFade()) {
                fade->setCurrentTime(fade->duration());
            }
        });
    }

    // The program left alone, as while a person reads the page it opened on.
    static void idle(double seconds)
    {
        const std::int64_t until = benchClock().nsecsElapsed() + static_cast<std::int64_t>(seconds * 1e9);
        while (benchClock().nsecsElapsed() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(1000);
        }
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

std::vector<DashboardSection> everySection()
{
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
    return sections;
}

std::string figureText(const std::vector<double>& samples)
{
    const Figure f = figureOf(samples);
    char text[48];
    std::snprintf(text, sizeof text, "%.1f / %.1f", f.median, f.worst);
    return text;
}

// A sidebar click to each page at the bounds, after the program was left
// alone for `idleSeconds` once the window opened, and again later: to the
// page's last frame on the wall clock, and the main thread's CPU time for it.
void switches(int runs, double idleSeconds, const std::optional<std::string>& only)
{
    Bench bench{boundsState()};
    Bench::idle(idleSeconds);
    std::printf("\nPage switch at the bounds (1,000 keys, 2,000 models) after %.1f s idle, ms from the click to the "
                "last frame (median / worst of %d)\n",
                idleSeconds, runs);
    std::printf("%-28s %18s %18s %18s %18s\n", "page", "first switch", "first CPU", "switch", "CPU");
    std::vector<double> allWall, allCpu;
    for (const DashboardSection& section : everySection()) {
        if (only && section.rawValue() != *only) {
            continue;
        }
        const DashboardSection from =
            section == DashboardSection::overview() ? DashboardSection::plain(DashboardSection::Kind::providers)
                                                    : DashboardSection::overview();
        std::vector<double> firstWall, firstCpu, wall, cpu;
        for (int run = 0; run <= runs; ++run) {
            bench.open(from);
            const Cost cost = bench.switchTo(section);
            (run == 0 ? firstWall : wall).push_back(cost.wall);
            (run == 0 ? firstCpu : cpu).push_back(cost.cpu);
        }
        allWall.insert(allWall.end(), firstWall.begin(), firstWall.end());
        allWall.insert(allWall.end(), wall.begin(), wall.end());
        allCpu.insert(allCpu.end(), firstCpu.begin(), firstCpu.end());
        allCpu.insert(allCpu.end(), cpu.begin(), cpu.end());
        std::printf("%-28s %18s %18s %18s %18s\n", section.rawValue().c_str(), figureText(firstWall).c_str(),
                    figureText(firstCpu).c_str(), figureText(wall).c_str(), figureText(cpu).c_str());
    }
    if (!allWall.empty()) {
        std::printf("%-28s %18s %18s   (every switch above, median / worst)\n", "all", figureText(allWall).c_str(),
                    figureText(allCpu).c_str());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory after the switches: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
}

void everyPage(int runs, const std::optional<std::string>& only)
{
    std::printf("\nEvery page at the largest state, opened at once after the window, ms (median / worst of %d)\n",
                runs);
    std::printf("%-28s %18s %18s %18s\n", "page", "open", "update", "teardown");
    for (const DashboardSection& section : everySection()) {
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
int rowInSight(QAbstractItemView* view, QAbstractScrollArea* page)
{
    QWidget* port = page->viewport();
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
            sampled.samples.push_back(millisecondsOf([&] { press(view, keysOf.second); }));
        }
        rows.push_back(std::move(sampled));
    }
}

void wheels(QWidget* page, std::vector<Sampled>& rows, int runs)
{
    Sampled sampled{"wheel", {}};
    for (int run = 0; run < runs; ++run) {
        sampled.samples.push_back(millisecondsOf([&] { wheel(page, run % 4 < 2); }));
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
        sort.samples.push_back(millisecondsOf([&] { clickAt(button, QRectF(button->rect()).center()); }));
    }
    rows.push_back(std::move(sort));

    Sampled expand{"expand", {}};
    Sampled collapse{"collapse", {}};
    for (int run = 0; run < runs; ++run) {
        const int row = rowInSight(view, page) + run;
        expand.samples.push_back(
            millisecondsOf([&] { clickAt(view->viewport(), view->rowGeometry(row).body.center()); }));
        collapse.samples.push_back(
            millisecondsOf([&] { clickAt(view->viewport(), view->rowGeometry(row).body.center()); }));
    }
    rows.push_back(std::move(expand));
    rows.push_back(std::move(collapse));

    Sampled track{"track (saves)", {}};
    for (int run = 0; run < runs; ++run) {
        int row = rowInSight(view, page);
        while (!view->rows().looks()[static_cast<std::size_t>(row)].trackEnabled) {
            ++row;
        }
        track.samples.push_back(
            millisecondsOf([&] { clickAt(view->viewport(), view->rowGeometry(row).track.center()); }));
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
    double idleSeconds = 4;
    std::optional<std::string> only;
    bool inputsOnly = false;
    bool switchesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--page" && i + 1 < argc) {
            only = argv[++i];
        } else if (arg == "--idle" && i + 1 < argc) {
            idleSeconds = std::max(0.0, std::atof(argv[++i]));
        } else if (arg == "--inputs") {
            inputsOnly = true;
        } else if (arg == "--switches") {
            switchesOnly = true;
        } else if (arg == "--write-state" && i + 1 < argc) {
            // The account at the bounds as a state file, to run the program on.
            QCoreApplication core(argc, argv);
            PersistedMonitorState state = boundsState();
            state.configuration.hasCompletedOnboardingOverride = true;
            state.configuration.openRouterEnabledOverride = true;
            MonitorStore store(QString::fromLocal8Bit(argv[++i]), std::move(state), calledOffServices(), false);
            store.save();
            return store.persistenceMessage() ? 1 : 0;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--runs N] [--page ROUTE] [--idle SECONDS] [--inputs | --switches | "
                         "--write-state FILE]\n",
                         argv[0]);
            return 2;
        }
    }
    BenchApplication app(argc, argv);
    benchClock();
    if (!inputsOnly) {
        switches(runs, idleSeconds, only);
    }
    if (switchesOnly) {
        return 0;
    }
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
