#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/design/AdaptiveGrid.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/Brand.hpp"
#include "ui/design/FlowRow.hpp"
#include "ui/design/GalleryTest.hpp"
#include "ui/design/Popover.hpp"
#include "ui/design/SegmentedControl.hpp"

namespace tallyglass {
namespace {

// QWidget's own sizeHint is empty without a layout; this one states it.
class Sized : public QWidget {
public:
    Sized(int width, int height) : m_hint(width, height) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred); }
    [[nodiscard]] QSize sizeHint() const override { return m_hint; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {m_hint.width() / 2, m_hint.height()}; }

private:
    QSize m_hint;
};

TEST(AdaptiveGrid, ColumnsThatFit)
{
    const struct {
        int width;
        int minimum;
        int spacing;
        int maximum;
        int columns;
    } cases[] = {
        {1008, 240, 16, 0, 4},  // exactly four
        {1007, 240, 16, 0, 3},  // a pixel short
        {100, 240, 16, 0, 1},   // never fewer than one
        {0, 240, 16, 0, 1},
        {2000, 240, 16, 3, 3},  // capped
    };
    for (const auto& c : cases) {
        const auto grid = adaptiveGridColumns(c.width, c.minimum, c.spacing, c.maximum);
        EXPECT_EQ(grid.columns, c.columns) << c.width;
        EXPECT_NEAR(grid.columnWidth * grid.columns + c.spacing * (grid.columns - 1), std::max(c.width, 0), 1e-9)
            << c.width;
    }
}

TEST(AdaptiveGrid, EvenColumnsLeaveNoRowAlmostEmpty)
{
    const struct {
        int columns;
        int items;
        int even;
    } cases[] = {
        {3, 4, 2},  // two by two, not three and one
        {3, 5, 3},  // three and two
        {3, 7, 3},  // three rows either way
        {5, 6, 3},  // three and three
        {4, 4, 4},  // one full row
        {6, 4, 4},  // no empty column beside the items
        {1, 4, 1},
        {3, 0, 3},  // nothing to even out
        {0, 4, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(evenColumnCount(c.columns, c.items), c.even) << c.columns << " columns, " << c.items << " items";
    }
}

TEST(AdaptiveGrid, EveryGapKeepsTheSpacing)
{
    QWidget host;
    auto* grid = new AdaptiveGrid(200, 16, &host);
    std::vector<Sized*> items;
    for (int i = 0; i < 4; ++i) {
        items.push_back(new Sized(100, 50));
        grid->addWidget(items.back());
    }
    host.resize(874, 200);  // four columns of 206.5
    host.show();
    grid->activate();
    ASSERT_EQ(grid->columnCount(), 4);
    EXPECT_EQ(items[0]->x(), 0);
    for (std::size_t i = 1; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->x() - items[i - 1]->geometry().right() - 1, 16) << i;
        EXPECT_NEAR(items[i]->width(), 206.5, 0.5) << i;
    }
    EXPECT_EQ(items.back()->geometry().right(), 873);
}

TEST(AdaptiveGrid, WrapsRowsAndSharesTheirHeight)
{
    QWidget host;
    auto* grid = new AdaptiveGrid(180, 12, &host);
    auto* hidden = new Sized(100, 50);
    grid->addWidget(hidden);
    std::vector<Sized*> items;
    for (int i = 0; i < 5; ++i) {
        items.push_back(new Sized(100, i == 1 ? 90 : 50));
        grid->addWidget(items.back());
    }
    hidden->hide();
    host.resize(600, 400);  // (600 + 12) / 192 = 3 columns
    host.show();
    grid->activate();
    EXPECT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(items[0]->y(), 0);
    EXPECT_EQ(items[2]->y(), 0);
    EXPECT_EQ(items[0]->height(), 90);  // the row's tallest
    EXPECT_EQ(items[3]->x(), 0);
    EXPECT_EQ(items[3]->y(), 90 + 12);
    EXPECT_EQ(items[0]->width(), (600 - 24) / 3);
    EXPECT_EQ(grid->heightForWidth(600), 90 + 12 + 50);
    EXPECT_EQ(grid->heightForWidth(150), 90 + 4 * (50 + 12));
}

