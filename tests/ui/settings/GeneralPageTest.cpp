/*
 * Checks the general settings page at two levels: the functions that make its texts and status
 * rows from plain values, and the page itself over a store. In the page tests openGeneral makes
 * the store, opens the settings on the general tab and hands back the page, while the fixture's
 * environment stands in for save dialogs, the update framework and the file manager and records
 * what was asked of them. The appearance and refresh controls send a change to the store and the
 * state file and then show what the store holds. The update switches go to the environment instead
 * and leave the state file alone.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include "store/StateFile.hpp"
#include "support/HangGuard.hpp"
#include "support/TestTime.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/SegmentedControl.hpp"
#include "ui/design/Stepper.hpp"
#include "ui/design/Typography.hpp"
#include "ui/settings/GeneralPage.hpp"
#include "ui/settings/GeneralPageModel.hpp"
#include "ui/settings/PrivacyDataSections.hpp"
#include "ui/settings/SettingsTestSupport.hpp"

namespace tallyglass {
namespace {

// Looks a button up by the text the user reads. The result is null when no button bears that text,
// so check it before the first click on a new box.
QAbstractButton* button(const QMessageBox& box, const QString& text)
{
    for (QAbstractButton* b : box.buttons()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

class GeneralPageTest : public ::testing::Test, public test::SettingsFixture {
protected:
    // The store has to exist before the settings open on it. Each call makes a new one, so a page
    // from an earlier call must not be used afterwards. With withFile false the store has no state
    // file.
    GeneralPage* openGeneral(PersistedMonitorState state = {}, bool withFile = true)
    {
        makeStore(std::move(state), withFile);
        open(SettingsTab::general);
        return content<GeneralPage>();
    }
    [[nodiscard]] static AppAppearance checkedAppearance(GeneralPage& page)
    {
        // The picker's index is a position in appearanceOptions. With no segment chosen the index
        // of -1 becomes a huge unsigned number, and at() throws where [] would read outside the
        // array.
        return appearanceOptions.at(static_cast<std::size_t>(page.appearancePicker()->currentIndex()));
    }
    // A press on the segment, as the user makes it.
    static void choose(GeneralPage& page, AppAppearance appearance)
    {
        SegmentedControl* picker = page.appearancePicker();
        for (std::size_t i = 0; i < appearanceOptions.size(); ++i) {
            if (appearanceOptions[i] == appearance) {
                // The segment's own rectangle decides where the click lands, so the test does not
                // depend on widths or fonts.
                const QPointF at = picker->segmentRect(static_cast<int>(i)).center();
                QMouseEvent press(QEvent::MouseButtonPress, at, picker->mapToGlobal(at), Qt::LeftButton,
                                  Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(picker, &press);
                // The last button argument is what is still held after the event: the left button
                // during the press, none at the release.
                QMouseEvent release(QEvent::MouseButtonRelease, at, picker->mapToGlobal(at), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(picker, &release);
            }
        }
    }
    // The state file's text, empty when there is none.
    [[nodiscard]] QByteArray stateFile() const
    {
        QFile file(statePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray{};
    }
    // Appearance is one object for the whole process, so a choice left behind would carry over
    // into the next test. An empty choice follows the system.
    void TearDown() override { Appearance::instance().setChoice(std::nullopt); }
};

TEST(GeneralPageModel, AppearanceOptionsReadCapitalised)
{
    EXPECT_EQ(appearanceOptionTitle(AppAppearance::system), "System");
    EXPECT_EQ(appearanceOptionTitle(AppAppearance::light), "Light");
    EXPECT_EQ(appearanceOptionTitle(AppAppearance::dark), "Dark");
}

TEST(GeneralPageModel, DataFolderIsTheStateFilesFolderWithHomeAsTilde)
{
    // Home is matched by whole folder names, so /home/anne is not taken to lie under /home/ann
    // although its text starts the same. The path is tidied first, which turns /srv/tally/../tally
    // into /srv/tally. A home of "/" shortens nothing, or any path on the machine would get a
    // tilde.
    const struct {
        const char* stateFile;
        const char* home;
        const char* text;
    } cases[] = {
        {"/home/ann/.local/share/Tallyglass/state.json", "/home/ann", "~/.local/share/Tallyglass"},
        {"/home/ann/state.json", "/home/ann", "~"},
        {"/home/anne/data/state.json", "/home/ann", "/home/anne/data"},
        {"/srv/tally/../tally/state.json", "/home/ann", "/srv/tally"},
        {"/data/state.json", "/", "/data"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localDataFolderText(QString::fromUtf8(c.stateFile), QString::fromUtf8(c.home)),
                  QString::fromUtf8(c.text))
            << c.stateFile;
    }
}

TEST(GeneralPageModel, RefreshIntervalDropsTheFraction)
{
    // The fraction is cut toward zero and not rounded, so 7.9 reads 7 and -0.5 reads 0. 1e30 and
    // NaN fit no integer type, and converting them would be undefined, so they read as a dash.
    const struct {
        double minutes;
        const char* text;
    } cases[] = {
        {5, "5 min"},       {7.9, "7 min"},   {60, "60 min"},  {1, "1 min"},
        {12345, "12345 min"}, {-0.5, "0 min"}, {1e30, "– min"}, {std::nan(""), "– min"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refreshIntervalText(c.minutes), QString::fromUtf8(c.text)) << c.minutes;
    }
    EXPECT_EQ(refreshIntervalSpokenLabel(5), "Refresh every 5 min");
}

// Every control writes the store (and the state file) and then shows what
// the store holds, also when the store changes under it.
TEST_F(GeneralPageTest, ControlsWriteTheStoreAndShowItsValue)
{
    GeneralPage* page = openGeneral();
    ASSERT_NE(page, nullptr);
    // The order of the cases matters, because they share one page. "System" comes after "light"
    // since a fresh page already shows it and choosing it first would change nothing. "refresh
    // down" relies on the 6 that "refresh up" left and brings it back to 5.
    const struct {
        const char* name;
        std::function<void()> act;
        std::function<bool()> storeHolds;
        std::function<bool()> pageShows;
    } cases[] = {
        {"appearance dark", [&] { choose(*page, AppAppearance::dark); },
         [&] { return store().state().configuration.appearanceRawValue == "dark"; },
         [&] { return checkedAppearance(*page) == AppAppearance::dark; }},
        {"appearance light", [&] { choose(*page, AppAppearance::light); },
         [&] { return store().state().configuration.appearanceRawValue == "light"; },
         [&] { return checkedAppearance(*page) == AppAppearance::light; }},
        {"appearance system", [&] { choose(*page, AppAppearance::system); },
         [&] { return store().state().configuration.appearanceRawValue == "system"; },
         [&] { return checkedAppearance(*page) == AppAppearance::system; }},
        {"refresh up", [&] { page->refreshRow()->stepper()->upButton()->click(); },
         [&] { return store().state().configuration.refreshIntervalMinutes == 6; },
         [&] { return page->refreshRow()->valueView()->text() == "6 min"; }},
        {"refresh down", [&] { page->refreshRow()->stepper()->downButton()->click(); },
         [&] { return store().state().configuration.refreshIntervalMinutes == 5; },
         [&] { return page->refreshRow()->valueView()->text() == "5 min"; }},
    };
    for (const auto& c : cases) {
        // With the old file gone, a file found after the action must have been written by it.
        QFile::remove(statePath());
        c.act();
        EXPECT_TRUE(c.storeHolds()) << c.name;
        EXPECT_TRUE(c.pageShows()) << c.name;
        EXPECT_FALSE(stateFile().isEmpty()) << c.name << ": not saved";
    }

    // The other way: a change of the store shows on the page.
    store().changeState([](PersistedMonitorState& s) {
        s.configuration.appearanceRawValue = "dark";
        s.configuration.refreshIntervalMinutes = 42;
    });
    // No events are run in between, so the page has to follow the store within the changeState
    // call itself.
    EXPECT_EQ(checkedAppearance(*page), AppAppearance::dark);
    EXPECT_EQ(page->refreshRow()->valueView()->text(), "42 min");
    // The name read out by assistive tools must keep up with the visible text.
    EXPECT_EQ(page->refreshRow()->stepper()->accessibleName(), "Refresh every 42 min");
}

TEST_F(GeneralPageTest, ChoosingAnAppearanceAppliesItAndTheSameOneDoesNothing)
{
    GeneralPage* page = openGeneral();
    choose(*page, AppAppearance::dark);
    // The choice reaches the shared Appearance object as well as the store. "System" arrives there
    // as an empty choice and not as a scheme of its own.
    EXPECT_EQ(Appearance::instance().choice(), ColorScheme::dark);
    choose(*page, AppAppearance::system);
    EXPECT_EQ(Appearance::instance().choice(), std::nullopt);

    // Already selected: no apply and no save.
    Appearance::instance().setChoice(ColorScheme::light);
    // The light scheme set just above is a marker the store knows nothing of. Applying "system" a
    // second time would wipe it, so its survival shows that the repeated choice was dropped.
    QFile::remove(statePath());
    // The revision would also give away a change of state that was not followed by a save.
    const auto revision = store().stateRevision();
    choose(*page, AppAppearance::system);
    EXPECT_EQ(Appearance::instance().choice(), ColorScheme::light);
    EXPECT_TRUE(stateFile().isEmpty());
    EXPECT_EQ(store().stateRevision(), revision);
}

TEST_F(GeneralPageTest, StoredAppearanceThatNamesNoCaseShowsSystem)
{
    // The stored text is matched exactly, so "Dark" with a capital falls back to system just as an
    // absent or unknown value does.
    for (const std::optional<std::string>& raw : {std::optional<std::string>{}, std::optional<std::string>{"Dark"},
                                                 std::optional<std::string>{"sepia"}}) {
        PersistedMonitorState state;
        state.configuration.appearanceRawValue = raw;
        GeneralPage* page = openGeneral(state);
        EXPECT_EQ(checkedAppearance(*page), AppAppearance::system) << raw.value_or("absent");
    }
}

TEST_F(GeneralPageTest, StepperKeepsWithinOneToSixtyAndStepsFromAnOddValue)
{
    PersistedMonitorState state;
    state.configuration.refreshIntervalMinutes = 60;
    GeneralPage* page = openGeneral(state);
    Stepper* stepper = page->refreshRow()->stepper();
    EXPECT_FALSE(stepper->upButton()->isEnabled());
    QFile::remove(statePath());
    // Calling stepUp goes past the disabled button, so the limit must be kept by the step itself
    // and not just by greying the button out. Nothing changes at 60, and nothing may be saved.
    stepper->stepUp();
    EXPECT_EQ(store().state().configuration.refreshIntervalMinutes, 60);
    EXPECT_TRUE(stateFile().isEmpty());
    EXPECT_EQ(page->refreshRow()->valueView()->text(), "60 min");

    store().changeState([](PersistedMonitorState& s) { s.configuration.refreshIntervalMinutes = 1; });
    EXPECT_FALSE(stepper->downButton()->isEnabled());
    // The same at the lower end, where a step down would otherwise store 0 minutes.
    stepper->stepDown();
    EXPECT_EQ(store().state().configuration.refreshIntervalMinutes, 1);

    // An edited file's 7.9 reads 7 min and steps to 8.9.
    store().changeState([](PersistedMonitorState& s) { s.configuration.refreshIntervalMinutes = 7.9; });
    EXPECT_EQ(page->refreshRow()->valueView()->text(), "7 min");
    // Stepping adds to the stored value and not to the shown one: 7.9 + 1 = 8.9, of which the row
    // shows 8. Stepping from the displayed 7 would have given 8 and lost the fraction.
    stepper->upButton()->click();
    EXPECT_DOUBLE_EQ(store().state().configuration.refreshIntervalMinutes, 8.9);
    EXPECT_EQ(page->refreshRow()->valueView()->text(), "8 min");
}

TEST_F(GeneralPageTest, UpdateSwitchesFollowTheFrameworkAndHideWithoutIt)
{
    GeneralPage* page = openGeneral();
    // No update framework: only the check button.
    EXPECT_TRUE(page->checkAutomaticallyRow()->isHidden() || !page->checkAutomaticallyRow()->isVisibleTo(page));
    // isVisibleTo asks whether the row would show if the page did, so the answer does not depend
    // on the window being on screen.
    EXPECT_FALSE(page->installAutomaticallyRow()->isVisibleTo(page));
    EXPECT_TRUE(page->checkForUpdatesButton()->isVisibleTo(page));
    page->checkForUpdatesButton()->click();
    EXPECT_EQ(environment.updateCalls, std::vector<std::string>{"check now"});

    environment.updateCalls.clear();
    // Having preferences at all stands for a present update framework. The page learns of it
    // through updatesChanged, so a change of these fields must be followed by the signal.
    environment.preferences = DashboardEnvironment::UpdatePreferences{true, true};
    emit environment.updatesChanged();
    ASSERT_TRUE(page->checkAutomaticallyRow()->isVisibleTo(page));
    EXPECT_TRUE(page->checkAutomaticallyRow()->toggle()->isChecked());
    EXPECT_TRUE(page->installAutomaticallyRow()->isEnabled());

    // The click is passed on as a request and recorded as "check:off". Installing makes no sense
    // without checking, so the second row goes off with it.
    page->checkAutomaticallyRow()->toggle()->click();
    EXPECT_EQ(environment.updateCalls, std::vector<std::string>{"check:off"});
    EXPECT_FALSE(page->checkAutomaticallyRow()->toggle()->isChecked());
    // Greyed out, keeping its last value.
    EXPECT_FALSE(page->installAutomaticallyRow()->isEnabled());
    EXPECT_TRUE(page->installAutomaticallyRow()->toggle()->isChecked());

    // The switch shows the framework's word, not the click.
    environment.preferences->checksAutomatically = true;
    // Turning checks back on from the framework's side also enables the install row again. That is
    // needed for the click below, since click does nothing on a disabled button.
    emit environment.updatesChanged();
    environment.updateCalls.clear();
    page->installAutomaticallyRow()->toggle()->click();
    EXPECT_EQ(environment.updateCalls, std::vector<std::string>{"install:off"});
    EXPECT_FALSE(page->installAutomaticallyRow()->toggle()->isChecked());

    // Whether a check can be made now is separate from the two preferences, which are left as they
    // are.
    environment.canCheck = false;
    emit environment.updatesChanged();
    EXPECT_FALSE(page->checkForUpdatesButton()->isEnabled());
    // Nothing of it reaches the state file.
    EXPECT_TRUE(stateFile().isEmpty());
}

TEST_F(GeneralPageTest, StartupShowsTheShellsLoginSwitch)
{
    GeneralPage* page = openGeneral();
    ASSERT_NE(page->launchAtLoginToggle(), nullptr);
    EXPECT_EQ(page->launchAtLoginToggle()->objectName(), "launchAtLogin");
    EXPECT_TRUE(page->launchAtLoginToggle()->isVisibleTo(page));
}

// --- Privacy & Data ---

TEST_F(GeneralPageTest, ExportWritesTheStoresExportAndSaysWhere)
{
    PersistedMonitorState state;
    state.configuration.trackedModelIDs = {"openai/gpt-5"};
    GeneralPage* page = openGeneral(state);
    PrivacyDataSection* privacy = page->privacySection();
    // A folder apart from the one that holds the state file, so an export cannot be mistaken for a
    // save.
    QTemporaryDir out;
    const QString chosen = out.filePath(QStringLiteral("my-export.json"));
    // An existing file is replaced.
    {
        // Leaving this block closes the file, so the old contents are on disk before the export
        // has to replace them.
        QFile old(chosen);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    environment.saveLocation = chosen;
    privacy->exportRow()->button()->click();
    EXPECT_EQ(environment.saveDialogs, 1);
    // The message names the file without its folder.
    EXPECT_EQ(privacy->exportRow()->descriptionView()->text(), "Exported to my-export.json.");

    QFile written(chosen);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    const QString expectedPath = out.filePath(QStringLiteral("expected.json"));
    // The store's own export is the measure, so the test holds whatever the format is and shows
    // that the page adds and drops nothing.
    store().exportState(expectedPath);
    QFile expected(expectedPath);
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    EXPECT_EQ(text, expected.readAll());
    // Makes sure that the two equal texts do carry the state, and are not alike merely because
    // both are empty.
    EXPECT_TRUE(text.contains("openai/gpt-5"));

    // Cancelled: the message stays as it was.
    environment.saveLocation.reset();
    // Cancelling is neither a success nor a failure, so the message of the last export has to
    // stay.
    privacy->exportData();
    EXPECT_EQ(privacy->exportRow()->descriptionView()->text(), "Exported to my-export.json.");

    // A place that cannot be written (its folder is a file): the failure, with the reason.
    {
        // A plain file where the path needs a folder makes the write fail for any user, which
        // taking away write permission would not do for root.
        QFile blocker(out.filePath(QStringLiteral("blocker")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    environment.saveLocation = out.filePath(QStringLiteral("blocker/x.json"));
    privacy->exportData();
    const QString failed = privacy->exportRow()->descriptionView()->text();
    EXPECT_TRUE(failed.startsWith("Export failed: ")) << failed.toStdString();
    // Something must follow the prefix, so that the user is told a reason.
    EXPECT_GT(failed.size(), QStringLiteral("Export failed: ").size());
}

TEST_F(GeneralPageTest, ClearingAsksFirstAndReportsTheStoresResult)
{
    PersistedMonitorState state;
    state.profile.hasStoredKey = true;
    state.configuration.lastRefreshError = "Timed out";
    state.configuration.trackedModelIDs = {"openai/gpt-5"};
    // One snapshot is the cached data whose fate the test follows.
    state.snapshots.push_back(UsageSnapshot{});
    GeneralPage* page = openGeneral(state);
    PrivacyDataSection* privacy = page->privacySection();
    const QString before = privacy->clearRow()->descriptionView()->text();

    // Cancel changes nothing.
    privacy->clearRow()->button()->click();
    // The button opens the box and returns at once, without waiting for an answer. That is what
    // lets the test look at the box while it is open and press its buttons.
    QMessageBox* box = privacy->clearConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Clear local cached data?");
    EXPECT_EQ(box->informativeText().toStdString(), clearCacheConfirmationMessage);
    ASSERT_EQ(box->buttons().size(), 2);
    ASSERT_NE(button(*box, "Clear Cache"), nullptr);
    // The roles tell the dialog which button destroys data and which one backs out, and the
    // platform places and styles them accordingly.
    EXPECT_EQ(box->buttonRole(button(*box, "Clear Cache")), QMessageBox::DestructiveRole);
    EXPECT_EQ(box->buttonRole(button(*box, "Cancel")), QMessageBox::RejectRole);
    button(*box, "Cancel")->click();
    // Lets the closing box finish before the state is checked.
    QApplication::processEvents();
    EXPECT_EQ(store().state().snapshots.size(), 1U);
    EXPECT_EQ(privacy->clearRow()->descriptionView()->text(), before);

    // Asks anew, as the first question was used up by the cancel. Here the section is called
    // directly and not through its button.
    privacy->askToClearCache();
    ASSERT_NE(privacy->clearConfirmation(), nullptr);
    button(*privacy->clearConfirmation(), "Clear Cache")->click();
    QApplication::processEvents();
    EXPECT_EQ(privacy->clearRow()->descriptionView()->text(), "Local cache cleared.");
    EXPECT_TRUE(store().state().snapshots.empty());
    // The tracked models are the user's settings and not cached data, so they survive the
    // clearing.
    EXPECT_EQ(store().state().configuration.trackedModelIDs, std::vector<std::string>{"openai/gpt-5"});
    // The refresh error went with the cache, and its label with it.
    EXPECT_FALSE(page->statusSection()->refreshErrorLabel()->isVisibleTo(page));
}

// The way a person met a freeze: a setting changed (its save lands in the
// background), then Clear Cache confirmed a moment later, again and again.
// Each clear answers, and the file holds the cleared state.
TEST_F(GeneralPageTest, ClearingRightAfterASettingWasSavedAnswersEveryTime)
{
    PersistedMonitorState state;
    state.snapshots.push_back(UsageSnapshot{});
    GeneralPage* page = openGeneral(state);
    // From here on a save no longer has to be on disk when the call that caused it returns. The
    // other page tests read the file straight after an action and so leave this off.
    store().saveInBackground();
    PrivacyDataSection* privacy = page->privacySection();
    Stepper* refresh = page->refreshRow()->stepper();
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        refresh->upButton()->click();
        // The expected bytes are taken before the wait, so that it ends when this very state has
        // landed and not some other.
        const QByteArray landed = stateFile::encode(store().state());
        ASSERT_TRUE(test::spinUntil([&] { return stateFile() == landed; }));
        QApplication::processEvents();
        // Takes the interval back to where the round began, so 60 rounds do not run into the upper
        // limit. Its save is deliberately not awaited, which leaves it possibly under way when the
        // clearing starts.
        refresh->downButton()->click();
        // Zero to three turns of the event loop, by round, so that the clearing meets the earlier
        // save at different stages.
        for (int turn = 0; turn < round % 4; ++turn) {
            QApplication::processEvents();
        }
        privacy->askToClearCache();
        ASSERT_NE(privacy->clearConfirmation(), nullptr);
        {
            // The guard covers the click alone, as that is the call that must return.
            const test::HangGuard guard{"Clear Cache right after a setting was saved"};
            button(*privacy->clearConfirmation(), "Clear Cache")->click();
        }
        ASSERT_EQ(privacy->clearRow()->descriptionView()->text(), "Local cache cleared.");
        // There is no waiting before this check: when the click returns, the file already holds
        // the cleared state, and the save from the step down must not have landed on top of it.
        ASSERT_EQ(stateFile(), stateFile::encode(store().state()));
    }
}

TEST_F(GeneralPageTest, ClearingThatDoesNotReachTheFileSaysSo)
{
    // The state file's folder is a file: no save can succeed.
    QDir(folder.path()).mkpath(QStringLiteral("."));
    {
        // This file sits where the state file's folder would have to be made.
        QFile blocker(QDir(folder.path()).filePath(QStringLiteral("app")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    PersistedMonitorState state;
    state.snapshots.push_back(UsageSnapshot{});
    GeneralPage* page = openGeneral(state);
    PrivacyDataSection* privacy = page->privacySection();
    // The question is asked as usual, since the trouble shows up when the cleared state is saved.
    privacy->askToClearCache();
    button(*privacy->clearConfirmation(), "Clear Cache")->click();
    QApplication::processEvents();
    const QString message = privacy->clearRow()->descriptionView()->text();
    EXPECT_NE(message, "Local cache cleared.") << message.toStdString();
    // The message is read on the next line, so the test stops here if the store has none.
    ASSERT_TRUE(store().persistenceMessage());
    // The row repeats the store's own words, so it and the Status section speak of the same
    // problem.
    EXPECT_EQ(message.toStdString(), *store().persistenceMessage());
    // And the Status section shows the state file's problem.
    EXPECT_TRUE(page->statusSection()->persistenceLabel()->isVisibleTo(page));
}

TEST_F(GeneralPageTest, DataFolderRowShowsTheStateFilesFolder)
{
    GeneralPage* page = openGeneral();
    PrivacyDataSection* privacy = page->privacySection();
    ASSERT_NE(privacy->folderRow(), nullptr);
    const QString folderPath = QFileInfo(statePath()).absolutePath();
    // The expected text is made by the function that the table above checks, with the real home
    // folder.
    EXPECT_EQ(privacy->folderRow()->descriptionView()->text(), localDataFolderText(statePath(), QDir::homePath()));
    EXPECT_EQ(privacy->folderRow()->button()->text(), "Show in File Manager");

    // No file yet: the folder is made and opened.
    QDir(folderPath).removeRecursively();
    // The folder may not exist before the first save, and a file manager cannot open what is not
    // there, so the button has to create it.
    privacy->folderRow()->button()->click();
    EXPECT_TRUE(QFileInfo(folderPath).isDir());
    ASSERT_EQ(environment.shownInFileManager.size(), 1U);
    EXPECT_EQ(environment.shownInFileManager.back(), folderPath);

    // With the file: the file itself, selected in its folder.
    store().save();
    // Now that save has made the file, the path handed over is the file's and no longer the
    // folder's.
    privacy->revealLocalDataFolder();
    ASSERT_EQ(environment.shownInFileManager.size(), 2U);
    EXPECT_EQ(environment.shownInFileManager.back(), QFileInfo(statePath()).absoluteFilePath());
}

TEST_F(GeneralPageTest, StoreWithoutAStateFileHasNoFolderRow)
{
    GeneralPage* page = openGeneral({}, false);
    // Without a state file there is no folder to name, so the row is not built and folderRow is
    // null. Callers have to allow for that.
    EXPECT_EQ(page->privacySection()->folderRow(), nullptr);
}

// --- Status ---

TEST(StatusRows, ReadTheStoresState)
{
    const Locale locale{"en_US"};
    StatusInput input;
    input.openRouterOn = true;
    std::vector<StatusRowItem> rows = statusRows(input, locale);
    // A fresh input gives six rows. "Last validated" is left out altogether while there is no time
    // to show, and not listed with a blank value.
    const std::vector<StatusRowItem> fresh{
        {"Connection", "Setup needed"},       {"Stored key", "No"},         {"Analytics", "Key-level"},
        {"Account forecast", "Building baseline"}, {"Model watch", "0 tracked"}, {"Key health", "Not checked"},
    };
    EXPECT_EQ(rows, fresh);

    input.connectionState = MonitorConnectionState::partialData;
    input.hasStoredKey = true;
    input.isManagementKey = true;
    input.hasForecast = true;
    input.trackedModelCount = 12345;
    input.keyHealth.totalKeys = 3;
    // With the 14 hours of the zone added, 09:30 becomes 23:30 on the same day, which en_US writes
    // as 11:30 PM on Dec 15.
    input.lastValidatedAt = test::at("2026-12-15T09:30:00Z");
    rows = statusRows(input, locale);
    // Stops before rows[6] is read if the seventh row did not appear.
    ASSERT_EQ(rows.size(), 7U);
    EXPECT_EQ(rows[0].value, "Partial data");
    EXPECT_EQ(rows[1].value, "Yes");
    EXPECT_EQ(rows[2].value, "Account + activity");
    EXPECT_EQ(rows[3].value, "Available");
    EXPECT_EQ(rows[4].value, "12,345 tracked");
    EXPECT_EQ(rows[5].value, "All clear");
    EXPECT_EQ(rows[6].label, "Last validated");
    // Kiritimati is 14 hours ahead of UTC; no seconds.
    EXPECT_EQ(rows[6].value, QString::fromUtf8("Dec 15, 2026, 11:30\u202FPM"));
}

// "Connection" and "Analytics" say nothing of the account that it does not
// do: no "Connected" while it is switched off, no account-wide analytics
// without a key, whatever the profile kept of the key before.
TEST(StatusRows, ConnectionAndAnalyticsFollowTheAccountAndItsKey)
{
    // In the third case the profile still says management key but no key is stored, so the
    // analytics drop to "Key-level". In the last three the connection state comes from the other
    // providers, and "OpenRouter off" takes its place whatever it is.
    const struct {
        const char* name;
        bool openRouterOn;
        MonitorConnectionState state;
        bool storedKey;
        bool managementKey;
        const char* connection;
        const char* analytics;
    } cases[] = {
        {"on, management key", true, MonitorConnectionState::connected, true, true, "Connected", "Account + activity"},
        {"on, other key", true, MonitorConnectionState::connected, true, false, "Connected", "Key-level"},
        {"on, key gone from the keyring", true, MonitorConnectionState::setupNeeded, false, true, "Setup needed",
         "Key-level"},
        {"off, providers well", false, MonitorConnectionState::connected, true, true, "OpenRouter off", "Off"},
        {"off, a provider failing", false, MonitorConnectionState::partialData, true, false, "OpenRouter off", "Off"},
        {"off, nothing set up", false, MonitorConnectionState::setupNeeded, false, false, "OpenRouter off", "Off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatusInput input;
        input.openRouterOn = c.openRouterOn;
        input.connectionState = c.state;
        input.hasStoredKey = c.storedKey;
        input.isManagementKey = c.managementKey;
        const std::vector<StatusRowItem> rows = statusRows(input, Locale{"en_US"});
        EXPECT_EQ(rows[0], (StatusRowItem{"Connection", c.connection}));
        // This row follows the stored key alone, so it can say "Yes" while the account is off.
        EXPECT_EQ(rows[1], (StatusRowItem{"Stored key", c.storedKey ? "Yes" : "No"}));
        EXPECT_EQ(rows[2], (StatusRowItem{"Analytics", c.analytics}));
    }
}

TEST(StatusRows, KeyHealthCountsIssues)
{
    KeyHealthSummary summary;
    summary.totalKeys = 2;
    EXPECT_EQ(keyHealthStatusText(summary), "All clear");
    // Just the number of issues enters the text, so blank ones will do.
    summary.issues.resize(1);
    EXPECT_EQ(keyHealthStatusText(summary), "1 issue");
    summary.issues.resize(2);
    EXPECT_EQ(keyHealthStatusText(summary), "2 issues");
    summary.issues.resize(1'500);
    EXPECT_EQ(keyHealthStatusText(summary, Locale{"en_US"}), "1,500 issues");
    // Keys the state does not keep and did not count: at least that many.
    summary.unlistedIssuesAreUnknown = true;
    EXPECT_EQ(keyHealthStatusText(summary, Locale{"en_US"}), "at least 1,500 issues");
    // With nothing listed but unlisted issues unknown, the text stops at "None found" and does not
    // go as far as "All clear".
    summary.issues.clear();
    EXPECT_EQ(keyHealthStatusText(summary), "None found");
    // Having no keys outweighs the unknown issues: nothing was looked at, so nothing can have been
    // found.
    summary.totalKeys = 0;
    EXPECT_EQ(keyHealthStatusText(summary), "Not checked");
}

// Through the store: a management key's profile kept after the key left the
// keyring, then the account switched off with the local providers well.
TEST_F(GeneralPageTest, StatusSaysWhatTheStoreFinds)
{
    PersistedMonitorState state;
    state.profile.hasStoredKey = true;
    state.profile.isManagementKey = true;
    state.configuration.openRouterEnabledOverride = true;
    state.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"codex"};
    GeneralPage* page = openGeneral(state);
    // The state was handed in with a stored key, and the store corrected that against the keyring
    // on its way in. The rows below mean something only if that happened.
    ASSERT_FALSE(store().state().profile.hasStoredKey) << "the keyring holds no key";
    // Reads the view afresh on each call, so the same helper serves before and after a change. The
    // numbers follow the order of statusRows: 0 connection, 1 stored key, 2 analytics.
    const auto value = [page](std::size_t row) {
        return page->statusSection()->statusRows()[row]->valueView()->text();
    };
    EXPECT_EQ(value(0), "Setup needed");
    EXPECT_EQ(value(1), "No");
    EXPECT_EQ(value(2), "Key-level");

    // A management key stored again, as its validation leaves it; then the account off.
    store().changeState([](PersistedMonitorState& s) { s.profile.hasStoredKey = true; });
    // Setting hasStoredKey alone is enough for the account analytics to return, so the profile had
    // kept isManagementKey all along and it merely had no effect without a key.
    EXPECT_EQ(value(2), "Account + activity");
    store().setOpenRouterEnabled(false);
    QApplication::processEvents();
    // The local provider keeps the overall state at connected. This makes sure that the next line
    // tests the override by "OpenRouter off" and not a state that was never connected.
    ASSERT_EQ(store().connectionState(), MonitorConnectionState::connected);
    EXPECT_EQ(value(0), "OpenRouter off");
    EXPECT_EQ(value(1), "Yes");
    EXPECT_EQ(value(2), "Off");
}

TEST_F(GeneralPageTest, StatusWarningsComeAndGoWithTheStore)
{
    GeneralPage* page = openGeneral();
    StatusSection* status = page->statusSection();
    EXPECT_FALSE(status->refreshErrorLabel()->isVisibleTo(page));
    // Row 6 is "Last validated", which stays hidden until the profile has a time for it.
    EXPECT_FALSE(status->isRowShown(6));
    store().changeState([](PersistedMonitorState& s) {
        s.configuration.lastRefreshError = "A long refresh error that the section wraps instead of cutting off";
        s.profile.lastValidatedAt = test::at("2026-12-15T09:30:00Z");
    });
    EXPECT_TRUE(status->refreshErrorLabel()->isVisibleTo(page));
    EXPECT_EQ(status->refreshErrorLabel()->textView()->text(),
              "A long refresh error that the section wraps instead of cutting off");
    // The full text is set in any case, so wrapping is checked on its own: without it a long error
    // would be cut off on screen.
    EXPECT_TRUE(status->refreshErrorLabel()->textView()->wraps());
    EXPECT_TRUE(status->isRowShown(6));
}

}  // namespace
}  // namespace tallyglass
