// The keys desktop programs give to menus: F10 puts the menu bar under the
// keys, with its active title drawn as active, and Shift+F10 opens a context
// menu wherever the Menu key does, at the control rather than the pointer.

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

#include "support/KeyboardWalk.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/ContextMenuKey.hpp"
#include "ui/design/ControlStyle.hpp"
#include "ui/design/MenuBarKey.hpp"
#include "ui/design/RowListView.hpp"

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

// In an open menu, as drawn: the entry the keys are on stands out from the
// menu by 3:1 or more and its text from its fill by 4.5:1, light and dark.
TEST(MenuBar, TheEntryTheKeysAreOnStandsOutInAnOpenMenu)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Appearance::instance().setChoice(scheme);
        QMenu menu;
        menu.addAction(QStringLiteral("Open Dashboard"));
        QAction* active = menu.addAction(QStringLiteral("Setup Assistant…"));
        QAction* other = menu.addAction(QStringLiteral("Manage Credits"));
        menu.setActiveAction(active);
        const QImage shot = menu.grab().toImage();
        const QRect entry = menu.actionGeometry(active);
        const QRect rest = menu.actionGeometry(other);
        const QColor ground = shot.pixelColor(rest.right() - 2, rest.center().y());
        const QColor fill = shot.pixelColor(entry.right() - 2, entry.center().y());
        EXPECT_GE(contrastRatio(fill, ground), 3.0);
        int lettering = 0;
        for (int y = entry.top(); y <= entry.bottom(); ++y) {
            for (int x = entry.left(); x <= entry.right(); ++x) {
                lettering += contrastRatio(shot.pixelColor(x, y), fill) >= 4.5;
            }
        }
        EXPECT_GT(lettering, 20);
    }
    Appearance::instance().setChoice(std::nullopt);
}

// A list of three painted rows, as the pages' lists are.
class ThreeRows : public RowListView {
public:
    ThreeRows()
    {
        setModel(new QStringListModel({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, this));
        fitRows();
    }
    [[nodiscard]] QMenu* makeContextMenu(int row) override
    {
        auto* menu = new QMenu(this);
        menu->addAction(QString::number(row));
        return menu;
    }

protected:
    [[nodiscard]] int rowsHeight() const override { return 3 * sizeHintForRow(0) + 2 * frameWidth(); }
};

QMenu* openMenu()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Every way a widget offers a context menu opens on Shift+F10, for the
// keyboard, at the control: a field's own menu at its caret, a list's at its
// current row, a custom one and one of actions.
TEST(ContextMenuKey, ShiftF10OpensEveryKindOfContextMenuAtTheControl)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(QStringLiteral("some text"));
    layout->addWidget(field);
    auto* rows = new ThreeRows;
    layout->addWidget(rows);
    auto* custom = new QLineEdit;
    custom->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(custom);
    auto* actions = new QLineEdit;
    actions->setContextMenuPolicy(Qt::ActionsContextMenu);
    actions->addAction(new QAction(QStringLiteral("Copy Model ID"), actions));
    layout->addWidget(actions);
    window.resize(400, 360);
    followContextMenuKey();
    ASSERT_TRUE(test::activate(window));

    const auto globalRect = [](QWidget* widget, QRect local) {
        return QRect(widget->mapToGlobal(local.topLeft()), local.size());
    };
    const auto closeMenu = [] {
        if (QMenu* menu = openMenu()) {
            menu->close();
        }
        QApplication::processEvents();
    };

    // The field's own menu, at its caret.
    field->setFocus(Qt::TabFocusReason);
    field->setCursorPosition(4);
    EXPECT_TRUE(pressKey(window, Qt::Key_F10, Qt::ShiftModifier));
    ASSERT_NE(openMenu(), nullptr);
    EXPECT_TRUE(globalRect(field, field->rect()).contains(openMenu()->pos()));
    closeMenu();

    // The list's, at its current row.
    rows->setFocus(Qt::TabFocusReason);
    rows->setCurrentIndex(rows->model()->index(2, 0));
    EXPECT_TRUE(pressKey(window, Qt::Key_F10, Qt::ShiftModifier));
    ASSERT_NE(openMenu(), nullptr);
    EXPECT_EQ(openMenu()->actions().front()->text(), QStringLiteral("2"));
    EXPECT_TRUE(globalRect(rows->viewport(), rows->visualRect(rows->currentIndex())).contains(openMenu()->pos()));
    closeMenu();

    // A custom one, asked for at the control.
    std::vector<QPoint> asked;
    QObject::connect(custom, &QWidget::customContextMenuRequested, custom,
                     [&asked](const QPoint& at) { asked.push_back(at); });
    custom->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(pressKey(window, Qt::Key_F10, Qt::ShiftModifier));
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_TRUE(custom->rect().contains(asked.front()));

    // One of the control's actions, which runs until it is closed.
    actions->setFocus(Qt::TabFocusReason);
    QString shown;
    QTimer::singleShot(0, [&shown, &closeMenu] {
        if (QMenu* menu = openMenu()) {
            shown = menu->actions().front()->text();
        }
        closeMenu();
    });
    EXPECT_TRUE(pressKey(window, Qt::Key_F10, Qt::ShiftModifier));
    EXPECT_EQ(shown, QStringLiteral("Copy Model ID"));
}

// Where nothing offers a menu the key passes on, and with another modifier
// it is another key.
TEST(ContextMenuKey, WithoutAMenuTheKeyPassesOn)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    field->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(field);
    followContextMenuKey();
    ASSERT_TRUE(test::activate(window));
    field->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(pressKey(window, Qt::Key_F10, Qt::ShiftModifier));
    EXPECT_EQ(openMenu(), nullptr);

    field->setContextMenuPolicy(Qt::DefaultContextMenu);
    pressKey(window, Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(openMenu(), nullptr);
}

}  // namespace
}  // namespace tallyglass
