/*
 * Turns symbol names into glyphs of an icon font and paints them as scalable outlines. Callers
 * reach the drawing in three ways: directly, through a QIcon, or through a small widget, and each
 * of them ends in paintSymbol, which looks the name up in a sorted table and asks for the font
 * family. The first such request registers the font, so the Qt application object must exist by
 * then. One kind of icon keeps the name and the adaptive colour and draws again on each paint,
 * while the other holds finished pixmaps in a fixed colour.
 */
#include "ui/design/Symbols.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tallyglass {

namespace {

// Names on the left, Material Icons glyphs on the right (glyph name in the comment).
constexpr std::array symbolGlyphs = std::to_array<SymbolGlyph>({
    {"arrow.clockwise", 0xe5d5},                     // refresh
    {"arrow.counterclockwise", 0xe166},              // undo
    {"arrow.down.circle", 0xf181},                   // arrow_circle_down
    {"arrow.down.right", 0xf1e4},                    // south_east
    {"arrow.down.to.line", 0xe258},                  // vertical_align_bottom
    {"arrow.right", 0xf1df},                         // east
    {"arrow.triangle.branch", 0xe0b6},               // call_split
    {"arrow.up.arrow.down", 0xe8d5},                 // swap_vert
    {"arrow.up.right", 0xf1e1},                      // north_east
    {"arrow.up.to.line", 0xe25a},                    // vertical_align_top
    {"bell.and.waves.left.and.right.fill", 0xe7f7},  // notifications_active
    {"bell.badge", 0xe004},                          // notification_important
    {"bell.badge.fill", 0xe004},                     // notification_important
    {"bolt.horizontal.fill", 0xec1c},                // electric_bolt
    {"calendar", 0xe935},                            // calendar_today
    {"calendar.badge.exclamationmark", 0xe615},      // event_busy
    {"chart.line.downtrend.xyaxis", 0xe8e3},         // trending_down
    {"chart.line.uptrend.xyaxis", 0xe8e5},           // trending_up
    {"chart.xyaxis.line", 0xe6e1},                   // show_chart
    {"checkmark.circle.fill", 0xe86c},               // check_circle
    {"checkmark.seal.fill", 0xef76},                 // verified
    {"checkmark.shield.fill", 0xe8e8},               // verified_user
    {"chevron.down", 0xe5cf},                        // expand_more
    {"chevron.left", 0xe5cb},                        // chevron_left
    {"chevron.up", 0xe5ce},                          // expand_less
    {"circle", 0xe836},                              // radio_button_unchecked
    {"clock", 0xe8b5},                               // schedule
    {"clock.arrow.circlepath", 0xe889},              // history
    {"cpu", 0xe322},                                 // memory
    {"cpu.fill", 0xe322},                            // memory
    {"creditcard.fill", 0xe870},                     // credit_card
    {"cup.and.saucer", 0xefef},                      // coffee
    {"cup.and.saucer.fill", 0xefef},                 // coffee
    {"diamond.fill", 0xead5},                        // diamond
    {"doc.on.doc", 0xe14d},                          // content_copy
    {"dollarsign.arrow.circlepath", 0xeb70},         // currency_exchange
    {"ellipsis", 0xe5d3},                            // more_horiz
    {"envelope", 0xe0e1},                            // mail_outline
    {"exclamationmark.shield.fill", 0xf014},         // gpp_maybe
    {"exclamationmark.triangle", 0xf083},            // warning_amber
    {"exclamationmark.triangle.fill", 0xe002},       // warning
    {"externaldrive.badge.exclamationmark", 0xf057}, // sd_card_alert
    {"folder", 0xe2c8},                              // folder_open
    {"folder.fill", 0xe2c7},                         // folder
    {"gauge.with.dots.needle.100percent", 0xe9e4},   // speed
    {"gauge.with.dots.needle.67percent", 0xe9e4},    // speed
    {"gearshape", 0xe8b8},                           // settings
    {"gearshape.fill", 0xe8b8},                      // settings
    {"globe", 0xe894},                               // language
    {"hourglass", 0xe88b},                           // hourglass_empty
    {"hourglass.bottomhalf.filled", 0xea5c},         // hourglass_bottom
    {"info", 0xe88f},                                // info_outline
    {"info.circle", 0xe88f},                         // info_outline
    {"info.circle.fill", 0xe88e},                    // info
    {"key", 0xe73c},                                 // key
    {"key.fill", 0xe0da},                            // vpn_key
    {"key.horizontal", 0xe73c},                      // key
    {"key.horizontal.fill", 0xe0da},                 // vpn_key
    {"key.slash", 0xeb84},                           // key_off
    {"list.bullet.rectangle.fill", 0xe0ee},          // list_alt
    {"magnifyingglass", 0xe8b6},                     // search
    {"minus.circle.fill", 0xe15c},                   // remove_circle
    {"moon.stars.fill", 0xef44},                     // bedtime
    {"nosign", 0xe14b},                              // block
    {"person.crop.rectangle.stack", 0xe7fc},         // people_outline
    {"person.crop.rectangle.stack.fill", 0xe7fb},    // people
    {"plus", 0xe145},                                // add
    {"plus.circle", 0xe148},                         // add_circle_outline
    {"plus.circle.fill", 0xe147},                    // add_circle
    {"point.3.connected.trianglepath.dotted", 0xe9f4}, // hub
    {"power", 0xe8ac},                               // power_settings_new
    {"rectangle.expand.diagonal", 0xf1ce},           // open_in_full
    {"rectangle.grid.2x2.fill", 0xe9b0},             // grid_view
    {"server.rack", 0xe875},                         // dns
    {"slider.horizontal.3", 0xe429},                 // tune
    {"sparkles", 0xe65f},                            // auto_awesome
    {"speedometer", 0xe9e4},                         // speed
    {"square.stack.3d.up", 0xe53b},                  // layers
    {"square.stack.3d.up.fill", 0xe53b},             // layers
    {"sun.max.fill", 0xe430},                        // wb_sunny
    {"tag", 0xf05b},                                 // sell
    {"tag.fill", 0xf05b},                            // sell
    {"terminal.fill", 0xeb8e},                       // terminal
    {"trash", 0xe92e},                               // delete_outline
    {"waveform", 0xe1b8},                            // graphic_eq
    {"waveform.path.ecg", 0xeaa2},                   // monitor_heart
    {"xmark.circle.fill", 0xe5c9},                   // cancel
});

// symbolCodepoint searches by halving, so an entry out of order could make names unfindable; this
// check turns that into a build error. Names compare character by character, digits by their code:
// "gauge.with.dots.needle.100percent" comes before "gauge.with.dots.needle.67percent" because '1'
// sorts before '6'. Equal neighbours pass the check, and the search would then return the first of
// them.
static_assert(std::is_sorted(symbolGlyphs.begin(), symbolGlyphs.end(),
                             [](const SymbolGlyph& a, const SymbolGlyph& b) { return a.name < b.name; }));

// The width is a share of the glyph size, so the thickening looks the same at every size. The
// stroke is centred on the contour, so half of it lies outside the glyph.
qreal outlineWidth(FontWeight weight, qreal pixels)
{
    switch (weight) {
    case FontWeight::regular: return 0;
    case FontWeight::medium: return pixels * 0.02;
    case FontWeight::semibold: return pixels * 0.035;
    case FontWeight::bold: return pixels * 0.05;
    }
    return 0;
}

// Keeps a name and a colour rather than pixels, so one icon serves every size and resolves its
// colour anew whenever it is painted.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString name, AdaptiveColor color) : m_name(std::move(name)), m_color(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State /*state*/) override
    {
        // The shorter side sets the glyph size, so the symbol fits a rectangle that is not square:
        // 30 by 18 gives a glyph of 18, centred.
        const qreal side = std::min(rect.width(), rect.height());
        // Only the disabled mode is dimmed; the active and selected modes look like the normal
        // one.
        paintSymbolName(*painter, m_name, QRectF(rect), side,
                        m_color.resolved(mode == QIcon::Disabled ? disabledSymbolOpacity : 1.0));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap has undefined content, so it is cleared before the glyph is painted over
        // it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // QIcon asks for a copy when a shared icon is about to change, and the caller owns the
    // returned engine.
    [[nodiscard]] QIconEngine* clone() const override { return new SymbolIconEngine(m_name, m_color); }

private:
    QString m_name;
    AdaptiveColor m_color;
};

}  // namespace

