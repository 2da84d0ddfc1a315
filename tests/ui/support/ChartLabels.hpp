#pragma once

#include <ostream>
#include <utility>
#include <vector>

#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QRect>
#include <QString>

namespace tallyglass::test {

struct DrawnLabel {
    QString text;
    QRect box;  // in the view's viewport

    friend bool operator==(const DrawnLabel&, const DrawnLabel&) = default;

    friend std::ostream& operator<<(std::ostream& out, const DrawnLabel& label)
    {
        return out << '"' << label.text.toStdString() << "\" at " << label.box.left() << ',' << label.box.top() << ' '
                   << label.box.width() << 'x' << label.box.height();
    }
};

// The texts a Qt chart draws (its axis labels), with where they lie.
inline std::vector<DrawnLabel> drawnLabels(const QChartView& view)
{
    std::vector<DrawnLabel> labels;
    for (const QGraphicsItem* item : view.scene()->items()) {
        const auto* text = dynamic_cast<const QGraphicsTextItem*>(item);
        if (text != nullptr && text->isVisible() && !text->toPlainText().trimmed().isEmpty()) {
            labels.push_back({text->toPlainText(), view.mapFromScene(text->sceneBoundingRect()).boundingRect()});
        }
    }
    return labels;
}

// The drawn labels that reach past the view's edges, and so are cut.
inline std::vector<DrawnLabel> cutLabels(const QChartView& view)
{
    std::vector<DrawnLabel> cut;
    for (const DrawnLabel& label : drawnLabels(view)) {
        if (!view.viewport()->rect().contains(label.box)) {
            cut.push_back(label);
        }
    }
    return cut;
}

// The pairs of drawn labels that overlap or touch: two labels need at least
// a pixel of room between their boxes to read apart.
inline std::vector<std::pair<DrawnLabel, DrawnLabel>> touchingLabels(const QChartView& view)
{
    const std::vector<DrawnLabel> labels = drawnLabels(view);
    std::vector<std::pair<DrawnLabel, DrawnLabel>> touching;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        for (std::size_t j = i + 1; j < labels.size(); ++j) {
            if (labels[i].box.adjusted(-1, -1, 1, 1).intersects(labels[j].box)) {
                touching.emplace_back(labels[i], labels[j]);
            }
        }
    }
    return touching;
}

}  // namespace tallyglass::test
