// How large the state file grows and how long a start takes to read it.
//
//   tallyglass_state_bench                  sizes of the largest state the
//                                           store keeps, and load times of
//                                           valid files of several sizes
//   tallyglass_state_bench --write PATH N   writes a valid state file of
//                                           about N bytes to PATH
//   tallyglass_state_bench --load PATH      loads PATH once, as a start does
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include "core/model/Dates.hpp"
#include "core/model/Uuid.hpp"
#include "store/StateFile.hpp"

using namespace tallyglass;

namespace {

// What the store keeps at most of the lists it bounds (500 readings, 100
// model changes, 300 samples of each history, one reading per provider),
// every optional field filled and every text long, plus generous amounts of
// what only the account bounds: `keys` keys (the client reads at most 100
// pages), `activityRows` activity rows (30 days of per-model, per-provider
// rows) and `trackedModels` tracked models with their catalog entries.
PersistedMonitorState largestState(int keys, int activityRows, int trackedModels)
{
    const Instant now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 1};
    const std::string longText(200, 'x');
    PersistedMonitorState s;
    s.creditsLastUpdatedAt = now;
    s.activityLastUpdatedAt = now;
    s.apiKeysLastUpdatedAt = now;
    s.creditsError = longText;
    s.activityError = longText;
    s.apiKeysError = longText;
    AppConfiguration& c = s.configuration;
    c.lastRefreshError = longText;
    c.modelPricingError = longText;
    c.lastFailureNotificationAt = now;
    c.modelPricingLastUpdatedAt = now;
    c.activeAlertRawValues = {"criticalBalance", "dailyBudget", "lowBalance", "monthlyBudget"};
    c.deliveredAlertRawValuesOverride = c.activeAlertRawValues;
    c.enabledProviderRawValuesOverride = std::vector<std::string>{"claude", "codex", "deepseek", "gemini"};
    c.lanternixOrigin = "https://gateway.example.com";
    std::vector<std::string> issues;
    for (int i = 0; i < keys; ++i) {
        issues.push_back("expiring-" + std::to_string(i) + "0123456789abcdef0123456789abcdef");
    }
    c.activeKeyHealthIssueIDsOverride = issues;
    c.deliveredKeyIssueIDsOverride = issues;

