#pragma once

#include <optional>

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace tallyglass {

// A vector image of the application's own resources. A template image is a
// single-colour mark drawn in whatever tint its place asks for.
struct BrandImage {
    QByteArray svg;
    bool isTemplate = false;
};

// The resource base name of a brand's logo, such as "brand-openai".
// Loaded anew at every call; none when the resource is missing or unreadable.
[[nodiscard]] std::optional<BrandImage> brandImage(const QString& named, bool isTemplate);
// The application icon; none when it is missing or unreadable.
[[nodiscard]] std::optional<BrandImage> iconImage();
// The tray mark, a template image.
[[nodiscard]] std::optional<BrandImage> trayMarkImage();

// Draws the image scaled to fit and centred in `box`; a template in `tint`.
void paintBrandImage(QPainter& painter, const BrandImage& image, const QRectF& box, const QColor& tint);
// The image rendered at `side` logical pixels square for a device pixel ratio.
[[nodiscard]] QImage renderBrandImage(const BrandImage& image, qreal side, qreal devicePixelRatio, const QColor& tint);
// The application icon at the usual icon sizes; a null icon when it is missing.
[[nodiscard]] QIcon applicationIcon();

}  // namespace tallyglass
