// The key sections on real parts: the OpenRouter and DeepSeek clients over
// HTTP against a loopback server, the store writing its state file, keys kept
// by an in-memory keyring.
#include "ui/settings/KeySections.hpp"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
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
#include "support/TestTime.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"
#include "ui/settings/KeysTestSupport.hpp"

namespace tallyglass {
namespace {

// The shared key body, reporting a management key.
std::string managementKeyBody()
{
    // Edits a copy of the shared body and puts the extra field straight after is_free_tier, so the
    // JSON stays well formed. The searched text must be present: find would otherwise return npos,
    // and replace would throw std::out_of_range.
    std::string body = test::keyBody;
    const std::string last = R"("is_free_tier":false)";
    body.replace(body.find(last), last.size(), last + R"(,"is_management_key":true)");
    return body;
}
constexpr const char* balanceBody =
    R"({"is_available":true,"balance_infos":[{"currency":"USD","total_balance":"12.00","granted_balance":"0.00",
    "topped_up_balance":"12.00"}]})";

using test::pressReturn;
using test::spinUntil;
using test::type;

// A click in a section goes through the store to the server, and the outcome comes back as new
// texts in the section. Tests read the result at three places: the widgets, the keyring's items
// and the state file. Tests set the replies that decide their outcome first, then call make(),
// then validate() or confirmRemoval().
class KeySectionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // folder for the state file.
        ASSERT_TRUE(folder.isValid());
        statePath = QDir{folder.path()}.filePath(QStringLiteral("state.json"));
        MonitorStoreServices services;
        services.keychain = keyring;
        const auto transport = std::make_shared<CurlHttpTransport>();
        // OpenRouter's base includes /api/v1 while DeepSeek gets the bare origin, so one server
        // can answer both clients on separate paths.
        services.client = std::make_shared<OpenRouterClient>(server.origin() + "/api/v1", transport);
        services.deepSeekClient = std::make_shared<DeepSeekClient>(transport, server.origin());
        services.providerScanner = std::make_shared<test::FakeScanner>();
        // A fixed time, so what the store derives from the clock does not vary from run to run.
        services.now = [] { return test::at("2026-12-15T12:00:00Z"); };
        store = std::make_unique<MonitorStore>(statePath, PersistedMonitorState{}, std::move(services), false);
        // Background answers shared by the tests. The key, credits and balance paths are left to
        // the tests, since those replies decide what a validation ends in.
        server.reply("/api/v1/activity", 200, test::activityBody);
        server.reply("/api/v1/keys", 200, test::keysBody);
        server.reply("/models", 200, R"({"object":"list","data":[]})");
    }

    // Builds the new section, then destroys the one from an earlier call. A reference returned
    // before is dangling after that, so a test that calls this twice must go on with the newest
    // one.
    KeySection& make(KeyAccount account)
    {
        section = std::make_unique<KeySection>(*store, account, server.origin());
        section->resize(640, 260);
        section->show();
        // Lets queued show and layout events run, so that visibility and geometry can be read as
        // soon as this returns.
        QApplication::processEvents();
        return *section;
    }

    // A file that is absent or cannot be opened reads as empty, which is how tests see that
    // nothing was saved.
    [[nodiscard]] QByteArray stateFile() const
    {
        QFile file{statePath};
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray{};
    }

    // Types the key, clicks the button and returns once the check is over, whether the key was
    // accepted or refused. The caller checks the outcome.
    void validate(KeySection& s, const QString& key)
    {
        type(s.field(), key);
        ASSERT_TRUE(s.validateButton()->isEnabled());
        s.validateButton()->click();
        // Waiting on both flags lets one helper serve either account.
        ASSERT_TRUE(spinUntil([&] { return !store->isValidatingAPIKey() && !store->isValidatingDeepSeekKey(); }));
        QApplication::processEvents();
    }

    // Presses Remove and answers the dialog: true clicks the confirming button, false clicks
    // Cancel. The key may still be stored when this returns, so callers wait on the store
    // themselves.
    void confirmRemoval(KeySection& s, bool remove)
    {
        ASSERT_TRUE(s.removeButton()->isEnabled());
        s.removeButton()->click();
        // The click has to return while the box is still open. A dialog run with exec() would hold
        // the test inside the click, with no code left to answer it.
        QMessageBox* box = s.confirmation();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        // Found by object name, because "Remove Key" is not one of QMessageBox's standard buttons,
        // as Cancel is.
        auto* confirm = box->findChild<QAbstractButton*>(QStringLiteral("confirmRemoveKey"));
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->text(), "Remove Key");
        (remove ? confirm : box->button(QMessageBox::Cancel))->click();
        QApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the section goes before the store it was built
    // on, and the store before the folder and the server. Keep that order when adding a member.
    test::LoopbackServer server;
    QTemporaryDir folder;
    QString statePath;
    // Shared with the store, so a test can read what was stored and make deletes fail while the
    // store is in use.
    std::shared_ptr<test::InMemoryKeyStorage> keyring = std::make_shared<test::InMemoryKeyStorage>();
    std::unique_ptr<MonitorStore> store;
    std::unique_ptr<KeySection> section;
};

