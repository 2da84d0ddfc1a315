/*
 * Checks, stores and removes the OpenRouter and DeepSeek keys. A key is first tried with a request
 * on the work pool, then written on the keyring pool, and only then do the state, the messages and
 * a refresh follow. After each such step the coroutine checks that the store still exists before
 * it touches members. Revision counters, read before the first request, tell a running validation
 * that a key was changed or removed meanwhile. Removal goes the same way round: the keyring first,
 * the state after it.
 */
#include "store/MonitorStore.hpp"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "core/model/Errors.hpp"
#include "core/services/DeepSeekFetching.hpp"
#include "core/services/OpenRouterClient.hpp"
#include "core/services/OpenRouterFetching.hpp"
#include "store/OffMainThread.hpp"
#include "store/PublishedValue.hpp"
#include "store/NotificationTexts.hpp"
#include "store/RefreshBookkeeping.hpp"

namespace tallyglass {

namespace {

// What a key can reach, as its two requests told.
struct KeyAccess {
    OpenRouterKeyData key;
    // Stays false when the credits request was refused as forbidden, which is a valid outcome and
    // not a failure.
    bool creditsRead = false;
};

// Blocks on two requests, so it is run on the work pool. The key request comes first and its
// errors pass straight through: a key that fails there is not tried for credits.
KeyAccess probeKey(const OpenRouterFetching& client, const std::string& key, std::stop_token stop)
{
    KeyAccess access{client.fetchKey(key, stop).data, false};
    try {
        (void)client.fetchCredits(key, stop);
        access.creditsRead = true;
    } catch (const OpenRouterClientError& error) {
        // A valid key without account access: usage of the key itself only.
        if (error.errorCase() != OpenRouterClientError::Case::forbidden) {
            // Other errors say nothing about the key's reach. Swallowing them would record a
            // full-access key as a limited one after, say, a broken connection.
            throw;
        }
    }
    return access;
}

// The error text closes the sentence with its own stop when it has one; the
// stored key is spoken of only when there is one.
std::string validationFailureMessage(const std::string& text, bool hasStoredKey)
{
    // For the text "Timed out" and a stored key this gives "Could not validate this key: Timed
    // out. Your stored key is unchanged." A text that already ends in a stop, mark or ellipsis
    // gets no second one.
    std::string message = "Could not validate this key: " + text;
    const bool ended = text.ends_with('.') || text.ends_with('!') || text.ends_with('?') || text.ends_with("\u2026");
    if (!ended) {
        message += '.';
    }
    if (hasStoredKey) {
        message += " Your stored key is unchanged.";
    }
    return message;
}

}  // namespace

// Lets one validation run at a time and gives it a generation and a stop source, through which
// removeAPIKey can reach it. The work itself is in performKeyValidation, which also lowers the
// flag.
QCoro::Task<bool> MonitorStore::validateAndSaveAPIKey(std::string key)
{
    // A second call while one runs returns false and leaves the message and the running validation
    // alone.
    if (m_isValidatingAPIKey) {
        co_return false;
    }
    const QPointer<MonitorStore> guard{this};
    setPublished(*this, m_isValidatingAPIKey, true, &MonitorStore::isValidatingAPIKeyChanged);
    // Tells this run from later ones. If it gets 4, a removal moves the counter to 5 and the next
    // validation gets 6, so the late end of run 4 cannot lower the flag of run 6.
    const std::uint64_t generation = ++m_validationGeneration;
    std::stop_source stop;
    // Copies of a stop_source share one state, so a stop requested through the member reaches the
    // token handed on below.
    m_validationTask = stop;

    auto validation = performKeyValidation(std::move(key), generation, stop.get_token());
    const bool saved = co_await validation;
    // After a removal the member may already belong to a newer run, which must keep its stop
    // source.
    if (guard && m_validationGeneration == generation) {
        m_validationTask.reset();
    }
    co_return saved;
}

QCoro::Task<bool> MonitorStore::performKeyValidation(std::string key, std::uint64_t generation, std::stop_token stop)
{
    const QPointer<MonitorStore> guard{this};
    // Lowers the busy flag only for the run that still owns it. Every exit that finds the store
    // alive has to pass here, or later validations would be turned away.
    const auto finish = [this, generation] {
        if (m_validationGeneration == generation) {
            setPublished(*this, m_isValidatingAPIKey, false, &MonitorStore::isValidatingAPIKeyChanged);
        }
    };
    // Shows the error only while the credential is the one the run started with, so it does not
    // overwrite the message of a removal. The flag is lowered in either case.
    const auto fail = [this, &finish](std::uint64_t revision, const std::string& text) {
        if (m_credentialRevision == revision) {
            setPublished(*this, m_apiKeyValidationSucceeded, false, &MonitorStore::apiKeyValidationSucceededChanged);
            setPublished(*this, m_apiKeyValidationMessage,
                         std::optional<std::string>{validationFailureMessage(text, m_state.profile.hasStoredKey)},
                         &MonitorStore::apiKeyValidationMessageChanged);
        }
        finish();
    };

    // The trimmed form is the one tested, stored and fingerprinted.
    const std::string trimmed = trimmedKey(key);
    if (trimmed.empty()) {
        setPublished(*this, m_apiKeyValidationSucceeded, false, &MonitorStore::apiKeyValidationSucceededChanged);
        setPublished(*this, m_apiKeyValidationMessage, std::optional<std::string>{"Enter a key before validating."},
                     &MonitorStore::apiKeyValidationMessageChanged);
        finish();
        co_return false;
    }
    // Taken before the first suspension, as later changes are detected by comparing with it.
    const std::uint64_t revision = m_credentialRevision;
    setPublished(*this, m_apiKeyValidationMessage, std::optional<std::string>{},
                 &MonitorStore::apiKeyValidationMessageChanged);

    KeyAccess access;
    std::optional<std::string> failure;
    bool cancelled = false;
    // After each step off the main thread: whether the validation ends there.
    // Only a removal or a shutdown cancels, and both moved the revision on.
    const auto endsHere = [&] {
        // The order matters: a cancelled step ends without a message, a failed one reports its
        // text, and a step that went well still ends here if the credential changed during it.
        if (cancelled) {
            finish();
            return true;
        }
        if (failure) {
            fail(revision, *failure);
            return true;
        }
        if (m_credentialRevision != revision || stop.stop_requested()) {
            finish();
            return true;
        }
        return false;
    };
    try {
        // The job holds its own copies of the client, key and token, so the pool thread does not
        // touch the store, which may be gone by then.
        auto probe = offMainThread(m_workPool, [client = m_client, trimmed, stop] {
            if (!client) {
                throw OpenRouterClientError::invalidResponse();
            }
            return probeKey(*client, trimmed, stop);
        });
        access = co_await probe;
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (const std::exception& error) {
        failure = userText(error);
    }
    // The guard has to be tested first, because endsHere reads members of the store.
    if (!guard || endsHere()) {
        co_return false;
    }

    // The keyring runs one call at a time in order. A removal whose deletion
    // runs before this save stops this validation from there, so the save
    // does not bring the key back; one that runs after it lands after the
    // profile write below and undoes it.
    std::optional<std::string> previousKey;
    try {
        if (!m_keychain) {
            throw std::runtime_error{"No key storage is available."};
        }
        auto storing = offMainThread(m_keyringPool, [keychain = m_keychain, trimmed, stop] {
            // Read before it is overwritten, to tell later whether the account may have changed.
            std::optional<std::string> previous = keychain->loadAPIKey(stop);
            // Looked at inside the job, right before the save, because a deletion ahead of it in
            // the queue may have requested the stop after this job was queued.
            if (stop.stop_requested()) {
                throw CancellationError();
            }
            keychain->saveAPIKey(trimmed, stop);
            return previous;
        });
        previousKey = co_await storing;
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (const std::exception& error) {
        failure = userText(error);
    }
    if (!guard || endsHere()) {
        co_return false;
    }

    // Stops refreshes made with the old key. False spares this validation itself. It must come
    // after endsHere, since it moves the revision on and the check would then take that for a
    // foreign change.
    invalidateCredentialRequests(false);
    // Entering the same key again keeps the cached account data. No previous key, or a different
    // one, clears it.
    if (!previousKey || trimmedKey(*previousKey) != trimmed) {
        clearAccountCache();
    }
    const Instant validatedAt = m_now();
    changeState([&](PersistedMonitorState& s) {
        s.profile.label = access.key.label;
        s.profile.hasStoredKey = true;
        s.profile.isManagementKey = access.creditsRead;
        // True only for a key that calls itself a management key but was refused the credits. If
        // the response does not say, it counts as no management key and gets the key-level message
        // below.
        s.profile.managementCreditsUnavailable = !access.creditsRead && access.key.isManagementKey.value_or(false);
        s.profile.credentialFingerprint = fingerprint(trimmed);
        s.profile.lastValidatedAt = validatedAt;
        s.configuration.openRouterEnabledOverride = true;
    });
    std::string message;
    if (access.creditsRead) {
        message = "Key validated with account analytics access.";
    } else if (m_state.profile.managementCreditsUnavailable.value_or(false)) {
        message = "Management key saved with limited access. Use an account-wide key with credit access for full "
                  "analytics.";
    } else {
        message = "Key validated with key-level usage access.";
    }
    setPublished(*this, m_apiKeyValidationSucceeded, true, &MonitorStore::apiKeyValidationSucceededChanged);
    setPublished(*this, m_apiKeyValidationMessage, std::optional<std::string>{std::move(message)},
                 &MonitorStore::apiKeyValidationMessageChanged);

    // Saved before the refresh, so the validated profile is kept even if the refresh throws.
    save();
    try {
        auto refreshing = runRefresh();
        co_await refreshing;
    } catch (...) {
        // The flag stays up during the refresh, so it has to be lowered on this path too before
        // the exception goes on.
        if (guard) {
            finish();
        }
        throw;
    }
    if (guard) {
        finish();
    }
    co_return true;
}

// Makes running requests for the current credential outdated. Pass true when the key goes away,
// and false from within a validation, which would otherwise stop itself.
void MonitorStore::invalidateCredentialRequests(bool cancelValidation)
{
    if (cancelValidation) {
        if (m_validationTask) {
            m_validationTask->request_stop();
            m_validationTask.reset();
        }
        // The stopped run no longer matches the generation, so its own finish does nothing and the
        // flag is lowered here instead.
        ++m_validationGeneration;
        setPublished(*this, m_isValidatingAPIKey, false, &MonitorStore::isValidatingAPIKeyChanged);
    }
    // Work that carries the old number, such as an alert waiting in postNotification, is refused
    // from here on.
    ++m_credentialRevision;
    if (m_refreshTask) {
        m_refreshTask->request_stop();
        m_refreshTask.reset();
    }
    setPublished(*this, m_isRefreshing, false, &MonitorStore::isRefreshingChanged);
    // Failures counted with the old credential say nothing about the new one.
    m_consecutiveFailures = 0;
}

// Deletes from the keyring before anything else changes. If that fails, the profile, the revision
// and a running validation stay as they were and only the message tells of it.
QCoro::Task<> MonitorStore::removeAPIKey()
{
    const QPointer<MonitorStore> guard{this};
    std::optional<std::string> failure;
    try {
        if (!m_keychain) {
            throw std::runtime_error{"No key storage is available."};
        }
        // The validation's stop source is copied when the deletion is queued. It is triggered only
        // after the deletion succeeded, so a failed removal does not end a validation.
        auto deleting = offMainThread(m_keyringPool, [keychain = m_keychain, validation = m_validationTask,
                                                      stop = m_lifetimeStop.get_token()]() mutable {
            keychain->deleteAPIKey(stop);
            // A validation whose save waits behind this deletion must not
            // store its key afterwards.
            if (validation) {
                validation->request_stop();
            }
        });
        co_await deleting;
    } catch (const CancellationError&) {
        // Only the store going away stops a removal.
        co_return;
    } catch (const std::exception& error) {
        failure = userText(error);
    }
    if (!guard) {
        co_return;
    }
    if (failure) {
        setPublished(*this, m_apiKeyValidationSucceeded, false, &MonitorStore::apiKeyValidationSucceededChanged);
        setPublished(*this, m_apiKeyValidationMessage,
                     std::optional<std::string>{"Could not remove the key: " + *failure},
                     &MonitorStore::apiKeyValidationMessageChanged);
        co_return;
    }
    // Comes before the state change, so that no request made with the deleted key still counts
    // when the profile is emptied.
    invalidateCredentialRequests(true);
    changeState([this](PersistedMonitorState& s) {
        s.profile = ApiKeyProfile{};
        resetAlertDelivery(s);
        s.configuration.lastRefreshStatus = "Not connected";
        s.configuration.lastRefreshError.reset();
    });
    // The flag speaks of a validated key, so it is false after a successful removal too.
    setPublished(*this, m_apiKeyValidationSucceeded, false, &MonitorStore::apiKeyValidationSucceededChanged);
    setPublished(*this, m_apiKeyValidationMessage, std::optional<std::string>{openRouterKeyRemovedMessage},
                 &MonitorStore::apiKeyValidationMessageChanged);
    save();
}

// Follows the same order as the OpenRouter validation, but with its own revision and the store's
// lifetime token. There is no generation, as a removal leaves the busy flag to the running
// validation.
QCoro::Task<bool> MonitorStore::validateAndSaveDeepSeekAPIKey(std::string key)
{
    if (m_isValidatingDeepSeekKey) {
        co_return false;
    }
    const std::string trimmed = trimmedKey(key);
    // Tested before the busy flag goes up, so this exit has nothing to lower.
    if (trimmed.empty()) {
        setPublished(*this, m_deepSeekValidationSucceeded, false, &MonitorStore::deepSeekValidationSucceededChanged);
        setPublished(*this, m_deepSeekValidationMessage, std::optional<std::string>{"Enter a DeepSeek API key."},
                     &MonitorStore::deepSeekValidationMessageChanged);
        co_return false;
    }
    const QPointer<MonitorStore> guard{this};
    setPublished(*this, m_isValidatingDeepSeekKey, true, &MonitorStore::isValidatingDeepSeekKeyChanged);
    // The outcome of a check before this one is not this key's.
    setPublished(*this, m_deepSeekValidationMessage, std::optional<std::string>{},
                 &MonitorStore::deepSeekValidationMessageChanged);
    // A removal while the balance request runs moves this on; the key must not
    // come back afterwards.
    const std::uint64_t revision = m_deepSeekKeyRevision;
    // Sets the message and lowers the busy flag together, so the failure exits below need only
    // return.
    const auto fail = [this](const std::string& text) {
        setPublished(*this, m_deepSeekValidationSucceeded, false, &MonitorStore::deepSeekValidationSucceededChanged);
        setPublished(*this, m_deepSeekValidationMessage,
                     std::optional<std::string>{"Could not validate DeepSeek key: " + text},
                     &MonitorStore::deepSeekValidationMessageChanged);
        setPublished(*this, m_isValidatingDeepSeekKey, false, &MonitorStore::isValidatingDeepSeekKeyChanged);
    };

    std::optional<std::string> failure;
    bool cancelled = false;
    try {
        // The balance itself is discarded: the request getting through is what shows that the key
        // works.
        auto fetch = offMainThread(m_workPool, [client = m_deepSeekClient, trimmed, stop = m_lifetimeStop.get_token()] {
            if (!client) {
                throw DeepSeekAPIError::networkError("No DeepSeek client is available.");
            }
            (void)client->fetchBalance(trimmed, stop);
        });
        co_await fetch;
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (const std::exception& error) {
        failure = userText(error);
    }
    if (!guard) {
        co_return false;
    }
    // Ends without a message, so the text that a removal has put up stays visible.
    if (cancelled || m_deepSeekKeyRevision != revision) {
        setPublished(*this, m_isValidatingDeepSeekKey, false, &MonitorStore::isValidatingDeepSeekKeyChanged);
        co_return false;
    }
    if (failure) {
        fail(*failure);
        co_return false;
    }
    try {
        if (!m_keychain) {
            throw std::runtime_error{"No key storage is available."};
        }
        auto storing = offMainThread(m_keyringPool, [keychain = m_keychain, trimmed, stop = m_lifetimeStop.get_token()] {
            keychain->saveDeepSeekAPIKey(trimmed, stop);
        });
        co_await storing;
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (const std::exception& error) {
        failure = userText(error);
    }
    if (!guard) {
        co_return false;
    }
    if (cancelled) {
        setPublished(*this, m_isValidatingDeepSeekKey, false, &MonitorStore::isValidatingDeepSeekKeyChanged);
        co_return false;
    }
    if (failure) {
        fail(*failure);
        co_return false;
    }
    // A stored key moves the revision on just as a removal does.
    ++m_deepSeekKeyRevision;

    changeState([](PersistedMonitorState& s) {
        AppConfiguration& c = s.configuration;
        c.hasStoredDeepSeekKeyOverride = true;
        bookkeeping::ProviderSet enabled = bookkeeping::enabledProviders(c);
        bookkeeping::ProviderSet disabled = bookkeeping::disabledProviders(c);
        // Both lists are rewritten, so the provider does not stay disabled in one while enabled in
        // the other.
        enabled.insert(LLMProviderKind::deepseek);
        disabled.erase(LLMProviderKind::deepseek);
        c.enabledProviderRawValuesOverride = bookkeeping::rawList(enabled);
        c.disabledProviderRawValuesOverride = bookkeeping::rawList(disabled);
        // Another key may be another account: a low balance read with it is
        // news, even where the one before was low too.
        if (c.deliveredProviderAlertIDsOverride) {
            std::erase(*c.deliveredProviderAlertIDsOverride, std::string{notificationText::deepSeekLowBalanceKind});
        }
    });
    setPublished(*this, m_deepSeekValidationSucceeded, true, &MonitorStore::deepSeekValidationSucceededChanged);
    setPublished(*this, m_deepSeekValidationMessage,
                 std::optional<std::string>{"DeepSeek API key validated and saved to system keyring."},
                 &MonitorStore::deepSeekValidationMessageChanged);
    save();

    // The result stays true whatever the provider reading shows, and only an exception from it
    // reaches the caller. The key is already saved by then.
    try {
        auto refreshing = runProviderRefresh();
        co_await refreshing;
    } catch (...) {
        if (guard) {
            setPublished(*this, m_isValidatingDeepSeekKey, false, &MonitorStore::isValidatingDeepSeekKeyChanged);
        }
        throw;
    }
    if (guard) {
        setPublished(*this, m_isValidatingDeepSeekKey, false, &MonitorStore::isValidatingDeepSeekKeyChanged);
    }
    co_return true;
}

// Clears only the stored-key flag. The provider lists and delivered alerts stay, and the alert
// mark is dropped when a new key is saved.
QCoro::Task<> MonitorStore::removeDeepSeekAPIKey()
{
    const QPointer<MonitorStore> guard{this};
    std::optional<std::string> failure;
    try {
        if (!m_keychain) {
            throw std::runtime_error{"No key storage is available."};
        }
        auto deleting = offMainThread(m_keyringPool, [keychain = m_keychain, stop = m_lifetimeStop.get_token()] {
            keychain->deleteDeepSeekAPIKey(stop);
        });
        co_await deleting;
    } catch (const CancellationError&) {
        co_return;
    } catch (const std::exception& error) {
        failure = userText(error);
    }
    if (!guard) {
        co_return;
    }
    if (failure) {
        setPublished(*this, m_deepSeekValidationSucceeded, false, &MonitorStore::deepSeekValidationSucceededChanged);
        setPublished(*this, m_deepSeekValidationMessage,
                     std::optional<std::string>{"Could not remove DeepSeek key: " + *failure},
                     &MonitorStore::deepSeekValidationMessageChanged);
        co_return;
    }
    // A balance check still under way compares this number when it returns and then gives up
    // before storing its key.
    ++m_deepSeekKeyRevision;
    changeState([](PersistedMonitorState& s) { s.configuration.hasStoredDeepSeekKeyOverride = false; });
    setPublished(*this, m_deepSeekValidationSucceeded, false, &MonitorStore::deepSeekValidationSucceededChanged);
    setPublished(*this, m_deepSeekValidationMessage,
                 std::optional<std::string>{deepSeekKeyRemovedMessage},
                 &MonitorStore::deepSeekValidationMessageChanged);
    save();
    // Not awaited: the removal is done; the provider reading follows.
    runProviderRefresh();
}

}  // namespace tallyglass
