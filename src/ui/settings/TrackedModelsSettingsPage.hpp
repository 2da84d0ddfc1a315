#pragma once

#include <functional>

#include <QAbstractButton>
#include <QPushButton>
#include <QWidget>

#include "ui/design/FocusRing.hpp"
#include "ui/settings/SettingsForm.hpp"
#include "ui/settings/SettingsPages.hpp"

class QLineEdit;
class QVBoxLayout;

namespace tallyglass {

class KeyStatusView;
class MonitorStore;
class StyledButton;

// One catalog model offered while the user types; clicking it tracks the model.
class CatalogSuggestionRow : public FocusableButton {
    Q_OBJECT
public:
    CatalogSuggestionRow(const QString& modelID, const QString& name, QWidget* parent = nullptr);
    [[nodiscard]] const QString& modelID() const { return m_modelID; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_modelID;
};

// One tracked ID with its stop-tracking button.
class TrackedModelIDRow : public QWidget {
    Q_OBJECT
public:
    TrackedModelIDRow(const QString& modelID, std::function<void()> remove, QWidget* parent = nullptr);
    [[nodiscard]] QAbstractButton* removeButton() const { return m_remove; }

private:
    QAbstractButton* m_remove;
};

// The Tracked Models page content: search and add, the tracked list with its
// price refresh, and the change history.
class TrackedModelsSettingsPage : public SettingsForm {
    Q_OBJECT
public:
    explicit TrackedModelsSettingsPage(MonitorStore& store, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* modelField() const { return m_field; }
    [[nodiscard]] StyledButton* addButton() const { return m_add; }
    [[nodiscard]] QList<CatalogSuggestionRow*> suggestionRows() const;
    [[nodiscard]] QList<TrackedModelIDRow*> trackedRows() const;
    [[nodiscard]] QPushButton* refreshButton() const { return m_refresh; }
    [[nodiscard]] TextView* emptyView() const { return m_empty; }
    [[nodiscard]] KeyStatusView* errorView() const { return m_error; }
    [[nodiscard]] SettingsSection* historySection() const { return m_history; }
    [[nodiscard]] TextView* historyText() const { return m_historyText; }

    // What the field's Return, "Add" and a suggestion run.
    void addTrackedModel();

private:
    void renderSuggestions();
    void renderTracked();
    void orderTabStops();

    MonitorStore& m_store;
    QLineEdit* m_field;
    StyledButton* m_add;
    QWidget* m_suggestions;
    QVBoxLayout* m_suggestionsLayout;
    QPushButton* m_refresh;
    QWidget* m_trackedList;
    QVBoxLayout* m_trackedLayout;
    TextView* m_empty;
    KeyStatusView* m_error;
    SettingsSection* m_trackedSection;
    SettingsSection* m_history;
    TextView* m_historyText;
    QAbstractButton* m_clear = nullptr;
};

[[nodiscard]] QWidget* makeTrackedModelsPage(const SettingsPageContext& context, QWidget* parent);

}  // namespace tallyglass
