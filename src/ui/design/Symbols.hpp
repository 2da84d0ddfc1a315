#pragma once

#include <optional>
#include <span>
#include <string_view>

#include <QFont>
#include <QIcon>
#include <QRectF>
#include <QWidget>

#include "ui/design/Brand.hpp"
#include "ui/design/Typography.hpp"

class QPainter;

namespace tallyglass {

// One named symbol and the glyph of the symbol font that stands for it.
struct SymbolGlyph {
    std::string_view name;
    char32_t codepoint;
};

// Every symbol name the views use, sorted by name.
[[nodiscard]] std::span<const SymbolGlyph> symbolTable();
// The glyph for a name; none for a name the table does not know.
[[nodiscard]] std::optional<char32_t> symbolCodepoint(std::string_view name);
// The symbol font, registered once; its family name, empty when it cannot be loaded.
[[nodiscard]] const QString& symbolFontFamily();

// Draws a symbol centred in `box` at a glyph size of `pixels`, in `color`.
// Heavier weights thicken the outline of the glyph. A name without a glyph, or a
// missing font, draws a neutral mark (a small ring) instead of nothing.
void paintSymbol(QPainter& painter, std::string_view name, const QRectF& box, qreal pixels, const QColor& color,
                 FontWeight weight = FontWeight::regular);
// The same for a name held as a QString.
void paintSymbolName(QPainter& painter, const QString& name, const QRectF& box, qreal pixels, const QColor& color,
                     FontWeight weight = FontWeight::regular);

// How much of its colour a symbol keeps on a disabled control. The desktop
// style's own disabled icon only greys a light symbol on a dark bar, which
// leaves it nearly as bright as an enabled one.
inline constexpr qreal disabledSymbolOpacity = 0.4;

// A symbol as an icon for the standard widgets, drawn in `color` as the
// appearance stands when it is painted; dimmed in the disabled mode.
[[nodiscard]] QIcon symbolIcon(const QString& name, AdaptiveColor color);
// A symbol as an icon drawn once in a fixed `color`, at `side` points and
// twice that for dense screens, for buttons and menus that show a symbol;
// dimmed in the disabled mode.
[[nodiscard]] QIcon symbolIcon(const QString& name, const QColor& color, int side = 18);

// A symbol as a widget of a fixed square size.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(QString name, qreal pixels, AdaptiveColor color, FontWeight weight = FontWeight::regular,
               QWidget* parent = nullptr);
    void setSymbol(const QString& name);
    void setColor(AdaptiveColor color);
    [[nodiscard]] const QString& symbol() const { return m_name; }
    [[nodiscard]] const AdaptiveColor& color() const { return m_color; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    qreal m_pixels;
    AdaptiveColor m_color;
    FontWeight m_weight;
};

}  // namespace tallyglass
