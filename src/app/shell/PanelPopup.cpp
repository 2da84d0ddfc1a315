#include "app/shell/PanelPopup.hpp"

#include <algorithm>

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace tallyglass {

QRect panelGeometry(QPoint anchor, QSize size, const QRect& available)
{
    constexpr int gap = 4;
    int x = anchor.x() - size.width() / 2;
    const bool opensDownward = anchor.y() < available.center().y();
    int y = opensDownward ? anchor.y() + gap : anchor.y() - gap - size.height();
    if (available.isValid()) {
        x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
        y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    }
    return QRect{QPoint{x, y}, size};
}

PanelPopup::PanelPopup(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedWidth(panelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setAccessibleName(QStringLiteral("Tallyglass"));
}

void PanelPopup::setContent(QWidget* content)
{
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        layout()->addWidget(content);
    }
}

void PanelPopup::showAt(QPoint anchor)
{
    const QPoint at = anchor.isNull() ? QCursor::pos() : anchor;
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    adjustSize();
    const QSize size{panelWidth, std::max(sizeHint().height(), minimumSizeHint().height())};
    setGeometry(panelGeometry(at, size, screen ? screen->availableGeometry() : QRect{}));
    show();
    raise();
    activateWindow();
}

void PanelPopup::toggleAt(QPoint anchor)
{
    if (isVisible()) {
        close();
        return;
    }
    showAt(anchor);
}

void PanelPopup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace tallyglass
