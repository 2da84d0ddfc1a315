/*
 * Drives the setup assistant's real widgets over a real MonitorStore, whose HTTP clients talk to a
 * loopback server while the keyring and the tool scanner are fakes. A typical test scripts the
 * server's replies, calls open() or openKeyStep(), clicks cards and buttons, and spins the event
 * loop until the store's flags drop. It then compares the view, the store, the keyring and the
 * requests received. Key checks run asynchronously, so an outcome is read after the validating
 * flag has cleared and pending events have reached the view.
 */
#include "ui/settings/SetupAssistantView.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include "core/services/CurlHttpTransport.hpp"
#include "core/services/DeepSeekClient.hpp"
#include "core/services/OpenRouterClient.hpp"
#include "store/MonitorStore.hpp"
#include "store/support/RefreshFakes.hpp"
#include "store/support/StoreFakes.hpp"
#include "support/AwaitTask.hpp"
#include "support/LoopbackServer.hpp"
#include "support/OpenRouterBodies.hpp"
#include "ui/dashboard/DashboardEnvironment.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/SegmentedControl.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Typography.hpp"
#include "ui/settings/KeySections.hpp"
#include "ui/settings/KeysTestSupport.hpp"

namespace tallyglass {
namespace {

// Members are destroyed in reverse order of declaration: the view goes before the store it refers
// to, and the store before the scanner, keyring, folder and server it works with. Keep that order
// when adding one.
class SetupAssistantViewTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so no store is built over a
    // missing folder.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // The default is a blank state. Passing std::nullopt makes the store read the state file
    // instead, and since the path is the same for each call, a second store finds what the first
    // one saved.
    [[nodiscard]] std::unique_ptr<MonitorStore>
    makeStore(std::optional<PersistedMonitorState> state = PersistedMonitorState{})
    {
        MonitorStoreServices services;
        services.keychain = keyring;
        const auto transport = std::make_shared<CurlHttpTransport>();
        // The OpenRouter base address includes "/api/v1" and the DeepSeek one does not, so
        // scripted paths look like "/api/v1/key" for the first and "/user/balance" for the second.
        services.client = std::make_shared<OpenRouterClient>(server.origin() + "/api/v1", transport);
        services.deepSeekClient = std::make_shared<DeepSeekClient>(transport, server.origin());
        services.providerScanner = scanner;
        return std::make_unique<MonitorStore>(QDir{folder.path()}.filePath(QStringLiteral("state.json")),
                                              std::move(state), std::move(services), false);
    }

    // Replaces the store, so a view over the previous one must be gone before this is called
    // again.
    void open()
    {
        store = makeStore();
        view = std::make_unique<SetupAssistantView>(*store, SetupAssistantView::Options{});
        view->show();
        // Showing the view starts the detection. Waiting for a result as well as for an idle store
        // matters, because before the scan begins the store is idle too.
        ASSERT_TRUE(
            test::spinUntil([&] { return !store->detectedProviders().empty() && !store->isRefreshingProviders(); }));
        QApplication::processEvents();
    }

    // Index 0 is OpenRouter, 1 Codex, 2 Claude and 4 DeepSeek; at() throws for an index past the
    // end.
    [[nodiscard]] SetupProviderCardButton* card(std::size_t index) const { return view->cards().at(index); }

    // The second step with the key cards of the accounts switched on here.
    void openKeyStep(bool openRouter, bool deepSeek)
    {
        // open() destroys the old store, and a view left from an earlier round would still refer
        // to it.
        view.reset();
        open();
        // Presents the sheet in the store's eyes, so that finished() can tell an open assistant
        // from a closed one.
        store->openSetupAssistant();
        if (openRouter) {
            // A click toggles. The new store starts from a blank state with both accounts off, so
            // one click switches this one on.
            card(0)->click();
        }
        if (deepSeek) {
            card(4)->click();
        }
        // Continue is disabled until something is chosen, so with both arguments false and nothing
        // detected the assertion below fails.
        view->trailingButton()->click();
        ASSERT_EQ(view->step(), SetupStep::credentialsAndPreferences);
    }

