// The store on real parts: the OpenRouter client against a loopback server,
// the local scanner on a generated home folder, the Secret Service through the
// keyring of the test session, and desktop notifications through a mocked
// notification daemon on a private bus. Run through scripts/test-session.
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include "core/providers/LocalProviderScanner.hpp"
#include "core/providers/ProviderCommandRunner.hpp"
#include "core/services/CurlHttpTransport.hpp"
#include "core/services/OpenRouterClient.hpp"
#include "platform/KeychainStore.hpp"
#include "platform/SystemMonitorNotifications.hpp"
#include "platform/support/DbusMockFixture.hpp"
#include "store/MonitorStore.hpp"
#include "store/StateFile.hpp"
#include "support/AwaitTask.hpp"
#include "support/LoopbackServer.hpp"
#include "support/OpenRouterBodies.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using namespace std::chrono_literals;

// An event source the test fires by hand, in place of a timer or a system signal. fire() does not
// look at m_active; that flag only records what the store asked for.
class ManualSource final : public EventSource {
public:
    void start() override { m_active = true; }
    void stop() override { m_active = false; }
    [[nodiscard]] bool isActive() const override { return m_active; }
    void fire() { emit fired(); }

private:
    bool m_active = false;
};

// Collects the body text of each notification the daemon received. The body is the fifth argument
// of Notify, so index 4. If the mock returns no call record, the list is empty.
std::vector<QString> notifiedBodies(const test::DbusMock& daemon)
{
    std::vector<QString> bodies;
    for (const auto& arguments : daemon.methodCalls(QStringLiteral("Notify")).value_or(std::vector<QVariantList>{})) {
        bodies.push_back(arguments.value(4).toString());
    }
    return bodies;
}

// Runs this thread's event loop until the condition holds or twenty seconds have passed. The
// condition is asked once more at the end, so the result is its state on return and not whether
// time ran out.
bool spinUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline{20000};
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return done();
}

