// Quitting while requests hang: the store goes at once, whatever is in flight.
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "core/services/CurlHttpTransport.hpp"
#include "core/services/DeepSeekClient.hpp"
#include "core/services/GitHubReleaseChecker.hpp"
#include "core/services/OpenRouterClient.hpp"
#include "store/support/RefreshFakes.hpp"
#include "support/LoopbackServer.hpp"

namespace tallyglass {
namespace {

TEST(StoreQuit, EndsWithinASecondWhileRequestsNeverAnswer)
{
    test::LoopbackServer server;
    server.hold("/api/v1/models");
    server.hold("/releases/latest");
    server.hold("/deepseek/user/balance");
    const auto transport = std::make_shared<CurlHttpTransport>();

    test::StoreFixture fx;
    MonitorStoreServices services = fx.services();
    services.client = std::make_shared<OpenRouterClient>(server.origin() + "/api/v1", transport);
    services.deepSeekClient = std::make_shared<DeepSeekClient>(transport, server.origin() + "/deepseek");
    services.releaseChecker = std::make_shared<GitHubReleaseChecker>(server.origin() + "/releases/latest", transport);
    auto store = std::make_unique<MonitorStore>(std::nullopt, PersistedMonitorState{}, services, false);
    test::await(store->awaitStoredKeyCheck());

    // The model catalog, the release check and a DeepSeek key validation, all
    // waiting on a server that never answers.
    auto catalog = store->refreshModelCatalogIfNeeded();
    auto release = store->checkForUpdates("1.0.0");
    auto validation = store->validateAndSaveDeepSeekAPIKey("sk-ds-key");
    ASSERT_TRUE(server.waitForRequests(3));

    QElapsedTimer quitting;
    quitting.start();
    store.reset();
    EXPECT_LT(quitting.elapsed(), 1000);

    // The abandoned work winds down without the store.
    EXPECT_TRUE(test::spinUntil([&] { return catalog.isReady() && release.isReady() && validation.isReady(); }));
    EXPECT_TRUE(fx.keys->items.empty()) << "no key stored for a validation that never finished";
    server.release();
}

}  // namespace
}  // namespace tallyglass
