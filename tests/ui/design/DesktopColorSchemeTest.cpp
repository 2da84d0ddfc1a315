/*
 * Runs a DesktopColorScheme watcher against a private session bus, on which dbusmock plays the
 * settings portal. The fixture starts the bus daemon, reads its address and connects to it;
 * startPortal puts the mock on the same bus, and the announce methods make it emit SettingChanged.
 * A test first puts the shared Appearance into a known state, builds a watcher, waits for its
 * ready signal, then checks what reached Appearance and, in the longest test, the application
 * palette. D-Bus signals arrive through the event loop, so the waits go through spinUntil.
 */
#include "ui/design/DesktopColorScheme.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include "ui/design/Appearance.hpp"

namespace tallyglass {
namespace {

// Runs `loop` until `done` holds or a generous guard runs out.
template <typename Done>
bool spinUntil(Done done, int guardMs = 10'000)
{
    // A nested event loop keeps signals and D-Bus traffic flowing while the condition is polled
    // every 5 ms.
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(guardMs);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(5);
    // A condition that already holds returns at once, without running the loop.
    if (!done()) {
        loop.exec();
    }
    // Asked once more instead of noting which timer ended the loop, so a condition met just as the
    // guard ran out still counts.
    return done();
}

// A private session bus with a mocked settings portal on it.
class PortalFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        // The address goes to standard output, descriptor 1, where QProcess can read it. Without
        // forking, the daemon stays our direct child, so terminate() in TearDown reaches it.
        m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        m_daemon.start();
        ASSERT_TRUE(m_daemon.waitForStarted());
        // readLine() does not wait for data, so the address has to have arrived first.
        ASSERT_TRUE(m_daemon.waitForReadyRead(10'000));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        ASSERT_FALSE(m_address.isEmpty());
        // A connection of its own, apart from the user's session bus. Its name is the key TearDown
        // closes it by, so the two strings must match.
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, QStringLiteral("portal-test")));
        ASSERT_TRUE(m_bus->isConnected());
    }

    void TearDown() override
    {
        // Qt keeps a connection open while a QDBusConnection still refers to it, so ours goes
        // before the name is disconnected.
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-test"));
        // The mock stops first, while its bus is still up. In a test that started no portal it is
        // not running and is skipped.
        for (QProcess* process : {&m_mock, &m_daemon}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(5000);
            }
        }
        // Appearance outlives the fixture, so a choice made in one test would carry over into the
        // next.
        Appearance::instance().setChoice(std::nullopt);
    }

    // Starts the portal answering `color-scheme` with `value`.
    void startPortal(quint32 value)
    {
        // The rest of the environment is kept for Python to run as usual; only the bus address is
        // replaced, which puts the mock on the private bus.
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_mock.setProcessEnvironment(env);
        m_mock.setProgram(QStringLiteral("/usr/bin/python3"));
        m_mock.setArguments({QStringLiteral("-m"), QStringLiteral("dbusmock"), DesktopColorScheme::service,
                             DesktopColorScheme::path, DesktopColorScheme::interface});
        m_mock.start();
        ASSERT_TRUE(m_mock.waitForStarted());
        // A started process has not yet claimed its name on the bus, and the AddMethod call below
        // needs the service to be there.
        ASSERT_TRUE(spinUntil([this] { return m_bus->interface()->isServiceRegistered(DesktopColorScheme::service).value(); }));
        QDBusInterface mock(DesktopColorScheme::service, DesktopColorScheme::path,
                            QStringLiteral("org.freedesktop.DBus.Mock"), *m_bus);
        // The last argument is Python that the mock runs for each Read call: a value of 1 gives
        // "ret = dbus.UInt32(1, variant_level=1)". It answers the same whatever namespace and key
        // are asked for.
        const auto read = mock.call(QStringLiteral("AddMethod"), DesktopColorScheme::interface, QStringLiteral("Read"),
                                    QStringLiteral("ss"), QStringLiteral("v"),
                                    QStringLiteral("ret = dbus.UInt32(%1, variant_level=1)").arg(value));
        ASSERT_NE(read.type(), QDBusMessage::ErrorMessage) << read.errorMessage().toStdString();
    }

    // Makes the portal announce a new `color-scheme`.
    void announce(quint32 value)
    {
        QDBusInterface mock(DesktopColorScheme::service, DesktopColorScheme::path,
                            QStringLiteral("org.freedesktop.DBus.Mock"), *m_bus);
        // The value is wrapped in QDBusVariant to travel as a variant, as the closing v of the
        // signature "ssv" demands.
        const auto reply = mock.call(
            QStringLiteral("EmitSignal"), DesktopColorScheme::interface, QStringLiteral("SettingChanged"),
            QStringLiteral("ssv"),
            QVariantList{QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                         QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)))});
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    }

    // Makes the portal announce some other setting, with a plain value.
    void announceOther(const QString& nameSpace, const QString& key, quint32 value)
    {
        // Namespace and key come from the caller, so a test can get one right and the other wrong.
        QDBusInterface mock(DesktopColorScheme::service, DesktopColorScheme::path,
                            QStringLiteral("org.freedesktop.DBus.Mock"), *m_bus);
        const auto reply =
            mock.call(QStringLiteral("EmitSignal"), DesktopColorScheme::interface, QStringLiteral("SettingChanged"),
                      QStringLiteral("ssv"),
                      QVariantList{nameSpace, key, QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)))});
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    }

    QProcess m_daemon;
    QProcess m_mock;
    QString m_address;
    // A pointer, because the connection can be made only once the daemon has given its address,
    // and must be dropped before it is disconnected by name.
    std::unique_ptr<QDBusConnection> m_bus;
};

