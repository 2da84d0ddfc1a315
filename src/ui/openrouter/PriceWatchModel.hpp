#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "core/model/Dates.hpp"
#include "core/model/DisplayModels.hpp"
#include "core/model/LocaleFormat.hpp"
#include "core/model/ModelCatalogChanges.hpp"
#include "core/model/OpenRouterRecords.hpp"
#include "store/TrackedModelPricingRow.hpp"
#include "ui/design/Brand.hpp"

namespace tallyglass {

class MonitorStore;

// What the price watch page reads of the store.
struct PriceWatchInput {
    std::optional<Instant> lastUpdatedAt;
    std::optional<std::string> pricingError;
    std::size_t trackedCount = 0;
    std::vector<TrackedModelPricingRow> rows;
    bool isRefreshing = false;
    // No catalog read has answered for the tracked models yet (never, or not
    // since the cache was cleared): prices and changes are on their way.
    bool awaitsRead = false;
    std::vector<ModelCatalogChange> changes;  // newest first
    MoneyFormatter formatter{DisplayCurrency::usd, MoneyFormatter::kFallbackUSDToGBP};

    [[nodiscard]] static PriceWatchInput from(const MonitorStore& store);
};

// The page marks its data cached whenever a pricing error is stored, even an empty one.
[[nodiscard]] bool priceWatchIsCached(const PriceWatchInput& input);
// The page's freshness reads "Syncing" until a catalog read answers.
[[nodiscard]] bool priceWatchIsSyncing(const PriceWatchInput& input);

// ---- Tracked prices card

struct TrackedPricesModel {
    QString subtitle;  // "USD per million tokens"
    std::optional<QString> errorText;
    QString refreshTitle;
    bool refreshEnabled = false;
    bool showsEmptyState = false;

    friend bool operator==(const TrackedPricesModel&, const TrackedPricesModel&) = default;
};
[[nodiscard]] TrackedPricesModel trackedPricesModel(const std::vector<TrackedModelPricingRow>& rows,
                                                    const std::optional<std::string>& error, bool isRefreshing,
                                                    const MoneyFormatter& formatter);

// The query without surrounding whitespace and line breaks.
[[nodiscard]] QString trimmedModelQuery(const QString& query);

// The popover under the "Add Model" button.
struct AddModelPopoverModel {
    QString trimmedQuery;
    bool addEnabled = false;
    // Shown when there is no suggestion.
    std::optional<QString> hint;
};
[[nodiscard]] AddModelPopoverModel addModelPopoverModel(const QString& query, std::size_t suggestionCount);

// ---- Model price card

struct PriceTextLook {
    QString text;
    AdaptiveColor color;

    friend bool operator==(const PriceTextLook&, const PriceTextLook&) = default;
};
// "—" for none, "Free" in the positive colour for zero, else the per-million price.
[[nodiscard]] PriceTextLook perMillionPriceLook(std::optional<double> usdPerMillion, const MoneyFormatter& formatter,
                                                const Locale& locale = Locale::current());

struct ExpiryPillModel {
    QString text;
    AdaptiveColor color;

    friend bool operator==(const ExpiryPillModel&, const ExpiryPillModel&) = default;
};
// "Expired" once the date lies before `now`, else "Expires <UTC day>".
[[nodiscard]] ExpiryPillModel expiryPillModel(Instant expiration, Instant now,
                                              const Locale& locale = Locale::current());

struct ModelPriceCardModel {
    QString displayID;
    QString displayName;
    QString secondLine;
    AdaptiveColor secondLineColor;
    std::optional<QString> contextText;
    PriceTextLook input;
    PriceTextLook output;
    bool showsFooter = false;
    std::optional<QString> cacheReadText;
    std::optional<ExpiryPillModel> expiry;
    // The card's spoken name: the model and its prices, or that they are on their way.
    QString accessibleName;
    QString stopAccessibleName;

    friend bool operator==(const ModelPriceCardModel&, const ModelPriceCardModel&) = default;
};
// A row no catalog read has looked up yet reads "Syncing" where a missing one
// reads "Not in the latest catalog".
[[nodiscard]] ModelPriceCardModel modelPriceCardModel(const TrackedModelPricingRow& row,
                                                      const MoneyFormatter& formatter, Instant now,
                                                      const Locale& locale = Locale::current());

// ---- Change feed

enum class ChangeFeedState { nothingWatched, syncing, noChanges, rows };

struct ChangeRowModel {
    QString id;
    QString modelName;
    QString relativeTime;
    QString detail;
    QString systemImage;
    AdaptiveColor tint;
    bool isLast = false;

    friend bool operator==(const ChangeRowModel&, const ChangeRowModel&) = default;
};

struct ChangeFeedModel {
    std::optional<QString> watchedText;  // "<n> watched"
    ChangeFeedState state = ChangeFeedState::nothingWatched;
    std::vector<ChangeRowModel> rows;  // the newest eight at most

    friend bool operator==(const ChangeFeedModel&, const ChangeFeedModel&) = default;
};

struct ChangeKindLook {
    QString systemImage;
    AdaptiveColor tint;
};
[[nodiscard]] ChangeKindLook changeKindLook(ModelCatalogChangeKind kind);
// The second line of a change row; the expiry date is the local calendar day.
[[nodiscard]] QString changeDetailText(const ModelCatalogChange& change, const MoneyFormatter& formatter,
                                       const Locale& locale = Locale::current());
// `awaitsRead`: no catalog read has answered for the tracked models yet, so
// no stored change is not "no change" but a comparison still to come.
[[nodiscard]] ChangeFeedModel changeFeedModel(std::size_t trackedCount, bool awaitsRead,
                                              const std::vector<ModelCatalogChange>& changes,
                                              const MoneyFormatter& formatter, Instant now,
                                              const Locale& locale = Locale::current());

}  // namespace tallyglass
