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
//   tallyglass_pages_bench --gap S    how long the program is left alone
//                                     after a refresh before the switch that
//                                     follows it (default 1 s); the switch
//                                     right after the refresh is timed too
//   tallyglass_pages_bench --write-state FILE
//                                     writes that account as a state file, to
//                                     try the program on (dated Dec 1, 2026)
//   tallyglass_pages_bench --inputs   only the inputs on the 1,000 keys and
//                                     the 2,000 models: the list keys (Down,
//                                     PageDown, PageUp, End, Home) and the
//                                     wheel on both, the page switch, sort,
//                                     expand, collapse and track on the models
//
// With --switches or without a flag the switches include the first one to
// each page after a refresh landed while another page showed.
//
// Each figure is timed from the call or the input event that starts it to
// the paint of the widget that shows its result: the new page's viewport, the
// list's viewport, the row clicked. The last such paint before the work the
// input set going has run out counts (a relayout may draw the target twice);
// the later frames of an animation it started, such as a gauge filling, do
// not. The end ran out when a round of the event loop had nothing to deliver
// but a mark posted at the lowest priority, and at the end of the run the
// bench prints how many frames of a target still came after that: none,
// when the figures end on the frame that shows the result. Work that draws
// nothing (a teardown) ends with itself.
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
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <time.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "app/about/AboutSettings.hpp"
#include "app/shell/DashboardPages.hpp"
#include "core/model/Errors.hpp"
#include "core/providers/LocalProviderScanner.hpp"
#include "core/services/HeapMemory.hpp"
#include "core/services/DeepSeekFetching.hpp"
#include "core/services/OpenRouterFetching.hpp"
#include "store/MonitorStore.hpp"
#include "store/StateBounds.hpp"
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

// The widget whose paint shows an input's result: what a page shows in its
// viewport, a list's viewport, or the part of it that holds a row.
struct Target {
    QPointer<QWidget> widget;
    QRect area;  // empty: any paint of the widget or of one inside it
};

// The application, noting each frame of the window that paints the target,
// and when the work an input set going has run out. That work is posted
// events (relayouts, repaints, deferred calls) that post more in turn: a mark
// posted with the lowest priority comes after every event posted before it,
// and is posted again until a round of the event loop delivers nothing but
// the mark. The input's result is drawn by then: the end of the last frame
// that painted the target before the mark is the figure's end. A frame of the
// target after the mark would mean the figure stopped too early; they are
// counted, apart from the frames of an animation (a gauge filling), which
// step on a timer of their own.
class BenchApplication final : public QApplication {
public:
    using QApplication::QApplication;

    static constexpr QEvent::Type markType = static_cast<QEvent::Type>(QEvent::User + 73);

    bool notify(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == markType) {
            markDelivered();
            return true;
        }
        ++m_events;
        if (type == QEvent::Paint && m_framing > 0 && isTarget(receiver, *static_cast<QPaintEvent*>(event))) {
            m_targetInFrame = true;
        }
        const bool frame = type == QEvent::UpdateRequest;
        m_framing += frame ? 1 : 0;
        const bool handled = QApplication::notify(receiver, event);
        m_framing -= frame ? 1 : 0;
        if (type == QEvent::Timer && (receiver->inherits("QAnimationDriver") || receiver->inherits("QUnifiedTimer"))) {
            m_animationStepped = true;
        }
        if (frame && m_framing == 0) {
            if (std::exchange(m_targetInFrame, false)) {
                if (!m_marked) {
                    paintEnd = benchClock().nsecsElapsed();
                    paintCpu = threadCpuNanoseconds();
                    ++paints;
                } else if (m_animationStepped) {
                    ++animationFramesAfterMark;
                } else {
                    ++framesAfterMark;
                }
            }
            m_animationStepped = false;
        }
        return handled;
    }

    // From here on, paints of `target` are counted.
    void watch(Target target)
    {
        m_target = std::move(target);
        m_marked = false;
        m_animationStepped = false;
        paints = 0;
        paintEnd = 0;
        paintCpu = 0;
    }

    // The target named after the input that built it.
    void retarget(Target target) { m_target = std::move(target); }

    void startMarking()
    {
        m_marked = false;
        m_markSettled = false;
        postMark();
    }
    // Paints from here on are the input's again, until the next mark.
    void unmark() { m_marked = false; }
    [[nodiscard]] bool marked() const { return m_markSettled; }
    [[nodiscard]] QWidget* target() const { return m_target.widget; }

    std::int64_t paintEnd = 0;
    std::int64_t paintCpu = 0;
    std::int64_t markEnd = 0;
    std::int64_t markCpu = 0;
    int paints = 0;
    std::int64_t framesAfterMark = 0;
    std::int64_t animationFramesAfterMark = 0;

