#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace tallyglass {

// Where the panel goes for a click at `anchor` on a screen whose free area is
// `available`: centred under the click when the click is in the upper half of
// the screen (a top panel), above it otherwise, and always kept on screen.
[[nodiscard]] QRect panelGeometry(QPoint anchor, QSize size, const QRect& available);

// The frameless popup that drops from the tray item and holds the panel. It
// closes on Escape (when the panel itself does not take the key) and on a
// click outside.
class PanelPopup : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 364;

    explicit PanelPopup(QWidget* parent = nullptr);

    // Takes ownership of the panel's content.
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const { return m_content; }

    // Shows the panel at the tray item, or at the pointer when `anchor` is null.
    void showAt(QPoint anchor);
    // Opens at `anchor`, or closes when already open.
    void toggleAt(QPoint anchor);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QWidget> m_content;
};

}  // namespace tallyglass