TEST(StoreEndToEnd, OneScheduledTickRefreshesAccountAndProvidersAndNotifies)
{
    test::LoopbackServer server;
    server.reply("/api/v1/key", 200, test::keyBody);
    // Credits of 100 with 95 used leave a balance of 5, low enough to raise the low balance alert
    // checked below.
    server.reply("/api/v1/credits", 200, R"({"data":{"total_credits":100,"total_usage":95}})");
    server.reply("/api/v1/activity", 200, test::activityBody);
    server.reply("/api/v1/keys", 200, test::keysBody);

    // Only the notifications use this private bus; the keyring stays on the bus of the test
    // session.
    test::PrivateDbusBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();
    const auto daemon =
        test::DbusMock::fromTemplate(bus, QStringLiteral("notification_daemon"), QStringLiteral("org.freedesktop.Notifications"));
    ASSERT_TRUE(daemon->isRunning()) << daemon->errorText().toStdString();

    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    // A project folder with one session file is enough for the scanner to find Claude in this
    // home.
    std::filesystem::create_directories(root / "home/.claude/projects/-work-x");
    std::ofstream{root / "home/.claude/projects/-work-x/session.jsonl"} << "\n";
    LocalProviderScanner::Options options;
    options.homeDirectory = root / "home";
    // This folder, the empty search path and the other home below keep the scan away from the
    // machine's own programs and settings, which could add providers the test does not expect.
    options.applicationsDirectories = {root / "apps"};
    options.binarySearchPaths = std::vector<std::filesystem::path>{};
    options.commandRunner = std::make_shared<ProcessCommandRunner>();
    options.systemHomeDirectory = root / "elsewhere";

    const auto keyring = std::make_shared<KeychainStore>(
        "io.github.tallyglass.Tallyglass.e2e-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
    // The store's clock reads this variable by reference, so changing it later moves the store's
    // time.
    Instant now = test::at("2026-12-15T12:00:00Z");
    const auto tick = std::make_shared<ManualSource>();
    MonitorStoreServices services;
    services.keychain = keyring;
    services.client = std::make_shared<OpenRouterClient>(server.origin() + "/api/v1",
                                                         std::make_shared<CurlHttpTransport>());
    services.providerScanner = std::make_shared<LocalProviderScanner>(options);
    services.notifications = std::make_shared<SystemMonitorNotifications>(bus.connection());
    services.now = [&now] { return now; };
    services.tickSource = tick;
    // Nothing fires this source, so the later refresh must come from the tick.
    services.wakeSource = std::make_shared<ManualSource>();
    // The data folder does not exist yet; the store has to create it when it first saves.
    const QString statePath = QDir{folder.path()}.filePath(QStringLiteral("data/state.json"));

    PersistedMonitorState initial;
    initial.configuration.openRouterEnabledOverride = true;
    initial.profile.isManagementKey = true;
    MonitorStore store{statePath, initial, services, true};
    test::await(store.start());  // no key yet: the local providers alone
    ASSERT_EQ(store.activeProviders(), std::vector<LLMProviderKind>{LLMProviderKind::claude});
    // OpenRouter is switched on, but without a stored key no request may leave for the server.
    ASSERT_TRUE(server.requests().empty());

    // A key arrives, as key validation would store it.
    keyring->saveAPIKey("sk-or-v1-e2e", {});
    // Set after the key is in the keyring, so the store is never told of a key it could not read.
    store.changeState([](PersistedMonitorState& s) { s.profile.hasStoredKey = true; });
    // The tick alone carries no time. The clock has to move first for the refresh to be due when
    // it fires.
    now += 5min;
    tick->fire();
    // Just after the tick both refresh flags may still be false, so they alone could end the wait
    // too early. A snapshot exists only once the account has been read, and the flags then show
    // that both refreshes are over.
    ASSERT_TRUE(spinUntil([&] {
        return !store.isRefreshing() && !store.isRefreshingProviders() && !store.state().snapshots.empty();
    }));

    const PersistedMonitorState& s = store.state();
    EXPECT_EQ(s.configuration.lastRefreshStatus, "Connected");
    EXPECT_EQ(s.snapshots.front().totalCredits, 100);
    EXPECT_EQ(s.activityItems.size(), 1U);
    EXPECT_EQ(s.apiKeys.size(), 1U);
    ASSERT_EQ(s.providerSnapshots.size(), 1U);
    EXPECT_EQ(s.providerSnapshots.front().provider, LLMProviderKind::claude);
    // The active list says the alert's condition holds, the delivered list that the user was told.
    // Both name it after a notification that went through.
    EXPECT_EQ(s.configuration.activeAlertRawValues, std::vector<std::string>{"lowBalance"});
    EXPECT_EQ(s.configuration.deliveredAlertRawValuesOverride, std::vector<std::string>{"lowBalance"});
    EXPECT_EQ(store.notificationAuthorizationText(), "Allowed");
    const auto bodies = notifiedBodies(*daemon);
    // One alert makes one notification, though the same tick refreshed the account and the
    // providers.
    ASSERT_EQ(bodies.size(), 1U);
    EXPECT_EQ(bodies.front(), QStringLiteral("OpenRouter balance is below the low balance threshold."));
    // The key in the header can only have come from the keyring, as the state holds no more than
    // the flag that one exists.
    const auto authorization = server.requests().front().header("Authorization");
    EXPECT_EQ(authorization, "Bearer sk-or-v1-e2e");

    QFile file{statePath};
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reads the raw file, not the store, to show that alerts and provider data reach the disk
    // while the key itself does not.
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.contains("\"lowBalance\""));
    EXPECT_TRUE(written.contains("\"providerSnapshots\""));
    EXPECT_FALSE(written.contains("sk-or-v1-e2e"));
    // The keyring belongs to the whole test session, so the entry is removed here.
    keyring->deleteAPIKey({});
}

