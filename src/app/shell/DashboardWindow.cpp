/*
 * Makes the dashboard window on the first open() and shows that same one on later calls. Placement
 * takes two steps, because the window manager's frame is unknown until the window is on screen:
 * open() places it as if it had no frame, then eventFilter() measures the real one at the first
 * exposure and places the window again if it reaches outside the available area. Both steps go
 * through dashboardPlacement(), which is pure arithmetic.
 */
#include "app/shell/DashboardWindow.hpp"

#include <algorithm>

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace tallyglass {

QRect dashboardPlacement(const QRect& available, QSize size, QSize minimum, const QMargins& frame)
{
    const QSize frameExtent{frame.left() + frame.right(), frame.top() + frame.bottom()};
    // The minimum is applied last, so it wins over the screen. With 1280 × 720 available at 0,0, a
    // size of 1180 × 860, a minimum of 800 × 600 and a 30-pixel title bar, the client becomes 1180
    // × 690, the outer window 1180 × 720, and the result starts at 50,30.
    const QSize client = size.boundedTo(available.size() - frameExtent).expandedTo(minimum);
    const QSize outer = client + frameExtent;
    const QPoint corner{available.x() + std::max((available.width() - outer.width()) / 2, 0),
                        available.y() + std::max((available.height() - outer.height()) / 2, 0)};
    return QRect{corner + QPoint{frame.left(), frame.top()}, client};
}

DashboardWindowHost::DashboardWindowHost(std::function<QMainWindow*()> makeWindow, QObject* parent)
    : QObject(parent), m_makeWindow(std::move(makeWindow))
{
}

DashboardWindowHost::~DashboardWindowHost()
{
    // The guarded pointer is null if the window was already deleted elsewhere, and deleting null
    // does nothing.
    delete m_window;
}

void DashboardWindowHost::open()
{
    QMainWindow* window = m_window;
    const bool made = window == nullptr;
    if (made) {
        window = m_makeWindow ? m_makeWindow() : nullptr;
        if (window == nullptr) {
            window = new QMainWindow;
            window->setCentralWidget(new QWidget);
            window->setWindowTitle(QStringLiteral("Tallyglass"));
        }
        // A made window titles itself after the section it shows.
        window->setObjectName(QStringLiteral("dashboard"));
        // With deletion on close, the guarded pointer would turn null and the next request would
        // build a new window, losing its place and state.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        // Whatever size the factory chose, the first two steps end at exactly the default size.
        // Only the minimum hint can then enlarge it: a hint of 1300 × 700 gives 1300 × 860.
        window->resize(window->size()
                           .expandedTo(QSize{defaultWidth, defaultHeight})
                           .boundedTo(QSize{defaultWidth, defaultHeight})
                           .expandedTo(window->minimumSizeHint()));
        m_window = window;
        ++m_creations;
        // The window manager's frame is not known yet; the first exposure
        // measures it and moves the window in if the frame reaches past the edge.
        placeOnScreen(*window, {});
    }
    if (window->isMinimized()) {
        window->showNormal();
    } else {
        window->show();
    }
    // The native window handle may not exist before the window is shown, so the filter goes on
    // here, and only for a newly made window.
    if (made && window->windowHandle() != nullptr) {
        window->windowHandle()->installEventFilter(this);
    }
    window->raise();
    window->activateWindow();
    emit opened();
}

void DashboardWindowHost::placeOnScreen(QMainWindow& window, const QMargins& frame)
{
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        return;
    }
    window.setGeometry(dashboardPlacement(screen->availableGeometry(), window.size(),
                                          window.minimumSize().expandedTo(window.minimumSizeHint()), frame));
}

bool DashboardWindowHost::eventFilter(QObject* watched, QEvent* event)
{
    // Read once: the guarded pointer is not to be trusted twice.
    QMainWindow* window = m_window;
    const QWindow* handle = window != nullptr ? window->windowHandle() : nullptr;
    if (event->type() == QEvent::Expose && handle != nullptr && watched == handle && handle->isExposed()) {
        // One measurement is enough; staying installed would pull the window back after the user
        // had moved it partly off the screen.
        watched->removeEventFilter(this);
        const QRect inner = window->geometry();
        const QRect outer = window->frameGeometry();
        const QScreen* screen = window->screen();
        if (screen != nullptr && !screen->availableGeometry().contains(outer)) {
            placeOnScreen(*window, QMargins{inner.left() - outer.left(), inner.top() - outer.top(),
                                            outer.right() - inner.right(), outer.bottom() - inner.bottom()});
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tallyglass
