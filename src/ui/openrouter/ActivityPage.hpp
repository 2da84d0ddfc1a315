#pragma once

#include <memory>

#include <QWidget>

#include "ui/dashboard/DashboardPage.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/openrouter/ActivityModel.hpp"

class QBoxLayout;
class QSettings;
class QVBoxLayout;

namespace tallyglass {

class ByokUsageCard;
class InsightBanner;
class CreditBurnDownCard;
class RequestVolumeCard;
class SpendTrendCard;

// The BYOK split and the credit runway: side by side when both get their
// minimum width, else stacked.
class ActivityCardRow : public QWidget {
    Q_OBJECT
public:
    explicit ActivityCardRow(QWidget* parent = nullptr);
    void setCards(QWidget* byok, QWidget* burnDown);
    [[nodiscard]] bool isSideBySide() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QBoxLayout* m_layout;
};

// The activity page: spend trend, BYOK split and runway, request volume. The
// chart range is the user's stored choice.
class ActivityPage : public DashboardPage {
    Q_OBJECT
public:
    // `settings` holds the range; none: the user's own settings. The request
    // volume shows requests.
    ActivityPage(MonitorStore& store, std::shared_ptr<QSettings> settings = nullptr, QWidget* parent = nullptr);
    // The request volume shows the metric `metric` holds, and the one chosen
    // on the page is kept there.
    ActivityPage(MonitorStore& store, std::shared_ptr<QSettings> settings, std::shared_ptr<VolumeMetric> metric,
                 QWidget* parent = nullptr);

    [[nodiscard]] TrendRange range() const;
    void setRange(TrendRange range);
    [[nodiscard]] VolumeMetric metric() const { return *m_metric; }
    void setMetric(VolumeMetric metric);

    [[nodiscard]] SpendTrendCard* spendTrend() const { return m_spend; }
    [[nodiscard]] ByokUsageCard* byok() const { return m_byok; }
    [[nodiscard]] CreditBurnDownCard* burnDown() const { return m_burnDown; }
    [[nodiscard]] RequestVolumeCard* requestVolume() const { return m_volume; }
    [[nodiscard]] QWidget* inferenceProviders() const { return m_inferenceProviders; }
    [[nodiscard]] ActivityCardRow* cardRow() const { return m_row; }
    // Why the activity shown is not the latest; hidden while it is.
    [[nodiscard]] InsightBanner* notice() const { return m_notice; }

private:
    void rebuild();

    MonitorStore& m_store;
    std::shared_ptr<QSettings> m_settings;
    std::shared_ptr<VolumeMetric> m_metric;
    QVBoxLayout* m_layout;
    InsightBanner* m_notice;
    SpendTrendCard* m_spend = nullptr;
    ActivityCardRow* m_row;
    ByokUsageCard* m_byok = nullptr;
    CreditBurnDownCard* m_burnDown = nullptr;
    RequestVolumeCard* m_volume = nullptr;
    QWidget* m_inferenceProviders = nullptr;
};

// An activity page of its own, showing the request volume's requests.
[[nodiscard]] QWidget* makeActivityPage(const DashboardSection& section, const DashboardPageContext& context,
                                        QWidget* parent);
// Activity pages that keep the request volume's metric chosen on one for the
// next, as long as the factory, that is the window, lives: a page a person
// worked in is built anew when they come back to it (the range is kept in
// the settings anyway).
[[nodiscard]] DashboardPageFactory activityPageFactory();

}  // namespace tallyglass
