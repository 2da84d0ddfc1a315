/*
 * Checks the arithmetic that centres a window with its frame on a screen, shrinks it to fit and
 * stops at the minimum size.
 */
#include "app/shell/DashboardWindow.hpp"

#include <gtest/gtest.h>

namespace tallyglass {
namespace {

TEST(DashboardPlacement, FitsTheWindowAndItsFrameInsideTheScreen)
{
    const QSize preferred{1180, 860};
    const QSize minimum{880, 620};
    const QMargins openboxFrame{1, 20, 1, 5};  // left, top, right, bottom
    struct Case {
        const char* name;
        QRect available;
        QMargins frame;
        QRect placed;
    };
    // First row: framed, the window is 1182 by 885, so x is (1600 - 1182) / 2 + 1 = 210 and y is
    // 57 + 20 = 77. Second row: 738 - 25 leaves a height of 713.
    for (const Case& c : {
             Case{"room to spare: centred with its frame", {0, 0, 1600, 1000}, openboxFrame, {210, 77, 1180, 860}},
             Case{"a panel above and too little height: cut down to fit", {0, 30, 1366, 738}, openboxFrame,
                  {93, 50, 1180, 713}},
             Case{"a second screen to the right", {1600, 0, 1920, 1080}, {}, {1970, 110, 1180, 860}},
             Case{"smaller than the minimum: the top-left corner stays inside", {0, 0, 800, 600}, {},
                  {0, 0, 880, 620}},
         }) {
        SCOPED_TRACE(c.name);
        const QRect placed = dashboardPlacement(c.available, preferred, minimum, c.frame);
        EXPECT_EQ(placed, c.placed);
        // At the minimum size the window may overhang the screen, so containment is not asked of
        // it.
        if (placed.size() != minimum) {
            EXPECT_TRUE(c.available.contains(placed.marginsAdded(c.frame)));
        }
    }
}

}  // namespace
}  // namespace tallyglass