private:
    void postMark()
    {
        m_eventsAtMark = m_events;
        QCoreApplication::postEvent(this, new QEvent(markType), std::numeric_limits<int>::min());
    }

    void markDelivered()
    {
        if (m_events != m_eventsAtMark) {
            postMark();
            return;
        }
        m_marked = true;
        m_markSettled = true;
        markEnd = benchClock().nsecsElapsed();
        markCpu = threadCpuNanoseconds();
    }

    // A paint of the target widget, or of one inside it; with an area, of
    // the target itself over that area.
    [[nodiscard]] bool isTarget(QObject* receiver, const QPaintEvent& paint) const
    {
        QWidget* target = m_target.widget;
        if (target == nullptr || !receiver->isWidgetType()) {
            return false;
        }
        if (!m_target.area.isEmpty()) {
            return receiver == target && paint.region().intersects(m_target.area);
        }
        return receiver == target || target->isAncestorOf(static_cast<QWidget*>(receiver));
    }

    Target m_target;
    int m_framing = 0;
    bool m_targetInFrame = false;
    bool m_marked = true;
    bool m_markSettled = true;
    bool m_animationStepped = false;
    std::int64_t m_events = 0;
    std::int64_t m_eventsAtMark = 0;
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

// What an input costs: from its event until the paint of the target that
// shows its result, on the wall clock and in the main thread's CPU time.
struct Cost {
    double wall = 0;
    double cpu = 0;
};

// Across every figure: inputs whose target was never painted (timed to the
// end of their work), and paints of a target after the work had run out.
struct Tally {
    std::int64_t inputs = 0;
    std::int64_t undrawn = 0;
};
Tally& tally()
{
    static Tally t;
    return t;
}

// Runs until the work set going has run out; when the target has not been
// painted by then (its paint waits on a timer), on until it is, and again
// until the work that paint set going has run out. Returns when the work
// first ran out, on the wall clock and in CPU time: the end of an input that
// draws nothing of its target.
std::pair<std::int64_t, std::int64_t> untilDrawn(BenchApplication& app)
{
    const auto spin = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    };
    const auto untilMarked = [&] {
        app.startMarking();
        while (!app.marked()) {
            spin();
        }
    };
    untilMarked();
    const std::pair<std::int64_t, std::int64_t> ranOut{app.markEnd, app.markCpu};
    if (app.paints > 0) {
        return ranOut;
    }
    app.unmark();
    const std::int64_t until = benchClock().nsecsElapsed() + 2'000'000'000;
    while (app.paints == 0 && benchClock().nsecsElapsed() < until) {
        spin();
        QThread::usleep(200);
    }
    untilMarked();
    return ranOut;
}

