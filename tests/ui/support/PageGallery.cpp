/*
 * Draws dashboard pages and single widgets off screen and keeps each picture both as a gallery
 * file and in the returned list. A shot passes through three steps in a fixed order: layOut() sets
 * the appearance and geometry, the animations are moved to their end, and draw() paints the
 * result. shootPage() ends them with settlePage(), which also deals with the page fade, while
 * shootWidget() goes through shoot(). Both set the application-wide appearance for each shot and
 * clear it when done.
 */
#include "ui/support/PageGallery.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QWidget>

#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/GalleryTest.hpp"
#include "ui/design/Gauges.hpp"
#include "ui/design/Typography.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass::test {

namespace {

constexpr std::array<ColorScheme, 2> schemes{ColorScheme::light, ColorScheme::dark};

// Two passes: the first lays out and starts what animates, the second draws
// the settled result. The second pass only draws: setting the appearance
// again would reset the palette and leave the scroll areas' bars half
// re-laid-out at the moment of the shot.
void layOut(QWidget& widget, QSize size, ColorScheme scheme)
{
    render(widget, size, scheme);
    QApplication::processEvents();
}

QImage draw(QWidget& widget, QSize size, ColorScheme scheme)
{
    // Twice the pixels at a device pixel ratio of 2: an 880x620 window gives a 1760x1240 image,
    // still painted in 880x620 coordinates.
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Brand::canvasFill.resolve(scheme));
    // Without DrawWindowBackground the widget's own backdrop is not forced into the image, so the
    // canvas colour filled in above shows wherever nothing paints.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage shoot(QWidget& widget, QSize size, ColorScheme scheme)
{
    layOut(widget, size, scheme);
    settleAnimations(widget);
    return draw(widget, size, scheme);
}

void keep(std::vector<GalleryShot>& shots, QString name, QImage image)
{
    // Three colours or fewer count as blank. The check does not stop the test, so the picture is
    // still saved and can be looked at.
    EXPECT_GT(colourCount(image), 3) << name.toStdString() << " drew nothing";
    saveToGallery(image, name);
    shots.push_back({std::move(name), std::move(image)});
}

}  // namespace

QString galleryName(const QString& name, QSize size, ColorScheme scheme)
{
    return QStringLiteral("%1-%2x%3-%4")
        .arg(name)
        .arg(size.width())
        .arg(size.height())
        .arg(scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

int naturalHeight(QWidget& widget, int width)
{
    // Style and fonts must be applied before measuring, and the layout activated at the new width,
    // or the height would come from stale hints.
    widget.ensurePolished();
    widget.resize(width, widget.height());
    if (QLayout* layout = widget.layout()) {
        layout->activate();
    }
    return widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
}

void settleAnimations(QWidget& root)
{
    for (auto* ring : root.findChildren<RingGauge*>()) {
        // Jumping to the full duration sets the end value at once, with no waiting on the clock.
        ring->animation().setCurrentTime(ring->animation().duration());
    }
    for (auto* bar : root.findChildren<CapsuleBar*>()) {
        bar->animation().setCurrentTime(bar->animation().duration());
    }
}

bool settlePage(DashboardWindow& window, const DashboardSection& expected)
{
    if (QVariantAnimation* fade = window.pageFade()) {
        // Its end takes the picture away.
        fade->setCurrentTime(fade->duration());
    }
    // Objects given to deleteLater() wait for a return to the event loop, and processEvents()
    // alone can leave them pending, so they are deleted explicitly before the search for pictures
    // below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    settleAnimations(window);

    const std::string route = expected.rawValue();
    const std::string selected = window.navigator().section().rawValue();
    EXPECT_EQ(selected, route) << "the window shows another section";
    bool shown = selected == route;
    for (const QWidget* picture : window.findChildren<QWidget*>(QStringLiteral("outgoingPage"))) {
        if (picture->isVisible()) {
            ADD_FAILURE() << "a picture of the page before lies over " << route;
            shown = false;
        }
    }
    const QWidget* page = window.detail();
    const QString title = QString::fromStdString(expected.title());
    // A missing page counts as untitled. isVisibleTo() rules out a matching title that is hidden
    // somewhere between itself and the window.
    const bool titled =
        page != nullptr && std::ranges::any_of(page->findChildren<TextView*>(), [&](const TextView* view) {
            return view->text() == title && view->isVisibleTo(&window);
        });
    EXPECT_TRUE(titled) << route << " shows no title \"" << title.toStdString() << '"';
    return shown && titled;
}

// Each fill gives four shots, two schemes by two sizes, so richAndEmpty returns eight, the rich
// ones first.
std::vector<GalleryShot> shootPage(const QString& name, const DashboardSection& section,
                                   const DashboardPageFactory& factory, HarnessFills fills)
{
    std::vector<GalleryShot> shots;
    std::vector<std::pair<PageHarness::Fill, QString>> runs;
    if (fills != HarnessFills::emptyOnly) {
        runs.emplace_back(PageHarness::Fill::rich, name);
    }
    if (fills != HarnessFills::richOnly) {
        runs.emplace_back(PageHarness::Fill::empty, name + QStringLiteral("-empty"));
    }
    for (const auto& [fill, baseName] : runs) {
        // One harness serves the four windows of its fill and outlives each of them, as they work
        // on its store.
        PageHarness harness(fill);
        for (const ColorScheme scheme : schemes) {
            for (const QSize size : {dashboardMinimumSize, dashboardDefaultSize}) {
                // Set before the window is built, so that widgets reading the scheme in their
                // constructors get the right one.
                Appearance::instance().setChoice(scheme);
                DashboardWindow window(harness.store(), harness.environment(), nullptr);
                window.setPageFactory(section.kind(), factory);
                window.navigator().select(section);
                layOut(window, size, scheme);
                // The result is not needed here: a failed check has already marked the test as
                // failed, and the shot is still taken to show what went wrong.
                settlePage(window, section);
                keep(shots, galleryName(baseName, size, scheme), draw(window, size, scheme));
            }
        }
    }
    // The appearance is shared by the whole process, so a choice left in place would carry over
    // into later tests.
    Appearance::instance().setChoice(std::nullopt);
    return shots;
}

std::vector<GalleryShot> shootWidget(const QString& name, const std::function<QWidget*()>& make, QSize size)
{
    std::vector<GalleryShot> shots;
    for (const ColorScheme scheme : schemes) {
        Appearance::instance().setChoice(scheme);
        // Takes ownership, so `make` must return a new widget on each call.
        const std::unique_ptr<QWidget> widget(make());
        // The fitted size also goes into the name: {720, 0} with a natural height of 133 is saved
        // as 720x133.
        const QSize fitted = size.height() > 0 ? size : QSize(size.width(), naturalHeight(*widget, size.width()));
        keep(shots, galleryName(name, fitted, scheme), shoot(*widget, fitted, scheme));
    }
    Appearance::instance().setChoice(std::nullopt);
    return shots;
}

}  // namespace tallyglass::test
