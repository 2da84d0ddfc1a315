/*
 * Shows a framed popup window beside a button and tracks whether it is open. The click handler
 * installed by attachPopover builds the window, remembers it in a small child object of the button
 * and calls showAt, which sizes the window before popoverGeometry can place it. The surface chosen
 * at construction then decides the margin, the painting and whether a mask is cut. Closing deletes
 * the window later, so open means both remembered and visible.
 */
#include "ui/design/Popover.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <QtGui/qguiapplication_platform.h>

#include "ui/design/Appearance.hpp"
#include "ui/design/Brand.hpp"
#include "ui/design/Painting.hpp"

namespace tallyglass {

namespace {

// Remembers the open popover of one button; a child of the button.
class PopoverAnchor : public QObject {
public:
    using QObject::QObject;
    // Turns null by itself once the popover is deleted, so a later click never reaches a dead
    // window.
    QPointer<Popover> open;
};

// A reply of the X server, freed as the protocol asks.
template <typename Reply>
using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

// Whether every X screen has a compositing manager: each one owns the
// selection named for its screen while it runs.
bool x11CompositingManagerRuns()
{
    const auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return false;
    }
    const int screens = xcb_setup_roots_length(xcb_get_setup(connection));
    for (int screen = 0; screen < screens; ++screen) {
        const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
        // The 1 asks for the atom only if it already exists; a name nobody has registered can have
        // no owner, so that ends the search.
        const XReply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str()),
                nullptr),
            &std::free);
        if (atom == nullptr || atom->atom == XCB_ATOM_NONE) {
            return false;
        }
        const XReply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
            &std::free);
        if (owner == nullptr || owner->owner == XCB_NONE) {
            return false;
        }
    }
    return screens > 0;
}

}  // namespace

PopoverSurface popoverSurface(QStringView platform, bool compositingManagerRuns)
{
    if (platform == u"xcb") {
        return compositingManagerRuns ? PopoverSurface::translucent : PopoverSurface::opaque;
    }
    // A Wayland compositor blends every window; offscreen pictures keep their
    // see-through parts. Elsewhere (a bare framebuffer, a VNC server) nothing blends.
    if (platform.startsWith(u"wayland") || platform == u"offscreen") {
        return PopoverSurface::translucent;
    }
    return PopoverSurface::opaque;
}

PopoverSurface currentPopoverSurface()
{
    const QString platform = QGuiApplication::platformName();
    return popoverSurface(platform, platform == QLatin1String("xcb") && x11CompositingManagerRuns());
}

// QRect's bottom() and right() name the last pixel, hence the + 1 terms. A 200 by 150 popover for
// an 80 by 30 anchor at (100, 100), in bounds 400 by 300 from (0, 0), gets x = 100 + 40 - 100 = 40
// and y = 136, ending at 286. In bounds only 280 high neither side has room, so it stays below and
// the clamp lifts it to 130, losing the gap.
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

Popover::Popover(QWidget* content, QWidget* parent, PopoverSurface surface)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_content(content), m_surface(surface)
{
    if (m_surface == PopoverSurface::translucent) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // close() schedules deletion of the popover together with its content, so pointers to either
    // must not be kept past that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    const int edge = frameMargin() + padding;
    layout->setContentsMargins(edge, edge, edge, edge);
    // Content that changes its size hint later resizes the window, but only showAt works out the
    // position.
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
    const int margin = frameMargin();
    // With a margin of 10, a 248 by 198 window is placed as a 228 by 178 card, then moved 10
    // further up and left so that the card lands on the computed spot.
    const QRect card = popoverGeometry(anchorRect, size() - QSize(2 * margin, 2 * margin), bounds);
    move(card.topLeft() - QPoint(margin, margin));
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
    const int margin = frameMargin();
    const QRectF card = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    if (m_surface == PopoverSurface::translucent) {
        // Blur 8 reaches 8 * 0.75 = 6 pixels, and the offset adds 3 downwards: 9, within the
        // margin of 10. A larger shadow needs a larger shadowMargin, or the window's edge cuts it
        // off.
        paintShadow(painter, card, cornerRadius, QColor(0, 0, 0, scheme == ColorScheme::dark ? 110 : 46), 8, {0, 3});
    } else {
        // The edge pixels the window's cut keeps blend into the card, not into black.
        painter.fillRect(rect(), Brand::cardShade.resolve(scheme));
    }
    fillRounded(painter, card, cornerRadius, Brand::cardShade.resolve(scheme));
    strokeInside(painter, card, cornerRadius, Brand::cardBorder.resolve(scheme), 1);
}

void Popover::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A mask does not follow the window's size, so each resize cuts it anew.
    if (m_surface == PopoverSurface::opaque) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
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
    // Emitted on hiding, so Escape, an outside click and a plain hide() all report here.
    emit closed();
}

void attachPopover(QAbstractButton* button, std::function<QWidget*()> makeContent)
{
    auto* anchor = new PopoverAnchor(button);
    anchor->setObjectName(QStringLiteral("popoverAnchor"));
    QObject::connect(button, &QAbstractButton::clicked, anchor, [button, anchor, makeContent = std::move(makeContent)] {
        // A closed popover can linger until its deferred deletion runs; the visibility test lets a
        // click in that time open a new one.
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
    // PopoverAnchor has no Q_OBJECT, so findChild cannot tell it from other QObjects by type; the
    // object name picks it out.
    auto* anchor = button->findChild<PopoverAnchor*>(QStringLiteral("popoverAnchor"), Qt::FindDirectChildrenOnly);
    if (anchor == nullptr) {
        return nullptr;
    }
    Popover* open = anchor->open;
    return open != nullptr && open->isVisible() ? open : nullptr;
}

}  // namespace tallyglass
