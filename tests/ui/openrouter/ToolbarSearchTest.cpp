/*
 * Checks that the filter field of two pages fits into the dashboard toolbar without moving its
 * symbols. The overview page, which has no field, is measured first, and the positions found there
 * are what the pages with a field are compared with. A last switch to a page without a filter
 * shows that the field is removed again. This runs at the minimum and at the default window size.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>

#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardSidebar.hpp"
#include "ui/dashboard/DashboardToolbar.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/openrouter/ApiKeysPage.hpp"
#include "ui/openrouter/ModelsPage.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

// Brings widgets with different parents into one coordinate system. mapTo needs the window to be
// an ancestor of the widget.
QRect inWindow(const QWidget& widget, const QWidget& window)
{
    return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
}

// The first entry is also taken as the leftmost symbol: the field's right edge is measured against
// it below.
constexpr ToolbarCommand symbols[] = {ToolbarCommand::refresh,  ToolbarCommand::keepAwake,
                                      ToolbarCommand::settings, ToolbarCommand::about,
                                      ToolbarCommand::checkForUpdates, ToolbarCommand::quit};

// The filter field of the keys and models pages sits in the room before the
// toolbar's symbols, clear of them and of the sidebar; the symbols stand where
// they stand on every other page.
TEST(ToolbarSearch, FieldTakesRoomBeforeTheSymbolsWhichKeepTheirPlace)
{
    const struct {
        const char* name;
        DashboardSection::Kind kind;
        DashboardPageFactory factory;
    } pages[] = {
        {"keys", DashboardSection::Kind::keys, &makeApiKeysPage},
        {"models", DashboardSection::Kind::models, &makeModelsPage},
    };
    constexpr int gap = 8;
    test::PageHarness harness;
    for (const QSize size : {dashboardMinimumSize, dashboardDefaultSize}) {
        DashboardWindow window(harness.store(), harness.environment(), nullptr);
        for (const auto& page : pages) {
            window.setPageFactory(page.kind, page.factory);
        }
        window.resize(size);
        window.show();
        // Events are run first because a change of page alters the layout later, not at once.
        const auto symbolsAt = [&window] {
            QApplication::processEvents();
            // Where each symbol's button stands in the window; none for one not shown.
            std::vector<std::pair<int, int>> at;
            for (const auto command : symbols) {
                QToolButton* button = window.toolbar()->button(command);
                // A missing or hidden button gives an empty rectangle at (0, 0). On the overview
                // that fails the check against the sidebar, so all six symbols have to be shown
                // there.
                const QRect shown = button != nullptr && button->isVisible() ? inWindow(*button, window) : QRect{};
                at.emplace_back(shown.left(), shown.top());
            }
            return at;
        };
        window.navigator().select(DashboardSection::overview());
        const auto overview = symbolsAt();
        for (const auto& [left, top] : overview) {
            EXPECT_GT(left, inWindow(*window.sidebar(), window).right()) << size.width();
        }

        for (const auto& page : pages) {
            window.navigator().select(DashboardSection::plain(page.kind));
            const std::string where = std::string(page.name) + " at " + std::to_string(size.width());
            EXPECT_EQ(symbolsAt(), overview) << where;

            const auto fields = window.toolbar()->findChildren<QLineEdit*>();
            ASSERT_EQ(fields.size(), 1) << where;
            EXPECT_TRUE(fields.front()->isVisible()) << where;
            const QRect field = inWindow(*fields.front(), window);
            EXPECT_GE(field.width(), 160) << where;
            // With the first symbol at 700, the field may end at 691 at most.
            EXPECT_LT(field.right() + gap, overview.front().first) << where;
            EXPECT_GT(field.left(), inWindow(*window.sidebar(), window).right() + gap) << where;
        }
        // Back on a page without a filter, the field is gone and nothing moved.
        window.navigator().select(DashboardSection::plain(DashboardSection::Kind::pricing));
        // The field must be gone and not just hidden, since findChildren also finds hidden ones.
        EXPECT_EQ(symbolsAt(), overview) << size.width();
        EXPECT_TRUE(window.toolbar()->findChildren<QLineEdit*>().isEmpty()) << size.width();
    }
}

}  // namespace
}  // namespace tallyglass