// A grid told to fill its rows evens the columns that fit over its visible
// items, so no row ends in an empty cell.
TEST(AdaptiveGrid, FilledRowsEndInNoEmptyCell)
{
    const struct {
        int width;
        int items;
        int columns;
    } cases[] = {
        {1100, 3, 3},               // four would fit: three share the width
        {800, 4, 2},                // three would fit: two by two
        {1100, 4, 4},               // a full row as it is
        {1100, 1, 1}, {600, 3, 2},  // two, then one as wide as both
        {1100, 5, 3},               // three, then two sharing the width
    };
    for (const auto& c : cases) {
        QWidget host;
        auto* grid = new AdaptiveGrid(250, 14, &host);
        grid->setFillsRows(true);
        auto* hidden = new Sized(100, 50);
        grid->addWidget(hidden);
        hidden->hide();  // takes no cell, and counts for none
        std::vector<Sized*> items;
        for (int i = 0; i < c.items; ++i) {
            items.push_back(new Sized(100, 50));
            grid->addWidget(items.back());
        }
        host.resize(c.width, 400);
        host.show();
        grid->activate();
        EXPECT_EQ(grid->columnCount(), c.columns) << c.width << " wide, " << c.items << " items";
        // Every row's last item reaches the right edge.
        const auto columns = static_cast<std::size_t>(c.columns);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i % columns == columns - 1 || i + 1 == items.size()) {
                EXPECT_EQ(items[i]->geometry().right(), c.width - 1) << c.width << " wide, item " << i;
            }
            if (i % columns != 0) {
                EXPECT_EQ(items[i]->x() - items[i - 1]->geometry().right() - 1, 14) << c.width << " wide, item " << i;
            }
        }
    }
}

TEST(FlowRow, SideBySideUntilItNoLongerFits)
{
    QWidget host;
    auto* row = new FlowRow(10, &host);
    auto* first = new Sized(200, 40);
    auto* second = new Sized(200, 60);
    row->addWidget(first);
    row->addWidget(second, 1);
    host.show();

    host.resize(500, 200);
    row->activate();
    row->setGeometry(QRect(0, 0, 500, 200));
    EXPECT_TRUE(row->isRow());
    EXPECT_EQ(first->geometry(), QRect(0, 0, 200, 60));
    EXPECT_EQ(second->geometry(), QRect(210, 0, 290, 60));  // the stretch takes the spare width
    EXPECT_EQ(row->heightForWidth(500), 60);

    row->setGeometry(QRect(0, 0, 409, 200));
    EXPECT_FALSE(row->isRow());
    EXPECT_EQ(first->geometry(), QRect(0, 0, 409, 40));
    EXPECT_EQ(second->geometry(), QRect(0, 50, 409, 60));
    EXPECT_EQ(row->heightForWidth(409), 110);
    EXPECT_EQ(row->minimumSize().width(), 100);
}

TEST(SegmentedControl, ClicksAndKeysChooseASegment)
{
    SegmentedControl control({QStringLiteral("7D"), QStringLiteral("14D"), QStringLiteral("30D")}, 2);
    control.resize(control.sizeHint());
    control.show();
    std::vector<int> changes;
    QObject::connect(&control, &SegmentedControl::currentIndexChanged, [&changes](int i) { changes.push_back(i); });
    EXPECT_EQ(control.currentIndex(), 2);
    EXPECT_DOUBLE_EQ(control.segmentRect(0).width(), control.segmentRect(2).width());

    const QPointF middle = control.segmentRect(0).center();
    QMouseEvent press(QEvent::MouseButtonPress, middle, control.mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&control, &press);
    EXPECT_EQ(control.currentIndex(), 0);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&control, &right);
    EXPECT_EQ(control.currentIndex(), 1);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(&control, &end);
    QApplication::sendEvent(&control, &end);  // already there: no signal
    control.setCurrentIndex(9);                // clamped to the last, no change
    EXPECT_EQ(changes, (std::vector<int>{0, 1, 2}));
}

// A stored value that names no segment shows none selected; the keys then
// start at the first segment and never step off an end into none.
TEST(SegmentedControl, NoSegmentSelected)
{
    SegmentedControl control({QStringLiteral("USD"), QStringLiteral("GBP")}, -1);
    EXPECT_EQ(control.currentIndex(), -1);
    std::vector<int> changes;
    QObject::connect(&control, &SegmentedControl::currentIndexChanged, [&changes](int i) { changes.push_back(i); });
    control.setCurrentIndex(1);
    control.setCurrentIndex(-1);
    EXPECT_EQ(control.currentIndex(), -1);
    control.setCurrentIndex(-5);  // still none: no change
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&control, &left);
    EXPECT_EQ(control.currentIndex(), 0);
    QApplication::sendEvent(&control, &left);
    EXPECT_EQ(control.currentIndex(), 0);
    EXPECT_EQ(changes, (std::vector<int>{1, -1, 0}));
}

TEST(Popover, PlacementStaysInsideTheWindow)
{
    const QRect window(0, 0, 800, 600);
    const struct {
        QRect anchor;
        QSize size;
        QRect expected;
    } cases[] = {
        {{380, 10, 40, 20}, {200, 100}, {{300, 36}, QSize(200, 100)}},   // centred below
        {{380, 560, 40, 20}, {200, 100}, {{300, 454}, QSize(200, 100)}}, // no room below: above
        {{0, 10, 30, 20}, {200, 100}, {{0, 36}, QSize(200, 100)}},       // pushed in from the left
        {{780, 10, 20, 20}, {200, 100}, {{600, 36}, QSize(200, 100)}},   // and from the right
        {{380, 300, 40, 20}, {200, 900}, {{300, 0}, QSize(200, 900)}},   // taller than the window: top shows
    };
    for (const auto& c : cases) {
        EXPECT_EQ(popoverGeometry(c.anchor, c.size, window), c.expected) << c.anchor.x() << "," << c.anchor.y();
    }
}