TEST_F(KeySectionsTest, OpenRouterKeysOfEachKindAreStoredAndDescribed)
{
    struct Case {
        const char* name;
        std::string keyBody;
        int creditsStatus;
        const char* message;
        QString access;
        AdaptiveColor accessColor;
        QString footerStart;
    };
    // The key body says whether it is a management key, and the credits status whether credits can
    // be read. The same 403 therefore has two meanings: a normal key is simply key-level, while a
    // management key is saved as limited and gets its own message and footer.
    const std::vector<Case> cases{
        {"management key", managementKeyBody(), 200, "Key validated with account analytics access.",
         "Account + activity", Brand::positive, "Keys are validated"},
        {"normal key", test::keyBody, 403, "Key validated with key-level usage access.", "Key-level usage",
         SystemColors::secondaryLabel, "Keys are validated"},
        {"limited management key", managementKeyBody(), 403,
         "Management key saved with limited access. Use an account-wide key with credit access for full analytics.",
         "Limited Management key", SystemColors::secondaryLabel, "This key can\u2019t read account credits."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server lives through the whole loop, so this takes the place of the previous row's
        // reply.
        server.reply("/api/v1/key", 200, c.keyBody);
        server.reply("/api/v1/credits", c.creditsStatus, c.creditsStatus == 200 ? test::creditsBody : "{}");
        // The section is new for each row but the store is not: the checks for "No key connected"
        // hold in later rows because the loop ends by removing the key.
        KeySection& s = make(KeyAccount::openRouter);
        EXPECT_EQ(s.field()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(s.field()->placeholderText(), "Paste OpenRouter API key");
        EXPECT_EQ(s.accessPill()->text(), "No key connected");
        EXPECT_FALSE(s.removeButton()->isEnabled());

        // The spaces and the newline are there to be trimmed: the keyring and the Authorization
        // header must both hold the bare key.
        validate(s, QStringLiteral("  sk-or-v1-good\n"));

        EXPECT_EQ(keyring->items["openrouter"], "sk-or-v1-good");
        EXPECT_EQ(server.requests().front().header("Authorization"), "Bearer sk-or-v1-good");
        EXPECT_TRUE(s.field()->text().isEmpty());
        // Checked apart from the field, since a key cleared from view must be gone from the entry
        // behind it too.
        EXPECT_TRUE(s.entry().typedKey().isEmpty());
        EXPECT_EQ(s.field()->placeholderText(), "Stored in system keyring");
        ASSERT_TRUE(s.statusView()->isVisible());
        EXPECT_EQ(s.statusView()->textView()->text(), c.message);
        EXPECT_EQ(s.statusView()->textView()->color(), Brand::positive);
        EXPECT_EQ(s.statusView()->line()->systemImage, "checkmark.circle.fill");
        EXPECT_EQ(s.accessPill()->text(), c.access);
        EXPECT_EQ(s.accessPill()->color(), c.accessColor);
        EXPECT_TRUE(s.footerView()->text().startsWith(c.footerStart));
        EXPECT_TRUE(s.removeButton()->isEnabled());
        EXPECT_EQ(s.validateButton()->label(), "Validate & Save");
        // Off again although a key is stored, because the button goes by the typed text and the
        // field has just been emptied.
        EXPECT_FALSE(s.validateButton()->isEnabled());
        // Both checks are needed: without the first, the second would also pass if nothing had
        // been written.
        const QByteArray saved = stateFile();
        EXPECT_FALSE(saved.isEmpty());
        EXPECT_FALSE(saved.contains("sk-or-v1-good"));
        test::await(store->removeAPIKey());
        // A key left behind would break the next row's opening checks, so the test ends here
        // instead.
        ASSERT_FALSE(store->state().profile.hasStoredKey);
    }
}

// Two failures in a row with nothing stored: first a 401, then no server at all. Both must leave
// the typed key in the field, so that it can be corrected or tried again, and the keyring empty.
TEST_F(KeySectionsTest, OpenRouterFailuresKeepTheTypedKeyAndTheStoredOne)
{
    KeySection& s = make(KeyAccount::openRouter);
    server.reply("/api/v1/key", 401, R"({"error":{"message":"No auth credentials found"}})");
    validate(s, QStringLiteral("sk-or-v1-bad"));
    EXPECT_EQ(s.field()->text(), "sk-or-v1-bad");
    ASSERT_TRUE(s.statusView()->isVisible());
    const QString rejected = s.statusView()->textView()->text();
    EXPECT_EQ(rejected, "Could not validate this key: OpenRouter rejected the API key.");
    // The message is shown in plain text, unlike the password field, so it must not repeat the
    // key.
    EXPECT_FALSE(rejected.contains("sk-or-v1-bad"));
    EXPECT_EQ(s.statusView()->textView()->color(), Brand::warning);
    EXPECT_TRUE(keyring->items.empty());
    EXPECT_FALSE(store->state().profile.hasStoredKey);
    EXPECT_FALSE(stateFile().contains("sk-or-v1-bad"));

    // The server goes away: the network failure is told the same way.
    server.stop();
    // Clicked directly, because validate() would type the key again and hide whether the field had
    // kept it after the first failure.
    s.validateButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !store->isValidatingAPIKey(); }));
    QApplication::processEvents();
    const QString down = s.statusView()->textView()->text();
    EXPECT_TRUE(down.startsWith("Could not validate this key: ")) << down.toStdString();
    // Both messages share a prefix, so this comparison is what shows that the second outcome
    // replaced the first.
    EXPECT_NE(down, rejected);
    EXPECT_EQ(s.field()->text(), "sk-or-v1-bad");
    EXPECT_TRUE(keyring->items.empty());
}

