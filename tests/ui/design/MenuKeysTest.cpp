// The keys desktop programs give to menus: F10 puts the menu bar under the
// keys, with its active title drawn as active.

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "support/KeyboardWalk.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/ControlStyle.hpp"
#include "ui/design/MenuBarKey.hpp"

namespace tallyglass {
namespace {

using test::pressKey;

// A window with the dashboard's two menus over a field that has the keys.
struct MenuWindow {
    MenuWindow()
    {
        followMenuBarKey();
        window.menuBar()->addMenu(QStringLiteral("Tallyglass"))->addAction(QStringLiteral("Settings…"));
        window.menuBar()->addMenu(QStringLiteral("Monitor"))->addAction(QStringLiteral("Open Dashboard"));
        field = new QLineEdit;
        window.setCentralWidget(field);
        window.resize(420, 200);
    }

    [[nodiscard]] QAction* title(int index) const { return window.menuBar()->actions().at(index); }

    QMainWindow window;
    QLineEdit* field;
};

TEST(MenuBarKey, F10PutsTheBarUnderTheKeysAndEscapeGivesThemBack)
{
    MenuWindow menus;
    ASSERT_TRUE(test::activate(menus.window));
    menus.field->setFocus(Qt::TabFocusReason);
    QMenuBar* bar = menus.window.menuBar();

    EXPECT_TRUE(pressKey(menus.window, Qt::Key_F10));
    EXPECT_TRUE(bar->hasFocus());
    EXPECT_EQ(bar->activeAction(), menus.title(0));
    pressKey(menus.window, Qt::Key_Right);
    EXPECT_EQ(bar->activeAction(), menus.title(1));
    pressKey(menus.window, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), menus.field);
    EXPECT_EQ(bar->activeAction(), nullptr);

    // F10 again leaves the bar as Escape does.
    pressKey(menus.window, Qt::Key_F10);
    ASSERT_TRUE(bar->hasFocus());
    pressKey(menus.window, Qt::Key_F10);
    EXPECT_EQ(QApplication::focusWidget(), menus.field);
    EXPECT_EQ(bar->activeAction(), nullptr);

    // With a modifier it is another key.
    pressKey(menus.window, Qt::Key_F10, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), menus.field);
}

TEST(MenuBarKey, AWindowWithoutAMenuBarLeavesF10Alone)
{
    followMenuBarKey();
    QWidget window;
    auto* field = new QLineEdit(&window);
    ASSERT_TRUE(test::activate(window));
    field->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(pressKey(window, Qt::Key_F10));
    EXPECT_EQ(QApplication::focusWidget(), field);
}

// The active title is filled in the accent and stands out from the bar by 3:1
// or more; its text from the fill by 4.5:1.
TEST(MenuBar, TheActiveTitleStandsOutFromTheBar)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        const ActiveMenuTitleLook look = activeMenuTitleLook(scheme);
        EXPECT_GE(contrastRatio(look.fill, paletteFor(scheme).color(QPalette::Window)), 3.0);
        EXPECT_GE(contrastRatio(look.text, look.fill), 4.5);
    }
}

// As drawn, after F10 and then Right: the title the keys are on is mostly
// fill that stands out from the bar, the other is the bar with its text.
TEST(MenuBar, TheTitleTheKeysAreOnIsDrawnAsActive)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Appearance::instance().setChoice(scheme);
        MenuWindow menus;
        ASSERT_TRUE(test::activate(menus.window));
        menus.field->setFocus(Qt::TabFocusReason);
        QMenuBar* bar = menus.window.menuBar();
        const QColor ground = paletteFor(scheme).color(QPalette::Window);
        // The share of a title's pixels that stand out from the bar by 3:1.
        const auto standingOut = [&](QAction* title) {
            const QImage shot = bar->grab().toImage();
            const QRect box = bar->actionGeometry(title);
            int count = 0;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    count += contrastRatio(shot.pixelColor(x, y), ground) >= 3.0;
                }
            }
            return static_cast<double>(count) / (box.width() * box.height());
        };
        pressKey(menus.window, Qt::Key_F10);
        EXPECT_GT(standingOut(menus.title(0)), 0.5);
        EXPECT_LT(standingOut(menus.title(1)), 0.3);
        pressKey(menus.window, Qt::Key_Right);
        EXPECT_LT(standingOut(menus.title(0)), 0.3);
        EXPECT_GT(standingOut(menus.title(1)), 0.5);
        pressKey(menus.window, Qt::Key_Escape);
        EXPECT_LT(standingOut(menus.title(1)), 0.3);
    }
    Appearance::instance().setChoice(std::nullopt);
}

}  // namespace
}  // namespace tallyglass
