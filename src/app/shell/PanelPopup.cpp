/*
 * Shows a content widget in a popup of fixed width next to an anchor point, and keeps it there
 * while its height follows the content. showAt() stores the anchor and the screen's available
 * area; a later layout request runs fitToContent(), whose resize reaches resizeEvent(), which
 * works out the position again from those stored values. Escape closes the popup only after the
 * content has had its chance to take the key.
 */
#include "app/shell/PanelPopup.hpp"

#include <algorithm>

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace tallyglass {

QRect panelGeometry(QPoint anchor, QSize size, const QRect& available)
{
    constexpr int gap = 4;
    int x = anchor.x() - size.width() / 2;
    // An anchor in the upper half opens the panel below it, any other above it. With 1920 × 1040
    // available at 0,0, a 400 × 600 panel and an anchor at 1900,1030, it opens upward at 1700,426,
    // and the clamp then moves x to 1520.
    const bool opensDownward = anchor.y() < available.center().y();
    int y = opensDownward ? anchor.y() + gap : anchor.y() - gap - size.height();
    if (available.isValid()) {
        // QRect::right() is the last pixel inside, hence the + 1. The inner max keeps the upper
        // bound from falling below the lower one, which std::clamp forbids; a panel wider than the
        // screen then starts at its left edge.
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
    // The height is set from the content's wish alone (see fitToContent), so
    // that a smaller page shrinks the window as a larger one grows it.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    setAccessibleName(QStringLiteral("Tallyglass"));
}

void PanelPopup::setContent(QWidget* content)
{
    if (m_content) {
        layout()->removeWidget(m_content);
        // Deleted from the event loop rather than at once, so the old content may ask for its own
        // replacement from one of its handlers.
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        layout()->addWidget(content);
    }
}

void PanelPopup::showAt(QPoint anchor)
{
    // A null point is 0,0 and stands for no known position, so the mouse pointer's place is used.
    const QPoint at = anchor.isNull() ? QCursor::pos() : anchor;
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    m_anchor = at;
    m_available = screen ? screen->availableGeometry() : QRect{};
    // Styles and fonts must be applied before the content is measured on the next step.
    if (m_content) {
        m_content->ensurePolished();
    }
    setGeometry(panelGeometry(at, contentSize(), m_available));
    show();
    raise();
    activateWindow();
    if (m_content) {
        m_content->setFocus(Qt::PopupFocusReason);
    }
}

QSize PanelPopup::contentSize() const
{
    int height = 0;
    if (QWidget* content = m_content; content != nullptr) {
        height = content->hasHeightForWidth() ? content->heightForWidth(panelWidth) : content->sizeHint().height();
        height = std::max(height, content->minimumSizeHint().height());
    }
    // At least one pixel high, so a panel without content still has a valid size.
    return {panelWidth, std::max(height, 1)};
}

bool PanelPopup::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The content's layout changed (a page switch, tiles that came or went).
    if (event->type() == QEvent::LayoutRequest) {
        fitToContent();
    }
    return handled;
}

void PanelPopup::fitToContent()
{
    const QSize wanted = contentSize();
    if (wanted != size()) {
        resize(wanted);
    }
}

void PanelPopup::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible()) {
        // A panel that opened upward must move as it grows to keep its lower edge by the anchor:
        // with the anchor at y 1000, growing from 400 to 500 moves the top from 596 to 496. While
        // hidden nothing is moved, as showAt() sets the place.
        const QPoint at = panelGeometry(m_anchor, size(), m_available).topLeft();
        if (at != pos()) {
            move(at);
        }
    }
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
    if (m_offering) {
        // The offered key comes back here when the content leaves it.
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // A key that reached the window without passing the content (nothing in
        // it had the focus) is offered to the content first.
        QWidget* focus = focusWidget();
        const bool passedContent = m_content && focus && (focus == m_content || m_content->isAncestorOf(focus));
        if (m_content && !passedContent) {
            QKeyEvent offered(event->type(), event->key(), event->modifiers(), event->text());
            // A new key event starts out accepted; ignoring it first means that only content which
            // takes the key keeps the panel open.
            offered.ignore();
            // Content that leaves the key lets it travel up to this window again. Without the flag
            // it would be offered over and over.
            m_offering = true;
            QCoreApplication::sendEvent(m_content, &offered);
            m_offering = false;
            if (offered.isAccepted()) {
                event->accept();
                return;
            }
        }
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace tallyglass
