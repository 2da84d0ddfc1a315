/*
 * Draws the interface's components without a user and checks their pixels, geometry and reactions.
 * Exhibits are factories that build a fresh widget on demand; the gallery tests size it, render it
 * in a chosen appearance, save the picture and measure its text. Other tests build one component,
 * force its layout or move its animation by hand, then read the result, so they need not wait for
 * real time. The appearance is shared by the whole process, which is why tests that change it
 * often put it back at the end.
 */
#include "ui/design/GalleryTest.hpp"

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "support/TestTime.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/Formatting.hpp"
#include "ui/design/Gauges.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"
#include "ui/openrouter/OverviewModel.hpp"
#include "ui/support/PageGallery.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

using test::colourCount;
using test::near;
using test::render;

// A widget on a padded transparent holder, so shadows and glows have room.
std::unique_ptr<QWidget> holder(QWidget* content, int padding = 12)
{
    auto host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(padding, padding, padding, padding);
    // The layout makes the content a child of the host once it is installed there, so the returned
    // pointer owns the whole tree.
    layout->addWidget(content);
    // Takes up spare height, so the content stays at the top and isn't stretched.
    layout->addStretch(1);
    return host;
}

// Sets the items side by side at their own heights; the host takes ownership of them, and the
// final stretch keeps them to the left at their natural widths.
std::unique_ptr<QWidget> row(std::initializer_list<QWidget*> items)
{
    auto host = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(host.get());
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    for (QWidget* item : items) {
        layout->addWidget(item, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    return host;
}

// A recipe, not a widget: make is called again for each picture, so no animation or hover state
// carries over from one appearance to the next.
struct Exhibit {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    QSize size;  // a height of 0: as tall as the exhibit asks at its width
};

// Must be asked on the built widget, since a height of 0 is resolved from its content: {420, 0}
// becomes 420 wide and as tall as the content needs at that width.
QSize exhibitSize(QWidget& widget, QSize size)
{
    return size.height() > 0 ? size : QSize(size.width(), test::naturalHeight(widget, size.width()));
}

// The exhibits that show figures show the sample account's, as its pages word
// them, so that a figure reads the same here as on the page.
struct AccountFigures {
    UsageMetricGridModel spend;
    BalanceHeroModel balance;
    SpendForecastModel forecast;
    QString weekRequests;
    QString monthTokens;
    QString models;
    Instant now;
};

// Takes the sample store through the same steps as the page: store to input, input to overview,
// overview to the models of the single cards. The counts are turned into text here, in the order
// of the struct's fields, because the result is filled by position.
AccountFigures accountFigures()
{
    // Lives only for this call, so everything an exhibit shows is gathered before it goes.
    const test::PageHarness rich;
    const OverviewInput input = OverviewInput::from(rich.store());
    const OverviewModel overview = overviewModel(input);
    const UsageMetricGridModel spend = usageMetricGridModel(overview.metrics);
    // The optionals read below are not checked: the sample account must have a count of requests
    // for the week and an activity summary.
    return {spend,
            balanceHeroModel(overview.hero),
            spendForecastModel(overview.forecast, input.formatter, input.now, input.isManagementKey, false),
            integerText(*metricSevenDayRequests(overview.metrics)),
            compactCountText(input.activitySummary->last30DaysTokens),
            integerText(static_cast<std::int64_t>(input.modelSummaries.size())),
            input.now};
}

// Computes the account's figures once and lets the factories capture copies of what they show.
// They run after this function has returned, so a reference to its locals would dangle.
std::vector<Exhibit> exhibits()
{
    const AccountFigures account = accountFigures();
    const Instant now = account.now;
    // A clock that stands still at the sample's moment, so a chip made for five minutes ago says
    // the same on each run.
    const auto clock = [now] { return now; };
    return {
        {"buttons",
         [] {
             // Built ahead of the row because it has to be disabled, which can't be done inside
             // the list.
             auto* disabled = new StyledButton(ButtonKind::primary, QStringLiteral("Disabled"));
             disabled->setEnabled(false);
             return row(
                 {new StyledButton(ButtonKind::primary, QStringLiteral("Open Dashboard"),
                                   QStringLiteral("rectangle.grid.2x2.fill")),
                  new StyledButton(ButtonKind::secondary, QStringLiteral("Overview"), QStringLiteral("chevron.left")),
                  disabled, StyledButton::icon(QStringLiteral("arrow.clockwise"), 28),
                  StyledButton::icon(QStringLiteral("gearshape"), 28)});
         },
         {520, 60}},
        {"card-header",
         [spend = account.spend] {
             auto* card = new CardSurface(18, 16);
             card->contentLayout()->setSpacing(14);
             card->contentLayout()->addWidget(new CardHeader(
                 QStringLiteral("Spend trend"), QStringLiteral("Daily spend over the last 30 days, in US dollars"),
                 new IconChip(QStringLiteral("chart.xyaxis.line"), Brand::instrument, 28, true),
                 new StatusPill(QStringLiteral("Connected"), Brand::positive)));
             card->contentLayout()->addWidget(makeEyebrow(QStringLiteral("Account spend")));
             // The three figures come from the spend model with their titles, so the strip can't
             // name a period differently from the page.
             card->contentLayout()->addWidget(new StatStrip({{spend.today.title, spend.today.value},
                                                             {spend.week.title, spend.week.value},
                                                             {spend.month.title, spend.month.value}}));
             return holder(card);
         },
         {420, 0}},
        {"metric-tile",
         [balance = account.balance] {
             // Needs an account with a balance: progress is read without a check and stats must
             // not be empty.
             return holder(new MetricTile(QStringLiteral("Balance"), balance.balanceText,
                                          QStringLiteral("of %1 credits").arg(balance.stats.front().second),
                                          QStringLiteral("creditcard.fill"), Brand::instrument, false,
                                          new CapsuleBar(*balance.progress, {Brand::instrument, Brand::teal}, 6)));
         },
         {280, 0}},
        {"metric-tile-unavailable",
         [] {
             return holder(new MetricTile(QStringLiteral("Credits"), QStringLiteral("Unavailable for this key"),
                                          QStringLiteral("Needs a management key"), QStringLiteral("key.fill"),
                                          Brand::warning, true));
         },
         {280, 0}},
        {"stats",
         [account] {
             auto* column = new QWidget;
             auto* layout = new QVBoxLayout(column);
             layout->setSpacing(10);
             layout->addWidget(new MiniStat(QStringLiteral("Requests · 7 days"), account.weekRequests, Brand::sky));
             layout->addWidget(new SmallMetric(QStringLiteral("Tokens · 30 days"), account.monthTokens, Brand::teal));
             layout->addWidget(new SmallMetric(QStringLiteral("Models used"), account.models));
             return holder(column);
         },
         {240, 0}},
        {"status",
         [] {
             return row({new StatusPill(QStringLiteral("Connected"), Brand::positive),
                         new StatusPill(QStringLiteral("Stale"), Brand::warning,
                                        QStringLiteral("exclamationmark.triangle.fill")),
                         new StatusDot(Brand::positive, 8, false), new StatusDot(Brand::danger, 8, true)});
         },
         {330, 50}},
        {"gauges",
         [account] {
             // Label and arc come from the same balance model, so the number in the ring matches
             // its sweep.
             auto* label = new TextView(account.balance.percentText, systemFont(15, FontWeight::semibold));
             auto* ring = new RingGauge(*account.balance.progress, 8, {Brand::instrument, Brand::teal}, label);
             // The row places items at the size they ask for; fixed sizes keep the gauges
             // comparable from picture to picture.
             ring->setFixedSize(72, 72);
             auto* bar = new CapsuleBar(*account.spend.runwayBar, {Brand::sky, Brand::violet}, 6);
             bar->setFixedWidth(200);
             auto* spark = new Sparkline(*account.spend.weekSparkline, Brand::sky, 1.5, true, true);
             spark->setFixedSize(140, 44);
             return row({ring, bar, spark});
         },
         {460, 100}},
        {"trend-badges",
         [] {
             // Both signs, and magnitudes from an eighth down to 0.003, so that tiny changes are
             // drawn as well as clear ones.
             return row({new TrendBadge(0.12), new TrendBadge(-0.125), new TrendBadge(0.01), new TrendBadge(-0.003)});
         },
         {330, 44}},
        {"empty-state",
         [] {
             auto* actions = new StyledButton(ButtonKind::primary, QStringLiteral("Add a key"));
             return holder(new EmptyStateView(
                 QStringLiteral("key.horizontal"), QStringLiteral("No OpenRouter key"),
                 QStringLiteral("Paste an API key in Settings to see balance, spend and limits. Keys stay in the "
                                "system keyring and never leave this computer."),
                 Brand::instrument, actions));
         },
         {460, 0}},
        {"insight-banner",
         [forecast = account.forecast] {
             return holder(new InsightBanner(forecast.insightText, forecast.bannerSymbol, forecast.bannerColor));
         },
         {420, 0}},
        {"freshness",
         [clock, now] {
             // The last chip has no time at all, which must be drawable too.
             return row({new FreshnessChip(now - std::chrono::minutes(5), false, clock),
                         new FreshnessChip(now - std::chrono::hours(3), true, clock),
                         new FreshnessChip(std::nullopt, false, clock)});
         },
         {460, 44}},
    };
}

// One picture per component in each appearance; each must have drawn something.
TEST(Gallery, EveryComponentDrawsInLightAndDark)
{
    for (const Exhibit& exhibit : exhibits()) {
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            // Made anew for each appearance, so the rings go through their first showing both
            // times.
            auto widget = exhibit.make();
            for (auto* ring : widget->findChildren<RingGauge*>()) {
                ring->show();
            }
            const QSize size = exhibitSize(*widget, exhibit.size);
            // This first picture is thrown away: rendering shows the widget, and showing a ring
            // starts its sweep from zero.
            QImage image = render(*widget, size, scheme);
            for (auto* ring : widget->findChildren<RingGauge*>()) {
                // Jumps to the end of the sweep; without it the saved picture would show the ring
                // still empty or half drawn.
                ring->animation().setCurrentTime(ring->animation().duration());
            }
            image = render(*widget, size, scheme);
            const QString name = QString::fromUtf8(exhibit.name) +
                                 (scheme == ColorScheme::dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
            test::saveToGallery(image, name);
            // A blank canvas counts as one colour, so more than three means that something with
            // edges or shades was painted.
            EXPECT_GT(colourCount(image), 3) << name.toStdString();
        }
    }
    // Clears the forced appearance, which would otherwise carry over into tests that run later in
    // this process.
    Appearance::instance().setChoice(std::nullopt);
}

// Each exhibit is as wide as the component gets in the window, so every
// single-line text shows whole, if need be at its smallest scale.
TEST(Gallery, NoExhibitCutsItsText)
{
    for (const Exhibit& exhibit : exhibits()) {
        auto widget = exhibit.make();
        // Called for its effects, not its picture: it shows the widget and lays it out, so the
        // widths and visibility read below are the final ones.
        render(*widget, exhibitSize(*widget, exhibit.size), ColorScheme::light);
        for (const TextView* text : widget->findChildren<TextView*>()) {
            // Wrapping text goes on to another line when it is too wide, and a hidden view has no
            // width worth measuring.
            if (text->wraps() || !text->isVisible()) {
                continue;
            }
            // Measured in the font that was fitted to the width, so text that had to shrink passes
            // as long as it shrank enough.
            const qreal advance = QFontMetricsF(text->fittedFont()).horizontalAdvance(text->text());
            // Widgets have whole widths while advances are fractional; half a point allows for
            // that, so 80.4 in a width of 80 passes.
            EXPECT_LE(advance, text->width() + 0.5) << exhibit.name << ": " << text->text().toStdString();
        }
    }
    Appearance::instance().setChoice(std::nullopt);
}

// Paints the whole symbol table into a grid, one picture for each appearance, with an extra row
// for the fallback and the weights.
TEST(Gallery, SymbolSheet)
{
    const auto table = symbolTable();
    constexpr int columns = 10;
    constexpr int cell = 36;
    // Rounds up to full rows, then adds the extra one: 45 symbols give (45 + 9) / 10 = 5 rows,
    // plus 1 makes 6.
    const int rows = static_cast<int>((table.size() + columns - 1) / columns) + 1;
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // One pixel a point here, unlike the images from render, so cell positions are used
        // without doubling.
        QImage image(columns * cell, rows * cell, QImage::Format_ARGB32_Premultiplied);
        image.fill(Brand::canvasFill.resolve(scheme));
        QPainter painter(&image);
        std::size_t i = 0;
        for (const SymbolGlyph& glyph : table) {
            // Filled from left to right, then down: index 23 lands in column 3 of row 2, at (108,
            // 72). Both divisions are on integers, which keeps each box on the grid.
            const QRectF box((static_cast<int>(i) % columns) * cell, (static_cast<int>(i) / columns) * cell, cell, cell);
            paintSymbol(painter, glyph.name, box, 22, SystemColors::primaryLabel.resolve(scheme));
            ++i;
        }
        // The last row: an unknown name, then weights from regular to bold.
        const int last = (rows - 1) * cell;
        paintSymbol(painter, "no.such.symbol", QRectF(0, last, cell, cell), 22, Brand::danger.resolve(scheme));
        // Starts in the second cell, as the unknown name has the first; the four weights then fill
        // the cells up to the fifth.
        int x = cell;
        for (const FontWeight weight : {FontWeight::regular, FontWeight::medium, FontWeight::semibold, FontWeight::bold}) {
            paintSymbol(painter, "sparkles", QRectF(x, last, cell, cell), 22, Brand::amber.resolve(scheme), weight);
            x += cell;
        }
        // The painter must let go of the image before it is saved and read.
        painter.end();
        test::saveToGallery(image, scheme == ColorScheme::dark ? QStringLiteral("symbols-dark")
                                                                : QStringLiteral("symbols-light"));
        EXPECT_GT(colourCount(image), 3);
    }
}

TEST(Rendering, CardFollowsTheAppearanceWithoutHelp)
{
    // One card is kept through all the changes, so it must pick up each new appearance itself.
    // Going back to light at the end catches a colour that was kept from the first picture.
    CardSurface card(18, 16);
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark, ColorScheme::light}) {
        const QImage image = render(card, {200, 120}, scheme);
        // The image is 400 by 240 pixels, so this is the centre of the card.
        EXPECT_TRUE(near(image.pixelColor(200, 120), Brand::cardShade.resolve(scheme)));
    }
    Appearance::instance().setChoice(std::nullopt);
}

