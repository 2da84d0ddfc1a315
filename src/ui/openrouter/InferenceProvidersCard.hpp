#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/ActivitySummaries.hpp"
#include "core/model/DisplayModels.hpp"

class QWidget;

namespace tallyglass {

// "Inference providers": the account's spend by the upstream host that served
// it. None without providers, so that the page leaves no gap for it.
// `foldedModels` as inferenceProviderRows takes it.
[[nodiscard]] QWidget* makeInferenceProvidersCard(const std::vector<InferenceProviderSummary>& providers,
                                                  const MoneyFormatter& formatter,
                                                  std::optional<std::int64_t> foldedModels = std::nullopt,
                                                  QWidget* parent = nullptr);

}  // namespace tallyglass
