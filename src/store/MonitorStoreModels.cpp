/*
 * Keeps a list of tracked model identifiers together with the catalog entries and change history
 * that belong to them, and answers suggestion queries. A catalog is fetched on a worker pool; a
 * pricing refresh then compares it with the stored entries, matches the tracked identifiers, saves
 * and, where enabled, posts a notification. Both kinds of catalog read share one in-progress flag,
 * so they do not overlap, and a pricing refresh asked for meanwhile is remembered until the
 * running read ends. Identifiers are matched in normalised form but stored as entered, less
 * surrounding blanks. The pricing error doubles as state: while it is set, a tracked identifier
 * without an entry counts as looked up.
 */
#include "store/MonitorStore.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <QCollator>
#include <QString>

#include "core/model/Errors.hpp"
#include "core/model/TextNormalization.hpp"
#include "core/services/OpenRouterClient.hpp"
#include "core/services/OpenRouterFetching.hpp"
#include "store/OffMainThread.hpp"
#include "store/PublishedValue.hpp"

namespace tallyglass {

namespace {

// Age at which a completed read is due again: one hour.
constexpr std::chrono::seconds pricingInterval{3600};
// Put in place before an attempt starts, so one that fails is not repeated at the next due check
// but a quarter of an hour later.
constexpr std::chrono::seconds pricingRetryInterval{900};
// Begins the warning that names the tracked models the catalog lacks.
constexpr std::string_view missingPricingPrefix = "No pricing found for: ";
// The same constant joins and splits the list of names, which is what lets withoutMissingModel
// take a stored warning apart again.
constexpr std::string_view missingPricingSeparator = ", ";

// The model catalog, fetched off the main thread; a store without a client
// gets no answer it could read.
QCoro::Task<std::vector<OpenRouterModel>> fetchCatalog(QThreadPool& pool, std::shared_ptr<OpenRouterFetching> client,
                                                       std::stop_token stop)
{
    // The job holds its client pointer and stop token by value, since it runs on a pool thread and
    // must not depend on this call's arguments.
    return offMainThread(pool, [client = std::move(client), stop] {
        if (!client) {
            throw OpenRouterClientError::invalidResponse();
        }
        return client->fetchModels(stop);
    });
}

// Model identifiers are compared trimmed and lower-cased.
std::string normalisedKey(std::string_view text)
{
    return lowercased(trimmingWhitespaceAndNewlines(text));
}

// Each model under its identifier and its canonical slug; on a clash the
// first model in list order keeps the key.
class ModelIndex {
public:
    // The index stores pointers into `models`, so that vector must outlive it and must not be
    // resized or reassigned while the index is in use.
    explicit ModelIndex(const std::vector<OpenRouterModel>& models)
    {
        for (const OpenRouterModel& model : models) {
            for (const std::string& key : {normalisedKey(model.id), normalisedKey(model.canonicalSlug.value_or(""))}) {
                // A model without a slug yields an empty second key; indexing it would let a blank
                // identifier find that model.
                if (!key.empty()) {
                    m_models.try_emplace(key, &model);
                }
            }
        }
    }

    [[nodiscard]] const OpenRouterModel* find(std::string_view id) const
    {
        const auto it = m_models.find(normalisedKey(id));
        return it == m_models.end() ? nullptr : it->second;
    }

private:
    std::unordered_map<std::string, const OpenRouterModel*> m_models;
};

// Puts the separator in only once some text is there: "a" and "b" with ", " give "a, b", and an
// empty list gives an empty text.
std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) {
            text += separator;
        }
        text += part;
    }
    return text;
}

// Gives no value for an empty list, so assigning the result also clears an earlier warning.
std::optional<std::string> missingPricingWarning(const std::vector<std::string>& missing)
{
    if (missing.empty()) {
        return std::nullopt;
    }
    return std::string{missingPricingPrefix} + joined(missing, missingPricingSeparator);
}

