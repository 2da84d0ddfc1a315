/*
 * Derives a row's identity from the requested identifier alone, so a row without a catalog entry
 * has one too.
 */
#include "store/TrackedModelPricingRow.hpp"

#include "core/model/TextNormalization.hpp"

namespace tallyglass {

std::string TrackedModelPricingRow::identity() const
{
    return lowercased(requestedID);
}

}  // namespace tallyglass
