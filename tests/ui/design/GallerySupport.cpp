/*
 * Turns a widget into an image at two pixels a point, writes images to the gallery folder and
 * compares or counts their colours. Tests render first, then probe pixels at twice the widget's
 * coordinates.
 */
#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QVBoxLayout>

#include "ui/design/Appearance.hpp"
#include "ui/design/GalleryTest.hpp"

namespace tallyglass::test {

QImage render(QWidget& widget, QSize size, ColorScheme scheme)
{
    // The choice is shared and outlives this call, so a caller that needs the default must reset
    // it.
    Appearance::instance().setChoice(scheme);
    widget.resize(size);
    widget.show();
    // Settles the children's geometry now, without waiting for the event loop.
    if (widget.layout() != nullptr) {
        widget.layout()->activate();
    }
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Brand::canvasFill.resolve(scheme));
    // Leaving out the window background flag lets the canvas filled above show through.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void saveToGallery(const QImage& image, const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../../gallery");
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor composited(const QColor& over, const QColor& under)
{
    const float a = over.alphaF();
    // The result is opaque: black at 0.25 over white gives 0.75 in each channel.
    return QColor::fromRgbF(over.redF() * a + under.redF() * (1 - a), over.greenF() * a + under.greenF() * (1 - a),
                            over.blueF() * a + under.blueF() * (1 - a));
}

int colourCount(const QImage& image, int cap)
{
    QSet<QRgb> seen;
    // Both loops stop at the cap, so a colourful image is not read to its end.
    for (int y = 0; y < image.height() && seen.size() < cap; ++y) {
        for (int x = 0; x < image.width() && seen.size() < cap; ++x) {
            seen.insert(image.pixel(x, y));
        }
    }
    return static_cast<int>(seen.size());
}

}  // namespace tallyglass::test