    void replyToAGoodOpenRouterKey()
    {
        // A good key is followed by requests for credits, activity and keys as well, so all four
        // paths need a reply.
        server.reply("/api/v1/key", 200, test::keyBody);
        server.reply("/api/v1/credits", 200, test::creditsBody);
        server.reply("/api/v1/activity", 200, test::activityBody);
        server.reply("/api/v1/keys", 200, test::keysBody);
    }

    // Presses "Finish Setup" and waits until the keys it checks are done.
    void finish()
    {
        view->trailingButton()->click();
        // Relies on the click setting the validating flags before it returns; the wait ends as
        // soon as both are clear, even if no check was needed.
        ASSERT_TRUE(test::spinUntil([&] { return !store->isValidatingAPIKey() && !store->isValidatingDeepSeekKey(); }));
        QApplication::processEvents();
    }

    [[nodiscard]] bool finished() const
    {
        // Both halves are needed: onboarding recorded as complete, and the sheet no longer
        // presented.
        return store->state().configuration.hasCompletedOnboarding() && !store->isSetupSheetPresented();
    }

    // How many OpenRouter key checks start from here on; a refresh after a
    // saved key asks for the key too, so requests do not tell.
    [[nodiscard]] std::shared_ptr<int> countOpenRouterChecks() const
    {
        // Shared between the caller and the connection, so the count stays valid whichever of them
        // goes first.
        auto checks = std::make_shared<int>(0);
        // The signal comes at the start and at the end of a check, and just the start adds: one
        // check gives 1 + 0 = 1. The store is also the context object, so the connection ends with
        // it.
        QObject::connect(store.get(), &MonitorStore::isValidatingAPIKeyChanged, store.get(), [this, checks] {
            *checks += store->isValidatingAPIKey() ? 1 : 0;
        });
        return checks;
    }

    [[nodiscard]] std::size_t requestsTo(const std::string& path) const
    {
        // Kept in a local so that begin() and end() belong to the same list. Paths are compared
        // whole, so "/api/v1/keys" does not count as "/api/v1/key".
        const auto all = server.requests();
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [&path](const auto& r) { return r.path == path; }));
    }

    void settle()
    {
        // A saved key sets off a refresh. Waiting for it keeps late requests out of the next
        // round's replies and lets the counts checked afterwards include them.
        ASSERT_TRUE(test::spinUntil([&] { return !store->isRefreshing() && !store->isRefreshingProviders(); }));
    }

    test::LoopbackServer server;
    QTemporaryDir folder;
    // Shared with each store made here, so a test can set it up before open() and see afterwards
    // what was saved.
    std::shared_ptr<test::InMemoryKeyStorage> keyring = std::make_shared<test::InMemoryKeyStorage>();
    std::shared_ptr<test::FakeScanner> scanner = std::make_shared<test::FakeScanner>();
    std::unique_ptr<MonitorStore> store;
    std::unique_ptr<SetupAssistantView> view;
};

TEST_F(SetupAssistantViewTest, FrameAndFirstStepWithoutDetection)
{
    open();
    EXPECT_EQ(view->size(), QSize(640, 560));
    EXPECT_EQ(view->step(), SetupStep::chooseProviders);
    EXPECT_EQ(view->badgeView()->text(), "Step 1 of 2");
    ASSERT_EQ(view->cards().size(), 5U);
    EXPECT_EQ(card(1)->pill()->text(), "Local CLI / App");
    EXPECT_EQ(card(4)->pill()->text(), "API key");
    EXPECT_EQ(view->leadingButton()->text(), "Skip for now");
    EXPECT_EQ(view->trailingButton()->label(), "Continue");
    EXPECT_FALSE(view->trailingButton()->isEnabled());
    EXPECT_EQ(scanner->scans.load(), 0);  // nothing detected, nothing to read

    // Clicking an undetected tool switches it on; its status stays.
    card(2)->click();
    EXPECT_TRUE(store->isProviderEnabled(LLMProviderKind::claude));
    EXPECT_TRUE(card(2)->card().isSelected);
    EXPECT_EQ(card(2)->pill()->text(), "Local CLI / App");
    EXPECT_TRUE(view->trailingButton()->isEnabled());
    // The second click takes the choice back, and with nothing else chosen Continue is disabled
    // again.
    card(2)->click();
    EXPECT_FALSE(store->isProviderEnabled(LLMProviderKind::claude));
    EXPECT_FALSE(view->trailingButton()->isEnabled());
}

