#pragma once

#include <cstddef>
#include <cstdint>

#include "store/PersistedMonitorState.hpp"

namespace tallyglass {

// The most the state keeps of each list and text, so that the largest state it
// can hold is a known size, which the state file's read cap stays above. Each
// list follows what the pages and figures read of it. Beside them, the most
// and least a count or setting of the state can be: what the program itself
// can write, so that a file a hand or an earlier version left with more reads
// as the data allows.
namespace stateBounds {

// The readings the history keeps, newest first.
inline constexpr std::size_t snapshots = 500;
// The key list lists at most this many keys: those that need attention first,
// then the ones that spend the most. Counts and sums over every key are kept
// beside them (KeyListTotals).
inline constexpr std::size_t apiKeys = 1000;
// Every kept key and the current one can be expiring or expired and near
// their limit at once.
inline constexpr std::size_t keyHealthIssueIDs = 2 * apiKeys + 2;
// The pages show at most 30 days of activity: some sixty rows a day (model by
// provider endpoint). A longer list keeps every day's, model's and provider's
// figures in fewer rows (activityWorthKeeping).
inline constexpr std::size_t activityItems = 2000;
// Tracked models and their catalog entries, a hundred of the catalog's few
// hundred: a price watch, not a copy of the catalog.
inline constexpr std::size_t trackedModels = 100;
inline constexpr std::size_t modelCatalogChanges = 100;
// Oldest first: the newest are kept.
inline constexpr std::size_t historySamples = 300;
// Each list inside a provider reading: 30 days of trend, a few top models,
// projects, efforts, quota windows and model names.
inline constexpr std::size_t providerListItems = 32;
// Raw values of settings and alert kinds, which name only a few things.
inline constexpr std::size_t rawValues = 16;

// Counts and settings.
// The account's keys, as the client reads the key list at most
// (OpenRouterKeyListBounds), which cuts a longer one and marks it partial.
inline constexpr std::int64_t accountKeys = 100'000;
// The models an activity answer names, read before the state keeps its rows:
// the answer is at most 64 MiB (CurlHttpTransport::maxBodyBytes) and each of
// its rows, ten keys and their values, takes more than 64 bytes.
inline constexpr std::int64_t activityModels = std::int64_t{1} << 20;
// As the settings step them.
inline constexpr double leastRefreshIntervalMinutes = 1;
inline constexpr double mostRefreshIntervalMinutes = 60;
inline constexpr std::int64_t leastKeyExpiryWarningDays = 1;
inline constexpr std::int64_t mostKeyExpiryWarningDays = 90;

// Texts, in bytes of UTF-8. One that came from outside can be anything; these
// cut only what no page shows whole. Written as JSON a text takes at most
// twice its bytes (textWithin).
// Dates, cadences, currency codes, raw values, price texts, and the
// identifiers of fixed form: key hashes (64 hex digits), key labels, activity
// endpoints, provider names.
inline constexpr std::size_t shortTextBytes = 64;
// Names people and catalogs give: key and model names, model ids, quota
// windows, projects.
inline constexpr std::size_t nameBytes = 128;
// A key-health issue id: a key's hash and a suffix ("<hash>-near-limit").
inline constexpr std::size_t idBytes = shortTextBytes + 16;
// Error and status texts, descriptions.
inline constexpr std::size_t messageBytes = 256;
// The last refresh's warning, one line per failed endpoint.
inline constexpr std::size_t warningBytes = 4 * messageBytes;
// An address the user typed.
inline constexpr std::size_t addressBytes = 2048;

// Cuts every list and text of `state` to its bound. Counts below zero are
// held at zero or left out first, durations below zero held at zero; the key
// list's counts are held to what its keys show (keyCount between the keys
// kept and accountKeys, the disabled ones between those kept and those plus
// every key left out, the issues of the keys left out to the enabled ones
// among them), the count of the activity's models to those its rows name,
// or activityModels where they fold some together, and the settings to their
// steps. Amounts are held to the decoders' bound
// (largestAmount): a record beyond it goes, sums of the key list are held to
// what their keys can add up to. A key list longer than its bound keeps
// keysWorthKeeping of it, with totals over all of it when the state had none;
// an activity list keeps activityWorthKeeping of it, with the count of the
// models it named when the state had none.
void apply(PersistedMonitorState& state);

}  // namespace stateBounds

}  // namespace tallyglass