TEST(Popover, SeeThroughOnlyWhereTheDesktopBlendsWindows)
{
    const struct {
        const char* platform;
        bool compositingManagerRuns;
        PopoverSurface expected;
    } cases[] = {
        {"xcb", true, PopoverSurface::translucent},
        {"xcb", false, PopoverSurface::opaque},
        {"wayland", false, PopoverSurface::translucent},
        {"wayland-egl", false, PopoverSurface::translucent},
        {"offscreen", false, PopoverSurface::translucent},
        {"vnc", false, PopoverSurface::opaque},
        {"linuxfb", true, PopoverSurface::opaque},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(popoverSurface(QString::fromLatin1(c.platform), c.compositingManagerRuns), c.expected)
            << c.platform << " " << c.compositingManagerRuns;
    }
}

// Without blending the popover is the card itself: an opaque window cut to the
// card's rounded shape, the card's colour to its edge, nothing black and no
// room left for a shadow.
TEST(Popover, AnOpaquePopoverIsTheCardCutToItsShape)
{
    Appearance::instance().setChoice(ColorScheme::light);
    auto* content = new QWidget;
    content->setFixedSize(120, 60);
    Popover popover(content, nullptr, PopoverSurface::opaque);
    popover.adjustSize();
    popover.show();
    EXPECT_FALSE(popover.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(popover.size(), QSize(120 + 2 * Popover::padding, 60 + 2 * Popover::padding));

    const QRegion shape = popover.mask();
    const QRect box = popover.rect();
    EXPECT_FALSE(shape.contains(box.topLeft()));
    EXPECT_FALSE(shape.contains(box.bottomRight()));
    for (const QPoint inside : {box.center(), QPoint(box.center().x(), 0), QPoint(0, box.center().y())}) {
        EXPECT_TRUE(shape.contains(inside)) << inside.x() << "," << inside.y();
    }

    const QImage shot = popover.grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const QColor card = Brand::cardShade.resolve(ColorScheme::light);
    for (int y = 0; y < box.height(); ++y) {
        for (int x = 0; x < box.width(); ++x) {
            if (!shape.contains(QPoint(x, y))) {
                continue;
            }
            const QColor pixel = shot.pixelColor((QPointF(x, y) * ratio).toPoint());
            ASSERT_EQ(pixel.alpha(), 255) << x << "," << y;
            // The card, or its border drawn over it: never darker than the border.
            ASSERT_GE(pixel.lightness(), Brand::cardBorder.resolve(ColorScheme::light).lightness() - 8)
                << x << "," << y << " " << pixel.name().toStdString();
        }
    }
    EXPECT_TRUE(test::near(shot.pixelColor((QPointF(box.center()) * ratio).toPoint()), card));
    Appearance::instance().setChoice(std::nullopt);
}

// Where windows blend, the card keeps its soft shadow around it.
TEST(Popover, ASeeThroughPopoverLeavesRoomForItsShadow)
{
    auto* content = new QWidget;
    content->setFixedSize(120, 60);
    Popover popover(content, nullptr, PopoverSurface::translucent);
    popover.adjustSize();
    EXPECT_TRUE(popover.testAttribute(Qt::WA_TranslucentBackground));
    const int edge = 2 * (Popover::padding + Popover::shadowMargin);
    EXPECT_EQ(popover.size(), QSize(120 + edge, 60 + edge));
    EXPECT_TRUE(popover.mask().isEmpty());
}

TEST(Popover, OpensFromItsButtonAndClosesOnEscapeOrAClickOutside)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Open"));
    layout->addWidget(button);
    window.resize(400, 300);
    window.show();
    attachPopover(button, [] {
        auto* content = new QWidget;
        content->setFixedSize(120, 60);
        return content;
    });
    EXPECT_EQ(openPopover(button), nullptr);

    button->click();
    Popover* popover = openPopover(button);
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isWindow());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(popover, &escape);
    EXPECT_EQ(openPopover(button), nullptr);

    button->click();
    popover = openPopover(button);
    ASSERT_NE(popover, nullptr);
    const QPointF outside(-5, -5);
    QMouseEvent press(QEvent::MouseButtonPress, outside, popover->mapToGlobal(outside), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(popover, &press);
    EXPECT_EQ(openPopover(button), nullptr);

    button->click();
    ASSERT_NE(openPopover(button), nullptr);
    button->click();  // the button again closes it
    EXPECT_EQ(openPopover(button), nullptr);
}

}  // namespace
}  // namespace tallyglass
