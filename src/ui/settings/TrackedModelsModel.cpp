/*
 * Supplies the button title, enabled rule, count text and spoken name of the tracked-models page
 * as plain functions of their arguments, with no state and no order of calls.
 */
#include "ui/settings/TrackedModelsModel.hpp"

#include "ui/design/Formatting.hpp"

namespace tallyglass {

QString refreshPricesTitle(bool isRefreshing)
{
    return isRefreshing ? QStringLiteral("Refreshing…") : QStringLiteral("Refresh Prices");
}

bool canRefreshPrices(bool isRefreshing, std::size_t trackedCount)
{
    return !isRefreshing && trackedCount > 0;
}

QString changeHistoryText(std::size_t count, const Locale& locale)
{
    // A count of exactly 1 drops the "s", so 0 reads "0 detected changes stored locally".
    return integerText(static_cast<std::int64_t>(count), locale) + QStringLiteral(" detected change") +
           (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" stored locally");
}

QString removeTrackedModelAccessibleName(const QString& modelID)
{
    return QStringLiteral("Remove tracked model ") + modelID;
}

}  // namespace tallyglass
