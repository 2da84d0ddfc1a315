/*
 * Checks that the launch code fills the service slots and builds a store that has not started,
 * saves in the background and has written no state file yet.
 */
#include "platform/LaunchConfiguration.hpp"

#include <gtest/gtest.h>

#include <QFileInfo>

// Runs inside scripts/test-session: private data folders and a private keyring.

namespace tallyglass {
namespace {

TEST(LaunchConfiguration, WiresEveryServiceAndTheDefaultStateFile)
{
    // Outside the test session the default path would lie in the user's own data folder, where an
    // existing state file would make the last check fail.
    if (qgetenv("TALLYGLASS_TEST_SESSION") != "1") {
        GTEST_SKIP() << "reads the default state file: run through scripts/test-session";
    }
    const MonitorStoreServices services = launchServices();
    EXPECT_TRUE(services.keychain && services.client && services.deepSeekClient && services.providerScanner &&
                services.releaseChecker && services.notifications && services.tickSource && services.wakeSource &&
                services.now);

    auto store = launchConfiguredMonitorStore();
    EXPECT_FALSE(store->hasStarted());
    EXPECT_TRUE(store->savesInBackground());
    EXPECT_EQ(store->persistenceMessage(), std::nullopt);
    EXPECT_TRUE(MonitorStore::defaultStateURL().endsWith(QStringLiteral("/state.json")));
    EXPECT_FALSE(QFileInfo::exists(MonitorStore::defaultStateURL())) << "nothing written before the first save";
}

}  // namespace
}  // namespace tallyglass
