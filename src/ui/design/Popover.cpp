#include "ui/design/Popover.hpp"

#include <algorithm>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/design/Appearance.hpp"
#include "ui/design/Brand.hpp"
#include "ui/design/Painting.hpp"

namespace tallyglass {

namespace {

// Remembers the open popover of one button; a child of the button.
class PopoverAnchor : public QObject {
public:
    using QObject::QObject;
    QPointer<Popover> open;
};

}  // namespace

QRect popoverGeometry(const QRect& anchor, QSize size, const QRect& bounds, int gap)
{
    int x = anchor.x() + anchor.width() / 2 - size.width() / 2;
    int y = anchor.bottom() + 1 + gap;
    const bool roomBelow = y + size.height() <= bounds.bottom() + 1;
    const bool roomAbove = anchor.top() - gap - size.height() >= bounds.top();
    if (!roomBelow && roomAbove) {
        y = anchor.top() - gap - size.height();
    }
    // Inside the window; when it is wider or taller than the window, its
    // leading and top edges stay visible.
    x = std::max(bounds.left(), std::min(x, bounds.right() + 1 - size.width()));
    y = std::max(bounds.top(), std::min(y, bounds.bottom() + 1 - size.height()));
    return {QPoint(x, y), size};
}

Popover::Popover(QWidget* content, QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_content(content)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    const int edge = shadowMargin + padding;
    layout->setContentsMargins(edge, edge, edge, edge);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (content != nullptr) {
        layout->addWidget(content);
    }
}

void Popover::showAt(QWidget* anchor)
{
    adjustSize();
    QRect bounds;
    QRect anchorRect;
    if (anchor != nullptr) {
        anchorRect = QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        QWidget* window = anchor->window();
        bounds = QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        bounds = screen->availableGeometry();
        anchorRect = QRect(bounds.center(), QSize(1, 1));
    }
    // The frame's shadow margin may overhang the window; the card itself may not.
    const QRect card = popoverGeometry(anchorRect, size() - QSize(2 * shadowMargin, 2 * shadowMargin), bounds);
    move(card.topLeft() - QPoint(shadowMargin, shadowMargin));
    show();
    if (m_content != nullptr) {
        m_content->setFocus(Qt::PopupFocusReason);
    }
}

void Popover::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = Appearance::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
    paintShadow(painter, card, cornerRadius, QColor(0, 0, 0, scheme == ColorScheme::dark ? 110 : 46), 8, {0, 3});
    fillRounded(painter, card, cornerRadius, Brand::cardShade.resolve(scheme));
    strokeInside(painter, card, cornerRadius, Brand::cardBorder.resolve(scheme), 1);
}

void Popover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Popover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit closed();
}

void attachPopover(QAbstractButton* button, std::function<QWidget*()> makeContent)
{
    auto* anchor = new PopoverAnchor(button);
    anchor->setObjectName(QStringLiteral("popoverAnchor"));
    QObject::connect(button, &QAbstractButton::clicked, anchor, [button, anchor, makeContent = std::move(makeContent)] {
        if (Popover* open = anchor->open; open != nullptr && open->isVisible()) {
            open->close();
            return;
        }
        auto* popover = new Popover(makeContent ? makeContent() : nullptr, button->window());
        anchor->open = popover;
        popover->showAt(button);
    });
}

Popover* openPopover(QAbstractButton* button)
{
    auto* anchor = button->findChild<PopoverAnchor*>(QStringLiteral("popoverAnchor"), Qt::FindDirectChildrenOnly);
    if (anchor == nullptr) {
        return nullptr;
    }
    Popover* open = anchor->open;
    return open != nullptr && open->isVisible() ? open : nullptr;
}

}  // namespace tallyglass