// One outer edge for every card: the widget's edge is the card's border, so a
// banner (which casts no shadow) lines up with it, and the shadow falls outside.
TEST(Rendering, CardBorderIsTheWidgetEdgeAndItsShadowFallsOutside)
{
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);
    auto* banner = new InsightBanner(QStringLiteral("Note"), QStringLiteral("info.circle.fill"), Brand::warning);
    auto* surface = new CardSurface(22, 20);
    surface->setMinimumHeight(80);
    column->addWidget(banner);
    column->addWidget(surface);
    // Takes the spare height, so the card stays near its minimum and leaves canvas below it for
    // the shadow.
    column->addStretch(1);
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QImage image = render(host, {300, 260}, scheme);  // two pixels a point
        // Read after rendering, because the layout places the card only then.
        const QRect card = surface->geometry();
        // A row through the middle of the card keeps clear of its rounded corners.
        const int middle = 2 * card.center().y();
        const QColor border = Brand::cardBorder.resolve(scheme);
        const QColor canvas = Brand::canvasFill.resolve(scheme);
        EXPECT_TRUE(near(image.pixelColor(2 * card.left(), middle), border, 4));
        // A QRect's right() is its last column, not the one after it. A card from 20 to 280 has
        // right() 279, and its outermost pixel is 559.
        EXPECT_TRUE(near(image.pixelColor(2 * card.right() + 1, middle), border, 4));
        // Two points in from the edge, the border is passed and the card's own fill must show.
        EXPECT_TRUE(near(image.pixelColor(2 * card.left() + 4, middle), Brand::cardShade.resolve(scheme)));
        // Beyond the shadow's reach the canvas; just below the card a faint shade of it.
        EXPECT_TRUE(near(image.pixelColor(2 * card.left() - 8, middle), canvas, 1));
        // bottom() is the last row as well, so one more is the first row outside the card; its
        // second pixel is taken.
        const QColor below = image.pixelColor(2 * card.center().x(), 2 * (card.bottom() + 1) + 1);
        // Wide enough for a faint shade, yet too narrow for a heavy shadow.
        EXPECT_TRUE(near(below, canvas, 20));
        if (scheme == ColorScheme::light) {  // black at 4 % hardly shows on the dark canvas
            EXPECT_LT(below.lightness(), canvas.lightness());
        }
        // The columns must match exactly, since any room kept inside the card for its shadow would
        // move its edge away from the banner's.
        EXPECT_EQ(banner->geometry().left(), card.left());
        EXPECT_EQ(banner->geometry().right(), card.right());
    }
    Appearance::instance().setChoice(std::nullopt);
}

