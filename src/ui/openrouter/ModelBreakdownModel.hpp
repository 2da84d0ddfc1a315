#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QString>

#include "core/model/ActivitySummaries.hpp"
#include "core/model/Dates.hpp"
#include "core/model/DisplayModels.hpp"
#include "core/model/LocaleFormat.hpp"
#include "store/MonitorConnectionState.hpp"
#include "ui/design/Brand.hpp"
#include "ui/dashboard/DashboardViewModels.hpp"

namespace tallyglass {

class MonitorStore;

// The list's sort columns.
enum class ModelSortKey { cost, requests, tokens };

// What the models page reads of the store.
struct ModelsPageInput {
    std::optional<Instant> activityLastUpdatedAt;
    // Any stored activity error, the empty text included, marks the data as cached.
    bool hasActivityError = false;
    // The last activity fetch failed other than by a refusal of the key.
    bool activityLoadFailed = false;
    MonitorConnectionState connectionState = MonitorConnectionState::setupNeeded;
    // The last account refresh failed (MonitorStore::lastRefreshFailed).
    bool lastRefreshFailed = false;
    std::vector<std::string> trackedModelIDs;
    std::optional<std::string> lastRefreshError;
    bool isManagementKey = false;
    // When the latest reading was taken; none without one.
    std::optional<Instant> snapshotCapturedAt;
    std::vector<ModelUsageSummary> allModelSummaries;
    // How many models the activity named, where some were folded together.
    std::optional<std::int64_t> accountModelCount;
    double totalModelUsageUSD = 0;
    // A key is stored but nothing has been read with it yet: the account is
    // being read (or its reading failed), and the page waits for it.
    FirstReading firstReading = FirstReading::none;
    MoneyFormatter formatter{DisplayCurrency::usd, MoneyFormatter::kFallbackUSDToGBP};

    [[nodiscard]] static ModelsPageInput from(const MonitorStore& store);
    // What the header dates (activityPageLastUpdatedAt).
    [[nodiscard]] std::optional<Instant> lastUpdatedAt() const;
};

// The models whose identifier, or else provider name, contains the trimmed,
// lower-cased query; all of them for a query of blanks.
[[nodiscard]] std::vector<ModelUsageSummary> filteredModels(const std::vector<ModelUsageSummary>& all,
                                                            const QString& query);
// Whether the row of the models folded together matches the query as a
// model's row would: by its name, "Other models", as it has no provider.
[[nodiscard]] bool foldedModelsMatch(const QString& query);

// Everything the breakdown card is built from.
struct ModelBreakdownInput {
    std::vector<ModelUsageSummary> models;  // the listed (searched) models
    std::optional<double> totalUsageUSD;
    std::set<std::string> trackedModelIDs;  // lower-cased
    bool usesManagementKey = false;
    bool activityLoadFailed = false;
    FirstReading firstReading = FirstReading::none;  // as the page's
    std::optional<std::string> warning;
    MoneyFormatter formatter{DisplayCurrency::usd, MoneyFormatter::kFallbackUSDToGBP};
    std::optional<std::vector<ModelUsageSummary>> allModels;  // unsearched
    QString query;                                            // as typed
    // What the bounded state folded together: no model to list, but part of
    // the spend, requests and tokens; and how many models the activity
    // named, where the state kept that.
    std::optional<ModelUsageSummary> folded;
    std::optional<std::int64_t> accountModelCount;
    // The folded models' row is listed: there is one and the query finds it.
    bool foldedListed = false;

    // `allModels` when present, else `models`.
    [[nodiscard]] const std::vector<ModelUsageSummary>& fullList() const;

    friend bool operator==(const ModelBreakdownInput&, const ModelBreakdownInput&) = default;
    // Largest spend of the full list, at least 0.001.
    [[nodiscard]] double maxUsage() const;
    // The given total, else the full list's sum; at least 0.001.
    [[nodiscard]] double totalUsage() const;
};

[[nodiscard]] ModelBreakdownInput modelBreakdownInput(const ModelsPageInput& page, const QString& query);

// A model identifier's last non-empty path component.
[[nodiscard]] QString shortModelName(const std::string& identifier);

// One sector of the spend donut.
struct ModelSlice {
    std::string id;
    std::string name;
    double usage = 0;
    int index = 0;

