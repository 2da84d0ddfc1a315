#include "app/shell/StartFailure.hpp"

#include <cstdio>

#include <QGuiApplication>
#include <QMessageBox>

#include "ui/design/BrandImages.hpp"

namespace tallyglass {

bool isDesktopSession()
{
    if (QGuiApplication::instance() == nullptr) {
        return false;
    }
    // These start only with a display server to connect to; the others draw
    // where no one looks, and a dialog there would wait for ever.
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

int refuseStart(const QString& title, const QString& message)
{
    std::fprintf(stderr, "tallyglass: %s\n", qUtf8Printable(message));
    std::fflush(stderr);
    if (isDesktopSession()) {
        QMessageBox box{QMessageBox::Critical, QStringLiteral("Tallyglass"), title, QMessageBox::Ok};
        box.setObjectName(QStringLiteral("startRefusal"));
        box.setInformativeText(message);
        if (const QIcon icon = applicationIcon(); !icon.isNull()) {
            box.setWindowIcon(icon);
        }
        box.exec();
    }
    return 1;
}

}  // namespace tallyglass