// The missing-pricing warning less the identifier whose normalised key is
// `removed`: it names tracked models only. Any other text (a failed fetch)
// is not a list of models and stays as it is.
std::optional<std::string> withoutMissingModel(const std::optional<std::string>& warning, std::string_view removed)
{
    if (!warning || !warning->starts_with(missingPricingPrefix)) {
        return warning;
    }
    // With `removed` as "b", the warning "No pricing found for: a, B" leaves "a, B" to split. "a"
    // is kept, "B" normalises to "b" and is dropped, and the text is rebuilt as "No pricing found
    // for: a". Names that stay keep their spelling.
    std::vector<std::string> kept;
    std::string_view rest = std::string_view{*warning}.substr(missingPricingPrefix.size());
    while (!rest.empty()) {
        const std::size_t end = rest.find(missingPricingSeparator);
        const std::string_view id = rest.substr(0, end);
        if (normalisedKey(id) != removed) {
            kept.emplace_back(id);
        }
        // The last name has no separator after it: the search gives npos, substr has then taken
        // all that was left, and an empty rest ends the loop.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + missingPricingSeparator.size());
    }
    return missingPricingWarning(kept);
}

}  // namespace

// Returns false, with nothing changed or saved, when the identifier is blank, already tracked
// under the same normalised key, or the list is full. No read starts here; the caller has to ask
// for one.
bool MonitorStore::addTrackedModelID(const std::string& id)
{
    const std::string trimmed = trimmingWhitespaceAndNewlines(id);
    if (trimmed.empty()) {
        return false;
    }
    const std::string key = normalisedKey(trimmed);
    const auto& ids = m_state.configuration.trackedModelIDs;
    const bool tracked =
        std::any_of(ids.begin(), ids.end(), [&](const std::string& each) { return normalisedKey(each) == key; });
    if (tracked || ids.size() >= stateBounds::trackedModels) {
        return false;
    }
    changeState([&](PersistedMonitorState& s) {
        s.configuration.trackedModelIDs.push_back(trimmed);
        // A leftover error would make trackedModelPricingRows count the new identifier as looked
        // up. Without it, an identifier that has no entry yet awaits a read, and
        // refreshModelPricingIfNeeded fetches even if the stored prices are fresh.
        s.configuration.modelPricingError.reset();
    });
    save();
    return true;
}

// Matches by normalised key, so a different case or surrounding blanks still remove the entry. The
// list, the stored models and the warning change in one step, so no state in between names a model
// that is no longer tracked. An unknown identifier still leads to a save.
void MonitorStore::removeTrackedModelID(const std::string& id)
{
    const std::string key = normalisedKey(id);
    changeState([&](PersistedMonitorState& s) {
        std::erase_if(s.configuration.trackedModelIDs,
                      [&](const std::string& tracked) { return normalisedKey(tracked) == key; });
        // A model without a slug has no empty key: a blank identifier reaches no entry.
        std::erase_if(s.trackedModels, [&](const OpenRouterModel& model) {
            return !key.empty() &&
                   (normalisedKey(model.id) == key || normalisedKey(model.canonicalSlug.value_or("")) == key);
        });
        // With nothing tracked there is no read to speak of. A time left behind would let a list
        // started later pass for freshly read.
        if (s.configuration.trackedModelIDs.empty()) {
            s.configuration.modelPricingError.reset();
            s.configuration.modelPricingLastUpdatedAt.reset();
        } else {
            s.configuration.modelPricingError = withoutMissingModel(s.configuration.modelPricingError, key);
        }
    });
    save();
}

