/*
 * Loads SVG files from the compiled-in Qt resources and rasterises them on demand. The three image
 * getters go through load, which registers the resources first and returns an image only when its
 * SVG parses. A BrandImage keeps the SVG bytes, and renderBrandImage draws them at the pixel size
 * asked for; paintBrandImage and applicationIcon both build on it.
 */
#include "ui/design/BrandImages.hpp"

#include <cmath>

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// Resources in a static library are registered by hand, outside any namespace.
static void registerDesignResources()
{
    Q_INIT_RESOURCE(tallyglass);
#ifdef TALLYGLASS_HAVE_BRAND_LOGOS
    Q_INIT_RESOURCE(brandlogos);
#endif
}

namespace tallyglass {

namespace {

void ensureResources()
{
    // A function-local static runs the registration once, at the first load, even when several
    // threads arrive together.
    static const bool loaded = [] {
        registerDesignResources();
        return true;
    }();
    (void)loaded;
}

std::optional<BrandImage> load(const QString& path, bool isTemplate)
{
    ensureResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    BrandImage image{file.readAll(), isTemplate};
    // This renderer serves only to test the bytes, so callers can fall back when a file opens but
    // holds no usable SVG.
    if (!QSvgRenderer(image.svg).isValid()) {
        return std::nullopt;
    }
    return image;
}

}  // namespace

std::optional<BrandImage> brandImage(const QString& named, bool isTemplate)
{
    // A base name only: the logos are one folder of the resources.
    if (named.isEmpty() || named.contains(QLatin1Char('/'))) {
        return std::nullopt;
    }
    return load(QStringLiteral(":/brand/") + named + QStringLiteral(".svg"), isTemplate);
}

std::optional<BrandImage> iconImage()
{
    return load(QStringLiteral(":/TallyglassIcon.svg"), false);
}

std::optional<BrandImage> trayMarkImage()
{
    return load(QStringLiteral(":/TallyglassMarkTemplate.svg"), true);
}

QImage renderBrandImage(const BrandImage& image, qreal side, qreal devicePixelRatio, const QColor& tint)
{
    // Rounds up so the image is not short of pixels: side 11 at ratio 1.5 gives 16.5, hence 17.
    // The floor of 1 avoids a null image, which cannot be painted on.
    const int pixels = std::max(1, static_cast<int>(std::ceil(side * devicePixelRatio)));
    QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QSvgRenderer renderer(image.svg);
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    {
        QPainter painter(&out);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        if (image.isTemplate) {
            // Only the shape of a template counts; its own colours give way to the tint.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(out.rect(), tint);
        }
    }
    // Set after painting, because the drawing above works in raw pixels and an earlier ratio would
    // scale its coordinates.
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

void paintBrandImage(QPainter& painter, const BrandImage& image, const QRectF& box, const QColor& tint)
{
    const qreal side = std::min(box.width(), box.height());
    // Written as a negation so that a NaN side returns as well.
    if (!(side > 0)) {
        return;
    }
    // At least double density: a box of 11 is rendered at 22 pixels even on a ratio 1 device, then
    // smoothed down.
    const qreal ratio = std::max<qreal>(2, painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1);
    const QImage rendered = renderBrandImage(image, side, ratio, tint);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), rendered);
    painter.restore();
}

QIcon applicationIcon()
{
    const auto image = iconImage();
    if (!image) {
        return {};
    }
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // The icon is loaded as a non-template image, so the invalid colour passed here is not
        // used.
        icon.addPixmap(QPixmap::fromImage(renderBrandImage(*image, side, 1, QColor())));
    }
    return icon;
}

}  // namespace tallyglass