    friend bool operator==(const ModelSlice&, const ModelSlice&) = default;
};
inline constexpr const char* otherModelsSliceID = "__other";

// The five largest models of the full list, then the rest, with what was
// folded (`foldedUsage`), as "Other models" when it spent anything.
[[nodiscard]] std::vector<ModelSlice> donutSlices(const std::vector<ModelUsageSummary>& fullList,
                                                  double foldedUsage = 0);
// The slice whose running sum first reaches the selection value; none past the end.
[[nodiscard]] std::optional<std::size_t> selectedSlice(const std::vector<ModelSlice>& slices,
                                                       std::optional<double> selectedAngle);
[[nodiscard]] AdaptiveColor sliceColor(const ModelSlice& slice);
// The cumulative selection value at the middle of a slice, for pointing at it.
[[nodiscard]] double sliceMidAngle(const std::vector<ModelSlice>& slices, std::size_t index);

struct LegendRow {
    QString name;
    QString share;
    AdaptiveColor color;
    qreal opacity = 1.0;

    friend bool operator==(const LegendRow&, const LegendRow&) = default;
};

// How many models: exactly, or at least (`atLeast`) where the state does not
// know how many it folded together.
struct ModelCount {
    std::int64_t count = 0;
    bool atLeast = false;

    friend bool operator==(const ModelCount&, const ModelCount&) = default;
};
// Every model the activity named, those folded into "Other models" included.
[[nodiscard]] ModelCount usedModelCount(const ModelBreakdownInput& input);
// "2,100"; "2,000+" for at least 2,000.
[[nodiscard]] QString modelCountText(ModelCount count, const Locale& locale = Locale::current());
// "Models used" (usedModelCount).
[[nodiscard]] QString modelsUsedText(const ModelBreakdownInput& input, const Locale& locale = Locale::current());
// The models folded together: every model used beyond those named, at least
// one when the state did not count them; none folded, none.
[[nodiscard]] ModelCount foldedModelCount(const ModelBreakdownInput& input);
// The list's last row, for the models folded together: "Other models (1,125)".
[[nodiscard]] QString foldedModelsTitle(const ModelBreakdownInput& input, const Locale& locale = Locale::current());

// The spend overview: donut centre, statistics and legend, whose "Other
// models" says how many it holds: "Other models (2,095)".
struct BreakdownOverview {
    bool visible = false;  // only with a non-empty full list
    std::vector<ModelSlice> slices;
    std::optional<std::size_t> selected;
    QString centerAmount;
    QString centerCaption;
    QString modelsUsed;
    QString requests;
    QString tokens;
    std::vector<LegendRow> legend;

    friend bool operator==(const BreakdownOverview&, const BreakdownOverview&) = default;
};
[[nodiscard]] BreakdownOverview breakdownOverview(const ModelBreakdownInput& input, std::optional<double> selectedAngle,
                                                  const Locale& locale = Locale::current());

// "<n> of <m>" while a query is typed, else "<m> models", m the models the
// list covers, as "Models used" counts them, and n those of the rows found,
// the folded ones included when their row is; none without listed rows.
[[nodiscard]] std::optional<QString> breakdownCountText(const ModelBreakdownInput& input,
                                                        const Locale& locale = Locale::current());

struct BreakdownEmptyState {
    QString systemImage;
    QString title;
    QString message;
    AdaptiveColor tint;

    friend bool operator==(const BreakdownEmptyState&, const BreakdownEmptyState&) = default;
};
// None while there are models to list.
[[nodiscard]] std::optional<BreakdownEmptyState> breakdownEmptyState(const ModelBreakdownInput& input);
[[nodiscard]] QString modelActivityEmptyTitle(bool usesManagementKey, bool activityLoadFailed);
[[nodiscard]] QString modelActivityEmptyMessage(const std::optional<std::string>& warning, bool usesManagementKey,
                                                bool activityLoadFailed);

struct ModelSortState {
    ModelSortKey key = ModelSortKey::cost;
    bool descending = true;