// At the sheet's fixed size the provider choice needs no scrolling.
TEST_F(SetupAssistantViewTest, TheFirstStepFitsTheSheet)
{
    open();
    auto* scroll = view->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(scroll->widget(), nullptr);
    // Brings the layout up to date first, so that the height below is computed from current sizes.
    scroll->widget()->layout()->activate();
    // Wrapped text grows taller as it gets narrower, so the height is asked for at the viewport's
    // real width.
    EXPECT_LE(scroll->widget()->layout()->totalHeightForWidth(scroll->viewport()->width()),
              scroll->viewport()->height());
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
}

TEST_F(SetupAssistantViewTest, DetectedToolsAndAnEarlierScan)
{
    // Set before open(), whose scan reads it.
    scanner->detection[LLMProviderKind::codex] = {LLMProviderKind::codex, true, {"Codex CLI"}, true};
    open();
    EXPECT_EQ(card(1)->pill()->text(), "Codex CLI");
    EXPECT_TRUE(card(1)->card().isSelected);  // detection switched it on
    EXPECT_TRUE(view->trailingButton()->isEnabled());

    // A second presentation with a detection result starts no scan.
    const int scansBefore = scanner->scans.load();
    // The new view is built before the old one is destroyed, so for a moment both are attached to
    // the store.
    view = std::make_unique<SetupAssistantView>(*store, SetupAssistantView::Options{});
    view->show();
    QApplication::processEvents();
    EXPECT_FALSE(store->isRefreshingProviders());
    EXPECT_EQ(scanner->scans.load(), scansBefore);
    EXPECT_EQ(view->step(), SetupStep::chooseProviders);
}

// A detected folder too long for its card's pill keeps its name: the cut
// falls in the path's folders.
TEST_F(SetupAssistantViewTest, DetectedFoldersKeepTheirNameInThePill)
{
    scanner->detection[LLMProviderKind::codex] = {
        LLMProviderKind::codex, true, {"Codex CLI \u00B7 ~/.codex/sessions/archived"}, true};
    open();
    const StatusPill* pill = card(1)->pill();
    // Without this the checks on the shown text would pass for a pill that had room for
    // everything.
    ASSERT_LT(pill->width(), pill->sizeHint().width());  // the card has no room for all of it
    const QString shown = pill->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Codex CLI \u00B7 ~/"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/archived"))) << shown.toStdString();
}