// A key refused while another is stored, then a good one: the line tells the
// last outcome, not the refusal before it.
TEST_F(KeySectionsTest, ASuccessAfterAFailureReplacesItsMessage)
{
    server.reply("/api/v1/key", 200, test::keyBody);
    // With credits refused, a normal key ends at key-level access, which gives the message
    // expected at the end.
    server.reply("/api/v1/credits", 403, "{}");
    KeySection& s = make(KeyAccount::openRouter);
    validate(s, QStringLiteral("sk-or-v1-first"));
    ASSERT_TRUE(store->state().profile.hasStoredKey);

    server.reply("/api/v1/key", 401, R"({"error":{"message":"No auth credentials found"}})");
    validate(s, QStringLiteral("sk-or-v1-bad"));
    // With a key already stored, the refusal gains a second sentence. Without one, as in the test
    // before, it ends after "rejected the API key."
    EXPECT_EQ(s.statusView()->textView()->text(),
              "Could not validate this key: OpenRouter rejected the API key. Your stored key is unchanged.");

    server.reply("/api/v1/key", 200, test::keyBody);
    validate(s, QStringLiteral("sk-or-v1-second"));
    EXPECT_EQ(keyring->items["openrouter"], "sk-or-v1-second");
    ASSERT_TRUE(s.statusView()->isVisible());
    EXPECT_EQ(s.statusView()->textView()->text(), "Key validated with key-level usage access.");
    EXPECT_EQ(s.statusView()->textView()->color(), Brand::positive);
    EXPECT_EQ(s.statusView()->line()->systemImage, "checkmark.circle.fill");
}

