#include "app/shell/DashboardWindow.hpp"

#include <QWidget>

namespace tallyglass {

DashboardWindowHost::DashboardWindowHost(std::function<QWidget*()> makeContent, QObject* parent)
    : QObject(parent), m_makeContent(std::move(makeContent))
{
}

DashboardWindowHost::~DashboardWindowHost()
{
    delete m_window;
}

void DashboardWindowHost::open()
{
    if (!m_window) {
        m_window = new QMainWindow;
        m_window->setObjectName(QStringLiteral("dashboard"));
        m_window->setWindowTitle(QStringLiteral("Tallyglass"));
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        QWidget* content = m_makeContent ? m_makeContent() : nullptr;
        m_window->setCentralWidget(content ? content : new QWidget);
        m_window->resize(defaultWidth, defaultHeight);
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
