#pragma once

#include <optional>
#include <string>

#include "core/model/OpenRouterRecords.hpp"

namespace tallyglass {

// One row of the tracked prices: the identifier as the user stored it and the
// stored catalog entry it reaches, if any.
struct TrackedModelPricingRow {
    std::string requestedID;
    std::optional<OpenRouterModel> model;
    // No catalog read has looked the identifier up yet (never read, the cache
    // cleared, or tracked since the last read): without an entry it is neither
    // found nor missing.
    bool awaitsCatalogRead = false;

    // Rows of the same identifier in another letter case are the same row.
    [[nodiscard]] std::string identity() const;

    friend bool operator==(const TrackedModelPricingRow&, const TrackedModelPricingRow&) = default;
};

}  // namespace tallyglass
