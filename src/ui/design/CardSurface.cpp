/*
 * Draws the card surfaces of the interface with their soft shadows, and builds the small pieces
 * laid out on them, such as icon chips, headers, metric tiles and separators. A card paints its
 * fill and border inside its own bounds, while its shadow is a separate widget that moves up the
 * parent chain until it has room to spread. That shadow filters the events of the surface and of
 * the containers it climbed past, and works out its parent, geometry and stacking again whenever
 * one of them moves, resizes, shows, hides or changes parent. The other widgets fix their layout
 * in their constructors and resolve adaptive colours when they paint.
 */
#include "ui/design/CardSurface.hpp"

#include <cmath>

#include <QAbstractScrollArea>
#include <QEvent>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QSplitter>

#include "ui/design/Appearance.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

// Without a padding, the content area equals the card. With 16 on a 200 by 100 card at the origin,
// the content starts at (16, 16) and measures 168 by 68. The padding is not checked against the
// size, so one over half the width gives a negative width.
CardRects cardRects(const QRectF& bounds, std::optional<qreal> padding)
{
    const qreal p = padding.value_or(0);
    return {bounds, bounds.adjusted(p, p, -p, -p)};
}

// The empty paint function makes paintEvent draw the standard blurred shadow from the look.
SurfaceShadow* SurfaceShadow::cast(QWidget* surface, ShadowLook look)
{
    return new SurfaceShadow(surface, look, Climb::pastAnything, {}, Layer::beneath);
}

SurfaceShadow* SurfaceShadow::cast(QWidget* surface, ShadowLook look, Climb climb, Paint paint, Layer layer)
{
    return new SurfaceShadow(surface, look, climb, std::move(paint), layer);
}

// The shadow starts as a child of its surface, and follow() then moves it to the widget that has
// room for it. From then on the new parent owns it, which is why the surface's destruction has to
// be handled by the connection below.
SurfaceShadow::SurfaceShadow(QWidget* surface, ShadowLook look, Climb climb, Paint paint, Layer layer)
    : QWidget(surface), m_surface(surface), m_look(look), m_climb(climb), m_paint(std::move(paint)), m_layer(layer)
{
    setObjectName(QStringLiteral("surfaceShadow"));
    // The shadow overlaps neighbouring widgets, so clicks in its margin must reach whatever lies
    // there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // Once it stands outside the surface, the surface no longer takes it along;
    // it goes from the screen at once and from memory when the loop next runs.
    connect(surface, &QObject::destroyed, this, [this] {
        hide();
        deleteLater();
    });
    follow();
}

// Events arrive here from each widget in the watched branch, not just the surface: a container
// that moves shifts the shadow too once the shadow lives above it. The event is only observed and
// still reaches its widget.
bool SurfaceShadow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    // A widget hidden or shown before it was ever on screen gets only these.
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ParentChange:
        follow();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SurfaceShadow::watch(std::vector<QPointer<QWidget>> branch)
{
    // The same chain keeps its filters, which is the usual case for a plain move or resize.
    if (branch == m_branch) {
        return;
    }
    for (const QPointer<QWidget>& widget : m_branch) {
        // A widget destroyed since the last call has turned its guarded pointer null, and its
        // filter went with it.
        if (widget != nullptr) {
            widget->removeEventFilter(this);
        }
    }
    m_branch = std::move(branch);
    for (const QPointer<QWidget>& widget : m_branch) {
        widget->installEventFilter(this);
    }
}