    friend bool operator==(const ModelSortState&, const ModelSortState&) = default;
};
// The active column toggles its direction; another column starts descending.
[[nodiscard]] ModelSortState selectingSort(ModelSortState state, ModelSortKey key);
// Stable: models equal on both keys keep their order.
[[nodiscard]] std::vector<ModelUsageSummary> sortedModels(const std::vector<ModelUsageSummary>& models,
                                                          ModelSortState sort);
// The same order as positions in `models`.
[[nodiscard]] std::vector<std::size_t> sortedModelOrder(const std::vector<ModelUsageSummary>& models,
                                                        ModelSortState sort);

struct SortButtonLook {
    QString title;
    std::optional<QString> chevron;  // only on the active column
    bool isActive = false;
    QString accessibleName;

    friend bool operator==(const SortButtonLook&, const SortButtonLook&) = default;
};
[[nodiscard]] SortButtonLook sortButtonLook(const QString& title, ModelSortKey key, ModelSortState sort);

// Colour index of a model: its position in the full list, 0 when absent.
[[nodiscard]] int modelRank(const std::vector<ModelUsageSummary>& fullList, const std::string& identifier);

struct ModelStat {
    QString label;
    QString value;

    friend bool operator==(const ModelStat&, const ModelStat&) = default;
};

// Everything one usage row shows.
struct ModelRowLook {
    QString identifier;
    QString provider;
    QString requests;
    QString tokens;
    QString cost;
    double barProgress = 0;
    std::vector<AdaptiveColor> barColors;
    AdaptiveColor badgeTint;
    QString shareText;
    QString trackSymbol;
    AdaptiveColor trackColor;
    bool trackEnabled = true;
    qreal trackOpacity = 1.0;       // while the row is not hovered
    qreal trackHoverOpacity = 1.0;  // while it is
    QString trackAccessibleName;
    QString trackHelp;
    std::vector<ModelStat> stats;  // the expanded panel
    bool offersTrackMenuEntry = true;
    // The row of the models folded together: no one model to track or copy.
    bool isFolded = false;

    friend bool operator==(const ModelRowLook&, const ModelRowLook&) = default;
};
[[nodiscard]] ModelRowLook modelRowLook(const ModelUsageSummary& model, int rank, double maxUsage, double totalUsage,
                                        const MoneyFormatter& formatter, bool isTracked,
                                        const Locale& locale = Locale::current());
// The statistics an expanded row shows (`ModelRowLook::stats`).
[[nodiscard]] std::vector<ModelStat> modelRowStats(const ModelUsageSummary& model, const MoneyFormatter& formatter,
                                                   const Locale& locale = Locale::current());

// The look of the row that holds the models folded together, as a model's
// row would show their sums; none while that row is not listed.
[[nodiscard]] std::optional<ModelRowLook> foldedRowLook(const ModelBreakdownInput& input,
                                                        const Locale& locale = Locale::current());

// The looks of the listed rows: one per model of the input in its order, then
// the folded models' when listed (foldedRowLook). A list can hold thousands
// of models and the texts of each take a while to format: a look is built
// again only when what it shows changed, so a new order, a tracked model or a
// refresh that moved a few figures costs the rows it touches. The statistics
// are left out: only an expanded row shows them (modelRowStats).
class ModelRowLooks {
public:
    explicit ModelRowLooks(Locale locale = Locale::current()) : m_locale(std::move(locale)) {}

    // Takes the input's models; true when any row's identifier or figures
    // read differently than before, or rows came or went.
    bool update(const ModelBreakdownInput& input);
    [[nodiscard]] const std::vector<ModelRowLook>& looks() const { return m_looks; }

private:
    // What a look is built from beside the list's scale.
    struct Source {
        ModelUsageSummary model;
        int rank = 0;
        bool tracked = false;

        friend bool operator==(const Source&, const Source&) = default;
    };
    struct Scale {
        double maxUsage = 0;
        double totalUsage = 0;
        MoneyFormatter formatter{DisplayCurrency::usd, MoneyFormatter::kFallbackUSDToGBP};

        friend bool operator==(const Scale&, const Scale&) = default;
    };

    Locale m_locale;
    std::optional<Scale> m_scale;
    std::vector<Source> m_sources;
    std::vector<ModelRowLook> m_looks;
};

}  // namespace tallyglass
