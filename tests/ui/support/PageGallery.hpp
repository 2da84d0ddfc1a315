#pragma once

// Pictures of dashboard pages and of their pieces, for a person to look at.
//
// Adding a page takes one call in the page's own test file:
//
//     TEST(PageGallery, Activity)
//     {
//         test::shootPage("activity", DashboardSection::plain(DashboardSection::Kind::activity),
//                         &makeActivityPage);
//     }
//
// `makeActivityPage` is the page's DashboardPageFactory, the same function
// registerDashboardPages() hands the window. The page is shown in a real
// dashboard window (sidebar and toolbar included) over the rich and the empty
// harness store (PageHarness.hpp), at the window's minimum and default sizes,
// light and dark, and written to the build folder's gallery:
//
//     build/dev/gallery/activity-880x620-light.png        (rich)
//     build/dev/gallery/activity-empty-1180x860-dark.png  (empty)
//
// A card or chart on its own: test::shootWidget("spend-trend", [] { return new SpendTrendCard(...); },
// {720, 420}) writes spend-trend-720x420-light.png and -dark.png.
//
// A window drawn in a test of its own is settled before it is grabbed, so the
// shot shows the page it is named after:
//
//     window.navigator().select(DashboardSection::settings(SettingsTab::about));
//     ASSERT_TRUE(test::settlePage(window, DashboardSection::settings(SettingsTab::about)));
//
// Render everything: cmake --build build/dev --target gallery
// One page: QT_QPA_PLATFORM=offscreen build/dev/tests/ui/tallyglass_ui_tests --gtest_filter='PageGallery.Activity'
// Then open the PNGs and look: clipped text, overlaps and empty bands show only there.

#include <functional>
#include <initializer_list>
#include <vector>

#include <QImage>
#include <QSize>
#include <QString>

#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/design/Brand.hpp"

class QWidget;

namespace tallyglass::test {

struct GalleryShot {
    QString name;  // the file name without ".png"
    QImage image;
};

enum class HarnessFills { richAndEmpty, richOnly, emptyOnly };

// The page of `section` built by `factory` in a dashboard window, at 880x620
// and 1180x860, light and dark. Fails the running test when a shot is blank.
std::vector<GalleryShot> shootPage(const QString& name, const DashboardSection& section,
                                   const DashboardPageFactory& factory,
                                   HarnessFills fills = HarnessFills::richAndEmpty);

// A widget alone on the window canvas at `size`, light and dark; a height of
// 0 takes the height the widget asks for at that width. `make` is called once
// per shot, so each shot starts fresh.
std::vector<GalleryShot> shootWidget(const QString& name, const std::function<QWidget*()>& make, QSize size);

// The height the widget's layout asks for at `width`, so that a shot shows no
// band of nothing below it.
[[nodiscard]] int naturalHeight(QWidget& widget, int width);

// Finishes the running sweeps (rings, bars) of a widget tree so a shot shows
// the end state.
void settleAnimations(QWidget& root);

// Before a window is grabbed: ends the cross-fade from the page shown before,
// whose picture would otherwise lie over the new page, and the sweeps; then
// checks that the page in sight is `expected`'s: the section selected, no
// picture of another page over it, and the page's title in sight. Fails the
// running test when it is not, and says so.
bool settlePage(DashboardWindow& window, const DashboardSection& expected);

// "<name>-<width>x<height>-<light|dark>"
[[nodiscard]] QString galleryName(const QString& name, QSize size, ColorScheme scheme);

}  // namespace tallyglass::test
