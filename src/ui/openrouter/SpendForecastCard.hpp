#pragma once

#include <functional>

#include <QWidget>

#include "ui/design/CardSurface.hpp"
#include "ui/openrouter/OverviewModel.hpp"

namespace tallyglass {

class InsightBanner;
class TextView;

// The projection bar's capsules: spent over projected, with a budget marker.
class ProjectionBarView : public QWidget {
    Q_OBJECT
public:
    ProjectionBarView(double spent, double projected, double budget, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {200, 18}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {40, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_spent;
    double m_projected;
    double m_budget;
};

// The bar with its legend, read as one element.
class ProjectionBar : public QWidget {
    Q_OBJECT
public:
    explicit ProjectionBar(const SpendForecastModel& model, QWidget* parent = nullptr);
};

// The month-end forecast: projected spend, the projection bar, month to date,
// daily pace and its weekly change, and one sentence on what it means.
class SpendForecastCard : public CardSurface {
    Q_OBJECT
public:
    explicit SpendForecastCard(QWidget* parent = nullptr);

    void setModel(const SpendForecastModel& model);
    [[nodiscard]] const SpendForecastModel& model() const { return m_model; }
    [[nodiscard]] InsightBanner* banner() const { return m_banner; }

private:
    QWidget* m_body = nullptr;
    SpendForecastModel m_model;
    InsightBanner* m_banner = nullptr;
};

}  // namespace tallyglass