// The shadow stands beneath its card: where the card is, shown while the card
// is, moved with it to another parent and gone with it; a wrapper as large as
// its card cuts none of it off.
TEST(Layout, ShadowFollowsItsCard)
{
    QWidget first;
    QWidget second;
    // Placed by hand with no layout, so that later moves come from the test alone.
    auto* surface = new CardSurface(18, 16, &first);
    surface->setGeometry(40, 30, 200, 100);
    first.resize(400, 300);
    second.resize(400, 300);
    first.show();
    second.show();
    QCoreApplication::processEvents();
    // Looks at direct children only: the shadow has to be a sibling of the card, because a child
    // of the card would be clipped to it.
    const auto shadowIn = [](const QWidget& parent) {
        return parent.findChild<QWidget*>(QStringLiteral("surfaceShadow"), Qt::FindDirectChildrenOnly);
    };
    QWidget* shadow = shadowIn(first);
    // Stops the test here, as the shadow is dereferenced from now on.
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_TRUE(shadow->geometry().contains(surface->geometry()));
    // Containing the card would also hold for a shadow of equal size; this asks that it really
    // reaches below.
    EXPECT_GT(shadow->geometry().bottom(), surface->geometry().bottom());

    // No events are processed between these steps and their checks, so the shadow has to follow at
    // once.
    surface->move(60, 50);
    EXPECT_TRUE(shadow->geometry().contains(surface->geometry()));
    surface->hide();
    EXPECT_FALSE(shadow->isVisible());
    surface->show();
    EXPECT_TRUE(shadow->isVisible());

    // In a wrapper of its own size the shadow stands beside the wrapper, and follows it.
    auto* wrapper = new QWidget(&second);
    auto* wrapping = new QVBoxLayout(wrapper);
    wrapping->setContentsMargins(0, 0, 0, 0);
    // Adding the card to this layout moves it out of the first window, as the wrapper becomes its
    // parent.
    wrapping->addWidget(surface);
    wrapper->setGeometry(40, 30, 200, 100);
    wrapper->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(shadowIn(first), nullptr);
    // The same object as before: the shadow is moved along and not replaced, which is why the old
    // pointer may still be used below.
    EXPECT_EQ(shadowIn(second), shadow);
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_TRUE(shadow->geometry().contains(wrapper->geometry()));
    // The card's position inside the wrapper doesn't change here, so the shadow can't rely on the
    // card's own move events.
    wrapper->move(100, 120);
    EXPECT_TRUE(shadow->geometry().contains(wrapper->geometry()));
    // The card isn't hidden itself, only through its parent, and the shadow beside the wrapper
    // must still go.
    wrapper->hide();
    EXPECT_FALSE(shadow->isVisible());

    delete surface;
    // Carries out any deletion that was put off with deleteLater; processEvents would leave such
    // events waiting here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shadowIn(second), nullptr);
}

