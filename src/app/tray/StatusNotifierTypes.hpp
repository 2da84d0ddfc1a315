#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>

namespace tallyglass {

// One icon image as the StatusNotifierItem protocol carries it: width, height
// and ARGB32 pixels in network byte order.
struct SniIconPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;

    [[nodiscard]] static SniIconPixmap fromImage(const QImage& image);
    [[nodiscard]] QImage toImage() const;
};
using SniIconPixmapList = QList<SniIconPixmap>;

// The protocol's tooltip: icon name, icon images, title and body text.
struct SniToolTip {
    QString iconName;
    SniIconPixmapList pixmaps;
    QString title;
    QString description;
};

// Registers the two types with QtDBus; safe to call more than once.
void registerStatusNotifierTypes();

QDBusArgument& operator<<(QDBusArgument& argument, const SniIconPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniIconPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& toolTip);

}  // namespace tallyglass

Q_DECLARE_METATYPE(tallyglass::SniIconPixmap)
Q_DECLARE_METATYPE(tallyglass::SniToolTip)
