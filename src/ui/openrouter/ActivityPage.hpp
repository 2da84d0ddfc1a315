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
    // `settings` holds the range; none: the user's own settings.
    ActivityPage(MonitorStore& store, std::shared_ptr<QSettings> settings = nullptr, QWidget* parent = nullptr);

    [[nodiscard]] TrendRange range() const;
    void setRange(TrendRange range);
    [[nodiscard]] VolumeMetric metric() const { return m_metric; }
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
    VolumeMetric m_metric = VolumeMetric::requests;
    QVBoxLayout* m_layout;
    InsightBanner* m_notice;
    SpendTrendCard* m_spend = nullptr;
    ActivityCardRow* m_row;
    ByokUsageCard* m_byok = nullptr;
    CreditBurnDownCard* m_burnDown = nullptr;
    RequestVolumeCard* m_volume = nullptr;
    QWidget* m_inferenceProviders = nullptr;
};

[[nodiscard]] QWidget* makeActivityPage(const DashboardSection& section, const DashboardPageContext& context,
                                        QWidget* parent);

}  // namespace tallyglass
