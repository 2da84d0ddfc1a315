/*
 * Tests the tray item over a private message bus, seen from outside as a tray host sees it. A mock
 * watcher accepts the registration, HostView reads properties and calls methods over a second
 * connection, and signal counters note what is announced. The item lives on the same thread as the
 * test, so a call to it has to keep the event loop running, and a change that travels over the bus
 * is waited for before it is checked. Without a watcher the item uses a plain tray icon, and the
 * tests also follow it between the two.
 */
#include "app/tray/TrayIcon.hpp"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/keepawake/KeepAwakeController.hpp"
#include "app/tray/MenuBarLabelView.hpp"
#include "app/support/AppFakes.hpp"
#include "app/support/DbusSignalCounter.hpp"
#include "platform/support/DbusMockFixture.hpp"

namespace tallyglass {
namespace {

using test::DbusMock;
using test::PrivateDbusBus;

// A client of the tray item on a connection of its own, as a tray host is.
class HostView {
public:
    // Qt keeps connections by name for the whole process, so only one HostView can be in use at a
    // time.
    explicit HostView(const PrivateDbusBus& bus)
        : m_connection(QDBusConnection::connectToBus(bus.address(), QStringLiteral("tray-host")))
    {
    }
    // Frees the name. Otherwise the next test's connectToBus would get back the connection to this
    // test's bus.
    ~HostView() { QDBusConnection::disconnectFromBus(QStringLiteral("tray-host")); }
    HostView(const HostView&) = delete;
    HostView& operator=(const HostView&) = delete;

    [[nodiscard]] QVariant property(const QString& service, const QString& name) const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(service, TrayIcon::itemPath,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << name;
        // The item answers from this thread's event loop, so the call must keep it running.
        const QDBusMessage reply = m_connection.call(get, QDBus::BlockWithGui);
        // An error gives an invalid variant, which read() turns into a default value. A missing
        // property therefore shows up as a failed comparison in the test.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        // Get returns the value wrapped in a D-Bus variant, which is taken off here.
        return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
    }

    template <typename T>
    [[nodiscard]] T read(const QString& service, const QString& name) const
    {
        // Structures and arrays arrive still in D-Bus form, and qdbus_cast unpacks them, where
        // qvariant_cast alone would not. T has to be a type known to Qt's D-Bus layer.
        return qdbus_cast<T>(property(service, name));
    }

    // Counts from this call on, for as long as the returned object lives, so it has to be set up
    // before the change it should hear.
    [[nodiscard]] std::unique_ptr<apptest::DbusSignalCounter> watch(const QString& service, const QString& name) const
    {
        return std::make_unique<apptest::DbusSignalCounter>(m_connection, service, TrayIcon::itemPath,
                                                            QStringLiteral("org.kde.StatusNotifierItem"), name);
    }

    // Blocks until the item has replied, so a test can look at the effect right afterwards.
    void activate(const QString& service, int x, int y) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service, TrayIcon::itemPath,
                                                           QStringLiteral("org.kde.StatusNotifierItem"),
                                                           QStringLiteral("Activate"));
        call << x << y;
        (void)m_connection.call(call, QDBus::BlockWithGui);
    }

private:
    QDBusConnection m_connection;
};

// The mock serves the watcher's name until it is stopped or destroyed. Tests declare the bus
// before it, so the bus outlives it.
std::unique_ptr<DbusMock> startWatcher(PrivateDbusBus& bus)
{
    return DbusMock::fromTemplate(bus, QStringLiteral(TALLYGLASS_TEST_FIXTURES "/dbusmock/status_notifier_watcher.py"),
                                  TrayIcon::watcherService);
}

// The service names registered with the watcher.
QStringList registeredItems(const DbusMock& watcher)
{
    const QDBusMessage reply =
        watcher.call(TrayIcon::watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                     {TrayIcon::watcherService, QStringLiteral("RegisteredStatusNotifierItems")});
    // An error without arguments reads as no registered items.
    if (reply.arguments().isEmpty()) {
        return {};
    }
    return qdbus_cast<QStringList>(qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant());
}