    for (int i = 0; i < 500; ++i) {
        UsageSnapshot u;
        u.capturedAt = now - std::chrono::minutes{5 * i};
        u.keyLabel = "sk-or-v1-abc...xyz production key for the team";
        u.keyLimit = 1000.5;
        u.keyLimitRemaining = 123.456789;
        u.usageAllTime = u.usageDaily = u.usageWeekly = u.usageMonthly = 98765.4321;
        u.byokUsageAllTime = u.byokUsageDaily = u.byokUsageWeekly = u.byokUsageMonthly = 12.3456789;
        u.totalCredits = 5000.25;
        u.accountTotalUsage = 4321.123456;
        u.keyLimitReset = "monthly";
        u.keyExpiresAt = "2027-01-01T00:00:00Z";
        u.creditsMetadata = CreditsMetadata{now, true, longText};
        s.snapshots.push_back(u);
    }
    for (int i = 0; i < activityRows; ++i) {
        OpenRouterActivityItem a;
        a.byokUsageInference = 0.123456789;
        a.completionTokens = 123456789;
        a.date = "2026-11-" + std::to_string(10 + i % 20);
        a.endpointID = Uuid::random().uuidString();
        a.model = "vendor-" + std::to_string(i % 300) + "/model-name-with-a-long-variant-suffix";
        a.modelPermaslug = a.model + "-20260101";
        a.promptTokens = 987654321;
        a.providerName = "Inference Provider " + std::to_string(i % 7);
        a.reasoningTokens = 12345678;
        a.requests = 123456;
        a.usage = 1234.56789;
        s.activityItems.push_back(a);
    }
    for (int i = 0; i < keys; ++i) {
        OpenRouterAPIKey k;
        k.hash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789ab" + std::to_string(i);
        k.name = "Customer workspace key " + std::to_string(i);
        k.label = "sk-or-v1-abc...xyz";
        k.limit = 100;
        k.limitRemaining = 12.345678;
        k.limitReset = "monthly";
        k.usage = k.usageDaily = k.usageWeekly = k.usageMonthly = 1234.56789;
        k.byokUsage = k.byokUsageDaily = k.byokUsageWeekly = k.byokUsageMonthly = 1.23456789;
        k.includeBYOKInLimit = true;
        k.expiresAt = "2027-01-01T00:00:00Z";
        s.apiKeys.push_back(k);
    }
    for (int i = 0; i < trackedModels; ++i) {
        OpenRouterModel m;
        m.id = "vendor-" + std::to_string(i) + "/model-name-with-a-long-variant-suffix";
        m.canonicalSlug = m.id + "-20260101";
        m.name = "Vendor: Model Name With A Long Variant Suffix " + std::to_string(i);
        m.description = std::string(1500, 'd');
        m.contextLength = 1000000;
        m.pricing = OpenRouterModelPricing{"0.000003", "0.000015", "0", "0.0048", "0.0000003"};
        m.created = 1765000000;
        m.expirationDate = "2027-06-01";
        s.trackedModels.push_back(m);
        c.trackedModelIDs.push_back(m.id);
    }
    for (int i = 0; i < 100; ++i) {
        ModelCatalogChange m;
        m.id = Uuid::random();
        m.modelID = "vendor/model-name-with-a-long-variant-suffix";
        m.modelName = "Vendor: Model Name With A Long Variant Suffix";
        m.detectedAt = now;
        m.previousPromptPrice = m.currentPromptPrice = m.previousCompletionPrice = m.currentCompletionPrice = 1.5e-5;
        m.expirationDate = now;
        s.modelCatalogChanges.push_back(m);
        c.pendingModelChangeIDsOverride = c.pendingModelChangeIDsOverride.value_or(std::vector<std::string>{});
        c.pendingModelChangeIDsOverride->push_back(m.id.uuidString());
    }
    for (const LLMProviderKind kind :
         {LLMProviderKind::codex, LLMProviderKind::claude, LLMProviderKind::gemini, LLMProviderKind::deepseek}) {
        ProviderUsageSnapshot p =
            ProviderUsageSnapshot::empty(kind, now, ProviderStatus::active, longText, longText, now);
        p.primaryRateWindow = ProviderRateWindow{"5h limit", 42.5, 300, now};
        p.secondaryRateWindow = ProviderRateWindow{"Weekly limit", 42.5, 10080, now};
        for (int w = 0; w < 20; ++w) {
            p.additionalRateWindows.push_back(ProviderRateWindow{"Model window " + std::to_string(w), 42.5, 1440, now});
        }
        p.balanceUSD = 123.45;
        p.balanceCurrencyCode = "USD";
        p.balanceDetail = longText;
        p.isBalanceAvailable = true;
        for (int d = 0; d < 30; ++d) {
            p.trend.push_back(ProviderDailyPoint{"2026-11-" + std::to_string(10 + d % 20), now, 123456789, 123456789,
                                                 123456789, 123456789, 123456, 1234.5678});
        }
        for (int m = 0; m < 50; ++m) {
            p.topModels.push_back(ProviderModelBreakdown{"model-name-with-a-long-variant-suffix-" + std::to_string(m),
                                                         123456, 123456789, 123456789, 123456789, 123456789,
                                                         1234.5678});
        }
        p.lastActivityAt = now;
        p.statusMessage = longText;
        p.errorMessage = longText;
        ProviderInsightMetrics insights;
        insights.planType = "pro";
        for (int j = 0; j < 50; ++j) {
            insights.topProjects.push_back(ProviderProjectBreakdown{
                "/home/someone/projects/a-long-project-name-" + std::to_string(j), 123456, 1234, 123456789, 1234.5678});
            insights.availableModels.push_back("model-name-with-a-long-variant-suffix-" + std::to_string(j));
        }
        insights.effortBreakdown = {ProviderEffortBreakdown{"high", 123456, 123456789},
                                    ProviderEffortBreakdown{"low", 123456, 123456789}};
        p.insights = insights;
        s.providerSnapshots.push_back(p);
    }
    for (int i = 0; i < 300; ++i) {
        s.deepSeekBalanceHistory.push_back(
            DeepSeekBalanceSample{now - std::chrono::minutes{5 * i}, "USD", 123.456789, 100.123456, 23.333333});
        s.providerQuotaHistory.push_back(ProviderQuotaSample{now - std::chrono::minutes{5 * i}, LLMProviderKind::gemini,
                                                             "Gemini 2.5 Pro daily requests", 42.123456, now});
    }
    return s;
}

