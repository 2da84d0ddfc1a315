// The keyring when its Secret Service takes calls and never answers them, as
// a hung daemon or a keyring waiting for its password does: the store starts
// at once, the event loop keeps turning while the read waits, and neither the
// read nor quitting waits for an answer that does not come.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUuid>

#include "platform/KeychainStore.hpp"
#include "platform/support/DbusMockFixture.hpp"
#include "store/MonitorStore.hpp"
#include "support/HangGuard.hpp"

namespace tallyglass {
namespace {

using namespace std::chrono_literals;

constexpr const char* secretInterface = "org.freedesktop.Secret.Service";

// A Secret Service on `bus` whose every method sleeps instead of answering.
std::unique_ptr<test::DbusMock> silentSecretService(test::PrivateDbusBus& bus)
{
    auto service = test::DbusMock::bare(bus, QStringLiteral("org.freedesktop.secrets"),
                                        QStringLiteral("/org/freedesktop/secrets"), QString::fromLatin1(secretInterface));
    if (!service->isRunning()) {
        return service;
    }
    const struct {
        const char* name;
        const char* in;
        const char* out;
    } methods[] = {
        {"OpenSession", "sv", "vo"},         {"SearchItems", "a{ss}", "aoao"}, {"Unlock", "ao", "aoo"},
        {"GetSecrets", "aoo", "a{o(oayays)}"}, {"ReadAlias", "s", "o"},
    };
    for (const auto& m : methods) {
        if (!service->addMethod(QString::fromLatin1(secretInterface), QString::fromLatin1(m.name),
                                QString::fromLatin1(m.in), QString::fromLatin1(m.out),
                                QStringLiteral("time.sleep(3600)"))) {
            service->stop();
            break;
        }
    }
    return service;
}

// Counts a short timer's firings and the longest time between two of them.
class Heartbeat {
public:
    Heartbeat()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_beats > 0) {
                m_longestGapMs = std::max(m_longestGapMs, m_sinceLast.restart());
            } else {
                m_sinceLast.start();
            }
            ++m_beats;
        });
        m_timer.start();
    }
    [[nodiscard]] int beats() const { return m_beats; }
    [[nodiscard]] qint64 longestGapMs() const { return m_longestGapMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    int m_beats = 0;
    qint64 m_longestGapMs = 0;
};

void spinUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline{20000};
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

TEST(SilentSecretService, TheStoreStartsAndTheEventLoopTurnsWhileTheReadWaits)
{
    test::PrivateDbusBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();
    const auto service = silentSecretService(bus);
    ASSERT_TRUE(service->isRunning()) << service->errorText().toStdString();
    // This process's keyring calls go to the private bus from here on (each
    // test runs in a process of its own). GLib ends a process whose session
    // bus closes, and this one closes when the test ends.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    std::signal(SIGTERM, SIG_IGN);

    const auto keychain = std::make_shared<KeychainStore>(
        "io.github.tallyglass.Tallyglass.test-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
    MonitorStoreServices services;
    services.keychain = keychain;
    PersistedMonitorState initial;
    initial.profile.hasStoredKey = true;
    initial.configuration.openRouterEnabledOverride = true;

    Heartbeat heartbeat;
    std::unique_ptr<MonitorStore> store;
    bool checked = false;
    QTimer::singleShot(0, [&] {
        store = std::make_unique<MonitorStore>(std::nullopt, initial, services, false);
        store->awaitStoredKeyCheck().then([&] { checked = true; });
    });
    const int beatsWanted = 100;
    spinUntil([&] { return store && heartbeat.beats() >= beatsWanted; });

    ASSERT_TRUE(store);
    EXPECT_GE(heartbeat.beats(), beatsWanted);
    EXPECT_LT(heartbeat.longestGapMs(), 5000) << "the main thread waited on the keyring";
    EXPECT_FALSE(checked) << "the silent service answered";
    EXPECT_TRUE(store->state().profile.hasStoredKey) << "the file's word stands until the keyring answers";

    {
        // Quitting does not wait for the answer either, which would take the
        // keyring call's whole minute.
        const test::HangGuard guard{"the store's end while the keyring is silent", std::chrono::seconds{10}};
        store.reset();
    }

    // Nor does a caller of the keyring that stops waiting.
    std::stop_source stop;
    std::atomic<bool> cancelled{false};
    std::thread reader{[&] {
        try {
            (void)keychain->loadDeepSeekAPIKey(stop.get_token());
        } catch (const CancellationError&) {
            cancelled = true;
        }
    }};
    std::this_thread::sleep_for(200ms);
    stop.request_stop();
    reader.join();
    EXPECT_TRUE(cancelled);
}

}  // namespace
}  // namespace tallyglass
