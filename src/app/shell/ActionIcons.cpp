/*
 * Paints one named symbol at 16, 24 and 32 pixels into a single QIcon, so Qt can choose the size
 * that suits a menu or toolbar.
 */
#include "app/shell/ActionIcons.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include "ui/design/Symbols.hpp"

namespace tallyglass {

QIcon symbolIcon(std::string_view name)
{
    QIcon icon;
    // Read at each call: an icon already made keeps its colour when the palette changes.
    const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
    for (const int side : {16, 24, 32}) {
        QPixmap pixmap{side, side};
        pixmap.fill(Qt::transparent);
        QPainter painter{&pixmap};
        paintSymbol(painter, name, QRectF{0, 0, static_cast<qreal>(side), static_cast<qreal>(side)}, side * 0.8,
                    ink);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace tallyglass
