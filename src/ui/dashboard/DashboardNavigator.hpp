#pragma once

#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>

#include "ui/dashboard/DashboardSection.hpp"

namespace tallyglass {

class MonitorStore;

// The dashboard window's selection: one route string kept per window, read as a
// section (the overview when it does not parse), fed by requests that other
// views leave in the store.
class DashboardNavigator : public QObject {
    Q_OBJECT
public:
    static constexpr const char* storageKey = "dashboard.selectedSection";

    // `storage` keeps the selection between runs; none keeps it in memory only.
    DashboardNavigator(MonitorStore& store, QSettings* storage, QObject* parent = nullptr);

    [[nodiscard]] const QString& selectedSectionRawValue() const { return m_selectedSectionRawValue; }
    [[nodiscard]] DashboardSection section() const;
    // Stores the section's route; the only way the user moves.
    void select(const DashboardSection& section);
    void setSelectedSectionRawValue(const QString& raw);

    // The window's content appeared: applies a pending request. Returns whether
    // the setup assistant should be presented.
    bool contentShown();
    void contentHidden();
    [[nodiscard]] bool isShown() const { return m_isShown; }

signals:
    void selectionChanged();

private:
    void applyRequest();
    void openRouterSwitchMayHaveChanged();

    MonitorStore& m_store;
    QPointer<QSettings> m_storage;
    QString m_selectedSectionRawValue;
    bool m_isShown = false;
    bool m_openRouterEnabled = false;
};

}  // namespace tallyglass