// No shadow is drawn where its card is not: a card (or a primary button)
// hidden before it was ever on screen, a card that is a window of its own (a sheet over the window it
// belongs to), a card in a dialog that closes, a card moved to another window
// and a card deleted take their shadows with them.
TEST(Layout, ShadowGoesWithItsCard)
{
    // Counts the shadows that are visible in one window. The search also goes down into dialogs
    // owned by that window, so the comparison with window() keeps their shadows out of the count.
    const auto shownShadows = [](const QWidget& window) {
        int shown = 0;
        for (const QWidget* shadow : window.findChildren<QWidget*>(QStringLiteral("surfaceShadow"))) {
            shown += shadow->isVisible() && shadow->window() == &window ? 1 : 0;
        }
        return shown;
    };

    // Hidden while its page was still being built, never laid out: a page that
    // opens without its welcome card, as the overview does once set up.
    {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        auto* welcome = new CardSurface(22, 20);
        column->addWidget(welcome);
        auto* figures = new CardSurface(18, 16);
        figures->setFixedHeight(80);
        column->addWidget(figures);
        auto* go = new StyledButton(ButtonKind::primary, QStringLiteral("Run Setup Assistant"));
        column->addWidget(go);
        column->addStretch(1);
        // Hidden before the page has a window or has ever been laid out, so neither has had a
        // place or been visible yet.
        welcome->hide();
        go->hide();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(page);
        window.resize(900, 700);
        window.show();
        QCoreApplication::processEvents();
        // Just the figures card: the other two casters are hidden, though their shadows may exist.
        EXPECT_EQ(shownShadows(window), 1);
        welcome->show();
        go->show();
        QCoreApplication::processEvents();
        // The figures, the welcome card and the primary button.
        EXPECT_EQ(shownShadows(window), 3);
    }

    // A card that is a window over its owner: no shadow in the owner, shown or closed.
    {
        QWidget owner;
        owner.resize(800, 600);
        owner.show();
        auto* sheet = new CardSurface(22, 20, &owner);
        // Makes the card a top-level window although its parent is still the owner, so a shadow
        // placed in the parent would stand there without a card.
        sheet->setWindowFlags(Qt::Dialog);
        sheet->resize(400, 300);
        // Needed even for a card that was visible, as changing the flags hides a widget.
        sheet->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(shownShadows(owner), 0);
        sheet->close();
        QCoreApplication::processEvents();
        EXPECT_EQ(shownShadows(owner), 0);
        // Put back into the owner, it casts its shadow there.
        sheet->setParent(&owner, Qt::Widget);
        sheet->setGeometry(40, 40, 300, 200);
        // A change of parent hides the widget, so it has to be shown again before it can cast a
        // shadow.
        sheet->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(shownShadows(owner), 1);
    }

    // A card inside a dialog: its shadow stays in the dialog and goes when it closes.
    {
        QWidget owner;
        owner.resize(800, 600);
        owner.show();
        // The guarded pointer turns null when the dialog is destroyed, which lets the test ask
        // about it after it has closed.
        QPointer<QDialog> dialog = new QDialog(&owner);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        // With no margins the card is as large as the dialog, so its shadow has no spare room
        // around it.
        layout->addWidget(new CardSurface(18, 16));
        dialog->resize(400, 300);
        dialog->show();
        QCoreApplication::processEvents();
        // The dialog is a child of the owner, so the search finds its shadow from here too; it
        // must count for the dialog alone.
        EXPECT_EQ(shownShadows(owner), 0);
        EXPECT_EQ(shownShadows(*dialog), 1);
        dialog->close();
        // Closing only schedules the deletion; this line carries it out, so that the pointer can
        // be checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull());
        EXPECT_EQ(shownShadows(owner), 0);
    }

    // Moved to another window, and deleted.
    {
        QWidget first;
        QWidget second;
        // Both windows are on screen before the card moves, so a shadow left in the first would be
        // seen and counted.
        for (QWidget* window : {&first, &second}) {
            window->resize(500, 400);
            window->show();
        }
        auto* card = new CardSurface(18, 16, &first);
        card->setGeometry(40, 40, 200, 120);
        card->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(shownShadows(first), 1);
        card->setParent(&second);
        card->setGeometry(60, 60, 200, 120);
        // The move to the second window has hidden the card; showing it brings back the card and
        // its shadow.
        card->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(shownShadows(first), 0);
        EXPECT_EQ(shownShadows(second), 1);
        delete card;
        EXPECT_EQ(shownShadows(second), 0);  // before the loop runs again
    }
}

