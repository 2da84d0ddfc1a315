#include "ui/settings/TrackedModelsModel.hpp"

namespace tallyglass {

QString refreshPricesTitle(bool isRefreshing)
{
    return isRefreshing ? QStringLiteral("Refreshing…") : QStringLiteral("Refresh Prices");
}

bool canRefreshPrices(bool isRefreshing, std::size_t trackedCount)
{
    return !isRefreshing && trackedCount > 0;
}

QString changeHistoryText(std::size_t count)
{
    return QString::number(count) + QStringLiteral(" detected change") +
           (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" stored locally");
}

QString removeTrackedModelAccessibleName(const QString& modelID)
{
    return QStringLiteral("Remove tracked model ") + modelID;
}

}  // namespace tallyglass
