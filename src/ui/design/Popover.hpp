#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace tallyglass {

// Where a popover of `size` goes for an anchor at `anchor` (both in global
// coordinates): centred under the anchor `gap` away, above it when there is no
// room below, then moved so it stays inside `bounds` (the anchor's window).
[[nodiscard]] QRect popoverGeometry(const QRect& anchor, QSize size, const QRect& bounds, int gap = 6);

// A floating panel anchored to a button: framed (card fill, thin border, soft
// shadow), kept inside the anchor's window, closed by Escape, by a click
// outside it, or by its content calling close(). It owns its content.
class Popover : public QWidget {
    Q_OBJECT
public:
    explicit Popover(QWidget* content, QWidget* parent = nullptr);

    // Lays the content out and shows the popover at its anchor.
    void showAt(QWidget* anchor);
    [[nodiscard]] QWidget* content() const { return m_content; }

    static constexpr int cornerRadius = 12;
    static constexpr int padding = 14;
    static constexpr int shadowMargin = 10;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* m_content;
};

// Makes `button` open a fresh popover built by `makeContent` each time it is
// clicked; a click while it is open closes it. Returns nothing to keep: the
// popover lives with the button's window and is deleted when it closes.
void attachPopover(QAbstractButton* button, std::function<QWidget*()> makeContent);
// The open popover of a button set up by attachPopover, if any.
[[nodiscard]] Popover* openPopover(QAbstractButton* button);

}  // namespace tallyglass
