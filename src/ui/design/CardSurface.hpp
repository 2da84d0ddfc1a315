#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QFrame>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/design/Brand.hpp"
#include "ui/design/Painting.hpp"

namespace tallyglass {

class TextView;

inline constexpr qreal cardShadowBlur = 4;
inline constexpr QPointF cardShadowOffset{0, 2};
inline constexpr qreal cardShadowOpacity = 0.04;

struct CardRects {
    QRectF card;     // the visible surface
    QRectF content;  // where the content goes: the card inset by the padding
};
// The card of a widget of `bounds` (all of it: the shadow falls outside) and its content.
[[nodiscard]] CardRects cardRects(const QRectF& bounds, std::optional<qreal> padding);

// The look of a soft shadow under a rounded surface.
struct ShadowLook {
    qreal cornerRadius = 0;
    AdaptiveColor color = fixedColor(0xFF000000);
    qreal opacity = 1;
    qreal blur = 0;
    QPointF offset;
};

// The shadow of a rounded widget, drawn outside the widget's bounds by a
// widget beneath it that follows the surface's geometry, visibility and
// parent. The surface's own geometry stays what the eye sees, so layouts line
// surfaces up and space them by their visible edges, whether a surface casts
// a shadow (a card, a glowing chip) or not (a banner, the balance hero).
//
// The shadow stands in the nearest ancestor with room for all of it, just
// beneath the branch that holds the surface, so that a wrapper as large as
// its card cuts no edge of the shadow off.
class SurfaceShadow : public QWidget {
    Q_OBJECT
public:
    // Which ancestors the shadow may stand in when its surface's parent has no
    // room for all of it.
    enum class Climb {
        // Any, up to a window, a scrolled page's viewport or a splitter's pane.
        pastAnything,
        // Only plain containers that draw nothing, so that whatever they hold
        // still covers the shadow, and never out of a scrolled page's content.
        throughPlainContainers,
    };
    // Draws the shadow in the surface's own coordinates.
    using Paint = std::function<void(QPainter&)>;
    // Where it stands among the widgets of the ancestor holding it: beneath
    // the branch that holds the surface, as a shadow does, or above them all,
    // as a mark drawn around the surface that nothing may cover.
    enum class Layer { beneath, above };

    // Casts the shadow of `surface`, an opaque shape rounded by the look's
    // corner radius; the shadow lives as long as the surface.
    static SurfaceShadow* cast(QWidget* surface, ShadowLook look);
    // A shadow that `paint` draws (its state may change with the surface's),
    // reaching as far past the surface as `look`'s blur and offset.
    static SurfaceShadow* cast(QWidget* surface, ShadowLook look, Climb climb, Paint paint,
                               Layer layer = Layer::beneath);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SurfaceShadow(QWidget* surface, ShadowLook look, Climb climb, Paint paint, Layer layer);
    [[nodiscard]] bool mayClimbPast(const QWidget& host) const;
    void follow();
    void watch(std::vector<QPointer<QWidget>> branch);

    QPointer<QWidget> m_surface;
    // The surface and its ancestors below the shadow's parent: a move of any
    // of them moves the surface within that parent.
    std::vector<QPointer<QWidget>> m_branch;
    ShadowLook m_look;
    Climb m_climb;
    Paint m_paint;
    Layer m_layer;
};

// The surface nearly every page is built of: a rounded card in the card shade,
// a thin border and a faint shadow. It takes the full width offered and keeps
// its content at the top leading corner. Its geometry is the card the eye
// sees; the shadow falls outside it.
class CardSurface : public QWidget {
    Q_OBJECT
public:
    explicit CardSurface(qreal cornerRadius = 18, std::optional<qreal> padding = 16, QWidget* parent = nullptr);