namespace {

// Where a shadow stops climbing: at a window, at the viewport a page scrolls
// in, and at a splitter's pane (the splitter would take the shadow for a pane).
bool keepsShadows(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    if (widget->isWindow() || parent == nullptr || qobject_cast<const QSplitter*>(parent) != nullptr) {
        return true;
    }
    const auto* scrollArea = qobject_cast<const QAbstractScrollArea*>(parent);
    return scrollArea != nullptr && scrollArea->viewport() == widget;
}

// A plain container that draws nothing of its own and is not a scrolled
// page's content (which would leave the shadow behind as it scrolls).
bool showsShadowThrough(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    if (widget->isWindow() || parent == nullptr || widget->autoFillBackground() ||
        widget->metaObject() != &QWidget::staticMetaObject) {
        // The exact meta-object match turns away QWidget subclasses that declare their own, as
        // these may paint a background that would cover or clash with the shadow.
        return false;
    }
    // A page's content is a child of the viewport, and the viewport is a child of the scroll area,
    // so the area is looked up two levels above the widget.
    const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
    return area == nullptr || area->viewport() != parent;
}

}  // namespace

// Both policies refuse a window and a widget without a parent. The climbing loop in follow()
// relies on this when it steps to the parent without a null check.
bool SurfaceShadow::mayClimbPast(const QWidget& host) const
{
    return m_climb == Climb::pastAnything ? !keepsShadows(&host) : showsShadowThrough(&host);
}

// Recomputes everything from the surface's present state, so it can be called at any time and in
// any order of events. It finds the host, watches the path to it, then sets parent, geometry,
// visibility and stacking in that order.
void SurfaceShadow::follow()
{
    // Read once: the guarded pointer is not to be trusted twice.
    QWidget* surface = m_surface;
    if (surface == nullptr) {
        return;
    }
    std::vector<QPointer<QWidget>> branch{surface};
    QWidget* host = surface->parentWidget();
    if (host == nullptr || surface->isWindow()) {
        // A surface that is a window of its own (a sheet, a dialog) casts no
        // shadow, least of all on the window it belongs to; this one waits
        // inside it until the surface becomes part of a window.
        watch(std::move(branch));
        if (parentWidget() != surface) {
            setParent(surface);
        }
        hide();
        return;
    }
    const ShadowBleed b = shadowBleed(m_look.blur, m_look.offset);
    // Rounding up keeps the faint outer edge of the blur from being cut: a bleed of 4.2 takes 5
    // pixels.
    const auto out = [](qreal v) { return static_cast<int>(std::ceil(v)); };
    // In the coordinates of the surface's parent. A surface at (10, 10) of 100 by 50, with rounded
    // bleeds of 5 left, 3 top, 5 right and 7 bottom, gives (5, 7) and 110 by 60.
    QRect area = surface->geometry().adjusted(-out(b.left), -out(b.top), out(b.right), out(b.bottom));
    // isHidden() tells whether the widget itself is hidden, not whether it is on screen, so a
    // shadow prepared before its window opens still appears with it.
    bool shown = !surface->isHidden();
    // A host the shadow may climb past is never a window, so it has a parent.
    while (!host->rect().contains(area) && mayClimbPast(*host)) {
        // Each step turns the area into the coordinates of the next parent: (-5, -3) in a host
        // placed at (20, 30) becomes (15, 27). Climbing ends as soon as the area fits; where it
        // may not go on, the host clips what sticks out.
        area.translate(host->pos());
        shown = shown && !host->isHidden();
        branch.emplace_back(host);
        host = host->parentWidget();
    }
    // The last widget passed is the direct child of the host that contains the surface, or the
    // surface itself. It must be read before the branch is moved away.
    QWidget* holder = branch.back();
    watch(std::move(branch));
    if (parentWidget() != host) {
        // Changing the parent hides a widget, so the show() at the end is needed even if the
        // shadow was visible before.
        setParent(host);
    }
    setGeometry(area);
    if (!shown) {
        hide();
        return;
    }
    if (m_layer == Layer::above) {
        // Above all of the host's children.
        raise();
    } else {
        // stackUnder() needs a sibling, which the holder is once the parent is set. The shadow
        // lies right behind it and still covers siblings stacked lower.
        stackUnder(holder);
    }
    show();
}

