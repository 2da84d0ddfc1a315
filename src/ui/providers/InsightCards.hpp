#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QChartView>
#include <QTimer>
#include <QWidget>

#include "ui/charts/ValueAxis.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/providers/InsightCardModels.hpp"
#include "ui/providers/ProviderCards.hpp"

class QCategoryAxis;

namespace tallyglass {

class CardHeader;
class StatusPill;

// A line chart over time (not days): each series a line, optionally with an
// area under it, against a value axis that is either fitted to the data or
// fixed. Times are labelled in UTC.
class TimeSeriesChart : public QChartView {
    Q_OBJECT
public:
    struct Series {
        QString name;
        std::vector<std::pair<Instant, double>> points;  // in time order
        AdaptiveColor color;
        qreal lineWidth = 2;
        bool showsArea = false;
    };
    TimeSeriesChart(std::vector<Series> series, std::optional<std::pair<double, double>> fixedDomain,
                    ValueAxisLabel label, bool dashedValueGrid, QWidget* parent = nullptr);
    [[nodiscard]] const ValueAxisScale& valueScale() const { return m_scale; }
    [[nodiscard]] int seriesCount() const { return static_cast<int>(m_series.size()); }
    [[nodiscard]] QSize sizeHint() const override { return {320, 150}; }

private:
    void restyle();
    // Fits the time labels to the plot's width: starts the axis early enough
    // that the first stands clear of the value labels at the plot's leading
    // edge, and leaves out a label that would touch the one before.
    void fitLabels();
    [[nodiscard]] double wantedLead() const;
    [[nodiscard]] QString markLabel(int mark) const;
    [[nodiscard]] std::vector<bool> spacedLabels() const;

    std::vector<Series> m_series;
    std::vector<QAbstractSeries*> m_drawn;
    QChart* m_chart;
    QCategoryAxis* m_timeAxis;
    QCategoryAxis* m_valueAxis;
    ValueAxisLabel m_label;
    ValueAxisScale m_scale;
    bool m_dashedValueGrid;
    Instant m_first{};
    double m_spanHours = 1;
    double m_leadHours = 0;  // before the first time's mark
    std::vector<bool> m_drawnLabels;  // per mark: whether its label is drawn
};

// "Available models (N)" and a chip for each of the first twelve.
[[nodiscard]] QWidget* modelChipsSection(const std::vector<std::string>& models, AdaptiveColor tint);

// The two-colour bar of topped-up and granted credit.
class CompositionBar : public QWidget {
    Q_OBJECT
public:
    CompositionBar(double toppedUp, double granted, QWidget* parent = nullptr);
    [[nodiscard]] CompositionWidths widths() const;
    [[nodiscard]] QSize sizeHint() const override { return {200, 8}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_toppedUp;
    double m_granted;
};

// The cards below return nullptr where they draw nothing, so that the page
// leaves no gap for them.
[[nodiscard]] QWidget* makeProviderEfficiencyCard(const ProviderUsageSnapshot& snapshot,
                                                  const MoneyFormatter& formatter, QWidget* parent = nullptr);
[[nodiscard]] QWidget* makeProviderProjectsCard(const std::vector<ProviderProjectBreakdown>& projects,
                                                AdaptiveColor tint, const MoneyFormatter& formatter,
                                                QWidget* parent = nullptr);
[[nodiscard]] QWidget* makeAntigravityQuotaPaceCard(const ProviderUsageSnapshot& snapshot,
                                                    const std::vector<ProviderQuotaSample>& history, Instant now,
                                                    QWidget* parent = nullptr);

// "DeepSeek balance & pricing": always drawn; its header follows the off-peak
// window once a minute.
class DeepSeekInsightsCard : public CardSurface {
    Q_OBJECT
public:
    DeepSeekInsightsCard(const ProviderUsageSnapshot& snapshot, const std::vector<DeepSeekBalanceSample>& history,
                         const MoneyFormatter& formatter, CardClock clock, QWidget* parent = nullptr);
    [[nodiscard]] const DeepSeekCardModel& model() const { return m_model; }
    [[nodiscard]] CardHeader* header() const { return m_header; }
    [[nodiscard]] StatusPill* pill() const { return m_pill; }
    [[nodiscard]] QTimer& timer() { return m_timer; }
    void tick();

private:
    DeepSeekCardModel m_model;
    CardClock m_clock;
    CardHeader* m_header;
    StatusPill* m_pill;
    QTimer m_timer;
};

}  // namespace tallyglass