// `target` names the widget that shows the result; it is asked again after
// the input when it named none before, for a page that the input builds.
Cost costToDrawn(const std::function<void()>& input, const std::function<Target()>& target)
{
    BenchApplication& app = benchApp();
    app.watch(target());
    const std::int64_t start = benchClock().nsecsElapsed();
    const std::int64_t cpuStart = threadCpuNanoseconds();
    input();
    std::int64_t end = benchClock().nsecsElapsed();
    std::int64_t cpuEnd = threadCpuNanoseconds();
    if (!app.target()) {
        app.retarget(target());
    }
    if (app.target()) {
        const auto [ranOut, ranOutCpu] = untilDrawn(app);
        ++tally().inputs;
        if (app.paints > 0) {
            end = app.paintEnd;
            cpuEnd = app.paintCpu;
        } else {
            ++tally().undrawn;
            end = ranOut;
            cpuEnd = ranOutCpu;
        }
    }
    // Paints of the target while the program is then left alone count as late.
    settleQuietly();
    app.watch({});
    return {static_cast<double>(end - start) / 1e6, static_cast<double>(cpuEnd - cpuStart) / 1e6};
}

// What a page or a list draws its content in: the widget a scroll area
// scrolls, which covers its viewport, or the viewport, or else the widget.
QWidget* viewportOf(QWidget* widget)
{
    if (auto* area = qobject_cast<QScrollArea*>(widget); area != nullptr && area->widget() != nullptr) {
        return area->widget();
    }
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        return area->viewport();
    }
    return widget;
}