void SurfaceShadow::paintEvent(QPaintEvent* event)
{
    const QWidget* surface = m_surface;
    const QWidget* host = parentWidget();
    // Drawn only beneath a surface that is drawn, where it is now.
    if (surface == nullptr || host == nullptr || surface->isWindow() || !host->isAncestorOf(surface) ||
        !surface->isVisibleTo(host)) {
        return;
    }
    QPainter painter(this);
    // The surface's rectangle in the shadow's own coordinates. With the surface at (20, 30) in the
    // host and the shadow at (15, 27), it starts at (5, 3). mapTo() requires the host to be an
    // ancestor, as tested above.
    const QRect shape(surface->mapTo(host, QPoint()) - pos(), surface->size());
    if (m_paint) {
        // A custom painter sees the surface's top left corner as its origin, and reaches the bleed
        // on the left and top with negative coordinates.
        painter.translate(shape.topLeft());
        m_paint(painter);
        return;
    }
    paintSurfaceShadow(painter, shape, m_look.cornerRadius, m_look.color.resolved(m_look.opacity), m_look.blur,
                       m_look.offset, event->rect());
}

CardSurface::CardSurface(qreal cornerRadius, std::optional<qreal> padding, QWidget* parent)
    : QWidget(parent), m_cornerRadius(cornerRadius), m_padding(padding), m_layout(new QVBoxLayout)
{
    // Layout margins are whole pixels, so a fractional padding is rounded here, while cardRects()
    // keeps it exact.
    const int p = static_cast<int>(std::lround(padding.value_or(0)));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(p, p, p, p);
    outer->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    outer->addLayout(m_layout);
    // Spare height goes below the content, which stays at the top.
    m_trailingSpace = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    outer->addItem(m_trailingSpace);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The shadow takes the card's own corner radius so that both outlines match. The returned
    // pointer can be dropped because the shadow ends itself with the surface.
    SurfaceShadow::cast(this,
                        {cornerRadius, fixedColor(0xFF000000), cardShadowOpacity, cardShadowBlur, cardShadowOffset});
}

// Replaces whatever the content layout holds. The new content must not be the widget already
// shown, since that one is scheduled for deletion here.
void CardSurface::setContent(QWidget* content)
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (item->widget() != nullptr) {
            // Deferred, so that the old content may ask for its own replacement from one of its
            // handlers.
            item->widget()->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting it leaves the widget alone.
        delete item;
    }
    m_layout->addWidget(content);
}

// Decides who gets the spare height: the content through its stretch factor, or the spacer below
// it. Both must change together. The cast holds because the constructor installs a QVBoxLayout.
void CardSurface::setContentFillsHeight(bool fills)
{
    m_trailingSpace->changeSize(0, 0, QSizePolicy::Minimum, fills ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    static_cast<QBoxLayout*>(layout())->setStretchFactor(m_layout, fills ? 1 : 0);
    // A layout does not notice changeSize() on its spacer until it is invalidated.
    layout()->invalidate();
}

QRectF CardSurface::cardRect() const
{
    return cardRects(rect(), m_padding).card;
}

void CardSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF card = cardRect();
    fillRounded(painter, card, m_cornerRadius, Brand::cardShade.resolved());
    // Stroked after the fill, which covers the same shape and would hide the border.
    strokeInside(painter, card, m_cornerRadius, Brand::cardBorder.resolved(), 1);
}

// With a null parent the caller owns the returned card; the content belongs to the card either
// way.
CardSurface* card(QWidget* content, qreal cornerRadius, std::optional<qreal> padding, QWidget* parent)
{
    auto* surface = new CardSurface(cornerRadius, padding, parent);
    surface->contentLayout()->addWidget(content);
    return surface;
}

// Both lengths grow with the chip: size 24 gives 12 and 7.2. A filled chip has the tint at full
// strength behind a glyph colour of its own, while an unfilled one has it at 0.15 behind a glyph
// in the full tint.
IconChipLook iconChipLook(qreal size, bool filled, const AdaptiveColor& tint, ColorScheme scheme)
{
    return {0.5 * size, 0.3 * size, tint.resolve(scheme, filled ? 1.0 : 0.15),
            filled ? Brand::filledChipGlyph.resolve(scheme) : tint.resolve(scheme)};
}