// Looks for the normalised query anywhere in the identifier or the name, not in the slug. It only
// searches the catalog already held, so before refreshModelCatalogIfNeeded or a pricing refresh
// has succeeded there are no suggestions. The result holds copies and stays valid when the catalog
// is replaced.
std::vector<OpenRouterModel> MonitorStore::modelSuggestions(const std::string& query, std::size_t limit) const
{
    const std::string q = normalisedKey(query);
    if (q.empty()) {
        return {};
    }
    // The pointers lead into m_modelCatalog, which does not change during this call. The name is
    // converted once for each candidate instead of in each comparison.
    struct Candidate {
        const OpenRouterModel* model;
        bool prefix;
        QString name;
    };
    std::vector<Candidate> candidates;
    for (const OpenRouterModel& model : m_modelCatalog) {
        const std::string id = normalisedKey(model.id);
        if (id.find(q) != std::string::npos || lowercased(model.name).find(q) != std::string::npos) {
            candidates.push_back({&model, id.starts_with(q), QString::fromStdString(model.name)});
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Identifiers that start with the query come first, then names in collation order. For "ab",
    // the identifier "ab/x" named "Zeta" precedes "lab/y" named "Alpha". The stable sort leaves
    // equal names in catalog order.
    std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
        if (a.prefix != b.prefix) {
            return a.prefix;
        }
        return collator.compare(a.name, b.name) < 0;
    });
    std::vector<OpenRouterModel> suggestions;
    for (const Candidate& candidate : candidates) {
        if (suggestions.size() >= limit) {
            break;
        }
        suggestions.push_back(*candidate.model);
    }
    return suggestions;
}

// Serves the suggestions: any catalog already held is good enough, whatever its age. A success
// leaves the tracked entries and the time of the last pricing read alone, so it does not count as
// a pricing refresh.
QCoro::Task<> MonitorStore::refreshModelCatalogIfNeeded()
{
    if (!m_modelCatalog.empty() || m_isRefreshingModelPrices) {
        co_return;
    }
    // The store can be destroyed while the fetch is awaited, so no member may be touched after it
    // until this pointer has been checked.
    const QPointer<MonitorStore> guard{this};
    setPublished(*this, m_isRefreshingModelPrices, true, &MonitorStore::isRefreshingModelPricesChanged);
    std::optional<std::vector<OpenRouterModel>> catalog;
    std::optional<std::string> failure;
    try {
        auto fetch = fetchCatalog(m_workPool, m_client, m_lifetimeStop.get_token());
        catalog = co_await fetch;
    } catch (const std::exception& error) {
        // Cancellation included: the text says why no suggestions appear.
        failure = userText(error);
    }
    if (!guard) {
        co_return;
    }
    if (catalog) {
        setPublished(*this, m_modelCatalog, std::move(*catalog), &MonitorStore::modelCatalogChanged);
    } else {
        changeState([&](PersistedMonitorState& s) { s.configuration.modelPricingError = failure; });
    }
    endModelCatalogRead();
}

// Gives one row for each tracked identifier, in list order, cached until the state revision moves
// on. The reference leads into that cache and the next rebuild replaces it, so it must not be held
// across a state change.
const std::vector<TrackedModelPricingRow>& MonitorStore::trackedModelPricingRows() const
{
    auto& slot = m_cachedTrackedModelPricingRows;
    if (slot && slot->revision == m_stateRevision) {
        return slot->value;
    }
    const ModelIndex index{m_state.trackedModels};
    // A read that misses a tracked identifier names it in the warning, and a
    // failed one leaves its error: an identifier without an entry and without
    // either has not been looked up yet.
    const bool answered = m_state.configuration.modelPricingError.has_value();
    std::vector<TrackedModelPricingRow> rows;
    rows.reserve(m_state.configuration.trackedModelIDs.size());
    for (const std::string& id : m_state.configuration.trackedModelIDs) {
        const OpenRouterModel* model = index.find(id);
        rows.push_back({id, model ? std::optional{*model} : std::nullopt, !model && !answered});
    }
    slot.reset();
    slot.emplace(RevisionCache<std::vector<TrackedModelPricingRow>>{m_stateRevision, std::move(rows)});
    ++m_derivedComputations;
    return slot->value;
}

// True only between tracking models and the first outcome: a success sets the time, a failure sets
// the error, and either ends the wait.
bool MonitorStore::awaitsModelPricingRead() const
{
    const AppConfiguration& c = m_state.configuration;
    return !c.trackedModelIDs.empty() && !c.modelPricingLastUpdatedAt && !c.modelPricingError;
}