Target whole(QWidget* widget)
{
    return {widget, {}};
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

// A refresh landing as the store lands one: a new reading first in the
// history, the activity and the keys replaced with new figures, every list
// cut to its bounds, then the refresh's status in a change of its own.
void landRefresh(MonitorStore& store, int round)
{
    store.changeState([round](PersistedMonitorState& s) {
        UsageSnapshot reading = s.snapshots.empty() ? UsageSnapshot{} : s.snapshots.front();
        reading.capturedAt += std::chrono::minutes{1};
        reading.usageDaily += 0.5;
        reading.usageWeekly += 0.5;
        reading.usageMonthly += 0.5;
        reading.usageAllTime += 0.5;
        s.snapshots.insert(s.snapshots.begin(), reading);
        std::vector<OpenRouterActivityItem> activity = s.activityItems;
        for (OpenRouterActivityItem& a : activity) {
            a.usage += 0.01 * static_cast<double>(1 + round % 3);
            a.requests += 1;
        }
        s.activityItems = std::move(activity);
        std::vector<OpenRouterAPIKey> keys = s.apiKeys;
        for (OpenRouterAPIKey& k : keys) {
            k.usageDaily += 0.25;
            k.usageMonthly += 0.25;
        }
        s.apiKeys = std::move(keys);
        s.creditsLastUpdatedAt = s.activityLastUpdatedAt = s.apiKeysLastUpdatedAt = reading.capturedAt;
        stateBounds::apply(s);
    });
    store.changeState([](PersistedMonitorState& s) {
        s.configuration.lastRefreshStatus = "Connected";
        s.configuration.lastRefreshError.reset();
    });
}

// Wall and CPU samples of one input.
struct Samples {
    std::vector<double> wall;
    std::vector<double> cpu;

    void add(Cost cost)
    {
        wall.push_back(cost.wall);
        cpu.push_back(cost.cpu);
    }
    void add(const Samples& more)
    {
        wall.insert(wall.end(), more.wall.begin(), more.wall.end());
        cpu.insert(cpu.end(), more.cpu.begin(), more.cpu.end());
    }
};

std::string figureText(const std::vector<double>& samples)
{
    const Figure f = figureOf(samples);
    char text[48];
    std::snprintf(text, sizeof text, "%.1f / %.1f", f.median, f.worst);
    return text;
}

// "wall median / worst (CPU median / worst)"
std::string costText(const Samples& samples)
{
    if (samples.wall.empty()) {
        return "-";
    }
    return figureText(samples.wall) + " (" + figureText(samples.cpu) + ")";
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
        settleQuietly();
    }

    [[nodiscard]] MonitorStore& store() { return m_store; }
    [[nodiscard]] QWidget* page() const { return m_window->detail(); }

    // To the page, unless it shows already.
    Cost open(const DashboardSection& section)
    {
        QWidget* shown = m_window->builtPage(section.rawValue());
        if (shown != nullptr && shown == m_window->detail()) {
            return {};
        }
        return switchTo(section);
    }

    // A sidebar click: from the selection until the new page's viewport is
    // drawn.
    Cost switchTo(const DashboardSection& section)
    {
        const std::string route = section.rawValue();
        return costToDrawn(
            [&] {
                m_window->navigator().select(section);
                if (QVariantAnimation* fade = m_window->pageFade()) {
                    fade->setCurrentTime(fade->duration());
                }
            },
            [this, route] {
                QWidget* page = m_window->builtPage(route);
                return whole(page != nullptr ? viewportOf(page) : nullptr);
            });
    }

    // A change in the store while a page shows: until that page is drawn again.
    Cost change(const std::function<void()>& change)
    {
        return costToDrawn(change, [this] { return whole(viewportOf(page())); });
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

    // Draws nothing: it ends with itself.
    Cost teardown()
    {
        return costToDrawn(
            [&] {
                m_window.reset();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            },
            [] { return Target{}; });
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
    std::printf("\n%s, ms to the frame (median / worst of %d, main-thread CPU in brackets)\n", title, runs);
    std::printf("%8s %28s %28s %28s %28s\n", column, "build", "update", "switch away", "teardown");
    const DashboardSection section = DashboardSection::plain(kind);
    for (const std::size_t length : lengths) {
        Samples build, update, away, teardown;
        for (int run = 0; run < runs; ++run) {
            Bench bench{stateOf(length)};
            build.add(bench.open(section));
            update.add(bench.change([&] { bench.store().changeState(spendMore); }));
            away.add(bench.open(DashboardSection::overview()));
            bench.open(section);
            teardown.add(bench.teardown());
        }
        std::printf("%8zu %28s %28s %28s %28s\n", length, costText(build).c_str(), costText(update).c_str(),
                    costText(away).c_str(), costText(teardown).c_str());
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

// The page a switch to `section` starts from.
DashboardSection switchedFrom(const DashboardSection& section)
{
    return section == DashboardSection::overview() ? DashboardSection::plain(DashboardSection::Kind::providers)
                                                   : DashboardSection::overview();
}

void printMemory()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
}

// A sidebar click to each page at the bounds, after the program was left
// alone for `idleSeconds` once the window opened, and again later.
void switches(int runs, double idleSeconds, const std::optional<std::string>& only)
{
    Bench bench{boundsState()};
    Bench::idle(idleSeconds);
    std::printf("\nPage switch at the bounds (1,000 keys, 2,000 models) after %.1f s idle, ms from the click to the "
                "new page's frame (median / worst of %d, main-thread CPU in brackets)\n",
                idleSeconds, runs);
    std::printf("%-28s %28s %28s\n", "page", "first switch", "later switches");
    Samples all;
    for (const DashboardSection& section : everySection()) {
        if (only && section.rawValue() != *only) {
            continue;
        }
        Samples first, later;
        for (int run = 0; run <= runs; ++run) {
            bench.open(switchedFrom(section));
            (run == 0 ? first : later).add(bench.switchTo(section));
        }
        all.add(first);
        all.add(later);
        std::printf("%-28s %28s %28s\n", section.rawValue().c_str(), costText(first).c_str(), costText(later).c_str());
    }
    std::printf("%-28s %28s   (every switch above)\n", "all", costText(all).c_str());
    printMemory();
}

// The first switch to each page after a refresh landed while another page
// showed: at once after the refresh was drawn, and after the program was
// left alone for `gapSeconds`, as a person reads the page the refresh
// changed before clicking on.
void switchesAfterRefresh(int runs, double idleSeconds, double gapSeconds, const std::optional<std::string>& only)
{
    Bench bench{boundsState()};
    Bench::idle(idleSeconds);
    std::printf("\nFirst switch after a refresh landed on another page, at the bounds, ms from the click to the new "
                "page's frame (median / worst of %d, main-thread CPU in brackets)\n",
                runs);
    char later[64];
    std::snprintf(later, sizeof later, "after %.1f s", gapSeconds);
    std::printf("%-28s %28s %28s %28s\n", "page", "refresh drawn", "switch at once", later);
    Samples allAtOnce, allLater;
    int round = 0;
    for (const DashboardSection& section : everySection()) {
        if (only && section.rawValue() != *only) {
            continue;
        }
        Samples refresh, atOnce, afterGap;
        for (int run = 0; run < 2 * runs; ++run) {
            bench.open(switchedFrom(section));
            // Every page built ahead is current before the refresh lands.
            Bench::idle(gapSeconds);
            refresh.add(bench.change([&] { landRefresh(bench.store(), ++round); }));
            const bool wait = run % 2 == 1;
            if (wait) {
                Bench::idle(gapSeconds);
            }
            (wait ? afterGap : atOnce).add(bench.switchTo(section));
        }
        allAtOnce.add(atOnce);
        allLater.add(afterGap);
        std::printf("%-28s %28s %28s %28s\n", section.rawValue().c_str(), costText(refresh).c_str(),
                    costText(atOnce).c_str(), costText(afterGap).c_str());
    }
    std::printf("%-28s %28s %28s %28s   (every switch above)\n", "all", "", costText(allAtOnce).c_str(),
                costText(allLater).c_str());
}

void everyPage(int runs, const std::optional<std::string>& only)
{
    std::printf("\nEvery page at the largest state, opened at once after the window, ms to the frame (median / worst "
                "of %d, main-thread CPU in brackets)\n",
                runs);
    std::printf("%-28s %28s %28s %28s\n", "page", "open", "update", "teardown");
    for (const DashboardSection& section : everySection()) {
        if (only && section.rawValue() != *only) {
            continue;
        }
        Samples open, update, teardown;
        for (int run = 0; run < runs; ++run) {
            Bench bench{test::largestState(test::StateFill::ordinary)};
            open.add(bench.open(section));
            update.add(bench.change([&] { bench.store().changeState(spendMore); }));
            teardown.add(bench.teardown());
        }
        std::printf("%-28s %28s %28s %28s\n", section.rawValue().c_str(), costText(open).c_str(),
                    costText(update).c_str(), costText(teardown).c_str());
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
    Samples samples;
};

void printInputs(const char* title, int runs, const std::vector<Sampled>& rows)
{
    std::printf("\n%s, ms from the input to the frame that shows it (median / worst of %d, main-thread CPU in "
                "brackets)\n",
                title, runs);
    for (const Sampled& row : rows) {
        std::printf("  %-22s %28s\n", row.name.c_str(), costText(row.samples).c_str());
    }
}

// The list keys on a list in focus, each from where a user would press it:
// Down, PageDown and End from the first row, PageUp and Home from the last.
// The list's viewport shows the move.
void listKeys(QAbstractItemView* view, std::vector<Sampled>& rows, int runs)
{
    const auto from = [view](int key) {
        press(view, key);
        settleQuietly();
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
            sampled.samples.add(costToDrawn([&, key = keysOf.second] { press(view, key); },
                                            [view] { return whole(view->viewport()); }));
        }
        rows.push_back(std::move(sampled));
    }
}

// The page's viewport shows the scroll.
void wheels(QWidget* page, std::vector<Sampled>& rows, int runs)
{
    Sampled sampled{"wheel", {}};
    for (int run = 0; run < runs; ++run) {
        sampled.samples.add(costToDrawn([&] { wheel(page, run % 4 < 2); }, [page] { return whole(viewportOf(page)); }));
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
    settleQuietly();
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
        pageSwitch.samples.add(bench.open(models));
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
    settleQuietly();
    const auto list = [view] { return whole(view->viewport()); };

    Sampled sort{"sort", {}};
    for (int run = 0; run < runs; ++run) {
        // By requests, then by cost, and so on: each click orders the rows anew.
        const ModelSortKey key = run % 2 == 0 ? ModelSortKey::requests : ModelSortKey::cost;
        ModelSortButton* button = card->header()->button(key);
        sort.samples.add(costToDrawn([&] { clickAt(button, QRectF(button->rect()).center()); }, list));
    }
    rows.push_back(std::move(sort));

    // The row clicked is what shows an expansion, a collapse or a track.
    const auto rowOf = [view](int row) {
        return [view, row] { return Target{view->viewport(), view->rowGeometry(row).body.toAlignedRect()}; };
    };
    Sampled expand{"expand", {}};
    Sampled collapse{"collapse", {}};
    for (int run = 0; run < runs; ++run) {
        const int row = rowInSight(view, page) + run;
        expand.samples.add(
            costToDrawn([&] { clickAt(view->viewport(), view->rowGeometry(row).body.center()); }, rowOf(row)));
        collapse.samples.add(
            costToDrawn([&] { clickAt(view->viewport(), view->rowGeometry(row).body.center()); }, rowOf(row)));
    }
    rows.push_back(std::move(expand));
    rows.push_back(std::move(collapse));

    Sampled track{"track (saves)", {}};
    for (int run = 0; run < runs; ++run) {
        int row = rowInSight(view, page);
        while (!view->rows().looks()[static_cast<std::size_t>(row)].trackEnabled) {
            ++row;
        }
        track.samples.add(
            costToDrawn([&] { clickAt(view->viewport(), view->rowGeometry(row).track.center()); }, rowOf(row)));
    }
    rows.push_back(std::move(track));

    wheels(page, rows, runs);
    view->setFocus(Qt::TabFocusReason);
    settleQuietly();
    listKeys(view, rows, runs);
    printInputs("Models page at 2,000 models", runs, rows);
}

// Whether every figure ended on its target's frame, and none came after.
void printTally()
{
    const BenchApplication& app = benchApp();
    std::printf("\n%lld inputs timed to a frame of their target; %lld drew none (timed to the end of their work); "
                "%lld frames of a target came after the end of the work that drew it (%lld more were frames of an "
                "animation)\n",
                static_cast<long long>(tally().inputs), static_cast<long long>(tally().undrawn),
                static_cast<long long>(app.framesAfterMark), static_cast<long long>(app.animationFramesAfterMark));
}

}  // namespace

int main(int argc, char** argv)
{
    // As the program starts.
    setUpHeap();
    int runs = 5;
    double idleSeconds = 4;
    double gapSeconds = 1;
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
        } else if (arg == "--gap" && i + 1 < argc) {
            gapSeconds = std::max(0.0, std::atof(argv[++i]));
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
                         "usage: %s [--runs N] [--page ROUTE] [--idle SECONDS] [--gap SECONDS] [--inputs | --switches "
                         "| --write-state FILE]\n",
                         argv[0]);
            return 2;
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    BenchApplication app(argc, argv);
    benchClock();
    if (!inputsOnly) {
        switches(runs, idleSeconds, only);
        switchesAfterRefresh(runs, idleSeconds, gapSeconds, only);
    }
    if (!switchesOnly && !only) {
        keysInputs(runs);
        modelsInputs(runs);
    }
    if (!switchesOnly && !inputsOnly) {
        if (!only) {
            listPage(runs, "API keys page", "keys", {10, 100, 1000}, stateWithKeys, DashboardSection::Kind::keys);
            listPage(runs, "Models page", "models", {10, 100, 500, 2000}, stateWithModels,
                     DashboardSection::Kind::models);
        }
        everyPage(runs, only);
    }
    printTally();
    return 0;
}