TEST_F(SetupAssistantViewTest, StepsForwardBackAndTheKeyStep)
{
    server.reply("/api/v1/key", 401, R"({"error":{"message":"bad"}})");
    open();
    // Goes round the disabled button, so it is the transition rule itself that has to refuse.
    view->perform(SetupAction::continueToKeys);  // not offered yet
    EXPECT_EQ(view->step(), SetupStep::chooseProviders);

    card(0)->click();
    EXPECT_EQ(store->state().configuration.openRouterEnabledOverride, true);
    view->trailingButton()->click();
    ASSERT_EQ(view->step(), SetupStep::credentialsAndPreferences);
    EXPECT_EQ(view->badgeView()->text(), "Step 2 of 2");
    EXPECT_EQ(view->leadingButton()->text(), "Back");
    EXPECT_EQ(view->trailingButton()->label(), "Finish Setup");
    SetupKeyCard* key = view->openRouterCard();
    ASSERT_NE(key, nullptr);
    // A key card exists for an account that is switched on, and DeepSeek is still off.
    EXPECT_EQ(view->deepSeekCard(), nullptr);
    EXPECT_EQ(view->noKeysBanner(), nullptr);
    EXPECT_EQ(key->field()->placeholderText(), "Paste either type of OpenRouter key");
    EXPECT_FALSE(key->pill()->isVisible());

    // Return validates as the button does; a refusal keeps the text.
    test::type(key->field(), QStringLiteral("sk-or-v1-wrong"));
    test::pressReturn(key->field());
    // Set before control returns to the event loop, so the wait below cannot end before the check
    // has started.
    EXPECT_TRUE(store->isValidatingAPIKey());
    ASSERT_TRUE(test::spinUntil([&] { return !store->isValidatingAPIKey(); }));
    QApplication::processEvents();
    ASSERT_TRUE(key->statusView()->isVisible());
    EXPECT_TRUE(key->statusView()->textView()->text().startsWith("Could not validate this key: "));
    EXPECT_EQ(key->statusView()->textView()->color(), Brand::warning);
    EXPECT_EQ(key->field()->text(), "sk-or-v1-wrong");
    // The key is stored after the server has accepted it; a refusal leaves the keyring untouched.
    EXPECT_TRUE(keyring->items.empty());

    // Back undoes nothing; coming forward again keeps what was typed.
    view->leadingButton()->click();
    EXPECT_EQ(view->step(), SetupStep::chooseProviders);
    EXPECT_EQ(store->state().configuration.openRouterEnabledOverride, true);
    card(4)->click();  // DeepSeek on
    view->trailingButton()->click();
    // The card is asked for again rather than reusing key, which came from the earlier visit to
    // this step.
    SetupKeyCard* openRouter = view->openRouterCard();
    ASSERT_NE(openRouter, nullptr);
    ASSERT_NE(view->deepSeekCard(), nullptr);
    EXPECT_EQ(openRouter->field()->text(), "sk-or-v1-wrong");

    // A good key this time.
    server.reply("/api/v1/key", 200, test::keyBody);
    server.reply("/api/v1/credits", 200, test::creditsBody);
    server.reply("/api/v1/activity", 200, test::activityBody);
    server.reply("/api/v1/keys", 200, test::keysBody);
    // Typing replaces the field's old text: the keyring ends up with "sk-or-v1-right" and nothing
    // of the wrong key before it.
    test::type(openRouter->field(), QStringLiteral("sk-or-v1-right"));
    openRouter->validateButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return !store->isValidatingAPIKey(); }));
    QApplication::processEvents();
    EXPECT_EQ(keyring->items["openrouter"], "sk-or-v1-right");
    openRouter = view->openRouterCard();
    ASSERT_NE(openRouter, nullptr);
    // A saved key is cleared from its field, where a refused one was kept; the placeholder then
    // says that a key is stored.
    EXPECT_TRUE(openRouter->field()->text().isEmpty());
    EXPECT_EQ(openRouter->statusView()->textView()->text(), "Key validated with account analytics access.");
    EXPECT_EQ(openRouter->pill()->text(), "Account analytics connected");
    EXPECT_EQ(openRouter->pill()->color(), Brand::positive);
    EXPECT_TRUE(openRouter->pill()->isVisible());
    // text() is the full label and shownText() what is drawn, so their agreement means that
    // nothing was cut.
    EXPECT_EQ(openRouter->pill()->shownText(), "Account analytics connected") << "the longest label, whole";
    EXPECT_EQ(openRouter->field()->placeholderText(), "Stored in system keyring (paste to replace)");

    // The currency is saved as it is picked.
    view->currencyPicker()->setCurrentIndex(1);
    EXPECT_EQ(store->state().configuration.selectedCurrencyRawValue, "gbp");

    // Both key fields are empty by now, so finishing needs no check and its effects can be read
    // straight after the click.
    view->trailingButton()->click();
    EXPECT_EQ(store->state().configuration.hasCompletedOnboardingOverride, true);
    EXPECT_FALSE(store->isSetupSheetPresented());
    // Lets the refresh end before the fixture is torn down.
    ASSERT_TRUE(test::spinUntil([&] { return !store->isRefreshing(); }));
}