TEST(Rendering, CapsuleBarFillsItsShare)
{
    // One row gives the progress and whether the bar is coloured near its left end and a little
    // past its middle.
    struct Case {
        double progress;
        bool leadingFilled;
        bool middleFilled;
    };
    // Half of 200 fills up to 100, so point 3 is coloured and point 120 isn't. 1.7 counts as full.
    // 0.001 would be only 0.2 points wide, yet point 3 must be coloured: any progress above zero
    // keeps a visible stub, while zero itself draws none.
    const Case cases[] = {{0.5, true, false}, {0, false, false}, {1.7, true, true}, {0.001, true, false}};
    for (const auto& c : cases) {
        CapsuleBar bar(c.progress, {Brand::danger}, 6);
        const QImage image = render(bar, {200, 6}, ColorScheme::light);
        const QColor fill = Brand::danger.resolve(ColorScheme::light);
        // Pixel 6 of 12 is the middle of the bar's height, clear of the rounded ends' upper and
        // lower edges.
        EXPECT_EQ(near(image.pixelColor(2 * 3, 6), fill, 12), c.leadingFilled) << c.progress;
        EXPECT_EQ(near(image.pixelColor(2 * 120, 6), fill, 12), c.middleFilled) << c.progress;
    }
}

TEST(Rendering, RingSweepsInAfterADelayThenFollowsChanges)
{
    RingGauge ring(1.4, 8, {Brand::positive});
    ring.resize(64, 64);
    // The first showing starts the sweep, which is why the animation is expected to be running
    // right after it.
    ring.show();
    // The ring uses this one animation for the first sweep and for later changes, so the reference
    // stays good for the whole test.
    QVariantAnimation& sweep = ring.animation();
    ASSERT_EQ(sweep.state(), QAbstractAnimation::Running);
    // The delay is part of the animation's own time, so the position can be set to a moment before
    // the arc begins to move.
    EXPECT_EQ(sweep.duration(), RingGauge::firstShowDelayMs + RingGauge::firstShowDurationMs);
    sweep.setCurrentTime(RingGauge::firstShowDelayMs / 2);
    EXPECT_DOUBLE_EQ(ring.displayed(), 0);  // still waiting
    sweep.setCurrentTime(sweep.duration());
    // The progress of 1.4 ends as exactly one full turn.
    EXPECT_DOUBLE_EQ(ring.displayed(), 1);  // clamped
    const QImage full = render(ring, {64, 64}, ColorScheme::light);
    // A stroke of 8 at the right side of a 64 point ring runs from 56 to 64; 60 is its middle, at
    // half height.
    EXPECT_TRUE(near(full.pixelColor(2 * 60, 2 * 32), Brand::positive.resolve(ColorScheme::light), 24));

    // Not a number counts as no progress, so the ring has to run back from full to empty.
    ring.setProgress(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(sweep.duration(), RingGauge::changeDurationMs);
    // One millisecond in, a ring that restarted from zero, or waited as it did at first, would be
    // told apart.
    sweep.setCurrentTime(1);
    EXPECT_GT(ring.displayed(), 0.9);  // a change starts from what is drawn, without delay
    double previous = ring.displayed();
    // Steps through the change and asks that the arc never grows: key values left from the first
    // sweep would make it jump up midway.
    for (int t = 40; t <= sweep.duration(); t += 40) {
        sweep.setCurrentTime(t);
        EXPECT_LE(ring.displayed(), previous) << t;  // nothing left over from the first sweep
        previous = ring.displayed();
    }
    // The steps of 40 may stop short of the end, so the last moment is set on its own.
    sweep.setCurrentTime(sweep.duration());
    EXPECT_DOUBLE_EQ(ring.displayed(), 0);
}

TEST(Rendering, SparklineWithOneValueDrawsNothing)
{
    // One value makes no line. Area and mark are asked for all the same, and neither may be drawn.
    Sparkline single({4}, Brand::sky, 2, true, true);
    const QImage image = render(single, {100, 40}, ColorScheme::dark);
    // Only the canvas colour.
    EXPECT_EQ(colourCount(image), 1);
    Sparkline series({2, 4, 3}, Brand::sky, 2, true, true);
    // The same settings with three values must draw, which shows that the blank picture came from
    // the single value.
    EXPECT_GT(colourCount(render(series, {100, 40}, ColorScheme::dark)), 3);
    Appearance::instance().setChoice(std::nullopt);
}

// Drawn, the mark on the last point leaves the frame's last column and row
// clear: no half dot at the right edge or on the baseline.
TEST(Rendering, SparklineMarkIsNotCutByTheFrame)
{
    // The first series ends on its highest value, the second on its lowest, so the mark is tried
    // in the upper and in the lower right corner.
    for (const std::vector<double>& values : {std::vector<double>{3, 5, 9}, std::vector<double>{9, 5, 0}}) {
        Sparkline line(values, Brand::sky, 1.75, false, true);
        const QImage image = render(line, {120, 30}, ColorScheme::light);
        const QColor ink = Brand::sky.resolve(ColorScheme::light);
        int edgeInk = 0;
        for (int y = 0; y < image.height(); ++y) {
            // Only pixels close to the full line colour count; a faint smoothed fringe in the last
            // column is let through.
            edgeInk += near(image.pixelColor(image.width() - 1, y), ink, 40) ? 1 : 0;
        }
        for (int x = 0; x < image.width(); ++x) {
            edgeInk += near(image.pixelColor(x, image.height() - 1), ink, 40) ? 1 : 0;
        }
        // The last value tells which of the two series failed.
        EXPECT_EQ(edgeInk, 0) << values.back();
    }
    Appearance::instance().setChoice(std::nullopt);
}

TEST(Rendering, StatusDotKeepsItsFrameAndRestartsItsHalo)
{
    StatusDot dot(Brand::positive, 8, true);
    // The dot is 8 across, but the frame is 18 to leave room for the halo, 5 points on each side.
    EXPECT_EQ(dot.sizeHint(), QSize(18, 18));
    dot.show();
    EXPECT_TRUE(dot.isPulsing());
    dot.setPulses(false);
    EXPECT_FALSE(dot.isPulsing());
    // Stopping also takes the phase back to the start, so no half-grown halo stays on the dot.
    EXPECT_DOUBLE_EQ(dot.phase(), 0);
    dot.setPulses(true);
    EXPECT_TRUE(dot.isPulsing());
    // Starts over from the beginning and doesn't go on from where it was stopped.
    EXPECT_DOUBLE_EQ(dot.phase(), 0);
    StatusDot still(Brand::positive, 8, false);
    still.show();
    EXPECT_FALSE(still.isPulsing());
}

TEST(Layout, ButtonsCardsAndStrips)
{
    StyledButton primary(ButtonKind::primary, QStringLiteral("Go"));
    const QFontMetricsF metrics(styleFont(TextStyle::callout, FontWeight::semibold));
    // A button outside a layout has no useful size until it is given the one it asks for.
    primary.resize(primary.sizeHint());
    // The capsule is the label plus 16 points on each side.
    EXPECT_NEAR(primary.shapeRect().width(), metrics.horizontalAdvance(QStringLiteral("Go")) + 32, 1e-6);

    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* wide = new StyledButton(ButtonKind::secondary, QStringLiteral("Go"));
    wide->setFullWidth(true);
    layout->addWidget(wide);
    host.resize(300, 60);
    host.show();
    layout->activate();
    // The default layout margins take a little of the 300; a button at its natural width would be
    // far below 250.
    EXPECT_GT(wide->shapeRect().width(), 250);

    auto* icon = StyledButton::icon(QStringLiteral("plus"), 28, &host);
    icon->resize(icon->sizeHint());
    EXPECT_EQ(icon->size(), QSize(28, 28));
    // The circle has its centre at (14, 14) and a radius of 14. The point (1, 1) is about 18.4
    // away, so it lies in the widget's square but outside the circle.
    EXPECT_FALSE(icon->shapeRect().contains(QPointF(1, 1)) &&
                 buttonShapeContains(ButtonKind::icon, icon->shapeRect(), {1, 1}));

    // Dividers stand between items: none for one, two for three.
    EXPECT_EQ(StatStrip({{QStringLiteral("a"), QStringLiteral("1")}}).dividerCount(), 0);
    EXPECT_EQ(StatStrip({{QStringLiteral("a"), QStringLiteral("1")},
                         {QStringLiteral("b"), QStringLiteral("2")},
                         {QStringLiteral("c"), QStringLiteral("3")}})
                  .dividerCount(),
              2);
    // No colour was given, so there is no dot to show.
    EXPECT_FALSE(SmallMetric(QStringLiteral("a"), QStringLiteral("1")).hasDot());
    EXPECT_EQ(MiniStat(QStringLiteral("a"), QStringLiteral("1")).valueView()->color(), SystemColors::primaryLabel);
}

// Where a capsule's label sits on its line: the label is centred in the shape.
qreal labelBaseline(const StyledButton& button, QWidget& host, FontWeight weight)
{
    // The weight has to be the one the button draws with, as the two kinds differ: medium for
    // secondary, semibold for primary.
    const QFontMetricsF metrics(styleFont(TextStyle::callout, weight));
    const QRectF text = button.textRect();
    // From the centre up by half the line is its top, then down by the ascent is the baseline.
    // With a centre at 32, a height of 20 and an ascent of 15 that is 32 - 10 + 15 = 37.
    return button.mapTo(&host, text.center()).y() - metrics.height() / 2 + metrics.ascent();
}

TEST(Layout, PrimaryAndSecondarySideBySideShareTheirMiddleAndBaseline)
{
    // With no alignment the layout may stretch a button to the height of the row; with one it
    // keeps its natural height. The shapes have to line up either way.
    for (const std::optional<Qt::Alignment> alignment : {std::optional<Qt::Alignment>{}, {Qt::AlignVCenter}}) {
        QWidget host;
        auto* row = new QHBoxLayout(&host);
        row->setContentsMargins(12, 12, 12, 12);
        auto* back = new StyledButton(ButtonKind::secondary, QStringLiteral("Back"));
        auto* finish = new StyledButton(ButtonKind::primary, QStringLiteral("Finish Setup"));
        row->addWidget(back, 0, alignment.value_or(Qt::Alignment{}));
        row->addStretch(1);
        row->addWidget(finish, 0, alignment.value_or(Qt::Alignment{}));
        // Also lays out the host, so the geometry below can be read without another step.
        const QImage image = render(host, QSize(320, 64), ColorScheme::light);

        // The widgets are their shapes (to the pixel), so a layout's edges are the shapes' edges.
        for (const StyledButton* button : {back, finish}) {
            const QRectF shape = button->shapeRect();
            const QRectF widget(button->rect());
            // Left and right may be off by less than one point together, which allows for a
            // fractional capsule in a widget of whole width.
            EXPECT_LT(std::abs(shape.left() - widget.left()) + std::abs(shape.right() - widget.right()), 1);
            EXPECT_LT(std::abs(shape.top() - widget.top()) + std::abs(shape.bottom() - widget.bottom()), 1);
        }
        EXPECT_EQ(back->x(), 12);
        // The last column inside the margin: 320 - 12 - 1 = 307.
        EXPECT_EQ(finish->geometry().right(), host.width() - 12 - 1);
        const auto middle = [&host](const StyledButton* b) { return b->mapTo(&host, b->shapeRect().center()).y(); };
        EXPECT_NEAR(middle(back), middle(finish), 0.5);
        // The fonts differ in weight and so may differ in metrics, which is why equal middles
        // alone wouldn't prove equal baselines.
        EXPECT_NEAR(labelBaseline(*back, host, FontWeight::medium), labelBaseline(*finish, host, FontWeight::semibold),
                    0.5);

        // The primary is drawn where it is, and its shadow still falls below it, outside the widget.
        const QPoint inside((finish->geometry().left() + 6) * 2, finish->geometry().center().y() * 2);
        // Six points in from the left lies before the label, so this is the dark fill and not the
        // white text.
        EXPECT_LT(qGray(image.pixel(inside)), 120);
        const QColor canvas = Brand::canvasFill.resolve(ColorScheme::light);
        const QPoint below((finish->geometry().center().x()) * 2, (finish->geometry().bottom() + 3) * 2);
        // Three rows below the button the canvas must be at least five grey levels darker, enough
        // to tell a shadow from rounding.
        EXPECT_LT(qGray(image.pixel(below)), qGray(canvas.rgb()) - 4);
        const QPoint belowBack(back->geometry().center().x() * 2, (back->geometry().bottom() + 3) * 2);
        // The secondary button casts no shadow, so the same spot below it is plain canvas.
        EXPECT_TRUE(near(image.pixelColor(belowBack), canvas));
    }
}

TEST(Layout, CapsuleSymbolSitsBeforeTheLabelAndIsDrawn)
{
    const QString label = QStringLiteral("Open Dashboard");
    // At full width there is spare room in the capsule, so the symbol must stay beside its label
    // and not drift to the edge.
    for (const bool fullWidth : {false, true}) {
        SCOPED_TRACE(fullWidth ? "full width" : "natural width");
        StyledButton plain(ButtonKind::primary, label);
        StyledButton withSymbol(ButtonKind::primary, label, QStringLiteral("rectangle.grid.2x2.fill"));
        plain.setFullWidth(fullWidth);
        withSymbol.setFullWidth(fullWidth);
        // Wider by the gap and the symbol itself, hence more than the gap alone.
        EXPECT_GT(withSymbol.sizeHint().width(), plain.sizeHint().width() + buttonSymbolSpacing);
        const QSize size = fullWidth ? QSize(300, withSymbol.sizeHint().height()) : withSymbol.sizeHint();
        withSymbol.resize(size);
        const QRectF symbol = withSymbol.symbolRect();
        const QRectF text = withSymbol.textRect();
        // The rectangles below mean nothing if the symbol has no place, so the test ends here in
        // that case.
        ASSERT_FALSE(symbol.isEmpty());
        EXPECT_TRUE(withSymbol.shapeRect().contains(symbol));
        EXPECT_NEAR(text.left() - symbol.right(), buttonSymbolSpacing, 1e-6);
        // The symbol and the label together sit in the middle of the capsule.
        const QFontMetricsF metrics(styleFont(TextStyle::callout, FontWeight::semibold));
        // The group runs from the symbol's left edge to the end of the label. That end is measured
        // with the font, as the text rectangle may be wider than its words.
        const qreal groupCentre = (symbol.left() + text.left() + metrics.horizontalAdvance(label)) / 2;
        EXPECT_NEAR(groupCentre, withSymbol.shapeRect().center().x(), 1);

        // Something white is drawn where the symbol goes; without a symbol,
        // nothing is drawn before the text.
        plain.resize(size);
        // Counts the light pixels in an area given in points; a grey above 200 is taken as white,
        // which leaves the fill out.
        const auto whiteIn = [](const QImage& image, const QRectF& area) {
            int count = 0;
            // The image is drawn at twice the size.
            const QRect box = QRectF(area.topLeft() * 2, area.size() * 2).toAlignedRect();
            // A QRect's bottom() and right() belong to it, so both loops include them.
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    count += qGray(image.pixel(x, y)) > 200 ? 1 : 0;
                }
            }
            return count;
        };
        EXPECT_GT(whiteIn(render(withSymbol, size, ColorScheme::dark), symbol), 4);
        const QRectF shape = plain.shapeRect();
        // Where the label must begin when it is centred alone: half its advance to the left of the
        // middle.
        const qreal plainTextLeft = shape.center().x() - metrics.horizontalAdvance(label) / 2;
        // The strip starts 2 points inside the capsule and ends 2 before the label, so neither the
        // rim nor the first letter counts. With a left edge of 0 and a label at 16 it runs from 2
        // to 14.
        EXPECT_EQ(
            whiteIn(render(plain, size, ColorScheme::dark),
                    QRectF(shape.left() + 2, shape.top() + 2, plainTextLeft - shape.left() - 4, shape.height() - 4)),
            0);
    }
    // Icon buttons have no room for a second symbol.
    auto* icon = StyledButton::icon(QStringLiteral("plus"), 28);
    icon->setSymbol(QStringLiteral("gearshape"));
    EXPECT_TRUE(icon->symbol().isEmpty());
    // It was made without a parent, so nothing else would delete it.
    delete icon;
}

