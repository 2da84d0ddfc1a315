#pragma once

#include <functional>
#include <vector>

#include "core/model/DisplayModels.hpp"
#include "core/providers/ProviderModels.hpp"
#include "core/providers/ProviderUsageSnapshot.hpp"

class QWidget;

namespace tallyglass {

// Builds the active-providers card of the provider pages for the overview:
// the snapshots, the formatter, "View All", and the action for one tile. The
// overview takes one and the provider pages make one, so neither includes the other.
using ActiveProvidersSectionFactory = std::function<QWidget*(
    const std::vector<ProviderUsageSnapshot>& snapshots, const MoneyFormatter& formatter,
    std::function<void()> selectProviders, std::function<void(LLMProviderKind)> onSelectProvider)>;

}  // namespace tallyglass
