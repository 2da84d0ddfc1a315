#pragma once

#include <vector>

#include <QString>
#include <QStringList>
#include <QWidget>

namespace tallyglass {

// Equal segments on a rounded track, the chosen one raised on a lighter pill:
// the desktop's segmented picker. It keeps its natural size; arrow keys move
// the choice, a click picks a segment. The caller names it for accessibility
// (for example "Chart range").
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    // A negative index selects no segment.
    explicit SegmentedControl(QStringList titles, int currentIndex = 0, QWidget* parent = nullptr);

    void setTitles(QStringList titles);
    [[nodiscard]] const QStringList& titles() const { return m_titles; }
    // -1 while no segment is selected.
    [[nodiscard]] int currentIndex() const { return m_current; }
    // A negative index selects none (a stored value that names no segment);
    // past the last it is clamped to the last. Emits currentIndexChanged only
    // for a real change.
    void setCurrentIndex(int index);
    // Where segment `index` lies in the widget.
    [[nodiscard]] QRectF segmentRect(int index) const;
    // The segment under `point`, or -1.
    [[nodiscard]] int segmentAt(QPointF point) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr qreal controlHeight = 24;
    static constexpr qreal inset = 2;
    static constexpr qreal segmentPadding = 12;
    static constexpr qreal trackRadius = 7;

signals:
    // Only for choices the user made or the caller set to a new value.
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] QRectF trackRect() const;
    [[nodiscard]] qreal segmentWidth() const;

    QStringList m_titles;
    int m_current = 0;
};

}  // namespace tallyglass