TEST(Layout, AmpersandsInALabelAreShownAndMakeNoMnemonic)
{
    StyledButton button(ButtonKind::secondary, QStringLiteral("Budgets & Alerts"));
    // Qt reads a single ampersand in a button's text as the mark of a shortcut letter; callers
    // must get back the label as they gave it.
    EXPECT_EQ(button.label(), QStringLiteral("Budgets & Alerts"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Budgets & Alerts"));
    EXPECT_TRUE(button.shortcut().isEmpty());
    const QFontMetricsF metrics(styleFont(TextStyle::callout, FontWeight::medium));
    button.resize(button.sizeHint());
    // The plain label plus 14 points on each side. Measuring the doubled form would make the
    // capsule one ampersand too wide.
    EXPECT_NEAR(button.shapeRect().width(), metrics.horizontalAdvance(QStringLiteral("Budgets & Alerts")) + 28, 1e-6);
    // Each ampersand is doubled on its own, so a pair becomes four.
    EXPECT_EQ(escapeMnemonics(QStringLiteral("A & B && C")), QStringLiteral("A && B &&&& C"));
}

TEST(Layout, CardIsFullWidthAndPadsItsContent)
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a padding value the content goes right up to the card's edge, as needed for rows
    // that span it.
    auto* flush = new CardSurface(12, std::nullopt);
    auto* flushContent = new QWidget;
    flushContent->setFixedSize(40, 20);
    flush->contentLayout()->addWidget(flushContent);
    auto* paddedContent = new QWidget;
    paddedContent->setFixedSize(40, 20);
    // Must come before the local named card below, which hides this helper for the rest of the
    // test.
    auto* padded = card(paddedContent, 12, 16);
    layout->addWidget(flush);
    layout->addWidget(padded);
    layout->addStretch(1);
    host.resize(400, 300);
    host.show();
    layout->activate();
    // The layout has no margins, so the card must take all 400 points although its content is only
    // 40 wide.
    EXPECT_EQ(flush->width(), 400);
    const QRectF card = flush->cardRect();
    EXPECT_NEAR(flushContent->x(), card.left(), 1);
    EXPECT_NEAR(flushContent->y(), card.top(), 1);
    // Measured from the card's rectangle, so the 16 points are padding alone. The tolerance of 1
    // covers whole widget positions.
    EXPECT_NEAR(paddedContent->x(), padded->cardRect().left() + 16, 1);
    EXPECT_NEAR(paddedContent->y(), padded->cardRect().top() + 16, 1);
}

TEST(Layout, MetricTileIsTallEnoughAndShrinksLongValues)
{
    // The amount is far too long for a tile 170 wide, which forces the value down to its smallest
    // scale.
    MetricTile tile(QStringLiteral("Balance"), QStringLiteral("$123,456,789,012.34"), QStringLiteral("detail"),
                    QStringLiteral("creditcard.fill"), Brand::instrument, true);
    tile.resize(170, 100);
    tile.show();
    tile.layout()->activate();
    // Taller than the 100 it was given: the minimum height has to win over the requested size.
    EXPECT_GE(tile.column()->height(), 117);
    // The last argument marks the value as muted, which gives it the secondary label colour.
    EXPECT_EQ(tile.valueView()->color(), SystemColors::secondaryLabel);
    // 26 times 0.6 is 15.6, rounded to 16 whole pixels.
    EXPECT_EQ(tile.valueView()->fittedFont().pixelSize(), 16);  // 0.6 of 26, then elided
}

TEST(Layout, HeaderAndEmptyStateWrapInsteadOfTruncating)
{
    const QString longText = QStringLiteral("A long explanation that needs several lines to be read in full by the "
                                            "person looking at this card, and so must wrap.");
    CardHeader header(QStringLiteral("Title"), longText);
    ASSERT_NE(header.subtitleView(), nullptr);
    EXPECT_TRUE(header.subtitleView()->wraps());
    // Without a subtitle no view is made, so callers have to check for null.
    EXPECT_EQ(CardHeader(QStringLiteral("Title"), std::nullopt).subtitleView(), nullptr);

    const QString message3 = QStringLiteral("Paste an API key in Settings to see balance, spend and limits. Keys stay "
                                            "in the system keyring and never leave this computer.");
    auto* empty = new EmptyStateView(QStringLiteral("key"), QStringLiteral("Nothing"), message3, Brand::instrument,
                                     new StyledButton(ButtonKind::primary, QStringLiteral("Add")));
    // The holder now owns the view; the raw pointer stays good for as long as page lives.
    auto page = holder(empty);
    page->resize(460, 300);
    page->show();
    page->layout()->activate();
    TextView* message = empty->messageView();
    // The page is 460 wide, but lines of text are kept to a narrower measure.
    EXPECT_LE(message->width(), emptyStateMessageWidth);
    // The height the text needs when wrapped at the actual width; 1000 is just tall enough not to
    // limit it.
    const QRectF needed = QFontMetricsF(message->font())
                              .boundingRect(QRectF(0, 0, message->width(), 1000), Qt::TextWordWrap, message3);
    EXPECT_GE(message->height(), needed.height());
    // More than two lines, which shows that the text did wrap and the comparison above wasn't met
    // by a single line.
    EXPECT_GT(message->height(), QFontMetricsF(message->font()).height() * 2);
}

TEST(Layout, OutsideTextIsNeverMarkup)
{
    const QString name = QStringLiteral("<img src=x> <b>key</b>");
    TextView view(name);
    EXPECT_EQ(view.text(), name);
    // The width of the whole string with its tags. Read as markup, only the word key would be
    // measured. The advance is rounded up, since a width cut to whole points would clip the last
    // letter.
    EXPECT_EQ(view.sizeHint().width(),
              static_cast<int>(std::ceil(QFontMetricsF(view.font()).horizontalAdvance(name))));
    StatusPill pill(name, Brand::positive);
    // The name read out by assistive tools carries the text unchanged as well.
    EXPECT_EQ(pill.accessibleName(), QStringLiteral("Status: ") + name);
}

}  // namespace
}  // namespace tallyglass

