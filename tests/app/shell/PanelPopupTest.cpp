/*
 * Checks where a tray panel is placed and when Escape closes it. The placement test feeds anchor
 * points to a pure geometry function, while the key test shows a real popup and sends key events
 * straight to its content.
 */
#include "app/shell/PanelPopup.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

namespace tallyglass {
namespace {

TEST(PanelPopup, OpensTowardsTheMiddleOfTheScreenAndStaysOnIt)
{
    const QRect screen{0, 32, 1920, 1048};  // a top bar of 32 pixels
    const QSize size{364, 500};
    struct Case {
        const char* name;
        QPoint anchor;
        QPoint topLeft;
    };
    // The x centres the panel on the anchor, then is held to the screen: 960 - 364 / 2 = 778,
    // while 1900 gives 1718, cut to 1920 - 364 = 1556. The y leaves 4 pixels from the anchor: 40 +
    // 4 = 44 below it, 1070 - 4 - 500 = 566 above it, and 16 + 4 = 20 is raised to the screen's
    // top, 32.
    for (const auto& c : std::vector<Case>{
             {"top bar, middle", {960, 16}, {778, 32}},
             {"top bar, right edge", {1900, 16}, {1556, 32}},
             {"top bar, left edge", {10, 16}, {0, 32}},
             {"bottom panel", {960, 1070}, {778, 566}},
             {"below the bar", {960, 40}, {778, 44}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(panelGeometry(c.anchor, size, screen), QRect(c.topLeft, size));
    }
}

TEST(PanelPopup, EscapeClosesThePanelUnlessItsContentTakesTheKey)
{
    class KeepsEscape : public QWidget {
    public:
        bool keep = true;

    protected:
        void keyPressEvent(QKeyEvent* event) override
        {
            if (keep && event->key() == Qt::Key_Escape) {
                event->accept();
                return;
            }
            event->ignore();
        }
    };
    PanelPopup popup;
    auto* content = new KeepsEscape;
    content->setFocusPolicy(Qt::StrongFocus);
    popup.setContent(content);
    popup.showAt(QPoint{200, 10});
    // Without this, the last check would also pass for a popup that never opened.
    ASSERT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.width(), PanelPopup::panelWidth);

    QKeyEvent escape{QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier};
    // Delivery is synchronous, so visibility can be checked at once without running the event
    // loop.
    QApplication::sendEvent(content, &escape);
    EXPECT_TRUE(popup.isVisible());

    content->keep = false;
    // What the content leaves goes on to the popup, as key events propagate.
    QKeyEvent again{QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier};
    QApplication::sendEvent(content, &again);
    EXPECT_FALSE(popup.isVisible());
}

}  // namespace
}  // namespace tallyglass
