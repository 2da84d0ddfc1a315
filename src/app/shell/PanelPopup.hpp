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

// The frameless popup that drops from the tray item and holds the panel. It is
// always as tall as its content asks, so it follows the content's pages and
// changes; it closes on a click outside and on an Escape that the content does
// not take.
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

    // Sets the height to what the content asks for at the panel's width.
    void fitToContent();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] QSize contentSize() const;

    QPointer<QWidget> m_content;
    // Where the panel was opened, so that a change of height keeps it at the
    // tray item and on screen.
    QPoint m_anchor;
    QRect m_available;
    bool m_offering = false;
};

}  // namespace tallyglass