namespace tallyglass {
namespace {

// Sends a press and a release straight to the widget, so the click has been handled when this
// returns. The release lists no button as held, because the left one has just gone up.
void click(QWidget& widget, QPointF at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &release);
}

TEST(Interaction, IconButtonAnswersOnlyInsideItsCircle)
{
    auto* button = StyledButton::icon(QStringLiteral("plus"), 28);
    // The button has no parent, so this pointer deletes it at the end of the test.
    std::unique_ptr<QWidget> owner(button);
    button->resize(28, 28);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    // Inside the square widget but outside the circle, so the press must be ignored.
    click(*button, {1, 1});
    EXPECT_EQ(clicks, 0);
    click(*button, {14, 14});
    EXPECT_EQ(clicks, 1);
}

TEST(Interaction, HoverFadesInAndOut)
{
    StyledButton button(ButtonKind::secondary, QStringLiteral("Open"));
    button.resize(button.sizeHint());
    button.show();
    // The three points are the local, window and global positions; they are equal here as only the
    // fact of entering counts.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&button, &enter);
    // The same animation serves both directions, so the reference is used again after the pointer
    // has left.
    QVariantAnimation& fade = button.hoverAnimation();
    ASSERT_EQ(fade.state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade.duration(), 140);
    EXPECT_DOUBLE_EQ(button.hoverProgress(), 0);  // a fade, not a jump
    fade.setCurrentTime(fade.duration());
    EXPECT_DOUBLE_EQ(button.hoverProgress(), 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    // Leaving runs the fade back to zero; jumping to its end spares the test the wait.
    fade.setCurrentTime(fade.duration());
    EXPECT_DOUBLE_EQ(button.hoverProgress(), 0);
}

}  // namespace
}  // namespace tallyglass