// A valid state of about `bytes` bytes: the largest state, with activity rows
// added or taken away until it is that large.
QByteArray stateOfSize(std::size_t bytes)
{
    const auto small = static_cast<double>(stateFile::encode(largestState(0, 0, 0)).size());
    double rows = 1000;
    QByteArray state;
    // The rows' sizes vary a little with their count: a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        state = stateFile::encode(largestState(0, static_cast<int>(rows), 0));
        const double rowBytes = (static_cast<double>(state.size()) - small) / rows;
        rows = std::max(1.0, (static_cast<double>(bytes) - small) / rowBytes);
    }
    return state;
}

// The first load (as a start does it, into a process that has not touched
// that much memory yet) and the fastest of three.
struct LoadTimes {
    double first = -1;
    double best = -1;
};

LoadTimes secondsToLoad(const QString& path)
{
    LoadTimes times;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const stateFile::LoadResult loaded = stateFile::load(path);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (loaded.message) {
            std::printf("  (not loaded: %s)\n", loaded.message->c_str());
            return {};
        }
        times.first = run == 0 ? seconds : times.first;
        times.best = run == 0 ? seconds : std::min(times.best, seconds);
    }
    return times;
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file{path};
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string{argv[1]} == "--write") {
        const QByteArray bytes = stateOfSize(std::strtoull(argv[3], nullptr, 10));
        if (!write(QString::fromLocal8Bit(argv[2]), bytes)) {
            return 1;
        }
        std::printf("%lld bytes\n", static_cast<long long>(bytes.size()));
        return 0;
    }

    if (argc == 3 && std::string{argv[1]} == "--load") {
        const auto start = std::chrono::steady_clock::now();
        const stateFile::LoadResult loaded = stateFile::load(QString::fromLocal8Bit(argv[2]));
        std::printf("%s in %.3f s\n", loaded.message ? loaded.message->c_str() : "loaded",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        return 0;
    }

    std::printf("cap: %zu bytes\n", stateFile::maxBytes);
    struct Shape {
        const char* name;
        int keys;
        int activityRows;
        int trackedModels;
    };
    const Shape shapes[] = {
        {"bounded lists full, 100 keys, 30 days x 50 activity rows, 50 tracked models", 100, 1500, 50},
        {"bounded lists full, 1000 keys, 30 days x 300 activity rows, 200 tracked models", 1000, 9000, 200},
        {"bounded lists full, 10000 keys (100 pages of 100), 30 days x 300 rows, 200 models", 10000, 9000, 200},
    };
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    for (const Shape& shape : shapes) {
        const QByteArray bytes = stateFile::encode(largestState(shape.keys, shape.activityRows, shape.trackedModels));
        write(path, bytes);
        const LoadTimes times = secondsToLoad(path);
        std::printf("%s: %lld bytes, load %.3f s (first %.3f s)\n", shape.name, static_cast<long long>(bytes.size()),
                    times.best, times.first);
    }
    // The last just under the cap.
    for (const std::size_t bytes : {std::size_t{1} << 20, std::size_t{2} << 20, stateFile::maxBytes - 4096}) {
        const QByteArray state = stateOfSize(bytes);
        write(path, state);
        const LoadTimes times = secondsToLoad(path);
        std::printf("valid file of %lld bytes: load %.3f s (first %.3f s)\n", static_cast<long long>(state.size()),
                    times.best, times.first);
    }
    return 0;
}
