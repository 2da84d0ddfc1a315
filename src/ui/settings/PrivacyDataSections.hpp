#pragma once

#include <QPointer>

#include "ui/settings/SettingsForm.hpp"
#include "ui/settings/SettingsPages.hpp"

#include <QMessageBox>

namespace tallyglass {

class DashboardEnvironment;
class MonitorStore;

inline constexpr const char* clearCacheConfirmationTitle = "Clear local cached data?";
inline constexpr const char* clearCacheConfirmationMessage =
    "Cached usage snapshots, activity history, API key list metadata, and model change history will be removed. "
    "Your API key in the system keyring, budgets, and settings will remain.";

// "Privacy & Data": export the state as JSON, show the state file's folder in
// the file manager, clear the cached usage data after a confirmation. The
// messages it shows live as long as the page.
class PrivacyDataSection : public SettingsSection {
    Q_OBJECT
public:
    PrivacyDataSection(MonitorStore& store, DashboardEnvironment& environment, QWidget* parent = nullptr);

    // "Export…": asks where, writes the store's export there, says how it went.
    void exportData();
    // "Show in File Manager": the state file selected in its folder, or the
    // folder (made first) while there is no file yet.
    void revealLocalDataFolder();
    // "Clear Cache…": asks first; the confirmation is window-modal and stays
    // reachable through clearConfirmation() while it is up.
    void askToClearCache();

    [[nodiscard]] ActionRow* exportRow() const { return m_export; }
    // None while the store keeps no state file.
    [[nodiscard]] ActionRow* folderRow() const { return m_folder; }
    [[nodiscard]] ActionRow* clearRow() const { return m_clear; }
    [[nodiscard]] QMessageBox* clearConfirmation() const { return m_confirmation; }

private:
    void clearCache();

    MonitorStore& m_store;
    DashboardEnvironment& m_environment;
    ActionRow* m_export;
    ActionRow* m_folder = nullptr;
    ActionRow* m_clear;
    QPointer<QMessageBox> m_confirmation;
};

// "Status": read-only rows of how the application stands, recomputed whenever
// the store changes, with the last refresh error and the state file's problem
// under them when there is one.
class StatusSection : public SettingsSection {
    Q_OBJECT
public:
    explicit StatusSection(MonitorStore& store, QWidget* parent = nullptr);

    // Every possible row; "Last validated" is hidden while there is no validation time.
    [[nodiscard]] const std::vector<SettingsStatusRow*>& statusRows() const { return m_statusRows; }
    [[nodiscard]] bool isRowShown(std::size_t index) const { return !m_statusRowHosts.at(index)->isHidden(); }
    [[nodiscard]] SettingsNoticeLabel* refreshErrorLabel() const { return m_refreshError; }
    [[nodiscard]] SettingsNoticeLabel* persistenceLabel() const { return m_persistence; }
    void render();

private:
    MonitorStore& m_store;
    std::vector<QWidget*> m_statusRowHosts;
    std::vector<SettingsStatusRow*> m_statusRows;
    QWidget* m_refreshErrorRow;
    SettingsNoticeLabel* m_refreshError;
    QWidget* m_persistenceRow;
    SettingsNoticeLabel* m_persistence;
};

}  // namespace tallyglass
