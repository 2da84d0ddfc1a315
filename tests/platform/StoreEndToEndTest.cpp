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
#include "support/AwaitTask.hpp"
#include "support/LoopbackServer.hpp"
#include "support/OpenRouterBodies.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using namespace std::chrono_literals;

class ManualSource final : public EventSource {
public:
    void start() override { m_active = true; }
    void stop() override { m_active = false; }
    [[nodiscard]] bool isActive() const override { return m_active; }
    void fire() { emit fired(); }

private:
    bool m_active = false;
};

std::vector<QString> notifiedBodies(const test::DbusMock& daemon)
{
    std::vector<QString> bodies;
    for (const auto& arguments : daemon.methodCalls(QStringLiteral("Notify")).value_or(std::vector<QVariantList>{})) {
        bodies.push_back(arguments.value(4).toString());
    }
    return bodies;
}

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
    server.reply("/api/v1/credits", 200, R"({"data":{"total_credits":100,"total_usage":95}})");
    server.reply("/api/v1/activity", 200, test::activityBody);
    server.reply("/api/v1/keys", 200, test::keysBody);

    test::PrivateDbusBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();
    const auto daemon =
        test::DbusMock::fromTemplate(bus, QStringLiteral("notification_daemon"), QStringLiteral("org.freedesktop.Notifications"));
    ASSERT_TRUE(daemon->isRunning()) << daemon->errorText().toStdString();

    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    std::filesystem::create_directories(root / "home/.claude/projects/-work-x");
    std::ofstream{root / "home/.claude/projects/-work-x/session.jsonl"} << "\n";
    LocalProviderScanner::Options options;
    options.homeDirectory = root / "home";
    options.applicationsDirectories = {root / "apps"};
    options.binarySearchPaths = std::vector<std::filesystem::path>{};
    options.commandRunner = std::make_shared<ProcessCommandRunner>();
    options.systemHomeDirectory = root / "elsewhere";

    const auto keyring = std::make_shared<KeychainStore>(
        "io.github.tallyglass.Tallyglass.e2e-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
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
    services.wakeSource = std::make_shared<ManualSource>();
    const QString statePath = QDir{folder.path()}.filePath(QStringLiteral("data/state.json"));

    PersistedMonitorState initial;
    initial.configuration.openRouterEnabledOverride = true;
    initial.profile.isManagementKey = true;
    MonitorStore store{statePath, initial, services, true};
    test::await(store.start());  // no key yet: the local providers alone
    ASSERT_EQ(store.activeProviders(), std::vector<LLMProviderKind>{LLMProviderKind::claude});
    ASSERT_TRUE(server.requests().empty());

    // A key arrives, as key validation would store it.
    keyring->saveAPIKey("sk-or-v1-e2e", {});
    store.changeState([](PersistedMonitorState& s) { s.profile.hasStoredKey = true; });
    now += 5min;
    tick->fire();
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
    EXPECT_EQ(s.configuration.activeAlertRawValues, std::vector<std::string>{"lowBalance"});
    EXPECT_EQ(s.configuration.deliveredAlertRawValuesOverride, std::vector<std::string>{"lowBalance"});
    EXPECT_EQ(store.notificationAuthorizationText(), "Allowed");
    const auto bodies = notifiedBodies(*daemon);
    ASSERT_EQ(bodies.size(), 1U);
    EXPECT_EQ(bodies.front(), QStringLiteral("OpenRouter balance is below the low balance threshold."));
    const auto authorization = server.requests().front().header("Authorization");
    EXPECT_EQ(authorization, "Bearer sk-or-v1-e2e");

    QFile file{statePath};
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.contains("\"lowBalance\""));
    EXPECT_TRUE(written.contains("\"providerSnapshots\""));
    EXPECT_FALSE(written.contains("sk-or-v1-e2e"));
    keyring->deleteAPIKey({});
}

}  // namespace
}  // namespace tallyglass
