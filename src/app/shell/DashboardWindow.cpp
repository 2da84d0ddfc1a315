#include "app/shell/DashboardWindow.hpp"

#include <QWidget>

namespace tallyglass {

DashboardWindowHost::DashboardWindowHost(std::function<QMainWindow*()> makeWindow, QObject* parent)
    : QObject(parent), m_makeWindow(std::move(makeWindow))
{
}

DashboardWindowHost::~DashboardWindowHost()
{
    delete m_window;
}

void DashboardWindowHost::open()
{
    if (!m_window) {
        QMainWindow* window = m_makeWindow ? m_makeWindow() : nullptr;
        if (window == nullptr) {
            window = new QMainWindow;
            window->setCentralWidget(new QWidget);
            window->setWindowTitle(QStringLiteral("Tallyglass"));
        }
        // A made window titles itself after the section it shows.
        window->setObjectName(QStringLiteral("dashboard"));
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(window->size()
                           .expandedTo(QSize{defaultWidth, defaultHeight})
                           .boundedTo(QSize{defaultWidth, defaultHeight})
                           .expandedTo(window->minimumSizeHint()));
        m_window = window;
        ++m_creations;
    }
    if (m_window->isMinimized()) {
        m_window->showNormal();
    } else {
        m_window->show();
    }
    m_window->raise();
    m_window->activateWindow();
    emit opened();
}

}  // namespace tallyglass