TEST(TrayIcon, RegistersWithTheWatcherAndServesItsProperties)
{
    PrivateDbusBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();
    auto watcher = startWatcher(bus);
    ASSERT_TRUE(watcher->isRunning()) << watcher->errorText().toStdString();

    TrayIcon item{bus.connection()};
    // Set before show(), so these values must already be there when a host first asks for them.
    item.setLabel(QStringLiteral("$17.50"));
    item.setToolTip(QStringLiteral("$17.50. Connected. Keep awake off"));
    item.setIcon(MenuBarLabelView::iconImages("key", Qt::white));
    item.show();
    ASSERT_TRUE(test::pollUntil([&] { return item.isRegistered(); }));
    // Comparing the whole list also shows that the item registered exactly once and under its own
    // name.
    EXPECT_EQ(registeredItems(*watcher), QStringList{item.serviceName()});
    EXPECT_FALSE(item.usesFallback());
    EXPECT_TRUE(bus.hasOwner(item.serviceName()));

    const HostView host{bus};
    const QString service = item.serviceName();
    EXPECT_EQ(host.read<QString>(service, QStringLiteral("Title")), QStringLiteral("Tallyglass"));
    EXPECT_EQ(host.read<QString>(service, QStringLiteral("XAyatanaLabel")), QStringLiteral("$17.50"));
    EXPECT_EQ(host.read<QString>(service, QStringLiteral("Status")), QStringLiteral("Active"));
    EXPECT_FALSE(host.read<bool>(service, QStringLiteral("ItemIsMenu")));
    const auto toolTip = host.read<SniToolTip>(service, QStringLiteral("ToolTip"));
    EXPECT_EQ(toolTip.title, QStringLiteral("Tallyglass"));
    EXPECT_EQ(toolTip.description, QStringLiteral("$17.50. Connected. Keep awake off"));

    const auto pixmaps = host.read<SniIconPixmapList>(service, QStringLiteral("IconPixmap"));
    ASSERT_EQ(pixmaps.size(), 4);
    // Four bytes per pixel with no padding at the end of a row.
    for (const auto& pixmap : pixmaps) {
        EXPECT_EQ(pixmap.bytes.size(), pixmap.width * pixmap.height * 4);
    }
    EXPECT_EQ(pixmaps.constLast().height, 48);
    // The pixels arrive as they were drawn: ARGB in network byte order.
    const QImage sent = MenuBarLabelView::iconImages("key", Qt::white).constLast().convertToFormat(
        QImage::Format_ARGB32);
    EXPECT_EQ(pixmaps.constLast().toImage(), sent);

    std::vector<QPoint> activations;
    QObject::connect(&item, &TrayIcon::activationRequested, [&](QPoint at) { activations.push_back(at); });
    // One call with a real position and one with zeros. QPoint's isNull() is true only for (0, 0),
    // so the second must arrive unchanged as a null point.
    host.activate(service, 640, 12);
    host.activate(service, 0, 0);
    ASSERT_EQ(activations.size(), 2U);
    EXPECT_EQ(activations.at(0), QPoint(640, 12));
    EXPECT_TRUE(activations.at(1).isNull());
}

TEST(TrayIcon, FallsBackToAPlainTrayIconWithoutAWatcherAndMovesOverWhenOneAppears)
{
    PrivateDbusBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();

    TrayIcon item{bus.connection()};
    item.setToolTip(QStringLiteral("Setup needed. Keep awake off"));
    item.setIcon(MenuBarLabelView::iconImages(std::nullopt, Qt::white));
    item.show();
    // No waiting here: with no watcher on the bus, the plain icon must be in use as soon as show()
    // returns.
    ASSERT_TRUE(item.usesFallback());
    EXPECT_FALSE(item.isRegistered());
    EXPECT_EQ(item.fallbackIcon()->toolTip(), QStringLiteral("Setup needed. Keep awake off"));
    EXPECT_FALSE(item.fallbackIcon()->icon().isNull());
    // The plain icon has to follow later changes too, not just the values it was created with.
    item.setToolTip(QStringLiteral("Connected. Keep awake on"));
    EXPECT_EQ(item.fallbackIcon()->toolTip(), QStringLiteral("Connected. Keep awake on"));

    auto watcher = startWatcher(bus);
    ASSERT_TRUE(watcher->isRunning()) << watcher->errorText().toStdString();
    // Nothing calls show() again, so the item has to notice the new watcher by itself.
    ASSERT_TRUE(test::pollUntil([&] { return item.isRegistered(); }));
    EXPECT_FALSE(item.usesFallback());
    EXPECT_EQ(registeredItems(*watcher), QStringList{item.serviceName()});

    watcher->stop();
    // Losing the watcher has to bring the plain icon back, so the move works in both directions.
    ASSERT_TRUE(test::pollUntil([&] { return item.usesFallback(); }));
    EXPECT_FALSE(item.isRegistered());
}

