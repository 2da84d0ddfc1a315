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

QRect inWindow(const QWidget& widget, const QWidget& window)
{
    return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
}

// The filter field of the keys and models pages sits after the toolbar's
// symbols, each with room of its own, the field clear of the window's edge.
TEST(ToolbarSearch, FieldAndSymbolsKeepTheirRoomInTheWindow)
{
    const struct {
        const char* name;
        DashboardSection::Kind kind;
        DashboardPageFactory factory;
    } pages[] = {
        {"keys", DashboardSection::Kind::keys, &makeApiKeysPage},
        {"models", DashboardSection::Kind::models, &makeModelsPage},
    };
    // Clear of the window's edge as the page's own content is, and of each other.
    constexpr int edgeMargin = 12;
    constexpr int gap = 8;
    test::PageHarness harness;
    for (const auto& page : pages) {
        for (const QSize size : {dashboardMinimumSize, dashboardDefaultSize}) {
            DashboardWindow window(harness.store(), harness.environment(), nullptr);
            window.setPageFactory(page.kind, page.factory);
            window.navigator().select(DashboardSection::plain(page.kind));
            window.resize(size);
            window.show();
            QApplication::processEvents();
            const std::string where = std::string(page.name) + " at " + std::to_string(size.width());

            const auto fields = window.toolbar()->findChildren<QLineEdit*>();
            ASSERT_EQ(fields.size(), 1) << where;
            const QRect field = inWindow(*fields.front(), window);
            EXPECT_TRUE(fields.front()->isVisible()) << where;
            EXPECT_LE(field.right(), window.width() - 1 - edgeMargin) << where;
            EXPECT_GE(field.width(), 160) << where;

            for (const auto command : {ToolbarCommand::refresh, ToolbarCommand::keepAwake, ToolbarCommand::settings,
                                       ToolbarCommand::about, ToolbarCommand::checkForUpdates, ToolbarCommand::quit}) {
                QToolButton* button = window.toolbar()->button(command);
                ASSERT_NE(button, nullptr) << where;
                EXPECT_TRUE(button->isVisible()) << where << " " << static_cast<int>(command);
                const QRect symbol = inWindow(*button, window);
                EXPECT_LT(symbol.right() + gap, field.left()) << where << " " << static_cast<int>(command);
                EXPECT_GT(symbol.left(), inWindow(*window.sidebar(), window).right()) << where;
            }
        }
    }
}

}  // namespace
}  // namespace tallyglass