// Judges row by row, so it also holds when earlier models have been read and only a newly tracked
// one has not.
bool MonitorStore::anyTrackedModelAwaitsRead() const
{
    const auto& rows = trackedModelPricingRows();
    return std::any_of(rows.begin(), rows.end(),
                       [](const TrackedModelPricingRow& row) { return row.awaitsCatalogRead; });
}

// Shared end of both reads. The flag must go down first, or the refresh started here would find it
// up and merely ask again. The request is cleared in any case and followed only if a row still
// waits; after a failure the stored error means none does, so this does not loop on a broken
// connection.
void MonitorStore::endModelCatalogRead()
{
    setPublished(*this, m_isRefreshingModelPrices, false, &MonitorStore::isRefreshingModelPricesChanged);
    if (std::exchange(m_modelPricingAskedAgain, false) && anyTrackedModelAwaitsRead()) {
        // Not awaited: the read that ends here has answered already.
        refreshModelPricing();
    }
}

void MonitorStore::clearModelChangeHistory()
{
    // Pending identifiers stay in the configuration, but without a history entry they no longer
    // lead to a notification.
    changeState([](PersistedMonitorState& s) { s.modelCatalogChanges.clear(); });
    save();
}

// Skips the read only if the last one is younger than the interval, entries are stored and no row
// awaits a lookup.
QCoro::Task<> MonitorStore::refreshModelPricingIfNeeded()
{
    const AppConfiguration& c = m_state.configuration;
    if (c.trackedModelIDs.empty()) {
        co_return;
    }
    // An identifier no read has looked up is due at once, however fresh the
    // others are.
    if (c.modelPricingLastUpdatedAt && m_now() - *c.modelPricingLastUpdatedAt < pricingInterval &&
        !m_state.trackedModels.empty() && !anyTrackedModelAwaitsRead()) {
        // Counts from the stored read, not from now: a read 600 seconds old leaves 3000 seconds
        // until the next.
        m_nextModelPricingRefreshAt = *c.modelPricingLastUpdatedAt + pricingInterval;
        co_return;
    }
    auto refreshing = refreshModelPricing();
    co_await refreshing;
}

// Until the due time this returns without looking at the rows, so a newly tracked identifier needs
// one of the other refresh calls to be read sooner.
QCoro::Task<> MonitorStore::refreshModelPricingWhenDue()
{
    if (m_nextModelPricingRefreshAt && m_now() < *m_nextModelPricingRefreshAt) {
        co_return;
    }
    auto refreshing = refreshModelPricingIfNeeded();
    co_await refreshing;
}

