#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/model/Dates.hpp"
#include "core/model/OpenRouterRecords.hpp"
#include "core/model/Uuid.hpp"

namespace tallyglass {

template <typename E> struct EnumRaw;

enum class ModelCatalogChangeKind {
    priceIncreased,
    priceDecreased,
    pricingChanged,
    contextChanged,
    expirationScheduled,
    unavailable,
};

template <> struct EnumRaw<ModelCatalogChangeKind> {
    [[nodiscard]] static std::optional<ModelCatalogChangeKind> fromRaw(std::string_view raw);
    [[nodiscard]] static std::string_view toRaw(ModelCatalogChangeKind kind);
};

// One change of a tracked model between two catalog refreshes. Fields that do
// not belong to the kind are absent; prices are USD per million tokens.
struct ModelCatalogChange {
    Uuid id;
    std::string modelID;  // the tracked id as the user wrote it
    std::string modelName;
    ModelCatalogChangeKind kind = ModelCatalogChangeKind::pricingChanged;
    Instant detectedAt{};
    std::optional<double> previousPromptPrice;
    std::optional<double> currentPromptPrice;
    std::optional<double> previousCompletionPrice;
    std::optional<double> currentCompletionPrice;
    std::optional<std::int64_t> previousContextLength;
    std::optional<std::int64_t> currentContextLength;
    std::optional<Instant> expirationDate;

    friend bool operator==(const ModelCatalogChange&, const ModelCatalogChange&) = default;
};

struct ModelCatalogChangeDetector {
    ModelCatalogChangeDetector() = delete;

    // What changed for each tracked id (matched trimmed and lower-cased against
    // model ids, then canonical slugs) from the previous catalog to the current
    // one, in tracked order: price, context, expiration, or disappearance.
    [[nodiscard]] static std::vector<ModelCatalogChange> detect(const std::vector<OpenRouterModel>& previous,
                                                                const std::vector<OpenRouterModel>& current,
                                                                const std::vector<std::string>& trackedModelIDs,
                                                                Instant detectedAt,
                                                                const UuidGenerator& newID = Uuid::random);
};

void to_json(nlohmann::json& j, const ModelCatalogChange& v);
void from_json(const nlohmann::json& j, ModelCatalogChange& v);

}  // namespace tallyglass
