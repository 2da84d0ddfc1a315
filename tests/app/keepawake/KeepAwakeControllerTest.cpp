/*
 * Runs a KeepAwakeController against a fake power system and a hand-moved clock, then checks its
 * state, texts, signals and the assertions still held. A test builds the controller with make(),
 * changes the fake through the shared power pointer, moves time with advance() and calls update(),
 * because moving the clock does not notify the controller. Tests that replace power in a loop do
 * so before make(), since the backend keeps the pointer it was built with. The last tests cover
 * the countdown text, the duration values and the real clock without the fixture.
 */
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QTimer>

#include "app/keepawake/KeepAwakeController.hpp"
#include "app/keepawake/KeepAwakeDuration.hpp"
#include "app/keepawake/FakeKeepAwakePower.hpp"
#include "core/model/LocaleFormat.hpp"

namespace tallyglass {
namespace {

using test::FakePowerBackend;
using test::FakePowerSystem;
using test::ManualKeepAwakeClock;
using Kind = KeepAwakeAssertionKind;

const QString keeping = QStringLiteral("Keeping computer awake");
const QString keepingWithDisplay = QStringLiteral("Keeping computer and display awake");

// The test framework builds a new fixture for each test, so the clock, the counts and the failure
// switches do not carry over from one test to the next.
class KeepAwakeControllerTest : public ::testing::Test {
protected:
    // With automaticallyUpdates false the controller gets no tick timer, and time-based changes
    // happen only when the test calls update().
    std::unique_ptr<KeepAwakeController> make(bool automaticallyUpdates = false)
    {
        // The lambda holds its own copy of the shared pointer, so wall time follows advance()
        // together with the controller's clock. With *now at 1600 it returns wall plus (1600 -
        // 1000) * 1000 = 600000 ms, ten minutes after the start.
        auto clock = now;
        auto wallStart = wall;
        return std::make_unique<KeepAwakeController>(
            std::make_unique<ManualKeepAwakeClock>(now), std::make_unique<FakePowerBackend>(power),
            automaticallyUpdates,
            [clock, wallStart] { return wallStart.addMSecs(static_cast<qint64>((*clock - 1000.0) * 1000)); });
    }

    void advance(double seconds) { *now += seconds; }
    // Counts from the fixture's starting time, not from the present moment, so time already
    // advanced has to be included in the argument.
    QDateTime wallAfter(double seconds) const { return wall.addMSecs(static_cast<qint64>(seconds * 1000)); }
    // Returns null when the controller has no timer child, which is how the tests tell that none
    // was created.
    static QTimer* tickTimer(const KeepAwakeController& controller)
    {
        return controller.findChild<QTimer*>();
    }

