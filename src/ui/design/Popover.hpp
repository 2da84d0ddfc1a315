#pragma once

#include <functional>

#include <QPointer>
#include <QStringView>
#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace tallyglass {

// Where a popover of `size` goes for an anchor at `anchor` (both in global
// coordinates): centred under the anchor `gap` away, above it when there is no
// room below, then moved so it stays inside `bounds` (the anchor's window).
[[nodiscard]] QRect popoverGeometry(const QRect& anchor, QSize size, const QRect& bounds, int gap = 6);

// How a popover's window is made. Where the desktop blends windows, a
// see-through window shows the rounded card and its soft shadow. Where it does
// not, whatever is see-through comes out black, so the window is opaque, as the
// tray panel is, and cut to the card's rounded shape, without a shadow.
enum class PopoverSurface { translucent, opaque };

// The surface on a window system (the platform's name, such as "xcb" or
// "wayland"); on X11 windows are blended only while a compositing manager runs.
[[nodiscard]] PopoverSurface popoverSurface(QStringView platform, bool compositingManagerRuns);
// The surface on this desktop, asked of the window system now.
[[nodiscard]] PopoverSurface currentPopoverSurface();

// A floating panel anchored to a button: framed (card fill, thin border, soft
// shadow where the desktop can show one), kept inside the anchor's window,
// closed by Escape, by a click outside it, or by its content calling close().
// It owns its content.
class Popover : public QWidget {
    Q_OBJECT
public:
    explicit Popover(QWidget* content, QWidget* parent = nullptr,
                     PopoverSurface surface = currentPopoverSurface());

    // Lays the content out and shows the popover at its anchor.
    void showAt(QWidget* anchor);
    [[nodiscard]] QWidget* content() const { return m_content; }
    // The room around the card inside the window: the shadow's, when it has one.
    [[nodiscard]] int frameMargin() const { return m_surface == PopoverSurface::translucent ? shadowMargin : 0; }

    static constexpr int cornerRadius = 12;
    static constexpr int padding = 14;
    static constexpr int shadowMargin = 10;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* m_content;
    PopoverSurface m_surface;
};

// Makes `button` open a fresh popover built by `makeContent` each time it is
// clicked; a click while it is open closes it. Returns nothing to keep: the
// popover lives with the button's window and is deleted when it closes.
void attachPopover(QAbstractButton* button, std::function<QWidget*()> makeContent);
// The open popover of a button set up by attachPopover, if any.
[[nodiscard]] Popover* openPopover(QAbstractButton* button);

}  // namespace tallyglass