IconChip::IconChip(QString systemImage, AdaptiveColor tint, qreal size, bool filled, QWidget* parent)
    : QWidget(parent), m_systemImage(std::move(systemImage)), m_tint(tint), m_size(size), m_filled(filled)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A fractional size is rounded up so the drawn square fits: 24.5 takes 25 pixels, though
    // painting still uses 24.5.
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
}

QSize IconChip::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(m_size));
    return {side, side};
}

// The chip's size does not depend on its symbol, so a repaint is enough and the layout stays as it
// is.
void IconChip::setSymbol(const QString& systemImage)
{
    m_systemImage = systemImage;
    update();
}

void IconChip::setTint(AdaptiveColor tint)
{
    m_tint = tint;
    update();
}

// Takes its proportions from the box's width alone, so the box should be square. Reading the
// current scheme on each call lets a repaint pick up a change between light and dark.
void paintIconChip(QPainter& painter, const QRectF& box, const QString& systemImage, const AdaptiveColor& tint,
                   bool filled)
{
    const IconChipLook look = iconChipLook(box.width(), filled, tint, Appearance::current());
    fillRounded(painter, box, look.cornerRadius, look.background);
    paintSymbolName(painter, systemImage, box, look.glyphPixels, look.glyph, FontWeight::semibold);
}

void IconChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintIconChip(painter, QRectF(0, 0, m_size, m_size), m_systemImage, m_tint, m_filled);
}

