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
        m_window = m_makeWindow ? m_makeWindow() : nullptr;
        if (!m_window) {
            m_window = new QMainWindow;
            m_window->setCentralWidget(new QWidget);
            m_window->setWindowTitle(QStringLiteral("Tallyglass"));
        }
        // A made window titles itself after the section it shows.
        m_window->setObjectName(QStringLiteral("dashboard"));
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        m_window->resize(m_window->size().expandedTo(QSize{defaultWidth, defaultHeight})
                             .boundedTo(QSize{defaultWidth, defaultHeight})
                             .expandedTo(m_window->minimumSizeHint()));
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