// Reads without asking whether the prices are still fresh; that is up to the callers. The
// in-progress flag stays up through the notification as well, so no second read can change the
// pending list while posting is awaited.
QCoro::Task<> MonitorStore::refreshModelPricing()
{
    if (m_isRefreshingModelPrices) {
        // The read under way may not look up what this one was asked for
        // (the suggestions' catalog, or an identifier tracked while its
        // answer is handled): it tells when it ends.
        m_modelPricingAskedAgain = true;
        co_return;
    }
    if (m_state.configuration.trackedModelIDs.empty()) {
        changeState([](PersistedMonitorState& s) {
            s.trackedModels.clear();
            s.configuration.modelPricingError.reset();
            s.configuration.modelPricingLastUpdatedAt.reset();
        });
        save();
        co_return;
    }
    const QPointer<MonitorStore> guard{this};
    setPublished(*this, m_isRefreshingModelPrices, true, &MonitorStore::isRefreshingModelPricesChanged);
    // A failed or abandoned attempt is retried no sooner than this.
    m_nextModelPricingRefreshAt = m_now() + pricingRetryInterval;

    std::optional<std::vector<OpenRouterModel>> fetched;
    std::optional<std::string> failure;
    try {
        auto fetch = fetchCatalog(m_workPool, m_client, m_lifetimeStop.get_token());
        fetched = co_await fetch;
    } catch (const std::exception& error) {
        failure = userText(error);
    }
    if (!guard) {
        co_return;
    }
    // The stored entries and the time of the last success stay, so earlier prices remain available
    // beside the error, and the retry time set above stands.
    if (failure) {
        changeState([&](PersistedMonitorState& s) { s.configuration.modelPricingError = failure; });
        save();
        endModelCatalogRead();
        co_return;
    }

    // `fetched` has a value here, because a failed fetch has already returned.
    setPublished(*this, m_modelCatalog, std::move(*fetched), &MonitorStore::modelCatalogChanged);
    const Instant now = m_now();
    const std::vector<std::string> ids = m_state.configuration.trackedModelIDs;
    // Must run before the state change below replaces the stored entries, since those are the old
    // side of the comparison.
    const std::vector<ModelCatalogChange> changes =
        ModelCatalogChangeDetector::detect(m_state.trackedModels, m_modelCatalog, ids, now);

    const ModelIndex index{m_modelCatalog};
    std::vector<OpenRouterModel> tracked;
    std::vector<std::string> missing;
    for (const std::string& id : ids) {
        if (const OpenRouterModel* model = index.find(id)) {
            tracked.push_back(*model);
        } else {
            missing.push_back(id);
        }
    }

    changeState([&](PersistedMonitorState& s) {
        s.trackedModels = std::move(tracked);
        if (!changes.empty()) {
            // New changes go in at the front, so cutting the list to its limit drops the oldest
            // from the end.
            s.modelCatalogChanges.insert(s.modelCatalogChanges.begin(), changes.begin(), changes.end());
            if (s.modelCatalogChanges.size() > modelChangeHistoryLimit) {
                s.modelCatalogChanges.resize(modelChangeHistoryLimit);
            }
        }
        AppConfiguration& c = s.configuration;
        c.modelPricingLastUpdatedAt = now;
        c.modelPricingError = missingPricingWarning(missing);
        // Joins the identifiers left from reads whose changes were not posted with the new ones;
        // the set keeps each once.
        std::set<std::string> pending;
        if (c.pendingModelChangeIDsOverride) {
            pending.insert(c.pendingModelChangeIDsOverride->begin(), c.pendingModelChangeIDsOverride->end());
        }
        for (const ModelCatalogChange& change : changes) {
            pending.insert(change.id.uuidString());
        }
        // Assigned even when nothing is pending, because the notification step dereferences it
        // without a check.
        c.pendingModelChangeIDsOverride = std::vector<std::string>(pending.begin(), pending.end());
    });
    m_nextModelPricingRefreshAt = now + pricingInterval;
    // Saved before posting is awaited, since the coroutine may end there without reaching the
    // later save.
    save();

    if (m_state.configuration.modelChangeNotificationsEnabled()) {
        const auto& pendingIDs = *m_state.configuration.pendingModelChangeIDsOverride;
        const std::set<std::string> pending(pendingIDs.begin(), pendingIDs.end());
        std::vector<ModelCatalogChange> toNotify;
        // Goes through the whole history rather than just this read's changes, so earlier ones
        // still pending are included as long as the history holds them.
        for (const ModelCatalogChange& change : m_state.modelCatalogChanges) {
            if (pending.contains(change.id.uuidString())) {
                toNotify.push_back(change);
            }
        }
        if (!toNotify.empty()) {
            auto posting = postModelChangeNotification(std::move(toNotify));
            const bool posted = co_await posting;
            if (!guard) {
                co_return;
            }
            // Only a successful post empties the pending list. Otherwise the identifiers stay and
            // are tried again after the next successful read.
            if (posted) {
                changeState([](PersistedMonitorState& s) {
                    s.configuration.pendingModelChangeIDsOverride = std::vector<std::string>{};
                });
            }
        }
    }
    save();
    endModelCatalogRead();
}

}  // namespace tallyglass
