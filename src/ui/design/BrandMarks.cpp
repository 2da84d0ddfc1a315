/*
 * Paints the small marks for vendors, for the application itself and for the OpenRouter source.
 * The geometry functions derive inner sizes from one side length, and paintBadge holds the badge
 * drawing apart from BadgeView so that other views can use it on their own painter. BadgeView
 * keeps content that was loaded beforehand, while the other two widgets fetch their image again at
 * each paint. Colours are resolved during painting, so a repaint is enough to follow a change of
 * scheme.
 */
#include "ui/design/BrandMarks.hpp"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>

#include "ui/design/Painting.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

// sizeHint and paintEvent both add up these constants; a layout change made in only one of them
// would clip or shift the text.
constexpr qreal sourcePadX = 8;
constexpr qreal sourcePadY = 3.5;
constexpr qreal sourceSpacing = 5;
constexpr qreal sourceLogo = 11;

QFont sourceFont()
{
    return styleFont(TextStyle::caption2, FontWeight::semibold);
}

const QString sourceText = QStringLiteral("OpenRouter");

}  // namespace

BadgeGeometry badgeGeometry(qreal size)
{
    // Size 20 gives a radius of 5.6, a logo of 12.8, initials of 9 (8.8 falls under the floor) and
    // a symbol of 9.6.
    return {std::max(0.28 * size, 4.0), 0.64 * size, std::max(0.44 * size, 9.0), 0.48 * size};
}

std::optional<QString> badgeInitial(const QString& modelID)
{
    // Empty parts are skipped, so "/gpt" yields "gpt". An id of slashes alone leaves no pieces,
    // and then the whole id serves as the head.
    const QStringList pieces = modelID.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString head = pieces.isEmpty() ? modelID : pieces.first();
    if (head.isEmpty()) {
        return std::nullopt;
    }
    // The first character as a reader sees it, accents and emoji included.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head);
    const qsizetype end = graphemes.toNextBoundary();
    // toNextBoundary gives -1 when it finds no boundary; one code unit is taken then.
    return head.left(end > 0 ? end : 1).toUpper();
}

BadgeView::BadgeView(BadgeContent content, qreal size, QWidget* parent)
    : QWidget(parent), m_content(std::move(content)), m_size(size)
{
    // A widget has whole pixels only: size 20.5 takes 21, while paintEvent still draws the badge
    // at 20.5.
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
}

QSize BadgeView::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(m_size));
    return {side, side};
}

void paintBadge(QPainter& painter, const QRectF& box, const BadgeContent& content)
{
    // Sizes follow the width alone, which is why the box has to be square.
    const BadgeGeometry geometry = badgeGeometry(box.width());
    const QColor tint = content.tint.resolved();
    fillRounded(painter, box, geometry.cornerRadius, withOpacity(tint, 0.11));
    if (content.logo) {
        const QRectF logo(box.center().x() - geometry.logoSide / 2, box.center().y() - geometry.logoSide / 2,
                          geometry.logoSide, geometry.logoSide);
        // This colour reaches template logos only, which thus match the text around them instead
        // of the badge's tint.
        paintBrandImage(painter, *content.logo, logo, SystemColors::primaryLabel.resolved());
    } else if (content.initials && !content.initials->isEmpty()) {
        painter.setFont(systemFont(geometry.initialsPixels, FontWeight::bold));
        painter.setPen(tint);
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, *content.initials);
    } else {
        paintSymbolName(painter, content.symbol, box, geometry.symbolPixels, tint, FontWeight::semibold);
    }
    // Drawn last so that the border lies over the wash and whatever the badge shows.
    strokeInside(painter, box, geometry.cornerRadius, withOpacity(tint, 0.18), 0.75);
}

void BadgeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBadge(painter, QRectF(0, 0, m_size, m_size), m_content);
}

BrandIconGeometry brandIconGeometry(qreal size)
{
    // Size 12 gives 2.64 for the corner, raised to 3, and 8.64 for the fallback symbol.
    return {std::max(0.22 * size, 3.0), 0.72 * size};
}

BrandIcon::BrandIcon(qreal size, QWidget* parent) : QWidget(parent), m_size(size)
{
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("Tallyglass"));
}

QSize BrandIcon::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(m_size));
    return {side, side};
}

void BrandIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const BrandIconGeometry geometry = brandIconGeometry(m_size);
    const QRectF box(0, 0, m_size, m_size);
    // The clip must be in place before anything is drawn, as it is what rounds the icon's corners.
    painter.setClipPath(roundedPath(box, geometry.cornerRadius));
    if (const auto icon = iconImage()) {
        paintBrandImage(painter, *icon, box, QColor());
        return;
    }
    paintSymbolName(painter, QStringLiteral("arrow.triangle.branch"), box, geometry.fallbackSide,
                    Brand::accent.resolved(), FontWeight::regular);
}

OpenRouterSourceBadge::OpenRouterSourceBadge(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Connected to OpenRouter"));
}

QSize OpenRouterSourceBadge::sizeHint() const
{
    const QFontMetricsF metrics(sourceFont());
    const qreal w = sourcePadX * 2 + sourceLogo + sourceSpacing + metrics.horizontalAdvance(sourceText);
    // The logo and the text share one row, so the taller of them sets the height.
    const qreal h = sourcePadY * 2 + std::max(metrics.height(), sourceLogo);
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

void OpenRouterSourceBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const QColor ink = Brand::instrument.resolved();
    fillRounded(painter, box, capsuleRadius(box), withOpacity(ink, 0.13));
    strokeInside(painter, box, capsuleRadius(box), withOpacity(ink, 0.24), 0.75);
    const QRectF logo(sourcePadX, box.center().y() - sourceLogo / 2, sourceLogo, sourceLogo);
    // Loaded as a template so that the mark takes the same ink as the text; without the image a
    // symbol fills its place.
    if (const auto image = brandImage(QStringLiteral("brand-openrouter"), true)) {
        paintBrandImage(painter, *image, logo, ink);
    } else {
        paintSymbolName(painter, QStringLiteral("arrow.triangle.branch"), logo, pixelSize(TextStyle::caption2), ink,
                        FontWeight::bold);
    }
    painter.setFont(sourceFont());
    painter.setPen(ink);
    // The text starts at 8 + 11 + 5 = 24 and stops 8 short of the right edge, the same sum
    // sizeHint makes.
    painter.drawText(box.adjusted(sourcePadX + sourceLogo + sourceSpacing, 0, -sourcePadX, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, sourceText);
}

}  // namespace tallyglass