// A key typed and not yet saved is checked and saved by "Finish Setup", as
// "Validate & Save" would; a refused key keeps the sheet open on its outcome.
TEST_F(SetupAssistantViewTest, FinishSetupSavesATypedKeyOrStaysOnItsFailure)
{
    struct Case {
        KeyAccount account;
        std::string path;
        std::string keyringItem;
        QString failure;
    };
    const Case cases[] = {
        {KeyAccount::openRouter, "/api/v1/key", "openrouter", "Could not validate this key: "},
        {KeyAccount::deepSeek, "/user/balance", "deepseek", "Could not validate DeepSeek key: "},
    };
    for (const Case& c : cases) {
        const bool openRouter = c.account == KeyAccount::openRouter;
        SCOPED_TRACE(openRouter ? "OpenRouter" : "DeepSeek");
        // The keyring outlives the stores; a key left from the previous round would make this one
        // start as already connected.
        keyring->items.clear();
        server.reply(c.path, 401, R"({"error":{"message":"bad"}})");
        // Switches on the account under test alone, so the other card does not exist and cannot
        // hold the sheet open.
        openKeyStep(openRouter, !openRouter);
        SetupKeyCard* key = openRouter ? view->openRouterCard() : view->deepSeekCard();
        ASSERT_NE(key, nullptr);
        // The surrounding blanks matter: a refused key stays in the field exactly as typed, while
        // a saved one is stored without them.
        test::type(key->field(), QStringLiteral(" sk-typed-wrong\n"));
        // The server keeps its requests for the whole test, so one round's check is measured as a
        // difference from this count.
        const std::size_t before = requestsTo(c.path);
        finish();
        EXPECT_EQ(requestsTo(c.path), before + 1);
        EXPECT_FALSE(finished());
        EXPECT_EQ(view->step(), SetupStep::credentialsAndPreferences);
        // Fetched again after the check, in case the step rebuilt its cards.
        key = openRouter ? view->openRouterCard() : view->deepSeekCard();
        ASSERT_NE(key, nullptr);
        ASSERT_TRUE(key->statusView()->isVisible());
        EXPECT_TRUE(key->statusView()->textView()->text().startsWith(c.failure))
            << key->statusView()->textView()->text().toStdString();
        EXPECT_EQ(key->statusView()->textView()->color(), Brand::warning);
        EXPECT_EQ(key->field()->text(), " sk-typed-wrong\n");
        EXPECT_TRUE(keyring->items.empty());

        if (openRouter) {
            replyToAGoodOpenRouterKey();
        } else {
            // An available account with no balances listed is still a valid answer, so the key is
            // accepted.
            server.reply(c.path, 200, R"({"is_available":true,"balance_infos":[]})");
        }
        test::type(key->field(), QStringLiteral(" sk-typed-right "));
        finish();
        // " sk-typed-right " is stored as "sk-typed-right".
        EXPECT_EQ(keyring->items[c.keyringItem], "sk-typed-right");
        // The two accounts record a stored key in different places: OpenRouter in the profile,
        // DeepSeek in an optional configuration override where no value counts as no key.
        EXPECT_TRUE(openRouter ? store->state().profile.hasStoredKey
                               : store->state().configuration.hasStoredDeepSeekKeyOverride.value_or(false));
        EXPECT_TRUE(finished());
        // The next round destroys this store, so its refresh is allowed to end first.
        settle();
    }
}

