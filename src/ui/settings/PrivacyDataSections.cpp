/*
 * Builds the settings sections for handling local data and for showing the application's status.
 * The data section's buttons call the store or the DashboardEnvironment, and the outcome of an
 * export or a clearing replaces the description of the row it was started from. Clearing passes
 * through a window-modal confirmation first, whose destructive button leads to clearCache(). The
 * status section only reads: four store signals lead to one render(), which recomputes all rows
 * from a new StatusInput.
 */
#include "ui/settings/PrivacyDataSections.hpp"

#include <exception>

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/model/Errors.hpp"
#include "store/MonitorStore.hpp"
#include "ui/dashboard/DashboardEnvironment.hpp"
#include "ui/design/Typography.hpp"
#include "ui/settings/GeneralPageModel.hpp"

namespace tallyglass {

// --- Privacy & Data ---

PrivacyDataSection::PrivacyDataSection(MonitorStore& store, DashboardEnvironment& environment, QWidget* parent)
    : SettingsSection(QStringLiteral("Privacy & Data"), parent), m_store(store), m_environment(environment)
{
    setObjectName(QStringLiteral("privacyDataSection"));
    auto* exportButton = new SettingsButton(QStringLiteral("Export\u2026"));
    // The row is kept as a member because exportData() writes its outcome into the description.
    m_export = new ActionRow(QStringLiteral("Export cached usage"), QString::fromUtf8(exportRowDefaultDescription),
                             exportButton);
    addRow(m_export);
    connect(exportButton, &QAbstractButton::clicked, this, &PrivacyDataSection::exportData);

    // Decided once, at construction: without a state file path the row is not built and
    // folderRow() stays null.
    if (const std::optional<QString>& stateURL = store.stateURL()) {
        auto* revealButton = new SettingsButton(QStringLiteral("Show in File Manager"));
        m_folder = new ActionRow(QStringLiteral("Local data folder"),
                                 localDataFolderText(*stateURL, QDir::homePath()), revealButton);
        addRow(m_folder);
        connect(revealButton, &QAbstractButton::clicked, this, &PrivacyDataSection::revealLocalDataFolder);
    }

    auto* clearButton = new SettingsButton(QStringLiteral("Clear Cache\u2026"));
    clearButton->setDestructive(true);
    m_clear = new ActionRow(QStringLiteral("Clear cached data"), QString::fromUtf8(clearRowDefaultDescription),
                            clearButton);
    addRow(m_clear);
    connect(clearButton, &QAbstractButton::clicked, this, &PrivacyDataSection::askToClearCache);
}

// Success and failure both end up in the row's description, so no further dialog opens.
void PrivacyDataSection::exportData()
{
    const std::optional<QString> path = m_environment.chooseSaveLocation(
        window(), QStringLiteral("Export Tallyglass Data"), QStringLiteral("tallyglass-export.json"),
        QStringLiteral("JSON (*.json)"), QStringLiteral("json"));
    // No path means nothing was chosen; the description keeps whatever an earlier export left
    // there.
    if (!path || path->isEmpty()) {
        return;
    }
    try {
        m_store.exportState(*path);
        // Reached only when exportState() did not throw, so the success text cannot appear after a
        // reported failure.
        m_export->setDescription(exportSucceededMessage(*path));
    } catch (const std::exception& error) {
        m_export->setDescription(exportFailedMessage(QString::fromStdString(userText(error))));
    }
}

void PrivacyDataSection::revealLocalDataFolder()
{
    const std::optional<QString>& stateURL = m_store.stateURL();
    // Checked again because this method is public and can be called when the row and its button do
    // not exist.
    if (!stateURL) {
        return;
    }
    const QFileInfo file(*stateURL);
    if (file.exists()) {
        m_environment.showInFileManager(file.absoluteFilePath());
        return;
    }
    // No state file yet: make its folder so there is something to open. A
    // folder that cannot be made is still asked for; the file manager says why.
    const QString folder = file.absolutePath();
    // mkpath() also creates missing parent folders and succeeds if the folder is already there.
    // For a missing /a/b/state.json, the folder made and shown is /a/b.
    QDir().mkpath(folder);
    m_environment.showInFileManager(folder);
}

void PrivacyDataSection::askToClearCache()
{
    // A second request brings the open box to the front instead of stacking another. The QPointer
    // is null again once the closed box has been deleted.
    if (m_confirmation) {
        m_confirmation->raise();
        return;
    }
    // The box belongs to the window, not to this section. If the section is destroyed first, Qt
    // drops the connection to clearCache() and a later click does nothing here.
    auto* box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("clearCacheConfirmation"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QString::fromUtf8(clearCacheConfirmationTitle));
    box->setText(QString::fromUtf8(clearCacheConfirmationTitle));
    box->setInformativeText(QString::fromUtf8(clearCacheConfirmationMessage));
    box->setTextFormat(Qt::PlainText);
    QPushButton* clear = box->addButton(QStringLiteral("Clear Cache"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return and Escape both cancel, so clearing takes a deliberate choice of the other button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Connected to the destructive button alone, so cancelling needs no handler.
    connect(clear, &QAbstractButton::clicked, this, &PrivacyDataSection::clearCache);
    m_confirmation = box;
    box->open();
}

void PrivacyDataSection::clearCache()
{
    // Clears first, then turns the store's result into the row's text, replacing the default
    // description or an earlier outcome.
    m_clear->setDescription(clearCacheMessage(m_store.clearLocalCache()));
}

// --- Status ---

StatusSection::StatusSection(MonitorStore& store, QWidget* parent)
    : SettingsSection(QStringLiteral("Status"), parent), m_store(store)
{
    setObjectName(QStringLiteral("statusSection"));
    // Both vectors grow together, so one index means the same row in each: the host is what gets
    // hidden, the row is what takes the value. render() and isRowShown() rely on this.
    for (const QString& label : statusRowLabels()) {
        auto* row = new SettingsStatusRow(label, QString());
        m_statusRowHosts.push_back(addRow(row));
        m_statusRows.push_back(row);
    }
    m_refreshError = new SettingsNoticeLabel(QStringLiteral("exclamationmark.triangle.fill"), QString(),
                                             Brand::warning);
    m_refreshErrorRow = addRow(m_refreshError);
    m_persistence = new SettingsNoticeLabel(QStringLiteral("externaldrive.badge.exclamationmark"), QString(),
                                            Brand::warning);
    m_persistenceRow = addRow(m_persistence);

    // Each signal triggers a full recomputation, so the order in which they arrive does not
    // matter.
    connect(&store, &MonitorStore::stateChanged, this, &StatusSection::render);
    connect(&store, &MonitorStore::persistenceMessageChanged, this, &StatusSection::render);
    connect(&store, &MonitorStore::isRefreshingChanged, this, &StatusSection::render);
    connect(&store, &MonitorStore::isRefreshingProvidersChanged, this, &StatusSection::render);
    render();
}

void StatusSection::render()
{
    const StatusInput input = StatusInput::from(m_store);
    // The qualification is needed: inside the class, the member statusRows() hides the free
    // function of the same name.
    const std::vector<StatusRowItem> items = tallyglass::statusRows(input);
    // The items are a prefix of the fixed rows: only "Last validated" comes and goes.
    for (std::size_t i = 0; i < m_statusRows.size(); ++i) {
        // Labels are not rewritten here, so each item must stand at its label's index. With five
        // rows and four items, for example, index 4 is hidden and its value emptied.
        const bool shown = i < items.size();
        m_statusRowHosts[i]->setVisible(shown);
        m_statusRows[i]->setValue(shown ? items[i].value : QString());
    }
    // Visibility follows whether there is an error at all; without one the text is emptied too, so
    // no old message remains in the hidden label.
    m_refreshErrorRow->setVisible(input.lastRefreshError.has_value());
    m_refreshError->setText(QString::fromStdString(input.lastRefreshError.value_or(std::string{})));
    m_persistenceRow->setVisible(input.persistenceMessage.has_value());
    m_persistence->setText(QString::fromStdString(input.persistenceMessage.value_or(std::string{})));
}

}  // namespace tallyglass
