#include "app/shell/AppDelegate.hpp"

#include <QApplication>

#include "ui/design/BrandImages.hpp"

namespace tallyglass {

void AppDelegate::applicationDidFinishLaunching()
{
    // Nothing to do for the taskbar: with only the tray item and its popup
    // showing, the application has no window a taskbar would list.
    if (const QIcon icon = applicationIcon(); !icon.isNull()) {
        QApplication::setWindowIcon(icon);
    }
}

void AppDelegate::applicationWillTerminate()
{
    if (m_shutdownHandler) {
        // Runs once: a second quit request must not shut things down again.
        const auto handler = std::exchange(m_shutdownHandler, {});
        handler();
    }
}

}  // namespace tallyglass