// Blank fields hold no key: "Finish Setup" finishes at once and asks nothing.
TEST_F(SetupAssistantViewTest, FinishSetupWithBlankKeyFieldsFinishesAtOnce)
{
    openKeyStep(true, true);
    test::type(view->openRouterCard()->field(), QStringLiteral("  "));
    test::type(view->deepSeekCard()->field(), QStringLiteral("\t "));
    // Clicked directly and not through finish(), which waits: the assistant must be finished by
    // the time the click returns.
    view->trailingButton()->click();
    EXPECT_TRUE(finished());
    EXPECT_FALSE(store->isValidatingAPIKey());
    EXPECT_FALSE(store->isValidatingDeepSeekKey());
    settle();
    // Counted after settling, so that a request sent late would still show up.
    EXPECT_EQ(requestsTo("/api/v1/key"), 0U);
    EXPECT_EQ(requestsTo("/user/balance"), 0U);
}

// With both keys typed, the sheet closes only once both are saved; while they
// are checked the cards show their progress and "Finish Setup" stays enabled,
// and pressing it again starts no second check.
TEST_F(SetupAssistantViewTest, FinishSetupClosesOnlyWhenEveryTypedKeyIsSaved)
{
    openKeyStep(true, true);
    // The request is received but left unanswered until release(), which keeps the OpenRouter
    // check open while DeepSeek's is refused.
    server.hold("/api/v1/key", 200, test::keyBody);
    server.reply("/api/v1/credits", 200, test::creditsBody);
    server.reply("/api/v1/activity", 200, test::activityBody);
    server.reply("/api/v1/keys", 200, test::keysBody);
    server.reply("/user/balance", 401, "{}");
    SetupKeyCard* openRouter = view->openRouterCard();
    test::type(openRouter->field(), QStringLiteral("sk-or-good"));
    test::type(view->deepSeekCard()->field(), QStringLiteral("sk-deep-bad"));
    // Connected before the click, because a check that had already started would not be counted.
    const auto checks = countOpenRouterChecks();
    view->trailingButton()->click();
    ASSERT_TRUE(server.waitForRequests(1));
    // Waits for the mixed state the test is about: OpenRouter's request has arrived and is held,
    // and DeepSeek's check is over.
    ASSERT_TRUE(test::spinUntil([&] { return requestsTo("/api/v1/key") == 1 && !store->isValidatingDeepSeekKey(); }));
    QApplication::processEvents();
    EXPECT_TRUE(store->isValidatingAPIKey());
    EXPECT_EQ(openRouter->validateButton()->label(), "Validating");
    EXPECT_FALSE(openRouter->validateButton()->isEnabled());
    EXPECT_TRUE(view->trailingButton()->isEnabled());
    // Pressed with one key still being checked and the other just refused; the counts below show
    // that neither is sent again.
    view->trailingButton()->click();
    EXPECT_FALSE(finished());

    server.release();
    ASSERT_TRUE(test::spinUntil([&] { return !store->isValidatingAPIKey(); }));
    QApplication::processEvents();
    // Checks are counted here and not requests, because the refresh after saving asks
    // "/api/v1/key" too.
    EXPECT_EQ(*checks, 1);
    EXPECT_EQ(requestsTo("/user/balance"), 1U);
    EXPECT_EQ(keyring->items["openrouter"], "sk-or-good");
    // contains() is used because operator[] on a map would add the missing entry.
    EXPECT_FALSE(keyring->items.contains("deepseek"));
    EXPECT_FALSE(finished());
    EXPECT_EQ(view->step(), SetupStep::credentialsAndPreferences);
    EXPECT_TRUE(view->openRouterCard()->field()->text().isEmpty());
    SetupKeyCard* deepSeek = view->deepSeekCard();
    EXPECT_EQ(deepSeek->field()->text(), "sk-deep-bad");
    EXPECT_TRUE(deepSeek->statusView()->textView()->text().startsWith("Could not validate DeepSeek key: "));
    // The refusal is in sight, whatever part of the step was scrolled to.
    auto* scroll = view->findChild<QScrollArea*>();
    const QWidget* failure = deepSeek->statusView();
    // Maps the status label into viewport coordinates and asks for its whole rectangle, so a label
    // cut off at an edge fails.
    EXPECT_TRUE(scroll->viewport()->rect().contains(
        QRect{failure->mapTo(scroll->viewport(), QPoint{}), failure->size()}));
    settle();

    // Emptying the refused key's field lets the assistant finish.
    test::type(deepSeek->field(), QString());
    view->trailingButton()->click();
    EXPECT_TRUE(finished());
    // Still the one request from before: an empty field is not checked.
    EXPECT_EQ(requestsTo("/user/balance"), 1U);
    settle();
}

