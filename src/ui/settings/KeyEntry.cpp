/*
 * Takes an API key from a text field to the store for one of two accounts, and derives the texts,
 * marks and permissions shown around it. KeyEntryInput::from() copies what the store says about
 * the account, and the free functions judge that copy alone. KeyEntryController holds the typed
 * text, starts validation and removal, and emits changed() without data, so listeners ask it again
 * for the current input. The store's work runs as coroutine tasks, and a submission is finished in
 * a callback.
 */
#include "ui/settings/KeyEntry.hpp"

#include <QCoroTask>

#include "store/MonitorStore.hpp"

namespace tallyglass {

// The two accounts keep their facts in different places: OpenRouter in the profile, DeepSeek in
// the configuration. For DeepSeek the management fields are left as a new KeyEntryInput has them.
// An optional flag that was never set counts as false.
KeyEntryInput KeyEntryInput::from(const MonitorStore& store, KeyAccount account)
{
    KeyEntryInput input;
    input.account = account;
    if (account == KeyAccount::openRouter) {
        const ApiKeyProfile& profile = store.state().profile;
        input.hasStoredKey = profile.hasStoredKey;
        input.isManagementKey = profile.isManagementKey;
        input.managementCreditsUnavailable = profile.managementCreditsUnavailable.value_or(false);
        input.isValidating = store.isValidatingAPIKey();
        input.message = store.apiKeyValidationMessage();
        input.succeeded = store.apiKeyValidationSucceeded();
    } else {
        input.hasStoredKey = store.state().configuration.hasStoredDeepSeekKeyOverride.value_or(false);
        input.isValidating = store.isValidatingDeepSeekKey();
        input.message = store.deepSeekValidationMessage();
        input.succeeded = store.deepSeekValidationSucceeded();
    }
    return input;
}

// A removal is recognised by its text, so this holds only while the store publishes its own
// constant unchanged. An unset message equals neither constant.
bool reportsRemoval(const KeyEntryInput& input)
{
    return input.message == (input.account == KeyAccount::openRouter ? MonitorStore::openRouterKeyRemovedMessage
                                                                     : MonitorStore::deepSeekKeyRemovedMessage);
}

std::optional<KeyStatusLine> keyStatusLine(const KeyEntryInput& input)
{
    // No message means no line, even when the success flag is up.
    if (!input.message) {
        return std::nullopt;
    }
    // The store's success flag speaks of validations only: a removal that went
    // through leaves it down, yet its message tells of something done.
    const bool done = input.succeeded || reportsRemoval(input);
    return KeyStatusLine{QString::fromStdString(*input.message),
                         done ? QStringLiteral("checkmark.circle.fill")
                              : QStringLiteral("exclamationmark.triangle.fill"),
                         done ? Brand::positive : Brand::warning};
}

// Text made only of spaces does not count as a key. The trimming serves this test alone:
// submitThen() passes the text on as it was typed.
bool hasTypedKey(const QString& typed)
{
    return !typed.trimmed().isEmpty();
}

bool canSubmitKey(const KeyEntryInput& input, const QString& typed)
{
    // The validating flag belongs to the store, so a check started elsewhere blocks a submission
    // here too.
    return hasTypedKey(typed) && !input.isValidating;
}

QString validateButtonTitle(const KeyEntryInput& input)
{
    return input.isValidating ? QStringLiteral("Validating") : QStringLiteral("Validate & Save");
}

bool canRemoveKey(const KeyEntryInput& input)
{
    return input.hasStoredKey;
}

QString settingsKeyPrompt(const KeyEntryInput& input)
{
    if (input.hasStoredKey) {
        return QStringLiteral("Stored in system keyring");
    }
    return input.account == KeyAccount::openRouter ? QStringLiteral("Paste OpenRouter API key")
                                                   : QStringLiteral("Paste DeepSeek API Key (sk-...)");
}

namespace {

// What the stored OpenRouter key reads, as the "Analytics access" pill states
// it: its text and its mark both come from this one answer. The profile
// outlives a key taken from the keyring behind the program's back, so the
// stored key is asked first.
enum class AnalyticsAccess { noKey, limitedManagement, accountWide, keyLevel };

AnalyticsAccess analyticsAccess(const KeyEntryInput& input)
{
    if (!input.hasStoredKey) {
        return AnalyticsAccess::noKey;
    }
    // Asked before the management flag: a stored management key that can't read credits counts as
    // limited, not as account-wide. openRouterAccessLabel() puts the management flag first and
    // words the same key as connected.
    if (input.managementCreditsUnavailable) {
        return AnalyticsAccess::limitedManagement;
    }
    return input.isManagementKey ? AnalyticsAccess::accountWide : AnalyticsAccess::keyLevel;
}

}  // namespace

QString analyticsAccessLabel(const KeyEntryInput& input)
{
    switch (analyticsAccess(input)) {
    case AnalyticsAccess::noKey:
        return QStringLiteral("No key connected");
    case AnalyticsAccess::limitedManagement:
        return QStringLiteral("Limited Management key");
    case AnalyticsAccess::accountWide:
        return QStringLiteral("Account + activity");
    // Leaves the switch for the return below, so the function ends with a value on every path
    // without a default case.
    case AnalyticsAccess::keyLevel:
        break;
    }
    return QStringLiteral("Key-level usage");
}

AccessPillLook analyticsAccessPill(const KeyEntryInput& input)
{
    // Only account-wide access gets the positive mark. No key, limited access and key-level access
    // share the neutral one.
    if (analyticsAccess(input) == AnalyticsAccess::accountWide) {
        return {Brand::positive, QStringLiteral("checkmark.circle.fill")};
    }
    return {SystemColors::secondaryLabel, QStringLiteral("info.circle.fill")};
}

QString openRouterSectionFooter(const KeyEntryInput& input)
{
    if (input.managementCreditsUnavailable) {
        return QStringLiteral("This key can\u2019t read account credits. Use an account-wide Management API key with "
                              "credit access for full analytics.");
    }
    return QStringLiteral("Keys are validated before being stored in system keyring. Account analytics access is "
                          "detected automatically.");
}

QString deepSeekBalanceURL(const std::string& baseURL)
{
    QString url = QString::fromStdString(baseURL);
    // Adds the slash only where it is missing, so a base ending in "v1" and one ending in "v1/"
    // both give "v1/user/balance".
    if (!url.endsWith(QLatin1Char('/'))) {
        url += QLatin1Char('/');
    }
    return url + QStringLiteral("user/balance");
}

QString deepSeekSectionFooter(const std::string& baseURL)
{
    return QStringLiteral("Validates via GET ") + deepSeekBalanceURL(baseURL) +
           QStringLiteral(" and stores your DeepSeek key in system keyring.");
}

RemovalConfirmation removalConfirmation(KeyAccount account)
{
    if (account == KeyAccount::openRouter) {
        return {QStringLiteral("Remove the OpenRouter API key?"),
                QStringLiteral("The key will be deleted from system keyring. Cached usage data will remain on this "
                               "computer.")};
    }
    return {QStringLiteral("Remove the DeepSeek API key?"),
            QStringLiteral("The DeepSeek API key will be deleted from system keyring.")};
}

QString setupKeyPrompt(const KeyEntryInput& input)
{
    if (input.hasStoredKey) {
        return QStringLiteral("Stored in system keyring (paste to replace)");
    }
    return input.account == KeyAccount::openRouter ? QStringLiteral("Paste either type of OpenRouter key")
                                                   : QStringLiteral("Paste DeepSeek API key (sk-...)");
}

namespace {

bool isLimitedAccess(const KeyEntryInput& input)
{
    return !input.isManagementKey && input.managementCreditsUnavailable;
}

}  // namespace

// The stored key is not asked about here. With both flags down this reads "Key usage connected"
// even without a key, so it has a meaning only once one is stored.
QString openRouterAccessLabel(const KeyEntryInput& input)
{
    if (input.isManagementKey) {
        return QStringLiteral("Account analytics connected");
    }
    if (isLimitedAccess(input)) {
        return QStringLiteral("Limited Management key");
    }
    return QStringLiteral("Key usage connected");
}

AdaptiveColor openRouterAccessColor(const KeyEntryInput& input)
{
    // Uses the same test as the label, so the muted colour goes with the "Limited Management key"
    // text and no other.
    return isLimitedAccess(input) ? SystemColors::secondaryLabel : Brand::positive;
}

// Listens to the shared state and to the validation signals of its own account only. One
// validation can set off several of these signals, so whoever hears changed() must cope with
// repeats. The store is held by reference and has to outlive the controller.
KeyEntryController::KeyEntryController(MonitorStore& store, KeyAccount account, QObject* parent)
    : QObject(parent), m_store(store), m_account(account)
{
    const auto relay = [this] { emit changed(); };
    connect(&store, &MonitorStore::stateChanged, this, relay);
    if (account == KeyAccount::openRouter) {
        connect(&store, &MonitorStore::isValidatingAPIKeyChanged, this, relay);
        connect(&store, &MonitorStore::apiKeyValidationMessageChanged, this, relay);
        connect(&store, &MonitorStore::apiKeyValidationSucceededChanged, this, relay);
    } else {
        connect(&store, &MonitorStore::isValidatingDeepSeekKeyChanged, this, relay);
        connect(&store, &MonitorStore::deepSeekValidationMessageChanged, this, relay);
        connect(&store, &MonitorStore::deepSeekValidationSucceededChanged, this, relay);
    }
}

KeyEntryInput KeyEntryController::input() const
{
    return KeyEntryInput::from(m_store, m_account);
}

void KeyEntryController::setTypedKey(const QString& typed)
{
    // Ends the round trip when a field sends back the text it was just given. typedKeyChanged is
    // not emitted here, since the text comes from the caller; it is kept for the times the
    // controller itself clears it.
    if (typed == m_typed) {
        return;
    }
    m_typed = typed;
    emit changed();
}

bool KeyEntryController::canSubmit() const
{
    return canSubmitKey(input(), m_typed);
}

void KeyEntryController::submit()
{
    submitThen({});
}

// Calls done with false at once when nothing can be submitted, otherwise with the store's answer
// when the task ends. The task is tied to this object, so done is not called if the controller is
// destroyed first.
void KeyEntryController::submitThen(std::function<void(bool saved)> done)
{
    if (!canSubmit()) {
        if (done) {
            done(false);
        }
        return;
    }
    std::string key = m_typed.toStdString();
    // Raised before the store is called, because a QCoro task starts running right away and may
    // send signals during the call. Listeners then already find isChecking() true.
    m_submitting = true;
    auto task = m_account == KeyAccount::openRouter ? m_store.validateAndSaveAPIKey(std::move(key))
                                                    : m_store.validateAndSaveDeepSeekAPIKey(std::move(key));
    QCoro::connect(std::move(task), this, [this, done = std::move(done)](bool saved) {
        m_submitting = false;
        // The text goes only after a successful save; a refused key stays in place to be
        // corrected.
        if (saved && !m_typed.isEmpty()) {
            m_typed.clear();
            emit typedKeyChanged(m_typed);
        }
        emit changed();
        // Comes last, so the callback finds the submission over and the text already cleared.
        if (done) {
            done(saved);
        }
    });
}

bool KeyEntryController::isChecking() const
{
    // The first part covers this controller's own submission until its result has been handled,
    // the second any validation the store reports, whoever began it.
    return m_submitting || input().isValidating;
}

void KeyEntryController::removeStoredKey()
{
    // Typed text is dropped along with the stored key, before the removal starts and whatever its
    // outcome.
    if (!m_typed.isEmpty()) {
        m_typed.clear();
        emit typedKeyChanged(m_typed);
    }
    // The store publishes the outcome; the removal runs to its end even when
    // the section goes away first.
    auto removal = m_account == KeyAccount::openRouter ? m_store.removeAPIKey() : m_store.removeDeepSeekAPIKey();
    QCoro::connect(std::move(removal), this, [] {});
    // Clearing the text can change canSubmit(), and that is known only here, so it is announced
    // without waiting for the store.
    emit changed();
}

}  // namespace tallyglass