TEST_F(KeySectionsTest, BlankFieldsAndReturn)
{
    // Held until the test has looked at the validation under way.
    server.hold("/api/v1/key", 200, test::keyBody);
    server.reply("/api/v1/credits", 403, "{}");
    KeySection& s = make(KeyAccount::openRouter);
    // Return has to be stopped just as the button is: blank text starts no validation, sends no
    // request and brings up no status line.
    type(s.field(), QStringLiteral("  \n "));
    EXPECT_FALSE(s.validateButton()->isEnabled());
    pressReturn(s.field());
    QApplication::processEvents();
    EXPECT_FALSE(store->isValidatingAPIKey());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(s.statusView()->isVisible());

    // Return validates the OpenRouter key; while it runs the button says so and
    // a second Return starts nothing.
    type(s.field(), QStringLiteral("sk-or-v1-enter"));
    pressReturn(s.field());
    EXPECT_TRUE(store->isValidatingAPIKey());
    QApplication::processEvents();
    EXPECT_EQ(s.validateButton()->label(), "Validating");
    EXPECT_FALSE(s.validateButton()->isEnabled());
    // Sent while the first validation is still held. Had it started another, the count of key
    // requests below would go past two.
    pressReturn(s.field());
    server.release();
    ASSERT_TRUE(spinUntil([&] { return !store->isValidatingAPIKey(); }));
    EXPECT_EQ(keyring->items["openrouter"], "sk-or-v1-enter");
    // Nothing had been requested before this key, so the first request recorded belongs to its
    // validation.
    EXPECT_EQ(server.requests().front().path, "/api/v1/key");
    // Other paths are requested as well, so the total number of requests would prove nothing about
    // the second Return.
    int keyRequests = 0;
    for (const auto& request : server.requests()) {
        keyRequests += request.path == "/api/v1/key" ? 1 : 0;
    }
    EXPECT_EQ(keyRequests, 2);  // the validation and the refresh after it

    // Return in the DeepSeek field checks its key as "Validate & Save" does.
    KeySection& deepSeek = make(KeyAccount::deepSeek);
    type(deepSeek.field(), QStringLiteral("sk-deep"));
    // The check may end within the events that follow the key press.
    bool deepSeekChecked = false;
    // Latches the flag: when the change back to false arrives, deepSeekChecked stays true. Passing
    // the section as context ends the connection when the section is destroyed.
    QObject::connect(store.get(), &MonitorStore::isValidatingDeepSeekKeyChanged, &deepSeek,
                     [&] { deepSeekChecked = deepSeekChecked || store->isValidatingDeepSeekKey(); });
    pressReturn(deepSeek.field());
    EXPECT_TRUE(deepSeekChecked);
    // No balance reply is set in this test, so the outcome is not checked. What counts is that
    // Return started the check and that it came to an end.
    ASSERT_TRUE(spinUntil([&] { return !store->isValidatingDeepSeekKey(); }));
}

