/*
 * Runs the keep-awake backend against mocked system services and reads the effect back from the
 * mocks: the inhibitor list from logind, the call counts from the screen saver. Sleep assertions
 * and battery state go over the system bus, display assertions over the session bus, each bus
 * private to the test. The mocks must be up before a test acquires anything, which SetUp sees to.
 * The table at the end checks the battery arithmetic on plain property maps, with no bus at all.
 */
#include "platform/LinuxKeepAwakePowerBackend.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include "platform/support/DbusMockFixture.hpp"

namespace tallyglass {
namespace {

using test::DbusMock;
using test::PrivateDbusBus;

// Each is a name on the bus. The UPower and screen saver names serve as interface names too, while
// logind's calls go to its Manager interface.
const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString upower = QStringLiteral("org.freedesktop.UPower");
const QString screenSaver = QStringLiteral("org.freedesktop.ScreenSaver");

// The text fields of one entry in logind's inhibitor list.
struct Inhibitor {
    QString what;
    QString who;
    QString why;
    QString mode;
};

// A system bus with logind and UPower, a session bus with a screen saver.
class LinuxKeepAwakePowerBackendTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests can use the mocks without
    // checking them again.
    void SetUp() override
    {
        ASSERT_TRUE(systemBus.isRunning()) << systemBus.errorText().toStdString();
        ASSERT_TRUE(sessionBus.isRunning()) << sessionBus.errorText().toStdString();
        logind = DbusMock::fromTemplate(systemBus, QStringLiteral("logind"), login1);
        ASSERT_TRUE(logind->isRunning()) << logind->errorText().toStdString();
        // UPower starts out on battery, which is the state the battery test expects before it
        // changes anything.
        upowerMock = DbusMock::fromTemplate(systemBus, QStringLiteral("upower"), upower,
                                            QStringLiteral(R"({"OnBattery": true})"));
        ASSERT_TRUE(upowerMock->isRunning()) << upowerMock->errorText().toStdString();
        screenSaverMock = DbusMock::bare(sessionBus, screenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                         screenSaver);
        ASSERT_TRUE(screenSaverMock->isRunning()) << screenSaverMock->errorText().toStdString();
        // Inhibit hands out the cookie 7, which a later test expects to get back in UnInhibit.
        ASSERT_TRUE(screenSaverMock->addMethod(screenSaver, QStringLiteral("Inhibit"), QStringLiteral("ss"),
                                               QStringLiteral("u"), QStringLiteral("ret = 7")));
        ASSERT_TRUE(screenSaverMock->addMethod(screenSaver, QStringLiteral("UnInhibit"), QStringLiteral("u"),
                                               QString(), QString()));
    }

    LinuxKeepAwakePowerBackend backend() const
    {
        return LinuxKeepAwakePowerBackend(systemBus.connection(), sessionBus.connection());
    }

    // Asks the mocked logind for its current inhibitors and unpacks the reply by hand. A failed
    // call returns an empty list but also records a test failure, so a test that expects no
    // inhibitors cannot pass on an error.
    std::vector<Inhibitor> inhibitors() const
    {
        const auto reply = logind->call(QStringLiteral("/org/freedesktop/login1"),
                                        QStringLiteral("org.freedesktop.login1.Manager"),
                                        QStringLiteral("ListInhibitors"));
        std::vector<Inhibitor> result;
        if (reply.type() != QDBusMessage::ReplyMessage) {
            ADD_FAILURE() << reply.errorMessage().toStdString();
            return result;
        }
        // QDBusArgument is read in sequence, so the begin, read and end calls must follow the
        // layout of the reply: an array of structures with four strings and two unsigned numbers.
        const auto list = reply.arguments().constFirst().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            Inhibitor inhibitor;
            // The last two fields of the structure are read to complete it and then dropped.
            uint uid = 0;
            uint pid = 0;
            list.beginStructure();
            list >> inhibitor.what >> inhibitor.who >> inhibitor.why >> inhibitor.mode >> uid >> pid;
            list.endStructure();
            result.push_back(inhibitor);
        }
        list.endArray();
        return result;
    }