// "Finish Setup" pressed while "Validate & Save" checks the key waits for that
// check rather than sending the key a second time.
TEST_F(SetupAssistantViewTest, FinishSetupWaitsForAValidationUnderWay)
{
    openKeyStep(true, false);
    server.hold("/api/v1/key", 200, test::keyBody);
    server.reply("/api/v1/credits", 200, test::creditsBody);
    server.reply("/api/v1/activity", 200, test::activityBody);
    server.reply("/api/v1/keys", 200, test::keysBody);
    SetupKeyCard* key = view->openRouterCard();
    test::type(key->field(), QStringLiteral("sk-or-good"));
    // Connected before "Validate & Save" is clicked, so that click's check is the 1 expected
    // below.
    const auto checks = countOpenRouterChecks();
    key->validateButton()->click();
    ASSERT_TRUE(server.waitForRequests(1));
    view->trailingButton()->click();
    EXPECT_FALSE(finished());
    server.release();
    // No further press follows: the earlier one is remembered, and the assistant closes by itself
    // once the key is saved.
    ASSERT_TRUE(test::spinUntil([&] { return finished(); }));
    EXPECT_EQ(*checks, 1);
    EXPECT_EQ(keyring->items["openrouter"], "sk-or-good");
    settle();
}

TEST_F(SetupAssistantViewTest, SecondStepWithoutApiProvidersShowsTheBanner)
{
    // Found but with no source to name, so the pill falls back to the word "Detected".
    scanner->detection[LLMProviderKind::claude] = {LLMProviderKind::claude, true, {}, true};
    open();
    EXPECT_EQ(card(2)->pill()->text(), "Detected");
    view->trailingButton()->click();
    // A local tool needs no key, so neither card is built and the banner takes their place.
    EXPECT_EQ(view->openRouterCard(), nullptr);
    EXPECT_EQ(view->deepSeekCard(), nullptr);
    ASSERT_NE(view->noKeysBanner(), nullptr);

    view->perform(SetupAction::skip);  // not on this step
    EXPECT_FALSE(store->state().configuration.hasCompletedOnboarding());
    // The same button does two things: this press goes back to the first step, where it becomes
    // "Skip for now" for the next one.
    view->leadingButton()->click();
    view->leadingButton()->click();  // "Skip for now"
    EXPECT_TRUE(store->state().configuration.hasCompletedOnboarding());
}