CardHeader::CardHeader(const QString& title, std::optional<QString> subtitle, QWidget* icon, QWidget* trailing,
                       QWidget* parent)
    : QWidget(parent), m_title(new TextView(title, styleFont(TextStyle::headline)))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    if (icon != nullptr) {
        row->addWidget(icon, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->setContentsMargins(0, 0, 0, 0);
    m_title->setAccessibleDescription(QStringLiteral("heading"));
    texts->addWidget(m_title);
    // An empty string still adds a line of its own; only a missing subtitle leaves it out.
    if (subtitle) {
        m_subtitle = new TextView(*subtitle, styleFont(TextStyle::caption), SystemColors::secondaryLabel);
        m_subtitle->setWrapping(true);
        texts->addWidget(m_subtitle);
    }
    // The texts take the spare width, which pushes the trailing widget to the far edge.
    row->addLayout(texts, 1);
    row->addSpacing(8);
    if (trailing != nullptr) {
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

QString eyebrowText(const QString& text)
{
    return text.toUpper();
}

TextView* makeEyebrow(const QString& text, QWidget* parent)
{
    QFont font = styleFont(TextStyle::caption2, FontWeight::semibold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    auto* view = new TextView(eyebrowText(text), font, SystemColors::secondaryLabel, parent);
    // Assistive tools get the text as it was given, not in capitals.
    view->setAccessibleName(text);
    return view;
}

// The column holds heading, figures and an optional accessory, and fills the card's height. An
// unavailable value is only shown in the secondary colour; its text is still displayed and
// announced.
MetricTile::MetricTile(const QString& title, const QString& value, const QString& detail, const QString& systemImage,
                       AdaptiveColor tint, bool isUnavailable, QWidget* accessory, QWidget* parent)
    : CardSurface(18, 16, parent), m_column(new QWidget),
      m_value(new TextView(value, systemFont(metricValuePixels, FontWeight::semibold),
                           isUnavailable ? SystemColors::secondaryLabel : SystemColors::primaryLabel)),
      m_detail(new TextView(detail, styleFont(TextStyle::caption), SystemColors::secondaryLabel))
{
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(new IconChip(systemImage, tint, 24, false));
    heading->addWidget(
        new TextView(title, styleFont(TextStyle::subheadline, FontWeight::medium), SystemColors::secondaryLabel), 1);
    column->addLayout(heading);

    auto* figures = new QVBoxLayout;
    figures->setSpacing(3);
    m_value->setMinimumScaleFactor(metricValueMinimumScale);
    figures->addWidget(m_value);
    figures->addWidget(m_detail);
    column->addLayout(figures);
    // Takes the spare height between figures and accessory, so that accessories line up at the
    // bottom of tiles stretched to the same height.
    column->addStretch(1);
    if (accessory != nullptr) {
        column->addWidget(accessory);
    }
    m_column->setMinimumHeight(static_cast<int>(metricTileMinimumHeight));
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    contentLayout()->addWidget(m_column, 1);
    // Without this the card's trailing spacer would compete for the height, and the stretch inside
    // the column would not reach the bottom.
    setContentFillsHeight(true);
    // Put together once from the constructor's texts, as in "title, value, detail".
    setAccessibleName(title + QStringLiteral(", ") + value + QStringLiteral(", ") + detail);
}

MiniStat::MiniStat(const QString& label, const QString& value, std::optional<AdaptiveColor> tint, QWidget* parent)
    : QWidget(parent), m_value(new TextView(value, styleFont(TextStyle::callout, FontWeight::semibold),
                                            tint.value_or(SystemColors::primaryLabel)))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(new TextView(label, styleFont(TextStyle::caption), SystemColors::secondaryLabel));
    // Allows the value to shrink to three quarters of its size in a narrow column.
    m_value->setMinimumScaleFactor(0.75);
    column->addWidget(m_value);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label + QStringLiteral(", ") + value);
}

// One pixel thick and stretching along its orientation. The inset has an effect only on a
// horizontal line.
Separator::Separator(Qt::Orientation orientation, int leadingInset, QWidget* parent)
    : QWidget(parent), m_inset(leadingInset), m_orientation(orientation)
{
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

QColor Separator::color()
{
    return SystemColors::primaryLabel.resolved(0.1);
}

void Separator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The inset shortens the line from the left: 200 wide with an inset of 16 draws 184 pixels
    // starting at 16.
    const QRect line = m_orientation == Qt::Horizontal ? rect().adjusted(m_inset, 0, 0, 0) : rect();
    painter.fillRect(line, color());
}

// Dividers go between items only, so three items get two and an empty list gives an empty row.
// Equal stretch factors share the width among the items.
StatStrip::StatStrip(const std::vector<std::pair<QString, QString>>& items, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    bool first = true;
    for (const auto& [label, value] : items) {
        if (!first) {
            row->addSpacing(14);
            auto* divider = new Separator(Qt::Vertical);
            // Overrides the vertical stretching a separator sets for itself, so the divider does
            // not grow with the row.
            divider->setFixedHeight(28);
            row->addWidget(divider, 0, Qt::AlignVCenter);
            row->addSpacing(14);
            ++m_dividers;
        }
        first = false;
        row->addWidget(new MiniStat(label, value), 1, Qt::AlignVCenter);
    }
}

SmallMetric::SmallMetric(const QString& label, const QString& value, std::optional<AdaptiveColor> color,
                         QWidget* parent)
    : QWidget(parent), m_hasDot(color.has_value())
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (color) {
        row->addWidget(new Dot(*color, 8), 0, Qt::AlignVCenter);
    }
    row->addWidget(new TextView(label, styleFont(TextStyle::callout), SystemColors::secondaryLabel));
    // Keeps the label at the left and the value at the right edge, whatever the width.
    row->addStretch(1);
    row->addWidget(new TextView(value, styleFont(TextStyle::callout, FontWeight::semibold)));
    setAccessibleName(label + QStringLiteral(", ") + value);
}

// The widget is rounded up to whole pixels, while the circle keeps its exact diameter.
Dot::Dot(AdaptiveColor color, qreal diameter, QWidget* parent) : QWidget(parent), m_color(color), m_diameter(diameter)
{
    const int side = static_cast<int>(std::ceil(diameter));
    setFixedSize(side, side);
}

QSize Dot::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(m_diameter));
    return {side, side};
}

void Dot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color.resolved());
    painter.drawEllipse(QRectF(0, 0, m_diameter, m_diameter));
}

}  // namespace tallyglass