TEST_F(PortalFixture, FollowsThePortalAndItsChanges)
{
    startPortal(1);
    Appearance& appearance = Appearance::instance();
    appearance.setChoice(std::nullopt);
    // Starts opposite to the portal's 1, which means dark, so the dark expected below can only
    // have come from the portal.
    appearance.setDesktopScheme(ColorScheme::light);
    DesktopColorScheme watcher(appearance, *m_bus);
    bool ready = false;
    // Connected after the constructor has returned, so this relies on ready being emitted later,
    // from the event loop.
    QObject::connect(&watcher, &DesktopColorScheme::ready, [&ready] { ready = true; });
    ASSERT_TRUE(spinUntil([&] { return ready; }));
    EXPECT_TRUE(watcher.followsChanges());
    EXPECT_EQ(appearance.desktopScheme(), ColorScheme::dark);
    EXPECT_EQ(Appearance::current(), ColorScheme::dark);

    // A live switch reaches every window through the appearance.
    std::vector<ColorScheme> announced;
    // The lambda refers to a local, while Appearance lives on; with the watcher as context, the
    // connection ends when the watcher does.
    QObject::connect(&appearance, &Appearance::changed, &watcher,
                     [&announced](ColorScheme scheme) { announced.push_back(scheme); });
    announce(2);
    EXPECT_TRUE(spinUntil([&] { return appearance.desktopScheme() == ColorScheme::light; }));
    EXPECT_EQ(announced, std::vector<ColorScheme>{ColorScheme::light});
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), paletteFor(ColorScheme::light).color(QPalette::Window));
    announce(1);
    EXPECT_TRUE(spinUntil([&] { return appearance.desktopScheme() == ColorScheme::dark; }));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), paletteFor(ColorScheme::dark).color(QPalette::Window));

    // Other settings change nothing.
    announceOther(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 2);
    announceOther(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 2);
    // There is no event to wait for when nothing should happen, so a condition that never holds
    // gives both signals 300 ms to arrive.
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(appearance.desktopScheme(), ColorScheme::dark);

    // Back to no preference (GNOME's dark style turned off): the platform's own
    // look again, which is light here.
    ASSERT_EQ(appearance.platformScheme(), ColorScheme::light);
    // The expectations for 0 hold only on a light platform, hence the assertion before it.
    announce(0);
    EXPECT_TRUE(spinUntil([&] { return appearance.desktopScheme() == ColorScheme::light; }));
    EXPECT_EQ(Appearance::current(), ColorScheme::light);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), paletteFor(ColorScheme::light).color(QPalette::Window));
    // One entry each for 2, 1 and 0; the two unrelated settings added none.
    EXPECT_EQ(announced, (std::vector<ColorScheme>{ColorScheme::light, ColorScheme::dark, ColorScheme::light}));

    // The application's own choice outranks the desktop.
    appearance.setChoice(ColorScheme::dark);
    // The desktop scheme is light already, so reaching dark shows that announcements are still
    // recorded while a choice is set. The choice then goes to light, against the desktop's dark.
    announce(2);
    announce(1);
    EXPECT_TRUE(spinUntil([&] { return appearance.desktopScheme() == ColorScheme::dark; }));
    appearance.setChoice(ColorScheme::light);
    EXPECT_EQ(Appearance::current(), ColorScheme::light);
}

TEST_F(PortalFixture, FollowsAPortalThatStartsAfterTheProgram)
{
    // A desktop starts its portal on first use, often after the program.
    Appearance& appearance = Appearance::instance();
    appearance.setChoice(std::nullopt);
    appearance.setDesktopScheme(ColorScheme::light);
    DesktopColorScheme watcher(appearance, *m_bus);
    bool ready = false;
    QObject::connect(&watcher, &DesktopColorScheme::ready, [&ready] { ready = true; });
    // The watcher reports ready even with no portal on the bus.
    ASSERT_TRUE(spinUntil([&] { return ready; }));
    EXPECT_EQ(appearance.desktopScheme(), ColorScheme::light);

    // Read would answer 2, light, so the dark awaited below has to come from the signal.
    startPortal(2);
    announce(1);
    EXPECT_TRUE(spinUntil([&] { return appearance.desktopScheme() == ColorScheme::dark; }));
}

TEST_F(PortalFixture, WithoutAPortalTheStartingLookStays)
{
    Appearance& appearance = Appearance::instance();
    appearance.setChoice(std::nullopt);
    // Dark rather than light, so that a fall back to light would be noticed.
    appearance.setDesktopScheme(ColorScheme::dark);
    DesktopColorScheme watcher(appearance, *m_bus);
    bool ready = false;
    QObject::connect(&watcher, &DesktopColorScheme::ready, [&ready] { ready = true; });
    ASSERT_TRUE(spinUntil([&] { return ready; }));
    EXPECT_EQ(appearance.desktopScheme(), ColorScheme::dark);
}

}  // namespace
}  // namespace tallyglass