TEST_F(KeySectionsTest, OpenRouterRemovalWaitsForItsConfirmation)
{
    server.reply("/api/v1/key", 200, test::keyBody);
    server.reply("/api/v1/credits", 200, test::creditsBody);
    KeySection& s = make(KeyAccount::openRouter);
    validate(s, QStringLiteral("sk-or-v1-keep"));
    // A second, unsaved key is typed to show both answers at work: Cancel must leave it in the
    // field, and confirming must empty it.
    type(s.field(), QStringLiteral("sk-or-v1-unsaved"));

    confirmRemoval(s, false);
    EXPECT_EQ(keyring->items["openrouter"], "sk-or-v1-keep");
    EXPECT_EQ(s.field()->text(), "sk-or-v1-unsaved");
    // Cancel also lets go of the box, so the next press of Remove is seen to bring up one of its
    // own.
    EXPECT_EQ(s.confirmation(), nullptr);

    confirmRemoval(s, true);
    // The removal may finish after the click returns (the keyring runs off the main thread).
    ASSERT_TRUE(spinUntil([&] { return !store->state().profile.hasStoredKey; }));
    EXPECT_TRUE(keyring->items.empty());
    EXPECT_TRUE(s.field()->text().isEmpty());
    // Done, so marked done: the check in the positive colour.
    EXPECT_EQ(s.statusView()->textView()->text(), "Key removed from system keyring.");
    EXPECT_EQ(s.statusView()->symbolView()->symbol(), "checkmark.circle.fill");
    EXPECT_EQ(s.statusView()->symbolView()->color(), Brand::positive);
    EXPECT_EQ(s.statusView()->textView()->color(), Brand::positive);
    EXPECT_EQ(s.accessPill()->text(), "No key connected");
    EXPECT_EQ(s.accessPill()->color(), SystemColors::secondaryLabel);
    EXPECT_FALSE(s.removeButton()->isEnabled());
    EXPECT_EQ(s.field()->placeholderText(), "Paste OpenRouter API key");

    // A keyring that refuses: the store's message, the field already emptied.
    validate(s, QStringLiteral("sk-or-v1-again"));
    // Set only after a key has been stored again, so that there is something to remove and the
    // delete itself is what fails.
    keyring->failDeletes = true;
    type(s.field(), QStringLiteral("typed"));
    confirmRemoval(s, true);
    // Confirming is what empties the field, not a successful removal, so the typed text goes even
    // when the delete fails.
    EXPECT_TRUE(s.field()->text().isEmpty());
    ASSERT_TRUE(spinUntil([&] { return s.statusView()->textView()->text().startsWith("Could not remove"); }));
    EXPECT_EQ(s.statusView()->textView()->text(), "Could not remove the key: The system keyring is locked.");
    EXPECT_EQ(s.statusView()->line()->systemImage, "exclamationmark.triangle.fill");
    EXPECT_EQ(s.statusView()->textView()->color(), Brand::warning);
}

// With no key stored and no outcome line, "Remove Key…" is off and reads as off
// (not in the danger colour), and both buttons keep to the row's trailing edge.
TEST_F(KeySectionsTest, WithoutAKeyTheButtonsSitTrailingAndRemoveIsGreyedOut)
{
    for (const KeyAccount account : {KeyAccount::openRouter, KeyAccount::deepSeek}) {
        SCOPED_TRACE(account == KeyAccount::openRouter ? "OpenRouter" : "DeepSeek");
        KeySection& s = make(account);
        ASSERT_FALSE(s.statusView()->isVisible());
        // geometry() is relative to the parent widget, so the row's own rect gives the edge to
        // compare with.
        const QWidget* row = s.validateButton()->parentWidget();
        EXPECT_EQ(s.validateButton()->geometry().right(), row->rect().right());
        // QRect::right() is left + width - 1, so + 1 gives the first pixel past the button and + 8
        // is the gap. A Remove button whose right() is 99 needs Validate to start at 108.
        EXPECT_EQ(s.removeButton()->geometry().right() + 1 + 8, s.validateButton()->geometry().left());

        EXPECT_FALSE(s.removeButton()->isEnabled());
        EXPECT_TRUE(s.removeButton()->isDestructive());
        const ColorScheme scheme = Appearance::current();
        // Asks for the look directly instead of reading pixels. With the second argument false,
        // the last one must make no difference to the label colour; with it true, the label takes
        // the danger colour.
        EXPECT_EQ(buttonLook(ButtonKind::secondary, false, 0, 0, scheme, 28, true).label,
                  buttonLook(ButtonKind::secondary, false, 0, 0, scheme).label);
        EXPECT_EQ(buttonLook(ButtonKind::secondary, true, 0, 0, scheme, 28, true).label, Brand::danger.resolved());
    }
}

