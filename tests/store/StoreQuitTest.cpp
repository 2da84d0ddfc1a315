// Quitting while requests hang: the store goes at once, whatever is in flight.
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/Json.hpp"
#include "core/providers/LocalProviderScanner.hpp"
#include "core/providers/ProviderCommandRunner.hpp"
#include "core/providers/ScannerTestSupport.hpp"
#include "core/services/CurlHttpTransport.hpp"
#include "core/services/DeepSeekClient.hpp"
#include "core/services/GitHubReleaseChecker.hpp"
#include "core/services/OpenRouterClient.hpp"
#include "store/StateFile.hpp"
#include "store/support/RefreshFakes.hpp"
#include "support/HangGuard.hpp"
#include "support/LoopbackServer.hpp"

namespace tallyglass {
namespace {

TEST(StoreQuit, EndsWithoutWaitingForRequestsThatNeverAnswer)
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

    {
        // The server holds every answer until after the store is gone: a
        // store that waited for one would wait out the requests' time-out.
        const test::HangGuard guard{"the store's end while requests never answer", std::chrono::seconds{10}};
        store.reset();
    }

    // The abandoned work winds down without the store.
    EXPECT_TRUE(test::spinUntil([&] { return catalog.isReady() && release.isReady() && validation.isReady(); }));
    EXPECT_TRUE(fx.keys->items.empty()) << "no key stored for a validation that never finished";
    server.release();
}

// What a test knows of a decoding it holds.
struct HeldDecoding {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::stop_token stop;
    int entered = 0;
    bool released = false;
    bool waitedOut = false;
};
HeldDecoding* held = nullptr;

// A list element whose decoding the test holds: the first until the refresh
// is asked to stop, any later one until the test lets it go (or a few seconds
// pass, which the test counts as a failure).
struct HeldElement {};
struct HeldList {
    std::vector<HeldElement> data;
};
void from_json(const Json&, HeldElement&)
{
    std::unique_lock lock{held->mutex};
    const int index = held->entered++;
    if (index == 0) {
        held->changed.wait(lock, held->stop, [] { return false; });
    } else if (!held->changed.wait_for(lock, std::chrono::seconds{5}, [] { return held->released; })) {
        held->waitedOut = true;
    }
}
void from_json(const Json& j, HeldList& v)
{
    v.data = json::required<std::vector<HeldElement>>(j, "data");
}

// Quitting while a long activity answer is decoded: the store goes without
// waiting for the rest of it, and the state file it leaves loads.
TEST(StoreQuit, DoesNotWaitForALongAnswerToBeDecoded)
{
    HeldDecoding decoding;
    held = &decoding;
    test::RefreshFixture fx;
    fx.openRouter->activityAnswer = [](std::stop_token stop) {
        {
            const std::scoped_lock lock{held->mutex};
            held->stop = stop;
        }
        const auto elements = decodeJsonList<HeldList>(R"({"data": [{}, {}]})", stop);
        return std::vector<OpenRouterActivityItem>(elements.data.size());
    };
    auto store = fx.make();
    store->save();
    const ApiKeyProfile saved = store->state().profile;
    auto refresh = store->refresh();
    ASSERT_TRUE(test::spinUntil([&] {
        const std::scoped_lock lock{decoding.mutex};
        return decoding.entered > 0;
    }));

    store.reset();
    {
        const std::scoped_lock lock{decoding.mutex};
        decoding.released = true;
        EXPECT_EQ(decoding.entered, 1) << "the store waited for the answer to be decoded";
        EXPECT_FALSE(decoding.waitedOut);
    }
    decoding.changed.notify_all();
    EXPECT_TRUE(test::spinUntil([&] { return refresh.isReady(); }));

    const stateFile::LoadResult left = stateFile::load(fx.statePath());
    EXPECT_FALSE(left.message) << *left.message;
    EXPECT_EQ(left.state.profile, saved);
}

// A local tool that hangs (Antigravity's usage command, say) holds a scan
// for its whole time-out; the store's end stops it rather than wait for it,
// and the tool goes with everything it started.
TEST(StoreQuit, EndsWhileALocalToolHangs)
{
    const test::TempTree home;
    home.folder(".gemini");
    const std::filesystem::path started = home / "agy-started";
    home.script("bin/agy", "sleep 60 & echo $! > " + started.string() + ".tmp; mv " + started.string() + ".tmp " +
                               started.string() + "; wait");
    LocalProviderScanner::Options options;
    options.homeDirectory = home.root();
    options.binarySearchPaths = std::vector<std::filesystem::path>{home / "bin"};
    options.commandRunner = std::make_shared<ProcessCommandRunner>();

    test::StoreFixture fx;
    MonitorStoreServices services = fx.services();
    services.providerScanner = std::make_shared<LocalProviderScanner>(std::move(options));
    PersistedMonitorState state;
    state.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"gemini"};
    auto store = std::make_unique<MonitorStore>(std::nullopt, state, services, false);
    test::await(store->awaitStoredKeyCheck());
    auto scan = store->refreshProviders();
    ASSERT_TRUE(test::spinUntil([&] { return std::filesystem::exists(started); }));

    {
        // The tool was given six seconds, and would take them all.
        const test::HangGuard guard{"the store's end while a tool hangs", std::chrono::seconds{4}};
        store.reset();
    }
    std::ifstream pidFile{started};
    pid_t sleeper = 0;
    pidFile >> sleeper;
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(test::spinUntil([&] { return ::kill(sleeper, 0) != 0; }));
}

}  // namespace
}  // namespace tallyglass
