#pragma once

#include <cstddef>
#include <stop_token>
#include <string_view>
#include <vector>

#include "core/model/OpenRouterRecords.hpp"

namespace tallyglass {

// What stands for the rows folded together by activityWorthKeeping.
inline constexpr std::string_view otherModelsName = "Other models";
inline constexpr std::string_view otherProvidersName = "Other providers";

// At most `most` of the activity rows, keeping what the pages read of them:
// each day's, each model's and each provider's spend, BYOK spend, requests
// and tokens, which providers served which model, and the provider each
// model's first row names. Each step is taken only while the list is still
// longer than `most`:
// 1. The rows of one day, model and provider (a model's several endpoints)
//    add up into the first of them.
// 2. The rows are rewritten as a few rows per model and provider, spread over
//    the days so that every day, model and provider still adds up to its
//    figures (each figure spread on its own); what they no longer tell is
//    how a model's spend fell on the days, which no page shows.
// 3. The models of least spend, as few as make it fit, fold into
//    otherModelsName by provider, so that each provider and day still adds
//    up; the models kept keep all of the above.
// 4. Every row of a day folds into one, named otherModelsName and
//    otherProvidersName; the latest days are kept.
// Counts that add up beyond 64 bits stay at the largest value. Raises
// CancellationError once `stop` is requested: a long list takes a while.
[[nodiscard]] std::vector<OpenRouterActivityItem> activityWorthKeeping(std::vector<OpenRouterActivityItem> rows,
                                                                       std::size_t most, std::stop_token stop = {});

}  // namespace tallyglass