std::span<const SymbolGlyph> symbolTable()
{
    // The span points at constant data with static lifetime, so callers may keep it.
    return symbolGlyphs;
}

std::optional<char32_t> symbolCodepoint(std::string_view name)
{
    const auto* found = std::lower_bound(symbolGlyphs.begin(), symbolGlyphs.end(), name,
                                         [](const SymbolGlyph& glyph, std::string_view n) { return glyph.name < n; });
    // lower_bound gives the first entry that is not less than the name, which need not be a match.
    // "arrow.left" lands on "arrow.right" and is rejected by the comparison, and a name after the
    // last entry lands on end(), which must be tested first because it cannot be read.
    if (found == symbolGlyphs.end() || found->name != name) {
        return std::nullopt;
    }
    return found->codepoint;
}

const QString& symbolFontFamily()
{
    // The initialiser runs once, on the first call, and its result stays for the life of the
    // program. A failure is kept too: the family stays empty and loading is not tried again.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(TALLYGLASS_SYMBOL_FONT));
        // addApplicationFont returns -1 when it fails. The family name is read from the loaded
        // font, so it need not be repeated here.
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList{};
        return families.isEmpty() ? QString{} : families.first();
    }();
    return family;
}

void paintSymbol(QPainter& painter, std::string_view name, const QRectF& box, qreal pixels, const QColor& color,
                 FontWeight weight)
{
    // Pen, brush, hint and transform all change below, so each way out of this function needs its
    // own restore() to hand the painter back as it came.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto codepoint = symbolCodepoint(name);
    const QString& family = symbolFontFamily();
    if (!codepoint || family.isEmpty() || !(pixels > 0)) {
        // The ring is half the symbol size across, and its line never gets thinner than 1. At 20
        // pixels that is a diameter of 10 with a line of 1.6; below 12.5 pixels the minimum
        // applies.
        const qreal d = std::max(pixels, 0.0) * 0.5;
        painter.setPen(QPen(color, std::max(1.0, pixels * 0.08)));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(box.center().x() - d / 2, box.center().y() - d / 2, d, d));
        painter.restore();
        return;
    }
    // The glyph is laid out at a large size and scaled down, so fractional sizes stay exact.
    constexpr qreal reference = 100;
    QFont font(family);
    font.setPixelSize(static_cast<int>(reference));
    const char32_t text[] = {*codepoint};
    const QString glyph = QString::fromUcs4(text, 1);
    QPainterPath path;
    // The text starts with its baseline at the origin, so most of the glyph has negative y. That
    // is why the box below starts at minus the ascent.
    path.addText(0, 0, font, glyph);
    const QFontMetricsF metrics(font);
    // The box comes from the advance and the line height, not from the inked shape, so all symbols
    // sit on a common vertical position instead of each being centred by its own outline.
    const QRectF glyphBox(0, -metrics.ascent(), metrics.horizontalAdvance(glyph), metrics.ascent() + metrics.descent());
    const qreal scale = pixels / reference;
    // The painter applies these to the path in reverse order: the glyph box is centred on the
    // origin, scaled, then moved to the centre of the target box. The last offset is in reference
    // units, so it has to come after the scaling call.
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.translate(-glyphBox.center());
    painter.fillPath(path, color);
    // The width is computed for the reference size because the painter is still scaled. Semibold
    // gives 3.5 here, which becomes 0.7 on a 20 pixel symbol.
    if (const qreal outline = outlineWidth(weight, reference); outline > 0) {
        painter.strokePath(path, QPen(color, outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    painter.restore();
}

QIcon symbolIcon(const QString& name, AdaptiveColor color)
{
    // The icon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(name, color));
}

QIcon symbolIcon(const QString& name, const QColor& color, int side)
{
    QIcon icon;
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        const QColor ink = mode == QIcon::Disabled ? withOpacity(color, disabledSymbolOpacity) : color;
        for (const qreal ratio : {1.0, 2.0}) {
            QPixmap pixmap(QSize(side, side) * ratio);
            // The ratio is set before the painter opens, so drawing stays in points: with a side
            // of 18 the second pixmap has 36 by 36 pixels but is still painted as 0 to 18.
            pixmap.setDevicePixelRatio(ratio);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            // The glyph takes nine tenths of the side, which leaves a narrow margin: 16.2 of 18.
            paintSymbol(painter, name.toStdString(), QRectF(0, 0, side, side), side * 0.9, ink, FontWeight::medium);
            // Painting ends before the icon takes the pixmap, and before the pixmap goes out of
            // scope.
            painter.end();
            icon.addPixmap(pixmap, mode);
        }
    }
    return icon;
}

SymbolView::SymbolView(QString name, qreal pixels, AdaptiveColor color, FontWeight weight, QWidget* parent)
    : QWidget(parent), m_name(std::move(name)), m_pixels(pixels), m_color(color), m_weight(weight)
{
    // With a fixed policy a layout gives the widget exactly its sizeHint().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbol(const QString& name)
{
    m_name = name;
    // The size depends on m_pixels alone, so a new name needs a repaint but no new layout.
    update();
}

void SymbolView::setColor(AdaptiveColor color)
{
    m_color = color;
    update();
}

QSize SymbolView::sizeHint() const
{
    // A fifth is added as room around the glyph and the result is rounded up: 16 pixels give 19.2,
    // hence a side of 20.
    const int side = static_cast<int>(std::ceil(m_pixels * 1.2));
    return {side, side};
}

void paintSymbolName(QPainter& painter, const QString& name, const QRectF& box, qreal pixels, const QColor& color,
                     FontWeight weight)
{
    // The view passed on points into this array, so the array must live until paintSymbol returns.
    const QByteArray utf8 = name.toUtf8();
    paintSymbol(painter, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), box, pixels, color,
                weight);
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintSymbolName(painter, m_name, rect(), m_pixels, m_color.resolved(), m_weight);
}

}  // namespace tallyglass