TEST_F(KeySectionsTest, DeepSeekKeyIsCheckedStoredAndRemoved)
{
    KeySection& s = make(KeyAccount::deepSeek);
    // This account's section has no pill at all, so code that handles both accounts has to test
    // the pointer first.
    EXPECT_EQ(s.accessPill(), nullptr);
    EXPECT_EQ(s.field()->placeholderText(), "Paste DeepSeek API Key (sk-...)");
    // The footer names the address built from the origin given to the section, so the loopback
    // server's address appears here.
    EXPECT_EQ(s.footerView()->text(), "Validates via GET " + QString::fromStdString(server.origin()) +
                                          "/user/balance and stores your DeepSeek key in system keyring.");
    EXPECT_FALSE(s.removeButton()->isEnabled());

    server.reply("/user/balance", 401, "{}");
    validate(s, QStringLiteral("sk-deep-bad"));
    EXPECT_EQ(s.statusView()->textView()->text(),
              "Could not validate DeepSeek key: DeepSeek API key was rejected (401 Unauthorized).");
    EXPECT_EQ(s.statusView()->textView()->color(), Brand::warning);
    EXPECT_EQ(s.field()->text(), "sk-deep-bad");
    EXPECT_TRUE(keyring->items.empty());

    server.reply("/user/balance", 200, balanceBody);
    validate(s, QStringLiteral(" sk-deep-good "));
    EXPECT_EQ(keyring->items["deepseek"], "sk-deep-good");
    // A prefix test: rfind with position 0 can match only at the start and then returns 0.
    // value_or turns a missing header into an empty string, which fails the check instead of
    // throwing. back() takes the latest request, past that of the refused key.
    EXPECT_EQ(server.requests().back().header("Authorization").value_or("").rfind("Bearer sk-deep-good", 0), 0U);
    EXPECT_TRUE(s.field()->text().isEmpty());
    EXPECT_EQ(s.statusView()->textView()->text(), "DeepSeek API key validated and saved to system keyring.");
    EXPECT_EQ(s.statusView()->textView()->color(), Brand::positive);
    EXPECT_EQ(s.field()->placeholderText(), "Stored in system keyring");
    // The provider is enabled once the key is stored, and removing the key further down must not
    // switch it off.
    EXPECT_TRUE(store->isProviderEnabled(LLMProviderKind::deepseek));
    EXPECT_FALSE(stateFile().contains("sk-deep-good"));

    type(s.field(), QStringLiteral("sk-unsaved"));
    confirmRemoval(s, false);
    EXPECT_EQ(keyring->items["deepseek"], "sk-deep-good");
    confirmRemoval(s, true);
    // The override is optional, and an unset one counts as no stored key, so the wait ends on
    // either unset or false.
    ASSERT_TRUE(spinUntil([&] { return !store->state().configuration.hasStoredDeepSeekKeyOverride.value_or(false); }));
    EXPECT_TRUE(keyring->items.empty());
    EXPECT_TRUE(s.field()->text().isEmpty());
    EXPECT_EQ(s.statusView()->textView()->text(), "DeepSeek API key removed from system keyring.");
    EXPECT_EQ(s.statusView()->line()->systemImage, "checkmark.circle.fill");
    EXPECT_EQ(s.statusView()->textView()->color(), Brand::positive);
    EXPECT_FALSE(s.removeButton()->isEnabled());
    EXPECT_TRUE(store->isProviderEnabled(LLMProviderKind::deepseek));

    // The server is down.
    server.stop();
    validate(s, QStringLiteral("sk-deep-any"));
    // Only the start is compared, because the rest depends on how the connection fails.
    EXPECT_TRUE(s.statusView()->textView()->text().startsWith("Could not validate DeepSeek key: "));
    EXPECT_EQ(s.field()->text(), "sk-deep-any");
    EXPECT_TRUE(keyring->items.empty());
}

