#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/model/OpenRouterRecords.hpp"

namespace tallyglass {

// What stands for the rows folded together by activityWorthKeeping.
inline constexpr std::string_view otherModelsName = "Other models";
inline constexpr std::string_view otherProvidersName = "Other providers";

// At most `most` of the activity rows, keeping what every summary of them adds
// up to. A longer list first adds up the rows of one day, model and provider
// (a model's several endpoints) into the first of them. If it is still
// longer, it keeps its rows of the most spend (then tokens), in
// their order, and folds the rest into one row per day, named otherModelsName
// and otherProvidersName, holding their spend, tokens and requests; that takes
// one row for each of the latest days that had rows folded, up to 31, the
// days the trends show. Rows of earlier days beyond that are dropped.
[[nodiscard]] std::vector<OpenRouterActivityItem> activityWorthKeeping(std::vector<OpenRouterActivityItem> rows,
                                                                       std::size_t most);

}  // namespace tallyglass