    // The content's column; widgets added here stack from the top.
    [[nodiscard]] QVBoxLayout* contentLayout() const { return m_layout; }
    // Replaces the content with one widget.
    void setContent(QWidget* content);
    [[nodiscard]] qreal cornerRadius() const { return m_cornerRadius; }
    [[nodiscard]] std::optional<qreal> padding() const { return m_padding; }
    [[nodiscard]] QRectF cardRect() const;
    // Give the content all the height instead of keeping it at the top.
    void setContentFillsHeight(bool fills);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSpacerItem* m_trailingSpace = nullptr;
    qreal m_cornerRadius;
    std::optional<qreal> m_padding;
    QVBoxLayout* m_layout;
};

// Puts any widget on a card: the card surface with the given corner radius and padding.
[[nodiscard]] CardSurface* card(QWidget* content, qreal cornerRadius, std::optional<qreal> padding,
                                QWidget* parent = nullptr);

struct IconChipLook {
    qreal glyphPixels;
    qreal cornerRadius;
    QColor background;
    QColor glyph;
};
[[nodiscard]] IconChipLook iconChipLook(qreal size, bool filled, const AdaptiveColor& tint, ColorScheme scheme);

// A symbol on a tinted rounded square filling `box` (a square).
void paintIconChip(QPainter& painter, const QRectF& box, const QString& systemImage, const AdaptiveColor& tint,
                   bool filled);

// A symbol on a tinted rounded square.
class IconChip : public QWidget {
    Q_OBJECT
public:
    IconChip(QString systemImage, AdaptiveColor tint, qreal size = 24, bool filled = false, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;
    void setSymbol(const QString& systemImage);
    void setTint(AdaptiveColor tint);
    [[nodiscard]] const QString& systemImage() const { return m_systemImage; }
    [[nodiscard]] const AdaptiveColor& tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemImage;
    AdaptiveColor m_tint;
    qreal m_size;
    bool m_filled;
};

// Icon, title with optional subtitle below, and a trailing accessory.
class CardHeader : public QWidget {
    Q_OBJECT
public:
    CardHeader(const QString& title, std::optional<QString> subtitle, QWidget* icon = nullptr,
               QWidget* trailing = nullptr, QWidget* parent = nullptr);
    [[nodiscard]] TextView* titleView() const { return m_title; }
    [[nodiscard]] TextView* subtitleView() const { return m_subtitle; }

private:
    TextView* m_title;
    TextView* m_subtitle = nullptr;
};

// A small upper-case caption above a group.
[[nodiscard]] QString eyebrowText(const QString& text);
[[nodiscard]] TextView* makeEyebrow(const QString& text, QWidget* parent = nullptr);

inline constexpr qreal metricTileMinimumHeight = 117;
inline constexpr qreal metricValuePixels = 26;
inline constexpr qreal metricValueMinimumScale = 0.6;

// A titled figure on its own card, with a line of detail and an accessory at the bottom.
class MetricTile : public CardSurface {
    Q_OBJECT
public:
    MetricTile(const QString& title, const QString& value, const QString& detail, const QString& systemImage,
               AdaptiveColor tint, bool isUnavailable = false, QWidget* accessory = nullptr, QWidget* parent = nullptr);
    [[nodiscard]] TextView* valueView() const { return m_value; }
    [[nodiscard]] TextView* detailView() const { return m_detail; }
    [[nodiscard]] QWidget* column() const { return m_column; }

private:
    QWidget* m_column;
    TextView* m_value;
    TextView* m_detail;
};

// A caption over a figure.
class MiniStat : public QWidget {
    Q_OBJECT
public:
    MiniStat(const QString& label, const QString& value, std::optional<AdaptiveColor> tint = std::nullopt,
             QWidget* parent = nullptr);
    [[nodiscard]] TextView* valueView() const { return m_value; }

private:
    TextView* m_value;
};

// A row of caption/figure pairs split by thin dividers.
class StatStrip : public QWidget {
    Q_OBJECT
public:
    explicit StatStrip(const std::vector<std::pair<QString, QString>>& items, QWidget* parent = nullptr);
    [[nodiscard]] int dividerCount() const { return m_dividers; }

private:
    int m_dividers = 0;
};

// A dot, a caption and a figure on one line.
class SmallMetric : public QWidget {
    Q_OBJECT
public:
    SmallMetric(const QString& label, const QString& value, std::optional<AdaptiveColor> color = std::nullopt,
                QWidget* parent = nullptr);
    [[nodiscard]] bool hasDot() const { return m_hasDot; }

private:
    bool m_hasDot;
};

// The divider between groups of a card or rows of a list: a one-point rule in
// the primary colour at 10 %, across the width (or, upright, down the height)
// it is given; a lying rule may leave `leadingInset` free on its leading side.
class Separator : public QWidget {
    Q_OBJECT
public:
    explicit Separator(Qt::Orientation orientation = Qt::Horizontal, int leadingInset = 0, QWidget* parent = nullptr);
    [[nodiscard]] static QColor color();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_inset;
    Qt::Orientation m_orientation;
};

// A filled circle of a fixed size in an adaptive colour.
class Dot : public QWidget {
    Q_OBJECT
public:
    Dot(AdaptiveColor color, qreal diameter, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AdaptiveColor m_color;
    qreal m_diameter;
};

}  // namespace tallyglass
