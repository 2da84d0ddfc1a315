#pragma once

#include <functional>

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include "ui/design/Brand.hpp"

namespace tallyglass::test {

// Lays a widget out at `size` on the house canvas, shows it offscreen in the
// given appearance and returns what it drew.
QImage render(QWidget& widget, QSize size, ColorScheme scheme);
// Writes a snapshot into the build tree's gallery folder for a person to look at.
void saveToGallery(const QImage& image, const QString& name);
// True when two colours differ by at most `tolerance` in every channel.
bool near(QColor a, QColor b, int tolerance = 3);
// `over` laid on the opaque `under`, as the screen shows it.
QColor composited(const QColor& over, const QColor& under);
// Number of different colours in an image (capped at `cap`).
int colourCount(const QImage& image, int cap = 16);

}  // namespace tallyglass::test
