#pragma once

#include <cstddef>

#include <QString>

#include "core/model/LocaleFormat.hpp"

namespace tallyglass {

// The header button of the tracked list: "Refresh Prices", or "Refreshing…" while one runs.
[[nodiscard]] QString refreshPricesTitle(bool isRefreshing);
// A price refresh needs tracked models and none running.
[[nodiscard]] bool canRefreshPrices(bool isRefreshing, std::size_t trackedCount);
// "1 detected change stored locally", "3 detected changes stored locally".
[[nodiscard]] QString changeHistoryText(std::size_t count, const Locale& locale = Locale::current());
// The spoken name of a row's stop-tracking button.
[[nodiscard]] QString removeTrackedModelAccessibleName(const QString& modelID);

}  // namespace tallyglass
