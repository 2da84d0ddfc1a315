/*
 * Checks the design colours, the light or dark choice and the drawing of standard controls, by
 * fixed values and by contrast ratios. The tests of plain colours resolve each one with an
 * explicit scheme and need no widget. The drawing tests set a scheme on the shared Appearance,
 * build a control on a card, paint it into an image and measure sampled pixels against the card.
 * The choice and the application's palette outlive a test, so whatever sets a choice must clear it
 * with std::nullopt at its end, and a widget is made after the scheme it is drawn in is set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOption>

#include "ui/design/Appearance.hpp"
#include "ui/design/ControlStyle.hpp"
#include "ui/design/Brand.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/GalleryTest.hpp"
#include "ui/design/ToggleSwitch.hpp"

namespace tallyglass {
namespace {

TEST(Palette, ColoursResolvePerAppearance)
{
    struct Case {
        AdaptiveColor color;
        QRgb dark;
        QRgb light;
    };
    const Case cases[] = {
        {Brand::positive, 0xFF86D4A0, 0xFF246440},
        {Brand::filledChipGlyph, 0xFF17171A, 0xFFFFFFFF},
        {Brand::accent, 0xFFC0CEAC, 0xFF536447},
        {Brand::indigo(), 0xFF8A9BFF, 0xFF2C43B5},
        {Brand::primaryActionHoverFill, 0xFF4A5B40, 0xFF3B4932},
    };
    for (const auto& c : cases) {
        // The packed values are alpha, red, green, blue, and rgba() keeps the alpha, so a colour
        // that turned translucent fails here even with its hue unchanged.
        EXPECT_EQ(c.color.resolve(ColorScheme::dark).rgba(), c.dark);
        EXPECT_EQ(c.color.resolve(ColorScheme::light).rgba(), c.light);
    }
    // The same colour read as fractions, to catch a mix-up of channels or scale: 0x24 is 36 and 36
    // / 255 = 0.1412, 0x64 gives 100 / 255 = 0.3922, 0x40 gives 64 / 255 = 0.2510.
    const QColor light = Brand::positive.resolve(ColorScheme::light);
    EXPECT_NEAR(light.redF(), 0.1412, 1e-4);
    EXPECT_NEAR(light.greenF(), 0.3922, 1e-4);
    EXPECT_NEAR(light.blueF(), 0.2510, 1e-4);
}

TEST(Palette, AccentIsTheInstrumentItself)
{
    // Compares addresses, not values: the two names must be one object, and a copy with equal
    // colours would fail.
    EXPECT_EQ(&Brand::accent, &Brand::instrument);
}

TEST(Palette, SeriesWrapsBothWays)
{
    // The series repeats every six colours in both directions. Since -1 % 6 is -1 in C++, a bare
    // remainder would index before the array; the wrapped index for -1 and for -7 has to be 5, and
    // for -6 it has to be 0.
    const std::pair<int, AdaptiveColor> cases[] = {
        {0, Brand::instrument}, {5, Brand::rose},        {6, Brand::instrument}, {7, Brand::sky},
        {-1, Brand::rose},      {-6, Brand::instrument}, {-7, Brand::rose},      {12, Brand::instrument},
    };
    for (const auto& [index, expected] : cases) {
        EXPECT_EQ(Brand::seriesColor(index), expected) << index;
    }
    // The lowest int has no positive counterpart, so wrapping by negation would overflow. This
    // only holds the two functions to the same answer at that extreme; it doesn't say which colour
    // it is.
    EXPECT_EQ(Brand::seriesColor(std::numeric_limits<int>::min()),
              Brand::series[Brand::seriesIndex(std::numeric_limits<int>::min())]);
}

TEST(Palette, OpacityMultipliesAlpha)
{
    // Opacity scales the alpha and rounds: 0.12 * 255 = 30.6, so 31.
    EXPECT_EQ(Brand::warning.resolve(ColorScheme::dark, 0.12).alpha(), 31);
    // Half of an opaque colour would be about 128. 109 shows that the label has an alpha of its
    // own, which is multiplied rather than replaced.
    EXPECT_EQ(SystemColors::primaryLabel.resolve(ColorScheme::light, 0.5).alpha(), 109);
    // An opacity above 1 is held at fully opaque instead of overflowing the channel.
    EXPECT_EQ(Brand::warning.resolve(ColorScheme::dark, 7).alpha(), 255);
}

TEST(Appearance, ChoiceWinsOverDesktop)
{
    // Without a choice the desktop decides; with one, the desktop is ignored in both directions.
    EXPECT_EQ(effectiveScheme(std::nullopt, ColorScheme::dark), ColorScheme::dark);
    EXPECT_EQ(effectiveScheme(ColorScheme::light, ColorScheme::dark), ColorScheme::light);
    EXPECT_EQ(effectiveScheme(ColorScheme::dark, ColorScheme::light), ColorScheme::dark);
    EXPECT_EQ(schemeFromPortalValue(1), ColorScheme::dark);
    EXPECT_EQ(schemeFromPortalValue(2), ColorScheme::light);
    // Zero states no preference and 7 is no known value. Both give no scheme rather than a
    // default, which leaves the decision to the caller.
    EXPECT_EQ(schemeFromPortalValue(0), std::nullopt);
    EXPECT_EQ(schemeFromPortalValue(7), std::nullopt);
    // A round trip: the palettes made here must be recognised as the scheme they were made for.
    EXPECT_EQ(schemeFromPalette(paletteFor(ColorScheme::dark)), ColorScheme::dark);
    EXPECT_EQ(schemeFromPalette(paletteFor(ColorScheme::light)), ColorScheme::light);
}

TEST(Appearance, SwitchRecoloursApplicationAndCurrent)
{
    auto& appearance = Appearance::instance();
    appearance.setChoice(ColorScheme::dark);
    EXPECT_EQ(Appearance::current(), ColorScheme::dark);
    EXPECT_EQ(Brand::cardShade.resolved().rgb(), 0xFF2D2D2Fu);
    // Setting the choice must reach the application's palette too, not just colours resolved
    // through the appearance.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Brand::canvasFill.resolve(ColorScheme::dark));
    appearance.setChoice(ColorScheme::light);
    EXPECT_EQ(Brand::cardShade.resolved().rgb(), 0xFFF6F5F2u);
    appearance.setChoice(std::nullopt);
    // Clearing the choice goes back to the desktop's scheme, not to the one chosen last.
    EXPECT_EQ(Appearance::current(), appearance.desktopScheme());
}

TEST(Appearance, PalettesTheApplicationOnlyWhenTheSchemeMoves)
{
    auto& appearance = Appearance::instance();
    // The cases are written relative to the desktop's scheme, so they hold on a light desktop and
    // on a dark one.
    const ColorScheme desktop = appearance.desktopScheme();
    const ColorScheme other = desktop == ColorScheme::light ? ColorScheme::dark : ColorScheme::light;
    // A palette the appearance never makes shows whether it was set again.
    QPalette marker = paletteFor(desktop);
    marker.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
    // What counts is the scheme in effect, not the choice: going from the desktop's own scheme to
    // no choice changes the choice but not the scheme, so the palette must stay. From the other
    // scheme to no choice, the scheme does move.
    const struct {
        std::optional<ColorScheme> from;
        std::optional<ColorScheme> to;
        bool repalettes;
    } cases[] = {
        {desktop, desktop, false}, {desktop, std::nullopt, false}, {std::nullopt, desktop, false},
        {desktop, other, true},    {other, std::nullopt, true},
    };
    for (const auto& c : cases) {
        appearance.setChoice(c.from);
        // The marker goes in after the first choice, which may itself set a palette and would wipe
        // it out, and before the second, whose effect is measured.
        QApplication::setPalette(marker);
        appearance.setChoice(c.to);
        const QColor window = QApplication::palette().color(QPalette::Window);
        EXPECT_EQ(window != marker.color(QPalette::Window), c.repalettes) << c.repalettes;
        if (c.repalettes) {
            EXPECT_EQ(window, Brand::canvasFill.resolve(Appearance::current()));
        }
    }
    appearance.setChoice(std::nullopt);
    // Clearing the choice sets no palette when the scheme is already the desktop's, so it can't be
    // relied on to remove a marker; the real palette is put back directly.
    QApplication::setPalette(paletteFor(Appearance::current()));
}

TEST(ControlStyle, OutlinesStandOutFromCardsAndCanvas)
{
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (const AdaptiveColor& under : {Brand::cardShade, Brand::canvasFill}) {
            // 3:1 is the usual accessibility minimum for the edges of controls, lower than the
            // 4.5:1 asked of text.
            EXPECT_GE(contrastRatio(controlOutline.resolve(scheme), under.resolve(scheme)), 3.0)
                << (scheme == ColorScheme::dark ? "dark" : "light");
        }
    }
    // Fixed points for the measure the other tests rely on: black on white is (1 + 0.05) / (0 +
    // 0.05) = 21, with the darker colour given first. The mid grey falls just short of 4.5, which
    // a ratio taken without linearising the channels would miss.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
}

const char* schemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? "dark" : "light";
}

// The colours texts are drawn in to tell a state or to stand back: each reads
// at 4.5:1 or better on a card and on the canvas, light and dark.
TEST(Contrast, StatusAndSecondaryTextsReadOnCardsAndCanvas)
{
    const struct {
        const char* name;
        AdaptiveColor color;
    } texts[] = {
        {"secondary", SystemColors::secondaryLabel},
        {"supporting ink", Brand::supportingInk},
        {"positive", Brand::positive},
        {"warning", Brand::warning},
        {"danger", Brand::danger},
        {"amber", Brand::amber},
        {"accent", Brand::accent},
    };
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (const AdaptiveColor& under : {Brand::cardShade, Brand::canvasFill}) {
            const QColor surface = under.resolve(scheme);
            for (const auto& text : texts) {
                // An ink may be translucent, so it is first blended onto the surface; the ratio is
                // then that of the colour seen, and the same ink can differ between card and
                // canvas.
                const QColor ink = test::composited(text.color.resolve(scheme), surface);
                EXPECT_GE(contrastRatio(ink, surface), 4.5)
                    << text.name << " " << schemeName(scheme) << " " << ink.name().toStdString() << " on "
                    << surface.name().toStdString();
            }
        }
    }
}

TEST(Contrast, AnOffSwitchStandsOutFromItsCard)
{
    auto& appearance = Appearance::instance();
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        appearance.setChoice(scheme);
        ToggleSwitch toggle;
        toggle.resize(toggle.sizeHint());
        QImage image(toggle.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Brand::cardShade.resolve(scheme));
        // Leaving out DrawWindowBackground keeps the card colour filled in above wherever the
        // switch paints nothing.
        toggle.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Off, the knob sits at the leading end; the trailing end is bare track.
        const QColor track = image.pixelColor(toggle.width() - 6, toggle.height() / 2);
        EXPECT_GE(contrastRatio(track, Brand::cardShade.resolve(scheme)), 3.0)
            << schemeName(scheme) << " " << track.name().toStdString();
    }
    appearance.setChoice(std::nullopt);
}

TEST(ControlStyle, StandardControlsDrawTheirEdgesInTheOutlineColour)
{
    auto& appearance = Appearance::instance();
    struct Control {
        const char* name;
        // Makes the control as a child of the card it is given, which then owns and deletes it.
        std::function<QWidget*(QWidget*)> make;
        // A point on the control's edge, halfway down its left side.
        std::function<QPoint(QWidget*)> edge;
    };
    // Points are in the control's own coordinates. They serve for the card's image as well because
    // the control stays at the card's top left corner.
    const auto leftEdge = [](QWidget* w) { return QPoint(0, w->height() / 2); };
    const Control controls[] = {
        {"check box", [](QWidget* p) -> QWidget* { return new QCheckBox(QStringLiteral("Stop on low battery"), p); },
         [](QWidget* w) {
             // A check box's outline is around its indicator, not the whole widget, so the style
             // is asked where the indicator lies.
             QStyleOptionButton option;
             option.initFrom(w);
             const QRect box = w->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, w);
             return QPoint(box.left(), box.center().y());
         }},
        {"text field", [](QWidget* p) -> QWidget* { return new QLineEdit(p); }, leftEdge},
        {"push button", [](QWidget* p) -> QWidget* { return new QPushButton(QStringLiteral("Scan Now"), p); },
         leftEdge},
    };
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        appearance.setChoice(scheme);
        for (const Control& control : controls) {
            QWidget card;
            QPalette palette = card.palette();
            // The card must paint its own shade; otherwise the control would be drawn on the
            // window colour and measured against a ground it isn't on.
            palette.setColor(QPalette::Window, Brand::cardShade.resolve(scheme));
            card.setPalette(palette);
            card.setAutoFillBackground(true);
            QWidget* widget = control.make(&card);
            // Widens to at least 120 pixels; the zero height leaves the hinted height as it is.
            widget->resize(widget->sizeHint().expandedTo(QSize(120, 0)));
            card.resize(widget->size());
            const QImage image = card.grab().toImage();
            // The grabbed image is in device pixels: at a ratio of 2 the point (0, 15) is read at
            // (0, 30).
            const QColor edge = image.pixelColor((QPointF(control.edge(widget)) * image.devicePixelRatio()).toPoint());
            EXPECT_GE(contrastRatio(edge, Brand::cardShade.resolve(scheme)), 3.0)
                << control.name << (scheme == ColorScheme::dark ? " dark " : " light ") << edge.name().toStdString();
        }
    }
    // The checks are EXPECT, which carry on after a failure, so this reset is still reached. An
    // ASSERT would return early and leave its scheme to later tests.
    appearance.setChoice(std::nullopt);
}

// A text field and a picker are rounded as the design's own controls: their
// corners show the card, their edges the outline.
TEST(ControlStyle, FieldsAndPickersAreRounded)
{
    auto& appearance = Appearance::instance();
    const struct {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
    } controls[] = {
        {"text field", [](QWidget* p) -> QWidget* { return new QLineEdit(p); }},
        {"picker",
         [](QWidget* p) -> QWidget* {
             auto* picker = new QComboBox(p);
             picker->addItems({QStringLiteral("Balance remaining"), QStringLiteral("Icon only")});
             return picker;
         }},
    };
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        appearance.setChoice(scheme);
        const QColor cardColor = Brand::cardShade.resolve(scheme);
        for (const auto& control : controls) {
            QWidget card;
            QPalette palette = card.palette();
            palette.setColor(QPalette::Window, cardColor);
            card.setPalette(palette);
            card.setAutoFillBackground(true);
            QWidget* widget = control.make(&card);
            widget->resize(widget->sizeHint().expandedTo(QSize(160, 0)));
            card.resize(widget->size());
            const QImage image = card.grab().toImage();
            const qreal ratio = image.devicePixelRatio();
            // One pixel in from both sides still lies outside a rounded corner's curve. A ratio of
            // 1 means equal colours, so below 1.1 is the card, give or take smoothing.
            const QColor corner = image.pixelColor(QPoint(1, 1) * ratio);
            EXPECT_LT(contrastRatio(corner, cardColor), 1.1)
                << control.name << " corner " << corner.name().toStdString();
            const QColor edge = image.pixelColor((QPointF(0, widget->height() / 2.0) * ratio).toPoint());
            EXPECT_GE(contrastRatio(edge, cardColor), 3.0) << control.name << " edge " << edge.name().toStdString();
        }
    }
    appearance.setChoice(std::nullopt);
}

// A picker is wide enough for its longest item to show whole beside its
// chevron, not clipped at its last letter.
TEST(ControlStyle, APickerShowsItsLongestItemWhole)
{
    Appearance::instance().setChoice(ColorScheme::light);
    QComboBox picker;
    const QString longest = QStringLiteral("Balance remaining");
    picker.addItems({QStringLiteral("Icon only"), longest});
    picker.setCurrentIndex(1);
    // The hint is taken after the items are added, since their texts are what it has to make room
    // for.
    picker.resize(picker.sizeHint());
    QStyleOptionComboBox option;
    // Copies only what any widget has, such as its rectangle and font; the combo box's text has to
    // be set by hand.
    option.initFrom(&picker);
    option.currentText = longest;
    const QRect text =
        picker.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &picker);
    // The label is drawn a pixel inside the field on each side, and clipped to it.
    EXPECT_GE(text.width() - 2, std::ceil(QFontMetricsF(picker.font()).horizontalAdvance(longest)));
    Appearance::instance().setChoice(std::nullopt);
}

// A field pads its text as the design's outlined button pads its label: the
// text starts as far inside the rounded edge, and the field is as tall as its
// text with the same room above and below.
TEST(ControlStyle, FieldsPadTheirTextAsButtonsPadTheirLabels)
{
    Appearance::instance().setChoice(ColorScheme::light);
    // The shape around an empty label is nothing but padding, both sides together, so half of it
    // is the padding of one side.
    const QSizeF padding = buttonShapeSize(ButtonKind::secondary, QSizeF(0, 0)) / 2;
    const struct {
        const char* name;
        std::function<void(QLineEdit&)> set;
    } fields[] = {
        {"plain", [](QLineEdit&) {}},
        {"key", [](QLineEdit& field) { field.setEchoMode(QLineEdit::Password); }},
        {"filter", [](QLineEdit& field) { field.setClearButtonEnabled(true); }},
    };
    for (const auto& kind : fields) {
        QLineEdit field;
        kind.set(field);
        field.setText(QStringLiteral("Sonnet"));
        field.resize(field.sizeHint().expandedTo(QSize(220, 0)));
        field.show();
        // Setting the text leaves the caret at its end. Moved to position 0 it marks where the
        // text starts, and the input method query then gives that place in the field's
        // coordinates.
        field.setCursorPosition(0);
        const QRect cursor = field.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        EXPECT_NEAR(cursor.center().x(), padding.width(), 1) << kind.name;
        // The height is the font's line height plus the padding above and below, within a pixel
        // for rounding.
        EXPECT_NEAR(field.sizeHint().height(), QFontMetricsF(field.font()).height() + 2 * padding.height(), 1)
            << kind.name;
    }
    Appearance::instance().setChoice(std::nullopt);
}

}  // namespace
}  // namespace tallyglass