    // Adds a battery to the running UPower mock. The qlonglong makes the last argument travel as a
    // 64-bit integer.
    void addBattery(const QString& name, double percent) const
    {
        const auto reply = upowerMock->callMock(QStringLiteral("AddDischargingBattery"),
                                                {name, QStringLiteral("Battery"), percent, qlonglong{3600}});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // Changes the property through the standard Properties interface. Its Set method takes the
    // value as a D-Bus variant, hence the QDBusVariant around the bool.
    void setOnBattery(bool onBattery) const
    {
        const auto reply =
            upowerMock->call(QStringLiteral("/org/freedesktop/UPower"), QStringLiteral("org.freedesktop.DBus.Properties"),
                             QStringLiteral("Set"),
                             {upower, QStringLiteral("OnBattery"), QVariant::fromValue(QDBusVariant(onBattery))});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // The buses are declared before the mocks because members are destroyed in reverse order: each
    // mock goes while its bus is still there.
    PrivateDbusBus systemBus;
    PrivateDbusBus sessionBus;
    std::unique_ptr<DbusMock> logind;
    std::unique_ptr<DbusMock> upowerMock;
    std::unique_ptr<DbusMock> screenSaverMock;
};

TEST_F(LinuxKeepAwakePowerBackendTest, SystemAssertionIsALogindInhibitorHeldUntilReleased)
{
    auto power = backend();
    // The assertion object stands for the inhibitor: logind lists it as long as the object holds
    // it, with "block" as its mode.
    auto assertion = power.acquireAssertion(KeepAwakeAssertionKind::system);
    const auto held = inhibitors();
    ASSERT_EQ(held.size(), 1U);
    EXPECT_EQ(held[0].what, "sleep:idle");
    EXPECT_EQ(held[0].who, "Tallyglass");
    EXPECT_EQ(held[0].why, "Tallyglass: user requested keep awake");
    EXPECT_EQ(held[0].mode, "block");

    assertion->release();
    // logind notices the closed descriptor on its own time.
    EXPECT_TRUE(test::pollUntil([&] { return inhibitors().empty(); }));
    // A second release has nothing left to give back and must not throw.
    EXPECT_NO_THROW(assertion->release());
}

TEST_F(LinuxKeepAwakePowerBackendTest, DroppingAnAssertionGivesItBack)
{
    auto power = backend();
    {
        // Two assertions of the same kind are two inhibitors in logind, not one shared between
        // them. Both end with this scope, without a call to release().
        auto first = power.acquireAssertion(KeepAwakeAssertionKind::system);
        auto second = power.acquireAssertion(KeepAwakeAssertionKind::system);
        EXPECT_EQ(inhibitors().size(), 2U);
    }
    EXPECT_TRUE(test::pollUntil([&] { return inhibitors().empty(); }));

    {
        // Acquired and dropped at once, so the destructor is what sends UnInhibit.
        auto display = power.acquireAssertion(KeepAwakeAssertionKind::display);
    }
    // The drop sends UnInhibit without waiting; a later call on the same bus comes after it.
    EXPECT_EQ(screenSaverMock->callCount(QStringLiteral("UnInhibit")), 1);
}

TEST_F(LinuxKeepAwakePowerBackendTest, DisplayAssertionInhibitsTheScreenSaverByCookie)
{
    auto power = backend();
    auto assertion = power.acquireAssertion(KeepAwakeAssertionKind::display);
    EXPECT_EQ(screenSaverMock->callCount(QStringLiteral("Inhibit")), 1);
    EXPECT_TRUE(inhibitors().empty()) << "the display option takes no logind inhibitor";

    // Releasing fails while the screen saver refuses, and is retried on the next call.
    ASSERT_TRUE(screenSaverMock->addMethod(
        screenSaver, QStringLiteral("UnInhibit"), QStringLiteral("u"), QString(),
        QStringLiteral("raise dbus.exceptions.DBusException('busy', name='org.example.Busy')")));
    try {
        // The screen saver's refusal reaches the caller as an exception that carries the D-Bus
        // error name. The assertion must keep its cookie through this, or the retry below would
        // have nothing to send.
        assertion->release();
        FAIL() << "release should have failed";
    } catch (const KeepAwakePowerError& error) {
        EXPECT_EQ(error.errorDescription(), "The system could not end keep awake (org.example.Busy).");
    }
    // The new body raises an error for a cookie other than 7, so the retry succeeds only if it
    // sends the one Inhibit returned.
    ASSERT_TRUE(screenSaverMock->addMethod(screenSaver, QStringLiteral("UnInhibit"), QStringLiteral("u"), QString(),
                                           QStringLiteral("assert args[0] == 7")));
    EXPECT_NO_THROW(assertion->release());
    EXPECT_NO_THROW(assertion->release());
    // Three releases make two calls: the refused one and the accepted one. The third finds the
    // assertion already given back and sends nothing.
    EXPECT_EQ(screenSaverMock->callCount(QStringLiteral("UnInhibit")), 2);
}

TEST_F(LinuxKeepAwakePowerBackendTest, AScreenSaverThatLeftTheBusHoldsNothing)
{
    auto power = backend();
    auto assertion = power.acquireAssertion(KeepAwakeAssertionKind::display);
    // An inhibition ends with the program that kept it, so a release with no receiver counts as
    // done and does not throw.
    screenSaverMock->stop();
    EXPECT_NO_THROW(assertion->release());
}

TEST_F(LinuxKeepAwakePowerBackendTest, MissingServicesRefuseTheAssertion)
{
    // With both services stopped, neither name has an owner on its bus, and the bus itself answers
    // with ServiceUnknown.
    logind->stop();
    screenSaverMock->stop();
    auto power = backend();
    // Each kind depends on a different service, logind or the screen saver, and both must report
    // its absence in the same words.
    for (const auto kind : {KeepAwakeAssertionKind::system, KeepAwakeAssertionKind::display}) {
        try {
            (void)power.acquireAssertion(kind);
            ADD_FAILURE() << "acquire should have failed";
        } catch (const KeepAwakePowerError& error) {
            EXPECT_EQ(error.operation(), "start keep awake");
            EXPECT_EQ(error.errorDescription(),
                      "The system could not start keep awake (org.freedesktop.DBus.Error.ServiceUnknown).");
        }
    }
}

TEST_F(LinuxKeepAwakePowerBackendTest, BatteryStateFollowsUPower)
{
    auto power = backend();
    // The power source is known here but the charge is not, so the state has a value and its
    // percentage is empty.
    EXPECT_EQ(power.batteryState(), (KeepAwakeBatteryState{true, std::nullopt})) << "no battery device yet";

    addBattery(QStringLiteral("BAT0"), 45);
    EXPECT_EQ(power.batteryState(), (KeepAwakeBatteryState{true, 45}));

    addBattery(QStringLiteral("BAT1"), 95);
    // The two batteries are reported as one charge: (45 + 95) / 2 = 70.
    EXPECT_EQ(power.batteryState(), (KeepAwakeBatteryState{true, 70}));

    // On mains power the charge is still reported; only the flag changes.
    setOnBattery(false);
    EXPECT_EQ(power.batteryState(), (KeepAwakeBatteryState{false, 70}));

    upowerMock->stop();
    // Without UPower not even the power source is known, so the whole state is missing, not just
    // the percentage.
    EXPECT_EQ(power.batteryState(), std::nullopt);
}

// Builds the properties of a battery that counts: type 2, powering the machine and present. The
// energies are QVariants so that a case can also pass text or NaN.
QVariantMap battery(QVariant energy, QVariant energyFull)
{
    return {{QStringLiteral("Type"), QVariant::fromValue(2U)},
            {QStringLiteral("PowerSupply"), true},
            {QStringLiteral("IsPresent"), true},
            {QStringLiteral("Energy"), std::move(energy)},
            {QStringLiteral("EnergyFull"), std::move(energyFull)}};
}

// Returns a copy of the device with one property changed. An invalid value, which is what {} gives
// in the table, removes the property, so a case can tell "absent" from "false".
QVariantMap with(QVariantMap device, const QString& key, QVariant value)
{
    if (value.isValid()) {
        device.insert(key, std::move(value));
    } else {
        device.remove(key);
    }
    return device;
}

TEST(BatteryStateFromUPower, SumsTheBatteriesThatPowerTheMachine)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        QVariant onBattery;
        QList<QVariantMap> devices;
        std::optional<KeepAwakeBatteryState> expected;
    };
    // The percentage is total energy over total capacity, rounded down and held to 100: (30 + 40)
    // / (50 + 50) gives 70, 1999 / 2000 gives 99, and 120 / 100 gives 100. A battery with an
    // unusable reading drops out with its capacity too, so the negative one leaves 20 / 40 = 50,
    // not 20 / 90. A missing IsPresent keeps the battery; only an explicit false drops it. If the
    // power source is not a Boolean there is no state, however good the battery data.
    const Case cases[] = {
        {"one battery", true, {battery(45.0, 100.0)}, KeepAwakeBatteryState{true, 45}},
        {"two batteries", true, {battery(30.0, 50.0), battery(40.0, 50.0)}, KeepAwakeBatteryState{true, 70}},
        {"rounded down", true, {battery(1999.0, 2000.0)}, KeepAwakeBatteryState{true, 99}},
        {"over-full counts as full", true, {battery(120.0, 100.0)}, KeepAwakeBatteryState{true, 100}},
        {"empty maximum left out", true, {battery(10.0, 0.0)}, KeepAwakeBatteryState{true, std::nullopt}},
        {"negative charge left out", true, {battery(-1.0, 50.0), battery(20.0, 40.0)},
         KeepAwakeBatteryState{true, 50}},
        {"missing capacity left out", true, {with(battery(10.0, 50.0), QStringLiteral("Energy"), {})},
         KeepAwakeBatteryState{true, std::nullopt}},
        {"not a number left out", true, {battery(nan, 50.0)}, KeepAwakeBatteryState{true, std::nullopt}},
        {"text capacity left out", true, {battery(QStringLiteral("10"), 50.0)},
         KeepAwakeBatteryState{true, std::nullopt}},
        {"mains without battery", false, {}, KeepAwakeBatteryState{false, std::nullopt}},
        {"absent battery ignored", true,
         {with(battery(5.0, 100.0), QStringLiteral("IsPresent"), false), battery(80.0, 100.0)},
         KeepAwakeBatteryState{true, 80}},
        {"presence unknown kept", true, {with(battery(60.0, 100.0), QStringLiteral("IsPresent"), {})},
         KeepAwakeBatteryState{true, 60}},
        {"peripheral battery ignored", true, {with(battery(5.0, 100.0), QStringLiteral("PowerSupply"), false)},
         KeepAwakeBatteryState{true, std::nullopt}},
        {"mains adapter ignored", true,
         {with(battery(5.0, 100.0), QStringLiteral("Type"), QVariant::fromValue(1U)), battery(33.0, 100.0)},
         KeepAwakeBatteryState{true, 33}},
        {"no power information", QVariant(), {battery(45.0, 100.0)}, std::nullopt},
        {"power source not a Boolean", QStringLiteral("true"), {battery(45.0, 100.0)}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(batteryStateFromUPower(c.onBattery, c.devices), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tallyglass