// An account of twelve thousand keys, a hundred to a page: the key list is
// read to its end, its spend summed over every key, and the state written
// keeps a part of it with those sums, in a file the next start reads.
TEST(StoreEndToEnd, ALongKeyListIsReadWholeAndKeptWithItsSums)
{
    constexpr std::size_t keyCount = 12000;
    constexpr std::size_t pageSize = 100;
    test::LoopbackServer server;
    server.reply("/api/v1/key", 200, test::keyBody);
    server.reply("/api/v1/credits", 200, R"({"data":{"total_credits":100000,"total_usage":95}})");
    server.reply("/api/v1/activity", 200, test::activityBody);
    server.on("/api/v1/keys", [](const httplib::Request& request, httplib::Response& response) {
        // A request without an offset asks for the first page.
        const std::size_t offset = request.has_param("offset") ? std::stoul(request.get_param_value("offset")) : 0;
        std::string entries;
        // The last page is cut at the key count. At offset 12000 the end is 12000 as well, so the
        // loop adds nothing and the page is empty, which tells the client that the list is over.
        const std::size_t end = offset + pageSize < keyCount ? offset + pageSize : keyCount;
        for (std::size_t i = offset; i < end; ++i) {
            // A comma goes before each entry except the first of its page. The entries differ only
            // in their hash, so a sum over them is one entry's amount times 12000.
            entries += std::string{entries.empty() ? "" : ","} + R"({"hash":"h)" + std::to_string(i) +
                       R"(","label":"sk-or-v1-k","disabled":false,"usage":10,"usage_daily":0.25,"usage_weekly":1,)" +
                       R"("usage_monthly":5.8,"byok_usage":0,"byok_usage_daily":0,"byok_usage_weekly":0,)" +
                       R"("byok_usage_monthly":0.005})";
        }
        response.set_content(R"({"data":[)" + entries + "]}", "application/json");
    });

    const auto keyring = std::make_shared<KeychainStore>(
        "io.github.tallyglass.Tallyglass.e2e-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
    keyring->saveAPIKey("sk-or-v1-e2e", {});
    const Instant now = test::at("2026-12-15T12:00:00Z");
    MonitorStoreServices services;
    services.keychain = keyring;
    services.client =
        std::make_shared<OpenRouterClient>(server.origin() + "/api/v1", std::make_shared<CurlHttpTransport>());
    services.now = [now] { return now; };
    QTemporaryDir folder;
    const QString statePath = QDir{folder.path()}.filePath(QStringLiteral("data/state.json"));

    // Run on the store that did the refresh and again on the one that loads its file, so both must
    // give the same sums.
    const auto checkSums = [&](const MonitorStore& store) {
        // The state keeps a bounded number of keys, while the totals still count all 12000. Sums
        // made from the kept keys alone would come out too low.
        EXPECT_EQ(store.state().apiKeys.size(), stateBounds::apiKeys);
        EXPECT_EQ(store.apiKeyTotals().keyCount, static_cast<std::int64_t>(keyCount));
        const auto spend = store.latestSpendWindows();
        // ASSERT returns from this lambda only; it guards the dereferences below it.
        ASSERT_TRUE(spend);
        // Own and BYOK spend are added for each key: 12000 x (5.8 + 0.005) = 69660 a month and
        // 12000 x 0.25 = 3000 a day. The small tolerance allows for rounding in a long
        // floating-point sum.
        EXPECT_NEAR(*spend->monthly, 69660, 1e-6);
        EXPECT_NEAR(*spend->daily, 3000, 1e-6);
        // The spend covers the whole account, so it is not marked partial even though the key list
        // in the state is.
        EXPECT_FALSE(spend->isPartial);
    };
    {
        PersistedMonitorState initial;
        initial.configuration.openRouterEnabledOverride = true;
        initial.profile.isManagementKey = true;
        initial.profile.hasStoredKey = true;
        // The inner scope ends this store before another one opens the same file.
        MonitorStore store{statePath, initial, services, false};
        test::await(store.refresh());
        EXPECT_EQ(store.state().configuration.lastRefreshStatus, "Connected");
        // Three single requests for key, credits and activity, 12000 / 100 = 120 full pages, and
        // the empty page that ends the list: 124 in all.
        EXPECT_EQ(server.requests().size(), 3 + keyCount / pageSize + 1);
        checkSums(store);
    }
    // The file has to stay under the size limit of state files even after a key list this long.
    EXPECT_LT(QFileInfo{statePath}.size(), static_cast<qint64>(stateFile::maxBytes));
    // No initial state is passed, so this store takes its state from the file. It is not refreshed
    // before the check, which means the sums must have been saved with the shortened list.
    MonitorStore restarted{statePath, std::nullopt, services, false};
    EXPECT_EQ(restarted.persistenceMessage(), std::nullopt);
    checkSums(restarted);
    keyring->deleteAPIKey({});
}

}  // namespace
}  // namespace tallyglass
