#pragma once

#include <optional>

#include <QString>
#include <QWidget>

#include "ui/design/Brand.hpp"

namespace tallyglass {

class Dot;
class TextView;

// What a chart's callout says about one day.
struct ChartCalloutContent {
    QString title;                  // the day
    QString value;                  // the figure, already formatted
    std::optional<QString> detail;  // a third line

    friend bool operator==(const ChartCalloutContent&, const ChartCalloutContent&) = default;
};

// The floating box a chart shows above the day under the pointer: the day in
// small secondary text, the figure in rounded semibold digits and an optional
// detail line, on an opaque rounded panel of the card's colour with a faint
// outline. It takes its natural size; the chart decides where it goes.
class ChartCallout : public QWidget {
    Q_OBJECT
public:
    explicit ChartCallout(ChartCalloutContent content = {}, QWidget* parent = nullptr);

    void setContent(const ChartCalloutContent& content);
    [[nodiscard]] const ChartCalloutContent& content() const { return m_content; }
    // 2 without a detail, 3 with one.
    [[nodiscard]] int lineCount() const;
    [[nodiscard]] TextView* titleView() const { return m_title; }
    [[nodiscard]] TextView* valueView() const { return m_value; }
    [[nodiscard]] TextView* detailView() const { return m_detail; }

    static constexpr qreal cornerRadius = 10;
    static constexpr int horizontalMargin = 10;
    static constexpr int verticalMargin = 7;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChartCalloutContent m_content;
    TextView* m_title;
    TextView* m_value;
    TextView* m_detail;
};

// One legend entry: an 8 × 8 dot in the series' colour and a caption.
class ChartLegendKey : public QWidget {
    Q_OBJECT
public:
    ChartLegendKey(const QString& title, AdaptiveColor color, QWidget* parent = nullptr);
    [[nodiscard]] Dot* dot() const { return m_dot; }
    [[nodiscard]] TextView* titleView() const { return m_title; }
    // From the top of the key at its natural height to its caption's baseline.
    [[nodiscard]] int firstBaseline() const;

    static constexpr qreal dotDiameter = 8;
    static constexpr int spacing = 5;

private:
    Dot* m_dot;
    TextView* m_title;
};

}  // namespace tallyglass