TEST_F(SetupAssistantViewTest, ManagementKeyLinkAndLaunchAtLogin)
{
    PersistedMonitorState state;
    // OpenRouter is on from the start, so continuing is allowed without showing the view, scanning
    // or clicking a card.
    state.configuration.openRouterEnabledOverride = true;
    store = makeStore(state);
    std::vector<QUrl> opened;
    SetupAssistantView::Options options;
    // Collects the addresses instead of opening a browser.
    options.openURL = [&opened](const QUrl& url) { opened.push_back(url); };
    options.launchAtLoginToggle = [](QWidget* parent) {
        auto* toggle = new QWidget(parent);
        toggle->setObjectName(QStringLiteral("launchAtLogin"));
        return toggle;
    };
    view = std::make_unique<SetupAssistantView>(*store, std::move(options));
    view->perform(SetupAction::continueToKeys);
    auto* link = view->findChild<QAbstractButton*>(QStringLiteral("managementKeysLink"));
    ASSERT_NE(link, nullptr);
    // Drawn as a link: the title and the outward arrow in the accent colour.
    auto* drawn = qobject_cast<SymbolLinkButton*>(link);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->accessibleName(), "Create a Management API key");
    EXPECT_EQ(drawn->symbol(), "arrow.up.right");
    EXPECT_EQ(drawn->labelColor(), Brand::accent.resolved());
    link->click();
    ASSERT_EQ(opened.size(), 1U);
    // The path and the scheme are compared; the host is not.
    EXPECT_EQ(opened.front().path(), "/settings/management-keys");
    EXPECT_EQ(opened.front().scheme(), "https");
    // The toggle made by the option's callback has to end up inside the view, where it is found by
    // its object name.
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("launchAtLogin")), nullptr);
}

TEST_F(SetupAssistantViewTest, UnknownStoredCurrencySelectsNoSegment)
{
    PersistedMonitorState state;
    state.configuration.openRouterEnabledOverride = true;
    state.configuration.selectedCurrencyRawValue = "eur";
    store = makeStore(state);
    view = std::make_unique<SetupAssistantView>(*store, SetupAssistantView::Options{});
    view->perform(SetupAction::continueToKeys);
    ASSERT_NE(view->currencyPicker(), nullptr);
    // A currency with no segment selects none; falling back to the first one would show a choice
    // the user did not make.
    EXPECT_EQ(view->currencyPicker()->currentIndex(), -1);
    // Building the picker must not write its own selection back over the stored value.
    EXPECT_EQ(store->state().configuration.selectedCurrencyRawValue, "eur");
    view->currencyPicker()->setCurrentIndex(1);
    EXPECT_EQ(store->state().configuration.selectedCurrencyRawValue, "gbp");
}

// Finishing once: neither the next opening of the window nor the next start
// presents the assistant again.
TEST_F(SetupAssistantViewTest, FinishedOnceStaysFinished)
{
    DashboardEnvironment environment;
    const auto present = [](MonitorStore& s, DashboardWindow& window) {
        // Set before the window is shown, so that it is there when the sheet is built. The parent
        // is passed on, which gives the sheet ownership of the assistant.
        window.setSetupSheetFactory([](MonitorStore& sheetStore, QWidget* parent) -> QWidget* {
            return new SetupAssistantView(sheetStore, SetupAssistantView::Options{}, parent);
        });
        window.show();
        QApplication::processEvents();
        (void)s;
    };
    {
        store = makeStore();
        DashboardWindow window(*store, environment, nullptr);
        present(*store, window);
        QDialog* sheet = window.setupSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->size(), QSize(640, 560));
        auto* assistant = sheet->findChild<SetupAssistantView*>();
        ASSERT_NE(assistant, nullptr);
        assistant->leadingButton()->click();  // "Skip for now"
        // The sheet may go after the click has returned, so the event loop runs until the window
        // no longer has one.
        ASSERT_TRUE(test::spinUntil([&] { return window.setupSheet() == nullptr; }));

        // Hiding and showing again stands for the next opening of the window within the same run.
        window.hide();
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(window.setupSheet(), nullptr);
        EXPECT_FALSE(store->isSetupSheetPresented());
        // Ends the first store before the second one reads the same state file.
        store->shutdown();
    }
    // Declared before the window, so at the end of the test the window is destroyed first and the
    // store it refers to afterwards.
    auto next = makeStore(std::nullopt);  // read back from the state file
    DashboardWindow window(*next, environment, nullptr);
    present(*next, window);
    EXPECT_EQ(window.setupSheet(), nullptr);
    next->shutdown();
}

}  // namespace
}  // namespace tallyglass