// Sets whether a host is registered with the watcher, and announces the
// change as a watcher does.
bool setWatcherHost(const DbusMock& watcher, bool registered)
{
    // The property is set before the signal is sent, so an item that reads it on hearing the
    // signal finds the new value.
    const QDBusMessage set =
        watcher.call(TrayIcon::watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                     {TrayIcon::watcherService, QStringLiteral("IsStatusNotifierHostRegistered"),
                      QVariant::fromValue(QDBusVariant{registered})});
    const QDBusMessage announced = watcher.callMock(
        QStringLiteral("EmitSignal"),
        {TrayIcon::watcherService,
         registered ? QStringLiteral("StatusNotifierHostRegistered") : QStringLiteral("StatusNotifierHostUnregistered"),
         QString{}, QVariant::fromValue(QVariantList{})},
        TrayIcon::watcherPath);
    // True only if the mock accepted both calls, so a test stops here and does not wait for a
    // change that was not announced.
    return set.type() == QDBusMessage::ReplyMessage && announced.type() == QDBusMessage::ReplyMessage;
}

// Lets the loop run, timers included, until `condition` holds or 20 s passed.
bool runUntil(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline{20000};
    // The condition is tested before the deadline, so one that already holds returns without
    // running the loop.
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Runs the loop for about 20 ms at a time, so timers and bus messages are handled between
        // two looks at the condition.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

TEST(TrayIcon, KnowsWhetherATrayHostShowsIt)
{
    struct Case {
        const char* desktop;
        bool watcher;
        bool watcherHasHost;
        bool xembedTray;
        bool shown;
    };
    // The last case sets a working XEmbed tray against a watcher without a host. The watcher wins,
    // so the expected answer is false.
    for (const auto& [desktop, watcher, watcherHasHost, xembedTray, shown] : std::vector<Case>{
             {"neither a watcher nor an XEmbed tray", false, false, false, false},
             {"an XEmbed tray alone", false, false, true, true},
             {"a watcher with a host", true, true, false, true},
             // The item went to the watcher, which shows it nowhere.
             {"a watcher without a host", true, false, true, false},
         }) {
        SCOPED_TRACE(desktop);
        PrivateDbusBus bus;
        ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();
        std::unique_ptr<DbusMock> running;
        if (watcher) {
            running = startWatcher(bus);
            ASSERT_TRUE(running->isRunning()) << running->errorText().toStdString();
            // Done before the item exists, so its first look at the watcher already finds the
            // final setting.
            ASSERT_TRUE(setWatcherHost(*running, watcherHasHost));
        }
        // The second argument stands in for the search for an XEmbed tray, so the result does not
        // depend on the machine's desktop.
        TrayIcon item{bus.connection(), [tray = xembedTray] { return tray; }};
        item.show();
        // The answer is empty until the item has found out, so wait for a value before comparing
        // it.
        ASSERT_TRUE(runUntil([&] { return item.hostShowsItem().has_value(); }));
        EXPECT_EQ(item.hostShowsItem(), shown);
        // With a watcher the item registers even when no host is there. Being registered is
        // therefore not the same as being visible.
        EXPECT_EQ(item.isRegistered(), watcher);
    }
}

TEST(TrayIcon, FollowsTrayHostsComingAndGoing)
{
    PrivateDbusBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();
    auto watcher = startWatcher(bus);
    ASSERT_TRUE(watcher->isRunning()) << watcher->errorText().toStdString();
    ASSERT_TRUE(setWatcherHost(*watcher, false));
    bool xembedTray = false;
    // Captured by reference, so the test can make the XEmbed tray come and go while the item
    // lives.
    TrayIcon item{bus.connection(), [&xembedTray] { return xembedTray; }};
    // Counted from before show(). The answer goes from unknown to no, yes and no, and later
    // through the XEmbed tray to yes, no and yes, which makes six. The watcher's leaving adds
    // none, because the answer is already no.
    int changes = 0;
    QObject::connect(&item, &TrayIcon::hostChanged, [&changes] { ++changes; });
    item.show();
    // Comparing the optional with false is not the same as negating it: an answer that is still
    // empty does not equal false, so this waits for a definite no.
    ASSERT_TRUE(runUntil([&] { return item.hostShowsItem() == false; }));

    // A panel that starts, quits and starts again.
    ASSERT_TRUE(setWatcherHost(*watcher, true));
    ASSERT_TRUE(runUntil([&] { return item.hostShowsItem() == true; }));
    ASSERT_TRUE(setWatcherHost(*watcher, false));
    ASSERT_TRUE(runUntil([&] { return item.hostShowsItem() == false; }));

    // The watcher goes, and with no XEmbed tray the plain icon shows nowhere.
    watcher->stop();
    ASSERT_TRUE(runUntil([&] { return item.usesFallback(); }));
    EXPECT_EQ(item.hostShowsItem(), false);

    // An XEmbed tray is seen at once when asked, else at the next look.
    xembedTray = true;
    // Asks for the state now and does not wait for the next regular look. The change it finds is
    // announced like the others.
    EXPECT_EQ(item.hostShowsItemNow(), true);
    xembedTray = false;
    ASSERT_TRUE(runUntil([&] { return item.hostShowsItem() == false; }));
    xembedTray = true;
    ASSERT_TRUE(runUntil([&] { return item.hostShowsItem() == true; }));
    // Each change told once.
    EXPECT_EQ(changes, 6);
}

TEST(TrayIcon, LabelTooltipAndIconFollowTheStoreAndKeepAwake)
{
    PrivateDbusBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();
    auto watcher = startWatcher(bus);
    ASSERT_TRUE(watcher->isRunning()) << watcher->errorText().toStdString();

    const auto log = std::make_shared<std::vector<std::string>>();
    auto store = apptest::makeStore(log);
    auto awake = apptest::makeKeepAwake(log);
    TrayIcon item{bus.connection()};
    // Declared after the store, the controller and the item it is given, so it is destroyed before
    // them.
    MenuBarLabelView label{*store, *awake, item, {}, {}};
    item.show();
    ASSERT_TRUE(test::pollUntil([&] { return item.isRegistered(); }));

    const HostView host{bus};
    const QString service = item.serviceName();
    // Scales the first pixmap to a height of 14, the units of the icon's canvas, whatever size was
    // sent. The result is 33 with a symbol and 18 for the mark alone.
    const auto iconWidth = [&] {
        const auto first = host.read<SniIconPixmapList>(service, QStringLiteral("IconPixmap")).constFirst();
        return qRound(first.width * 14.0 / first.height);
    };
    EXPECT_EQ(host.read<QString>(service, QStringLiteral("XAyatanaLabel")), QString{});
    EXPECT_EQ(host.read<SniToolTip>(service, QStringLiteral("ToolTip")).description,
              QStringLiteral("Setup needed. Keep awake off"));
    EXPECT_EQ(iconWidth(), 33);  // the key beside the mark

    // What a tray host hears on the bus.
    const auto labelSignals = host.watch(service, QStringLiteral("XAyatanaNewLabel"));
    const auto iconSignals = host.watch(service, QStringLiteral("NewIcon"));
    const auto toolTipSignals = host.watch(service, QStringLiteral("NewToolTip"));
    // A counter that failed to connect would stay at 0 and look like a missing signal.
    ASSERT_TRUE(labelSignals->isConnected() && iconSignals->isConnected() && toolTipSignals->isConnected());
    // The account, the key and the reading change in one step, so the label should go from empty
    // to $17.50 with no stage between.
    store->changeState([&](PersistedMonitorState& state) {
        state.configuration.openRouterEnabledOverride = true;
        state.profile.hasStoredKey = true;
        UsageSnapshot snapshot;
        // Dated at the store's own time, so the reading counts as fresh and the state is
        // Connected.
        snapshot.capturedAt = store->now();
        snapshot.totalCredits = 30;
        snapshot.accountTotalUsage = 12.5;
        state.snapshots.push_back(snapshot);
    });
    EXPECT_EQ(host.read<QString>(service, QStringLiteral("XAyatanaLabel")), QStringLiteral("$17.50"));
    EXPECT_TRUE(host.read<SniToolTip>(service, QStringLiteral("ToolTip"))
                    .description.startsWith(QStringLiteral("$17.50. Connected. Last updated ")));
    EXPECT_EQ(iconWidth(), 18);  // nothing to report: the mark alone
    // Signals reach the counters through the bus, so wait for the first of each kind. The exact
    // counts after that show that the change was not announced twice by then.
    ASSERT_TRUE(test::pollUntil([&] { return labelSignals->count() > 0 && iconSignals->count() > 0; }));
    EXPECT_EQ(labelSignals->count(), 1);
    EXPECT_EQ(labelSignals->lastArguments().value(0), QStringLiteral("$17.50"));
    EXPECT_EQ(iconSignals->count(), 1);
    // Only a lower bound, so the tooltip may be announced more than once for a single change.
    EXPECT_GE(toolTipSignals->count(), 1);

    // This change comes from the controller and not from the store, so it shows that the label
    // view follows both.
    awake->start(KeepAwakeDuration::untilStopped);
    ASSERT_TRUE(awake->isActive());
    EXPECT_EQ(iconWidth(), 33);  // the cup beside the mark
    EXPECT_TRUE(host.read<SniToolTip>(service, QStringLiteral("ToolTip"))
                    .description.endsWith(QStringLiteral("Keep awake on")));
}

}  // namespace
}  // namespace tallyglass
