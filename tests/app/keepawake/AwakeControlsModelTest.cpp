/*
 * Checks how a snapshot of the keep-awake state turns into the texts, icons, tones and visibility
 * flags of the controls, without creating a widget. The tests fill an AwakeControlsInput, run
 * awakeControlsModel on it and compare fields of the returned model; two helpers build the usual
 * off and running snapshots. The toolbar button has its own smaller model, which takes just the
 * active flag. Percentages follow the current Locale, which is shared state, so the test that
 * switches it puts it back.
 */
#include "app/keepawake/AwakeControlsModel.hpp"

#include <gtest/gtest.h>

#include "core/model/LocaleFormat.hpp"

namespace tallyglass {
namespace {

// Leaves every field but the status at its default, which describes an inactive session. The
// status "Off" gives no message line, while an outcome such as "Stopped" does.
AwakeControlsInput offInput(const char* status = "Off")
{
    AwakeControlsInput input;
    input.statusMessage = QString::fromUtf8(status);
    return input;
}

// A null countdown leaves the text empty, which stands for a session without an end and reads
// "Until stopped".
AwakeControlsInput runningInput(const char* countdown)
{
    AwakeControlsInput input;
    input.isActive = true;
    input.countdownText = countdown ? QString::fromUtf8(countdown) : QString();
    input.statusMessage = QStringLiteral("Keeping computer awake");
    return input;
}

TEST(AwakeSessionValue, OffUntilStoppedOrRemaining)
{
    // The inactive flag wins over the countdown: "12:00" is passed here and ignored.
    EXPECT_EQ(awakeSessionValue(false, QStringLiteral("12:00")), "Off");
    EXPECT_EQ(awakeSessionValue(true, QString()), "Until stopped");
    EXPECT_EQ(awakeSessionValue(true, QStringLiteral("29:59")), "29:59 remaining");
}

TEST(AwakeControlsModel, FreshLaunchIsQuietlyOff)
{
    const auto model = awakeControlsModel(offInput());
    EXPECT_EQ(model.title, "Keep Computer Awake");
    EXPECT_EQ(model.iconSymbol, "cup.and.saucer");
    EXPECT_FALSE(model.iconFilled);
    EXPECT_EQ(model.sessionLine, QStringLiteral("Off \u00B7 monitoring continues"));
    // The spoken name leaves out the note about monitoring that the visible line adds.
    EXPECT_EQ(model.sessionAccessibleName, "Off");
    EXPECT_EQ(model.sessionTone, AwakeTone::supportingInk);
    EXPECT_FALSE(model.showsStopButton);
    EXPECT_EQ(model.messageKind, AwakeMessageKind::none);
    // Asserted because the loop below indexes three entries, and a shorter list would be read past
    // its end.
    ASSERT_EQ(model.durations.size(), 3U);
    // The three arrays run parallel to allKeepAwakeDurations, so a new or reordered duration must
    // be matched in each. The last one reads "Indefinitely" on its button but "until stopped" in
    // the tooltip and the spoken name.
    const char* texts[] = {"30 min", "1 hour", "Indefinitely"};
    const char* tips[] = {"Keep awake for 30 minutes", "Keep awake for 1 hour", "Keep awake for until stopped"};
    const char* names[] = {"Keep awake 30 minutes", "Keep awake 1 hour", "Keep awake Until stopped"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(model.durations[i].duration, allKeepAwakeDurations[i]);
        EXPECT_EQ(model.durations[i].text, texts[i]);
        EXPECT_EQ(model.durations[i].toolTip, tips[i]);
        EXPECT_EQ(model.durations[i].accessibleName, names[i]);
    }
}

TEST(AwakeControlsModel, RunningSessionShowsCountdownAndStop)
{
    struct Case {
        const char* countdown;
        const char* line;
    };
    for (const Case& c : {Case{"29:59", "29:59 remaining"}, Case{nullptr, "Until stopped"}}) {
        const auto model = awakeControlsModel(runningInput(c.countdown));
        EXPECT_EQ(model.sessionLine, c.line);
        EXPECT_EQ(model.sessionAccessibleName, c.line);
        EXPECT_EQ(model.sessionTone, AwakeTone::amber);
        EXPECT_EQ(model.iconSymbol, "cup.and.saucer.fill");
        EXPECT_TRUE(model.iconFilled);
        EXPECT_TRUE(model.showsStopButton);
        EXPECT_EQ(model.stopAccessibleName, "Stop keeping this computer awake");
        // The input does carry the status "Keeping computer awake", so this shows that a running
        // session suppresses it rather than that there was nothing to show.
        EXPECT_EQ(model.messageKind, AwakeMessageKind::none) << "the header carries the state";
        // An active session changes the wording from "Keep awake for 30 minutes" to "Restart for
        // 30 minutes", since choosing a duration now replaces the running one.
        EXPECT_EQ(model.durations[0].toolTip, "Restart for 30 minutes");
        EXPECT_EQ(model.durations[2].toolTip, "Restart for until stopped");
    }
}

TEST(AwakeControlsModel, MessageLineShowsTheErrorElseTheLastOutcome)
{
    struct Case {
        const char* name;
        AwakeControlsInput input;
        AwakeMessageKind kind;
        const char* text;
        const char* accessibleName;
    };
    AwakeControlsInput failed = offInput("Keep awake unavailable");
    failed.errorMessage = QStringLiteral("Couldn\u2019t start keep awake. The system could not start keep awake (x).");
    // Here the session is still active and has both a status and an error. A running session hides
    // its plain status, but an error must still come through.
    AwakeControlsInput stuck = runningInput(nullptr);
    stuck.statusMessage = QStringLiteral("Stopping keep awake\u2026");
    stuck.errorMessage = QStringLiteral("The system could not end keep awake (x).");
    // Only errors get the spoken prefix "Keep awake error: "; for a status the spoken and visible
    // texts are the same. The "off" case expects both to be empty along with the kind none.
    const Case cases[] = {
        {"stopped", offInput("Stopped"), AwakeMessageKind::status, "Stopped", "Stopped"},
        {"finished", offInput("Session finished"), AwakeMessageKind::status, "Session finished", "Session finished"},
        {"battery", offInput("Stopped at 18% battery"), AwakeMessageKind::status, "Stopped at 18% battery",
         "Stopped at 18% battery"},
        {"off", offInput("Off"), AwakeMessageKind::none, "", ""},
        {"start failed", failed, AwakeMessageKind::error,
         "Couldn\u2019t start keep awake. The system could not start keep awake (x).",
         "Keep awake error: Couldn\u2019t start keep awake. The system could not start keep awake (x)."},
        {"stuck stop", stuck, AwakeMessageKind::error, "The system could not end keep awake (x).",
         "Keep awake error: The system could not end keep awake (x)."},
    };
    for (const Case& c : cases) {
        const auto model = awakeControlsModel(c.input);
        EXPECT_EQ(model.messageKind, c.kind) << c.name;
        EXPECT_EQ(model.messageText, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(model.messageAccessibleName, QString::fromUtf8(c.accessibleName)) << c.name;
    }
}

TEST(AwakeControlsModel, PreferencesAndCutoffStepper)
{
    AwakeControlsInput input = offInput();
    EXPECT_FALSE(awakeControlsModel(input).showsPreferences);
    EXPECT_FALSE(awakeControlsModel(input).showsCutoffStepper);

    input.showsPreferences = true;
    auto model = awakeControlsModel(input);
    EXPECT_TRUE(model.showsPreferences);
    // Showing the preferences is not enough for the stepper; the cutoff must be switched on as
    // well.
    EXPECT_FALSE(model.showsCutoffStepper) << "cutoff off";
    EXPECT_EQ(model.displayToggleText, "Also keep the display awake");
    EXPECT_EQ(model.cutoffToggleText, "Stop on low battery");
    EXPECT_EQ(model.footnote,
              "Updates pause while your computer sleeps. Keep awake always starts off when the app launches.");

    input.batteryCutoffEnabled = true;
    input.batteryCutoffPercent = 35;
    model = awakeControlsModel(input);
    EXPECT_TRUE(model.showsCutoffStepper);
    EXPECT_EQ(model.cutoffStepperText, "Battery cutoff: 35%");
    // The same 35 is written with a percent sign on screen and as the word "percent" for a screen
    // reader.
    EXPECT_EQ(model.cutoffStepperAccessibleName, "Stop keep awake below 35 percent battery");

    // The cutoff reads as every other percentage in the user's region.
    Locale::setCurrent(Locale{"de_DE"});
    model = awakeControlsModel(input);
    // The model already holds finished strings, so it can be compared after the locale is
    // restored. Without this line, later tests in the process would format percentages the German
    // way, with a no-break space before the sign.
    Locale::setCurrent(Locale{"en_US"});
    EXPECT_EQ(model.cutoffStepperText, "Battery cutoff: 35\u00A0%");
}

TEST(AwakeToolbarButtonModel, FollowsTheSession)
{
    const auto on = awakeToolbarButtonModel(true);
    EXPECT_EQ(on.text, "Keep awake on");
    EXPECT_EQ(on.iconSymbol, "cup.and.saucer.fill");
    EXPECT_EQ(on.toolTip, "Keep awake is on");
    EXPECT_EQ(on.tone, AwakeTone::amber);
    const auto off = awakeToolbarButtonModel(false);
    EXPECT_EQ(off.text, "Keep awake");
    EXPECT_EQ(off.iconSymbol, "cup.and.saucer");
    EXPECT_EQ(off.toolTip, "Keep awake controls");
    // When off, the toolbar uses the primary tone, unlike the session line of the controls, which
    // uses the supporting ink.
    EXPECT_EQ(off.tone, AwakeTone::primary);
}

}  // namespace
}  // namespace tallyglass
