#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "ui/design/Brand.hpp"

namespace tallyglass {

class MonitorStore;

// The two accounts whose key the user pastes in.
enum class KeyAccount { openRouter, deepSeek };

// What a key entry reads of the store, copied out so that every text, colour and
// enabled state of the key sections and the setup assistant's key cards is a
// pure function of it and of the typed text.
struct KeyEntryInput {
    KeyAccount account = KeyAccount::openRouter;
    bool hasStoredKey = false;
    bool isValidating = false;
    std::optional<std::string> message;
    bool succeeded = false;
    // The OpenRouter key's profile; always false for DeepSeek.
    bool isManagementKey = false;
    bool managementCreditsUnavailable = false;

    [[nodiscard]] static KeyEntryInput from(const MonitorStore& store, KeyAccount account);
};

// The line under a key field with the store's last outcome.
struct KeyStatusLine {
    QString text;
    QString systemImage;
    AdaptiveColor color;

    friend bool operator==(const KeyStatusLine&, const KeyStatusLine&) = default;
};
// The store's message is the word of a removal that went through.
[[nodiscard]] bool reportsRemoval(const KeyEntryInput& input);

// Shown while the store holds a message: the check and the positive colour
// after a success, a validation's or a removal's; the warning after anything else.
[[nodiscard]] std::optional<KeyStatusLine> keyStatusLine(const KeyEntryInput& input);

// The text without surrounding whitespace and line breaks is not empty.
[[nodiscard]] bool hasTypedKey(const QString& typed);
// "Validate & Save" can run: something typed and no validation of this account running.
[[nodiscard]] bool canSubmitKey(const KeyEntryInput& input, const QString& typed);
// "Validate & Save", or "Validating" while the store checks a key.
[[nodiscard]] QString validateButtonTitle(const KeyEntryInput& input);
// "Remove Key…" needs a stored key.
[[nodiscard]] bool canRemoveKey(const KeyEntryInput& input);

// --- The settings sections ---

// The key field's prompt on the Providers page.
[[nodiscard]] QString settingsKeyPrompt(const KeyEntryInput& input);
// What the stored OpenRouter key can read, for the "Analytics access" pill:
// "No key connected" first, whatever the profile kept of the key before.
[[nodiscard]] QString analyticsAccessLabel(const KeyEntryInput& input);
struct AccessPillLook {
    AdaptiveColor color;
    QString systemImage;

    friend bool operator==(const AccessPillLook&, const AccessPillLook&) = default;
};
// The pill's mark says what its text says: the check in the positive colour
// only beside "Account + activity".
[[nodiscard]] AccessPillLook analyticsAccessPill(const KeyEntryInput& input);
[[nodiscard]] QString openRouterSectionFooter(const KeyEntryInput& input);
// The balance endpoint the DeepSeek key is checked against, from the client's base address.
[[nodiscard]] QString deepSeekBalanceURL(const std::string& baseURL);
[[nodiscard]] QString deepSeekSectionFooter(const std::string& baseURL);

struct RemovalConfirmation {
    QString title;
    QString message;
};
[[nodiscard]] RemovalConfirmation removalConfirmation(KeyAccount account);

// --- The setup assistant's key cards ---

[[nodiscard]] QString setupKeyPrompt(const KeyEntryInput& input);
// The pill on the OpenRouter card while a key is stored, and its colour:
// positive while the text says connected, neutral beside "Limited Management key".
[[nodiscard]] QString openRouterAccessLabel(const KeyEntryInput& input);
[[nodiscard]] AdaptiveColor openRouterAccessColor(const KeyEntryInput& input);

// The typed key of one account and the store's actions on it. The settings
// sections and the setup assistant each hold one per field and share this
// logic; validation, storage and every message are the store's. The typed text
// lives only here and in the field showing it: it is never logged or stored.
class KeyEntryController : public QObject {
    Q_OBJECT
public:
    KeyEntryController(MonitorStore& store, KeyAccount account, QObject* parent = nullptr);

    [[nodiscard]] KeyAccount account() const { return m_account; }
    [[nodiscard]] KeyEntryInput input() const;
    [[nodiscard]] const QString& typedKey() const { return m_typed; }
    void setTypedKey(const QString& typed);
    [[nodiscard]] bool canSubmit() const;

    // Hands the text as typed to the store (it trims). Does nothing while the
    // field is blank or the store already validates a key of this account. A
    // success empties the field, also when the user edited it meanwhile; a
    // failure leaves it for correction. The store's work runs to its end even
    // when this controller goes away first.
    void submit();
    // As submit(), then `done` learns whether the key was saved, once the
    // field shows the outcome; false at once when nothing could be submitted.
    // Not called when this controller is gone by then.
    void submitThen(std::function<void(bool saved)> done);
    // A key of this account is being checked: one this entry submitted, until
    // its outcome is shown, or any other the store runs.
    [[nodiscard]] bool isChecking() const;
    // The confirmed removal: the field is emptied first, a key being typed too.
    void removeStoredKey();

signals:
    // The typed text changed from here (emptied), not by the user.
    void typedKeyChanged(const QString& typed);
    // Anything the entry shows may have changed.
    void changed();

private:
    MonitorStore& m_store;
    KeyAccount m_account;
    QString m_typed;
    bool m_submitting = false;
};

}  // namespace tallyglass