    std::shared_ptr<FakePowerSystem> power = std::make_shared<FakePowerSystem>();
    // A start other than zero means deadlines must be worked out from now(): a thirty-minute
    // session ends at 2800, not at 1800.
    std::shared_ptr<double> now = std::make_shared<double>(1000.0);
    // Half an hour before midnight UTC, so a thirty-minute session ends at 00:00 on the next day
    // and its end date has to carry over.
    QDateTime wall = QDateTime::fromString(QStringLiteral("2026-12-15T23:30:00Z"), Qt::ISODate);
};

TEST_F(KeepAwakeControllerTest, StartsOffWithDefaultSettings)
{
    const auto controller = make();
    EXPECT_FALSE(controller->isActive());
    EXPECT_TRUE(controller->endDate().isNull());
    // The result is an optional, so this checks that no time is given at all, which differs from
    // zero seconds left.
    EXPECT_FALSE(controller->remainingSeconds());
    EXPECT_EQ(controller->statusMessage(), "Off");
    EXPECT_TRUE(controller->errorMessage().isNull());
    EXPECT_FALSE(controller->keepDisplayAwake());
    EXPECT_FALSE(controller->batteryCutoffEnabled());
    EXPECT_EQ(controller->batteryCutoffPercent(), 20);
    EXPECT_TRUE(controller->countdownText().isNull());
}

TEST_F(KeepAwakeControllerTest, StartTakesTheSystemAssertionForEachDuration)
{
    struct Case {
        KeepAwakeDuration duration;
        std::optional<double> remaining;
        const char* countdown;
    };
    for (const Case& c : {Case{KeepAwakeDuration::thirtyMinutes, 1800.0, "30:00"},
                          Case{KeepAwakeDuration::oneHour, 3600.0, "1:00:00"},
                          Case{KeepAwakeDuration::untilStopped, std::nullopt, nullptr}}) {
        SCOPED_TRACE(std::string(rawValue(c.duration)));
        // Replaced before make() so that each duration starts with zero counts; the previous
        // controller is already destroyed at the end of its loop pass.
        power = std::make_shared<FakePowerSystem>();
        const auto controller = make();
        controller->start(c.duration);
        EXPECT_TRUE(controller->isActive());
        EXPECT_EQ(controller->statusMessage(), keeping);
        EXPECT_TRUE(controller->errorMessage().isNull());
        EXPECT_EQ(controller->remainingSeconds(), c.remaining);
        // A session without a length must report a null date rather than some far-off one.
        EXPECT_EQ(controller->endDate(), c.remaining ? wallAfter(*c.remaining) : QDateTime());
        EXPECT_EQ(controller->countdownText(), c.countdown ? QString::fromUtf8(c.countdown) : QString());
        EXPECT_EQ(power->held[Kind::system], 1);
        EXPECT_EQ(power->held[Kind::display], 0);
    }
}

TEST_F(KeepAwakeControllerTest, CountsDownAndFinishesAtTheDeadline)
{
    const auto controller = make();
    controller->start(KeepAwakeDuration::thirtyMinutes);

    // Half a second is left. The text rounds up to 0:01 while remainingSeconds() keeps the exact
    // 0.5, and the end date stays where the start put it.
    advance(1799.5);
    controller->update();
    EXPECT_EQ(controller->countdownText(), "0:01");
    EXPECT_DOUBLE_EQ(*controller->remainingSeconds(), 0.5);
    EXPECT_EQ(controller->endDate(), wallAfter(1800));

    // The clock now stands exactly on the deadline, 1000 + 1800 = 2800, so reaching it is enough
    // to finish; it need not be passed.
    advance(0.5);
    controller->update();
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(controller->statusMessage(), "Session finished");
    EXPECT_TRUE(controller->endDate().isNull());
    EXPECT_FALSE(controller->remainingSeconds());
    EXPECT_TRUE(controller->countdownText().isNull());
    EXPECT_EQ(power->totalHeld(), 0);
}

TEST_F(KeepAwakeControllerTest, SleepingThroughTheDeadlineFinishesOnTheFirstTick)
{
    const auto controller = make();
    controller->setKeepDisplayAwake(true);
    controller->start(KeepAwakeDuration::oneHour);
    // One jump of 18000 seconds goes far past the 3600-second deadline with no update in between.
    // The first update must still finish the session and release both assertions.
    advance(5 * 3600);
    controller->update();
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(controller->statusMessage(), "Session finished");
    EXPECT_EQ(power->totalHeld(), 0);
}

TEST_F(KeepAwakeControllerTest, UntilStoppedNeverFinishesByItself)
{
    const auto controller = make();
    controller->start(KeepAwakeDuration::untilStopped);
    // More than a day passes, longer than the timed durations tested here, yet there is no
    // deadline to reach.
    advance(100000);
    controller->update();
    EXPECT_TRUE(controller->isActive());
    EXPECT_FALSE(controller->remainingSeconds());
    EXPECT_TRUE(controller->endDate().isNull());
}

TEST_F(KeepAwakeControllerTest, ChoosingAnotherDurationRestartsTheCountdownWithoutNewAssertions)
{
    const auto controller = make();
    controller->setKeepDisplayAwake(true);
    controller->start(KeepAwakeDuration::thirtyMinutes);
    advance(600);
    controller->update();
    // 1200 seconds were left of the first session. The new length replaces them, giving 3600
    // rather than 4800, and the end date lies 600 + 3600 = 4200 seconds after the fixture's start.
    controller->start(KeepAwakeDuration::oneHour);
    EXPECT_EQ(controller->remainingSeconds(), 3600.0);
    EXPECT_EQ(controller->endDate(), wallAfter(600 + 3600));
    EXPECT_EQ(controller->statusMessage(), keepingWithDisplay);
    // A count of one for each kind shows that the second start kept the assertions it already had
    // instead of releasing and taking them again.
    EXPECT_EQ(power->acquisitions[Kind::system], 1);
    EXPECT_EQ(power->acquisitions[Kind::display], 1);

    // Drops the hour's deadline. Advancing by 3600 would otherwise land exactly on it and finish
    // the session.
    controller->start(KeepAwakeDuration::untilStopped);
    advance(3600);
    controller->update();
    EXPECT_TRUE(controller->isActive());
    EXPECT_TRUE(controller->countdownText().isNull());
}

TEST_F(KeepAwakeControllerTest, StopReleasesEveryAssertion)
{
    const auto controller = make();
    controller->setKeepDisplayAwake(true);
    controller->start(KeepAwakeDuration::thirtyMinutes);
    // Asserted before finish(), as a total of zero afterwards proves a release only if both
    // assertions were held first.
    ASSERT_EQ(power->totalHeld(), 2);
    controller->finish(QStringLiteral("Stopped"));
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(controller->statusMessage(), "Stopped");
    EXPECT_TRUE(controller->errorMessage().isNull());
    EXPECT_TRUE(controller->countdownText().isNull());
    EXPECT_EQ(power->totalHeld(), 0);
}

TEST_F(KeepAwakeControllerTest, FinishingWhileOffOnlySetsTheStatus)
{
    const auto controller = make();
    controller->finish(QStringLiteral("Stopped"));
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(controller->statusMessage(), "Stopped");
    // Counts acquisitions rather than held assertions, so one taken and given straight back would
    // also be noticed.
    EXPECT_EQ(power->acquisitions[Kind::system], 0);
}

TEST_F(KeepAwakeControllerTest, DisplayOptionTakesAndGivesBackTheDisplayAssertionWhileRunning)
{
    const auto controller = make();
    controller->setKeepDisplayAwake(true);
    controller->setKeepDisplayAwake(false);
    EXPECT_EQ(power->acquisitions[Kind::display], 0) << "while off the option is only stored";

    controller->start(KeepAwakeDuration::untilStopped);
    controller->setKeepDisplayAwake(true);
    EXPECT_EQ(power->held[Kind::display], 1);
    EXPECT_EQ(controller->statusMessage(), keepingWithDisplay);

    // Turning the option off gives back the display assertion alone; the session goes on with the
    // system assertion and its shorter status.
    controller->setKeepDisplayAwake(false);
    EXPECT_EQ(power->held[Kind::display], 0);
    EXPECT_EQ(power->held[Kind::system], 1);
    EXPECT_EQ(controller->statusMessage(), keeping);
}

TEST_F(KeepAwakeControllerTest, DisplayOptionSpringsBackWhenTheSystemRefuses)
{
    const auto controller = make();
    controller->start(KeepAwakeDuration::untilStopped);
    // A refusal puts the option back to false so that it matches what is held, and the running
    // session is left alone. The error joins the controller's own sentence with the backend's
    // message, where "denied" is the detail thrown by the fake.
    power->acquireFails[Kind::display] = true;
    controller->setKeepDisplayAwake(true);
    EXPECT_FALSE(controller->keepDisplayAwake());
    EXPECT_TRUE(controller->isActive());
    EXPECT_EQ(controller->statusMessage(), keeping);
    EXPECT_EQ(controller->errorMessage(),
              QStringLiteral("Couldn\u2019t change display sleep. The system could not start keep awake (denied)."));

    // Turning it off fails to release: the option stays on, as the display is still held.
    power->acquireFails[Kind::display] = false;
    // This change succeeds, so it must also clear the error left by the refused one.
    controller->setKeepDisplayAwake(true);
    EXPECT_TRUE(controller->errorMessage().isNull());
    power->releaseFails[Kind::display] = true;
    controller->setKeepDisplayAwake(false);
    EXPECT_TRUE(controller->keepDisplayAwake());
    EXPECT_EQ(controller->statusMessage(), keepingWithDisplay);
    EXPECT_EQ(controller->errorMessage(),
              QStringLiteral("Couldn\u2019t change display sleep. The system could not end keep awake (display busy)."));
}

TEST_F(KeepAwakeControllerTest, StartIsAllOrNothing)
{
    struct Case {
        const char* name;
        bool systemFails;
        bool displayFails;
        bool systemReleaseFails;
        bool staysActive;
        const char* error;
    };
    // In the last case the system assertion is already held when the display is refused, so the
    // failed start must undo it. That release fails too, which leaves the controller active with
    // one assertion held and an error naming the failed start first and the failed release second.
    const Case cases[] = {
        {"system refused", true, false, false, false,
         "Couldn\u2019t start keep awake. The system could not start keep awake (denied)."},
        {"display refused", false, true, false, false,
         "Couldn\u2019t start keep awake. The system could not start keep awake (denied)."},
        {"display refused and system stuck", false, true, true, true,
         "Couldn\u2019t start keep awake. The system could not start keep awake (denied). "
         "The system could not end keep awake (system busy)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        power = std::make_shared<FakePowerSystem>();
        power->acquireFails[Kind::system] = c.systemFails;
        power->acquireFails[Kind::display] = c.displayFails;
        power->releaseFails[Kind::system] = c.systemReleaseFails;
        const auto controller = make();
        // Set while off, so the start that follows needs both assertions and either one can make
        // it fail.
        controller->setKeepDisplayAwake(true);
        controller->start(KeepAwakeDuration::thirtyMinutes);
        EXPECT_EQ(controller->isActive(), c.staysActive);
        EXPECT_EQ(controller->statusMessage(),
                  c.staysActive ? QStringLiteral("Stopping keep awake\u2026") : QStringLiteral("Keep awake unavailable"));
        EXPECT_EQ(controller->errorMessage(), QString::fromUtf8(c.error));
        EXPECT_EQ(power->totalHeld(), c.staysActive ? 1 : 0);
        // Even when the controller stays active it is only waiting to stop, so there must be no
        // time left to count down.
        EXPECT_FALSE(controller->remainingSeconds());
    }
}

TEST_F(KeepAwakeControllerTest, FailedReleaseKeepsStoppingUntilATickSucceeds)
{
    const auto controller = make();
    controller->setKeepDisplayAwake(true);
    controller->start(KeepAwakeDuration::thirtyMinutes);
    power->releaseFails[Kind::system] = true;
    power->releaseFails[Kind::display] = true;

    // Both releases are tried although the first one fails: the error lists the display and then
    // the system. The controller stays active because assertions are still held, but the countdown
    // is gone at once.
    controller->finish(QStringLiteral("Stopped"));
    EXPECT_TRUE(controller->isActive());
    EXPECT_EQ(controller->statusMessage(), QStringLiteral("Stopping keep awake\u2026"));
    EXPECT_EQ(controller->errorMessage(),
              "The system could not end keep awake (display busy). The system could not end keep awake (system busy).");
    EXPECT_TRUE(controller->countdownText().isNull());

    // The next update releases the display and fails again on the system. The error is built anew
    // for each attempt, so only the failure that remains is listed.
    power->releaseFails[Kind::display] = false;
    controller->update();
    EXPECT_TRUE(controller->isActive());
    EXPECT_EQ(power->held[Kind::display], 0);
    EXPECT_EQ(controller->errorMessage(), "The system could not end keep awake (system busy).");

    // Once the last release succeeds, the status becomes the text given to finish(), so that text
    // has to be kept through the failed attempts.
    power->releaseFails[Kind::system] = false;
    controller->update();
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(controller->statusMessage(), "Stopped");
    EXPECT_TRUE(controller->errorMessage().isNull());
    EXPECT_EQ(power->totalHeld(), 0);
}

TEST_F(KeepAwakeControllerTest, StartWhileStoppingRetriesTheStopFirst)
{
    const auto controller = make();
    controller->start(KeepAwakeDuration::untilStopped);
    power->releaseFails[Kind::system] = true;
    controller->finish(QStringLiteral("Stopped"));

    // The pending stop still fails, so this start takes nothing and sets no deadline. The
    // acquisition count stays at the one from the first session.
    controller->start(KeepAwakeDuration::oneHour);
    EXPECT_EQ(controller->statusMessage(), QStringLiteral("Stopping keep awake\u2026"));
    EXPECT_FALSE(controller->remainingSeconds());
    EXPECT_EQ(power->acquisitions[Kind::system], 1);

    // Now the start completes the old stop and then begins a new session. One assertion is held
    // but two were acquired, which shows the old one was released and not reused.
    power->releaseFails[Kind::system] = false;
    controller->start(KeepAwakeDuration::oneHour);
    EXPECT_TRUE(controller->isActive());
    EXPECT_EQ(controller->statusMessage(), keeping);
    EXPECT_EQ(controller->remainingSeconds(), 3600.0);
    EXPECT_EQ(power->held[Kind::system], 1);
    EXPECT_EQ(power->acquisitions[Kind::system], 2);
}

TEST_F(KeepAwakeControllerTest, BatteryCutoffDecidesWhetherAStartTakesAnything)
{
    struct Case {
        const char* name;
        bool cutoffEnabled;
        std::optional<KeepAwakeBatteryState> battery;
        bool starts;
    };
    // The cutoff percent is left at its default of 20, so the first three cases test its edge: 20
    // and 3 refuse the start, 21 allows it. On mains, or without a percentage or any power
    // information, the cutoff has nothing to act on and the start goes ahead.
    const Case cases[] = {
        {"on battery at the cutoff", true, KeepAwakeBatteryState{true, 20}, false},
        {"on battery below the cutoff", true, KeepAwakeBatteryState{true, 3}, false},
        {"on battery above the cutoff", true, KeepAwakeBatteryState{true, 21}, true},
        {"on mains at 5 %", true, KeepAwakeBatteryState{false, 5}, true},
        {"on battery without a reading", true, KeepAwakeBatteryState{true, std::nullopt}, true},
        {"no power information", true, std::nullopt, true},
        {"cutoff off", false, KeepAwakeBatteryState{true, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        power = std::make_shared<FakePowerSystem>();
        power->battery = c.battery;
        const auto controller = make();
        controller->setBatteryCutoffEnabled(c.cutoffEnabled);
        controller->start(KeepAwakeDuration::thirtyMinutes);
        EXPECT_EQ(controller->isActive(), c.starts);
        EXPECT_EQ(power->totalHeld(), c.starts ? 1 : 0);
        // Zero acquisitions show that the battery is checked before an assertion is taken, not
        // after.
        EXPECT_EQ(power->acquisitions[Kind::system], c.starts ? 1 : 0);
        if (!c.starts) {
            // Both refusing cases have a battery state with a percentage, so the two dereferences
            // below are valid here.
            EXPECT_EQ(controller->statusMessage(),
                      QStringLiteral("Stopped at %1% battery").arg(*c.battery->percent));
        }
    }
}

TEST_F(KeepAwakeControllerTest, RunningSessionReadsTheBatteryAtMostEveryThirtySeconds)
{
    power->battery = KeepAwakeBatteryState{true, 21};
    const auto controller = make();
    controller->setBatteryCutoffEnabled(true);
    controller->start(KeepAwakeDuration::thirtyMinutes);
    // Taken after the start, which reads the battery for its own cutoff check, so the comparison
    // below covers only reads made by updates.
    const int readsAtStart = power->batteryReads;

    power->battery = KeepAwakeBatteryState{true, 20};
    // The battery is already down to the cutoff, so a read during seconds 1 to 29 would end the
    // session. That it stays active shows the updates go by the earlier reading.
    for (int second = 1; second < 30; ++second) {
        advance(1);
        controller->update();
    }
    EXPECT_TRUE(controller->isActive());
    EXPECT_EQ(power->batteryReads, readsAtStart);

    // Thirty seconds after the start the battery is read again; 20 is not above the cutoff of 20,
    // so the session ends on this update.
    advance(1);
    controller->update();
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(controller->statusMessage(), "Stopped at 20% battery");
    EXPECT_EQ(power->totalHeld(), 0);

    // The same reading in the region's percent form, as a start at it is refused.
    Locale::setCurrent(Locale{"de_DE"});
    controller->start(KeepAwakeDuration::thirtyMinutes);
    // Restored because setCurrent() is static and its effect outlasts the fixture; other tests
    // here expect percentages in the en_US form. The German status checked below was already
    // formed during the start and keeps its no-break space.
    Locale::setCurrent(Locale{"en_US"});
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(controller->statusMessage(), "Stopped at 20\u00A0% battery");
}

TEST_F(KeepAwakeControllerTest, ChangingTheCutoffWhileRunningChecksAtOnce)
{
    power->battery = KeepAwakeBatteryState{true, 50};
    const auto controller = make();
    controller->setBatteryCutoffEnabled(true);
    controller->start(KeepAwakeDuration::untilStopped);
    // At 50 percent charge a cutoff of 49 is not reached, while raising it to 50 is. The session
    // ends inside the setter, with no update and no clock movement.
    controller->setBatteryCutoffPercent(49);
    EXPECT_TRUE(controller->isActive());
    controller->setBatteryCutoffPercent(50);
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(controller->statusMessage(), "Stopped at 50% battery");

    power->battery = KeepAwakeBatteryState{true, 10};
    const auto second = make();
    // The cutoff is still off, so this start succeeds at 10 percent. Switching it on afterwards
    // compares that charge with the default of 20 and stops the session at once.
    second->start(KeepAwakeDuration::untilStopped);
    second->setBatteryCutoffEnabled(true);
    EXPECT_FALSE(second->isActive());
    EXPECT_EQ(second->statusMessage(), "Stopped at 10% battery");
    EXPECT_EQ(power->totalHeld(), 0);
}

TEST_F(KeepAwakeControllerTest, CutoffPercentIsClampedAndClampingCountsAsAChange)
{
    const auto controller = make();
    int emitted = 0;
    QObject::connect(controller.get(), &KeepAwakeController::batteryCutoffPercentChanged, [&] { ++emitted; });
    struct Case {
        int set;
        int stored;
        int signalsAfter;
    };
    // From the default of 20, setting 0 stores 1 and signals, while setting 1 then changes
    // nothing. Setting 150 signals both times although 100 is already stored the second time, so
    // the requested value is what counts as a change, not the clamped one.
    for (const Case& c : {Case{0, 1, 1}, Case{1, 1, 1}, Case{150, 100, 2}, Case{150, 100, 3}, Case{-7, 1, 4},
                          Case{35, 35, 5}}) {
        controller->setBatteryCutoffPercent(c.set);
        EXPECT_EQ(controller->batteryCutoffPercent(), c.stored) << c.set;
        EXPECT_EQ(emitted, c.signalsAfter) << c.set;
    }
}

TEST_F(KeepAwakeControllerTest, ShutdownEndsTheSessionAndRefusesLaterStarts)
{
    // Uses automatic updates so that the check at the end can show shutdown leaves no timer
    // running.
    const auto controller = make(true);
    controller->setKeepDisplayAwake(true);
    controller->start(KeepAwakeDuration::thirtyMinutes);
    controller->shutdown();
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(controller->statusMessage(), "Off");
    EXPECT_EQ(power->totalHeld(), 0);

    // After shutdown a start is ignored for good rather than put off: nothing is acquired beyond
    // the one from the first session.
    controller->start(KeepAwakeDuration::oneHour);
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(power->acquisitions[Kind::system], 1);
    const auto* timer = tickTimer(*controller);
    // Accepts a timer that was deleted as well as one that was only stopped.
    EXPECT_TRUE(timer == nullptr || !timer->isActive());
}

TEST_F(KeepAwakeControllerTest, DiscardingTheControllerGivesEverythingBack)
{
    for (const bool releaseFails : {false, true}) {
        SCOPED_TRACE(releaseFails);
        power = std::make_shared<FakePowerSystem>();
        auto controller = make(true);
        controller->setKeepDisplayAwake(true);
        controller->start(KeepAwakeDuration::untilStopped);
        // Set after the start. In the second pass release() would throw, so the controller must
        // neither let an error out of its destructor nor leak the assertion object, whose own
        // destruction lowers the count.
        power->releaseFails[Kind::system] = releaseFails;
        controller.reset();
        EXPECT_EQ(power->totalHeld(), 0);
    }
}

TEST_F(KeepAwakeControllerTest, TickTimerRunsOnlyWhileASessionRuns)
{
    const auto manual = make(false);
    manual->start(KeepAwakeDuration::thirtyMinutes);
    EXPECT_EQ(tickTimer(*manual), nullptr);

    const auto controller = make(true);
    controller->start(KeepAwakeDuration::thirtyMinutes);
    // The pointer is kept for the rest of the test, which relies on the controller reusing this
    // one timer across sessions.
    auto* timer = tickTimer(*controller);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);

    // update() is called directly because no event loop runs here to deliver the timer's ticks.
    advance(1800);
    controller->update();
    EXPECT_FALSE(timer->isActive()) << "the tick that finishes the session stops its own timer";

    controller->start(KeepAwakeDuration::untilStopped);
    EXPECT_TRUE(timer->isActive());
    // Restarting must not add a second timer, or each later session would tick more often than
    // once a second.
    EXPECT_EQ(controller->findChildren<QTimer*>().size(), 1);

    power->releaseFails[Kind::system] = true;
    controller->finish(QStringLiteral("Stopped"));
    EXPECT_TRUE(timer->isActive()) << "a stuck stop keeps ticking to retry";
    power->releaseFails[Kind::system] = false;
    controller->update();
    EXPECT_FALSE(timer->isActive());
}

TEST_F(KeepAwakeControllerTest, PublishesChangesOfItsState)
{
    const auto controller = make();
    int active = 0;
    int countdown = 0;
    int status = 0;
    QObject::connect(controller.get(), &KeepAwakeController::isActiveChanged, [&] { ++active; });
    QObject::connect(controller.get(), &KeepAwakeController::countdownTextChanged, [&] { ++countdown; });
    QObject::connect(controller.get(), &KeepAwakeController::statusMessageChanged, [&] { ++status; });

    // One start changes several properties, yet each of these signals may come only once, with no
    // intermediate status in between.
    controller->start(KeepAwakeDuration::thirtyMinutes);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(countdown, 1);
    EXPECT_EQ(status, 1);

    // 1799.75 seconds are left, which rounds up to 1800 and gives the same text, so there is no
    // signal. One more second leaves 1798.75, which reads 29:59 and counts as the second change.
    advance(0.25);
    controller->update();
    EXPECT_EQ(countdown, 1) << "30:00 still reads 30:00";
    advance(1);
    controller->update();
    EXPECT_EQ(countdown, 2);

    // Finishing clears the countdown text, which is its third change.
    controller->finish(QStringLiteral("Stopped"));
    EXPECT_EQ(active, 2);
    EXPECT_EQ(countdown, 3);
    EXPECT_EQ(status, 2);
}

TEST(KeepAwakeCountdownText, RoundsUpAndSwitchesToHoursAt3600)
{
    struct Case {
        double remaining;
        const char* text;
    };
    // Rounding up comes before the choice of format: 3599.01 becomes 3600 and shows hours, while
    // 3599 stays at 59:59. 7322.5 becomes 7323, which is two hours, two minutes and three seconds.
    // Values below zero read 0:00.
    for (const Case& c : {Case{3600, "1:00:00"}, Case{3599.01, "1:00:00"}, Case{3599, "59:59"}, Case{59.2, "1:00"},
                          Case{60, "1:00"}, Case{0.1, "0:01"}, Case{0, "0:00"}, Case{-4, "0:00"},
                          Case{3661, "1:01:01"}, Case{7322.5, "2:02:03"}}) {
        EXPECT_EQ(keepAwakeCountdownText(c.remaining), QString::fromUtf8(c.text)) << c.remaining;
    }
}

TEST(KeepAwakeDuration, RawValuesTitlesAndLengths)
{
    struct Case {
        KeepAwakeDuration duration;
        const char* raw;
        const char* shortTitle;
        const char* title;
        std::optional<double> length;
    };
    const Case cases[] = {
        {KeepAwakeDuration::thirtyMinutes, "thirtyMinutes", "30 min", "30 minutes", 1800.0},
        {KeepAwakeDuration::oneHour, "oneHour", "1 hour", "1 hour", 3600.0},
        {KeepAwakeDuration::untilStopped, "untilStopped", "Indefinitely", "Until stopped", std::nullopt},
    };
    // Stops the test if the sizes differ, because the loop uses one index for both lists. Their
    // order has to match as well.
    ASSERT_EQ(std::size(cases), allKeepAwakeDurations.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(allKeepAwakeDurations[i], c.duration);
        EXPECT_EQ(rawValue(c.duration), c.raw);
        EXPECT_EQ(keepAwakeDurationFromRawValue(c.raw), c.duration);
        EXPECT_EQ(shortTitle(c.duration), c.shortTitle);
        EXPECT_EQ(title(c.duration), c.title);
        EXPECT_EQ(lengthSeconds(c.duration), c.length);
    }
    // The lookup is exact: different letter case, the short title or a trailing space gives no
    // duration instead of a near match.
    for (const char* bad : {"", "ThirtyMinutes", "thirtyminutes", "30 min", "oneHour "}) {
        EXPECT_FALSE(keepAwakeDurationFromRawValue(bad)) << bad;
    }
}

TEST(SystemKeepAwakeClock, StartsNearZeroAndNeverGoesBack)
{
    const SystemKeepAwakeClock clock;
    const double first = clock.now();
    EXPECT_GE(first, 0.0);
    // Shows that now() counts from about the clock's creation and not from a distant epoch; five
    // seconds leave room for a slow machine.
    EXPECT_LT(first, 5.0);
    // Equality is allowed, as two readings close together can give the same value.
    EXPECT_GE(clock.now(), first);
    EXPECT_GT(clock.origin(), 0.0);
}

}  // namespace
}  // namespace tallyglass
