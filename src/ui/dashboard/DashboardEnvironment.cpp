#include "ui/dashboard/DashboardEnvironment.hpp"

#include <QCoreApplication>
#include <QDesktopServices>

namespace tallyglass {

void DashboardEnvironment::quit()
{
    QCoreApplication::quit();
}

void DashboardEnvironment::openURL(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

}  // namespace tallyglass
