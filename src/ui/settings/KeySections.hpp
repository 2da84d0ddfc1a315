#pragma once

#include <string>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "ui/settings/KeyEntry.hpp"
#include "ui/settings/SettingsForm.hpp"
#include "ui/settings/SettingsPages.hpp"

class QComboBox;
class QLineEdit;

namespace tallyglass {

class MonitorStore;
class ActivitySpinner;
class StatusPill;
class StyledButton;
class SymbolView;
class TextView;

// The store's last outcome for one key: a symbol and a message that wraps.
class KeyStatusView : public QWidget {
    Q_OBJECT
public:
    explicit KeyStatusView(QWidget* parent = nullptr);
    // Hidden without a line.
    void setLine(const std::optional<KeyStatusLine>& line);
    [[nodiscard]] TextView* textView() const { return m_text; }
    [[nodiscard]] SymbolView* symbolView() const { return m_symbol; }
    [[nodiscard]] const std::optional<KeyStatusLine>& line() const { return m_line; }

private:
    std::optional<KeyStatusLine> m_line;
    SymbolView* m_symbol;
    TextView* m_text;
};

// A masked field bound to a key entry: it shows only what the user types and is
// emptied when the entry empties. Return in it does what "Validate & Save" does.
[[nodiscard]] QLineEdit* makeKeyField(KeyEntryController& entry, const QString& accessibleName, QWidget* parent);

// The key section of one account on the Providers page: the masked field, the
// access pill (OpenRouter), the outcome line, "Remove Key…" behind a
// confirmation and "Validate & Save". It never shows a stored key.
class KeySection : public SettingsSection {
    Q_OBJECT
public:
    // `deepSeekBaseURL` is the address the DeepSeek client calls, for the footer.
    KeySection(MonitorStore& store, KeyAccount account, const std::string& deepSeekBaseURL, QWidget* parent = nullptr);

    [[nodiscard]] KeyEntryController& entry() const { return *m_entry; }
    [[nodiscard]] QLineEdit* field() const { return m_field; }
    [[nodiscard]] StyledButton* validateButton() const { return m_validate; }
    [[nodiscard]] SettingsButton* removeButton() const { return m_remove; }
    [[nodiscard]] KeyStatusView* statusView() const { return m_status; }
    // OpenRouter only.
    [[nodiscard]] StatusPill* accessPill() const { return m_accessPill; }
    // The confirmation while it is open.
    [[nodiscard]] QMessageBox* confirmation() const { return m_confirmation; }

private:
    void render();
    void askToRemove();

    KeyEntryController* m_entry;
    QLineEdit* m_field;
    ActivitySpinner* m_spinner;
    StatusPill* m_accessPill = nullptr;
    KeyStatusView* m_status;
    SettingsButton* m_remove;
    StyledButton* m_validate;
    QPointer<QMessageBox> m_confirmation;
};

// "OpenRouter in the Tray": what the tray title shows.
class MenuBarSection : public SettingsSection {
    Q_OBJECT
public:
    explicit MenuBarSection(MonitorStore& store, QWidget* parent = nullptr);
    [[nodiscard]] QComboBox* picker() const { return m_picker; }

private:
    void render();

    MonitorStore& m_store;
    QComboBox* m_picker;
};

// The Providers page's key sections, as the settings pages register them.
[[nodiscard]] SettingsSection* makeOpenRouterKeySection(const SettingsPageContext& context, QWidget* parent);
[[nodiscard]] SettingsSection* makeMenuBarSection(const SettingsPageContext& context, QWidget* parent);
[[nodiscard]] SettingsSection* makeDeepSeekKeySection(const SettingsPageContext& context, QWidget* parent);

}  // namespace tallyglass
