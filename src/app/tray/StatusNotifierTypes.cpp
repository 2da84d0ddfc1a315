/*
 * Converts images to and from the protocol's byte layout and marshals its structures for QtDBus.
 * Pixels travel as four bytes, alpha first, whatever the machine's byte order. Each pair of stream
 * operators must handle the members in the same order, because that order makes up the D-Bus
 * signature. The types must be registered before they can travel over the bus.
 */
#include "app/tray/StatusNotifierTypes.hpp"

#include <cstring>

#include <QDBusMetaType>
#include <QtEndian>

namespace tallyglass {

SniIconPixmap SniIconPixmap::fromImage(const QImage& image)
{
    // menuIcon() draws with premultiplied alpha; this conversion gives plain colour values and one
    // known 32-bit layout to read below.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    SniIconPixmap pixmap;
    pixmap.width = argb.width();
    pixmap.height = argb.height();
    pixmap.bytes.resize(static_cast<qsizetype>(argb.width()) * argb.height() * 4);
    char* out = pixmap.bytes.data();
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // Opaque red, 0xffff0000, leaves as the bytes ff ff 00 00 on any machine.
            const quint32 pixel = qToBigEndian(line[x]);
            std::memcpy(out, &pixel, sizeof pixel);
            out += sizeof pixel;
        }
    }
    return pixmap;
}

QImage SniIconPixmap::toImage() const
{
    // Sizes and bytes can disagree: a 2 by 2 image needs exactly 16 bytes, and with fewer the copy
    // below would read past the end.
    if (width <= 0 || height <= 0 || bytes.size() != static_cast<qsizetype>(width) * height * 4) {
        return {};
    }
    QImage image{width, height, QImage::Format_ARGB32};
    const char* in = bytes.constData();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            quint32 pixel = 0;
            std::memcpy(&pixel, in, sizeof pixel);
            line[x] = qFromBigEndian(pixel);
            in += sizeof pixel;
        }
    }
    return image;
}

void registerStatusNotifierTypes()
{
    // The static local makes the registration run once, even when several threads call.
    static const bool registered = [] {
        qDBusRegisterMetaType<SniIconPixmap>();
        qDBusRegisterMetaType<SniIconPixmapList>();
        qDBusRegisterMetaType<SniToolTip>();
        return true;
    }();
    (void)registered;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniIconPixmap& pixmap)
{
    // Gives the signature (iiay).
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniIconPixmap& pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& toolTip)
{
    // Gives the signature (sa(iiay)ss).
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.description;
    argument.endStructure();
    return argument;
}

}  // namespace tallyglass