// While a new DeepSeek key is checked against a slow server, the refusal of
// the key before it is no longer shown as if it were this key's outcome.
TEST_F(KeySectionsTest, WhileADeepSeekKeyIsCheckedTheOutcomeBeforeItIsGone)
{
    KeySection& s = make(KeyAccount::deepSeek);
    server.reply("/user/balance", 401, "{}");
    validate(s, QStringLiteral("sk-deep-bad"));
    ASSERT_TRUE(s.statusView()->isVisible());

    server.hold("/user/balance", 200, balanceBody);
    // Counted before the click, so that waiting for one more request shows the new check has
    // reached the server, where its reply is held.
    const std::size_t before = server.requests().size();
    type(s.field(), QStringLiteral("sk-deep-good"));
    s.validateButton()->click();
    ASSERT_TRUE(server.waitForRequests(before + 1));
    QApplication::processEvents();
    EXPECT_TRUE(store->isValidatingDeepSeekKey());
    // The line has to be hidden, not just reworded. If it still shows, its text is printed to tell
    // which outcome was left over.
    EXPECT_FALSE(s.statusView()->isVisible()) << s.statusView()->textView()->text().toStdString();

    server.release();
    ASSERT_TRUE(spinUntil([&] { return !store->isValidatingDeepSeekKey(); }));
    QApplication::processEvents();
    EXPECT_EQ(s.statusView()->textView()->text(), "DeepSeek API key validated and saved to system keyring.");
}

TEST_F(KeySectionsTest, MenuBarPickerStoresAndSavesOnlyChanges)
{
    MenuBarSection menu(*store);
    EXPECT_EQ(menu.headerView()->text(), "OpenRouter in the Tray");
    QComboBox* picker = menu.picker();
    EXPECT_EQ(picker->accessibleName(), "Show in tray");
    ASSERT_EQ(picker->count(), 4);
    EXPECT_EQ(picker->itemText(0), "Icon only");
    EXPECT_EQ(picker->itemText(3), "Today");
    // The store starts from a default state, whose mode reads as Balance in the picker.
    EXPECT_EQ(picker->currentText(), "Balance");
    EXPECT_TRUE(stateFile().isEmpty());  // showing saves nothing

    // Changing the index from code does not emit activated, which Qt sends only for a user's
    // choice, so the next line emits it by hand.
    picker->setCurrentIndex(3);
    emit picker->activated(3);
    EXPECT_EQ(store->state().configuration.menuBarModeRawValue, "todaySpend");
    EXPECT_TRUE(stateFile().contains("todaySpend"));
    // With the file gone, another save would have to create it anew, so an empty read proves that
    // the repeated choice wrote nothing.
    QFile::remove(statePath);
    emit picker->activated(3);
    EXPECT_TRUE(stateFile().isEmpty());  // the same choice again saves nothing

    // The picker follows a change made in the store. A raw value that matches none of its four
    // entries must leave it with no selection, not with a mode that is not set.
    store->changeState([](PersistedMonitorState& st) { st.configuration.menuBarModeRawValue = "sparkline"; });
    EXPECT_EQ(picker->currentIndex(), -1);
}

}  // namespace
}  // namespace tallyglass
