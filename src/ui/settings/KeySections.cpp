/*
 * Builds the settings sections for provider keys and for the tray display mode. Typed text goes
 * from a masked field into a KeyEntryController, which hands it to the store; the controller's
 * changed signal leads back to KeySection::render(), which takes a new KeyEntryInput and rewrites
 * the widgets from it. The tray section has no controller: it writes the user's choice to the
 * store itself and follows the store's stateChanged signal. Both constructors create their widgets
 * first and call render() last, because render() dereferences them.
 */
#include "ui/settings/KeySections.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/model/DisplayModels.hpp"
#include "store/MonitorStore.hpp"
#include "store/BuildSettings.hpp"
#include "ui/design/ActivitySpinner.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/FocusKeeping.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

// The symbol and colours given here are only starting values; setLine() replaces them before the
// view is first shown.
KeyStatusView::KeyStatusView(QWidget* parent)
    : QWidget(parent),
      m_symbol(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), pixelSize(TextStyle::caption),
                              Brand::warning, FontWeight::regular, this)),
      m_text(new TextView({}, styleFont(TextStyle::caption), Brand::warning, this))
{
    setObjectName(QStringLiteral("keyStatus"));
    m_text->setWrapping(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Top alignment keeps the symbol beside the first line when the message wraps over several.
    layout->addWidget(m_symbol, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    // The vertical size hint counts as a minimum, so a tight layout does not cut off wrapped
    // lines.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // An explicit hide keeps the view hidden when its parent is shown, until setLine() has
    // something to show.
    hide();
}

void KeyStatusView::setLine(const std::optional<KeyStatusLine>& line)
{
    // Stored before the early return, so line() also turns empty when the view is hidden.
    m_line = line;
    if (!line) {
        hide();
        return;
    }
    m_symbol->setSymbol(line->systemImage);
    m_symbol->setColor(line->color);
    m_text->setColor(line->color);
    m_text->setText(line->text);
    // The view itself carries the message as its accessible name, so assistive tools can read it
    // without going into the child widgets.
    setAccessibleName(line->text);
    show();
}

// Binds field and entry in both directions. The parent owns the field; the entry is only
// referenced, and Qt drops the connections when either side is destroyed.
QLineEdit* makeKeyField(KeyEntryController& entry, const QString& accessibleName, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    field->setAccessibleName(accessibleName);
    // Keys are pasted, not typed: no input history, no completion, no drag out.
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    field->setDragEnabled(false);
    field->setText(entry.typedKey());
    // textEdited fires for user edits only, not for setText(), so emptying the field from the
    // entry does not come back as a new edit.
    QObject::connect(field, &QLineEdit::textEdited, &entry, &KeyEntryController::setTypedKey);
    // Return bypasses the button's enabled state; submit() itself does nothing for a blank field
    // or during a running check.
    QObject::connect(field, &QLineEdit::returnPressed, &entry, &KeyEntryController::submit);
    QObject::connect(&entry, &KeyEntryController::typedKeyChanged, field, [field](const QString& typed) {
        // Setting an equal text again would still move the cursor to the end and clear the undo
        // history.
        if (field->text() != typed) {
            field->setText(typed);
        }
    });
    return field;
}

KeySection::KeySection(MonitorStore& store, KeyAccount account, const std::string& deepSeekBaseURL, QWidget* parent)
    : SettingsSection(account == KeyAccount::openRouter ? QStringLiteral("OpenRouter API Key")
                                                        : QStringLiteral("DeepSeek API"),
                      parent),
      m_entry(new KeyEntryController(store, account, this))
{
    const bool openRouter = account == KeyAccount::openRouter;
    setObjectName(openRouter ? QStringLiteral("openRouterKeySection") : QStringLiteral("deepSeekKeySection"));

    // The field takes the row's width after its label.
    auto* fieldRow = new QWidget;
    auto* fieldLayout = new QHBoxLayout(fieldRow);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    fieldLayout->setSpacing(12);
    fieldLayout->addWidget(
        new TextView(QStringLiteral("API key"), styleFont(TextStyle::body), SystemColors::primaryLabel, fieldRow), 0,
        Qt::AlignVCenter);
    m_field = makeKeyField(
        *m_entry, openRouter ? QStringLiteral("OpenRouter API key") : QStringLiteral("DeepSeek API key"), fieldRow);
    fieldLayout->addWidget(m_field, 1, Qt::AlignVCenter);
    addRow(fieldRow);
    if (openRouter) {
        // Only OpenRouter gets a pill. For DeepSeek the pointer stays null, which render() tests
        // before using it.
        m_accessPill = new StatusPill({}, SystemColors::secondaryLabel, std::nullopt);
        addRow(new LabeledRow(QStringLiteral("Analytics access"), m_accessPill));
    }

    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_status = new KeyStatusView(actions);
    m_remove = new SettingsButton(QStringLiteral("Remove Key…"), actions);
    m_remove->setObjectName(QStringLiteral("removeKey"));
    m_remove->setDestructive(true);
    m_spinner = new ActivitySpinner(12, actions);
    m_spinner->hide();
    m_validate = new StyledButton(ButtonKind::primary, QStringLiteral("Validate & Save"), actions);
    m_validate->setObjectName(QStringLiteral("validateKey"));
    row->addWidget(m_status, 1, Qt::AlignVCenter);
    // Without a status line the spacer takes the width, so the buttons keep to
    // the trailing edge; with one, the line's stretch wins and it wraps late.
    row->addStretch(0);
    row->addWidget(m_remove, 0, Qt::AlignVCenter);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_validate, 0, Qt::AlignVCenter);
    addRow(actions);

    // The DeepSeek footer depends only on the base address, so it is set once; the OpenRouter
    // footer depends on the key's state and is set in render().
    if (!openRouter) {
        setFooter(deepSeekSectionFooter(deepSeekBaseURL));
    }

    connect(m_validate, &QAbstractButton::clicked, m_entry, &KeyEntryController::submit);
    connect(m_remove, &QAbstractButton::clicked, this, &KeySection::askToRemove);
    connect(m_entry, &KeyEntryController::changed, this, &KeySection::render);
    render();
}

// Takes one snapshot and derives every widget from it, so the status line, pill and buttons cannot
// show different moments of the store.
void KeySection::render()
{
    const KeyEntryInput input = m_entry->input();
    m_field->setPlaceholderText(settingsKeyPrompt(input));
    if (m_accessPill != nullptr) {
        const AccessPillLook look = analyticsAccessPill(input);
        m_accessPill->setStatus(analyticsAccessLabel(input), look.color, look.systemImage);
        setFooter(openRouterSectionFooter(input));
    }
    m_status->setLine(keyStatusLine(input));
    setEnabledKeepingFocus(*m_remove, canRemoveKey(input));
    // While the store checks a key, a spinner stands before the caption "Validating".
    m_spinner->setVisible(input.isValidating);
    m_validate->setLabel(validateButtonTitle(input));
    setEnabledKeepingFocus(*m_validate, canSubmitKey(input, m_entry->typedKey()));
    // A key taken (the field emptied) or removed leaves its button off for
    // good: the keys go back to the field, where the next key goes in.
    for (QWidget* done : {static_cast<QWidget*>(m_validate), static_cast<QWidget*>(m_remove)}) {
        // During a check the button is off too, but focus stays because a failed key turns it on
        // again. Example: after a click on "Validate & Save", isValidating is true and nothing
        // moves; on success the field is empty and the button stays off, so focus goes to the
        // field; on failure the text remains, the button is enabled and keeps its focus.
        if (!input.isValidating && !done->isEnabled() && holdsFocus(*done)) {
            m_field->setFocus(Qt::OtherFocusReason);
        }
    }
    // The caption switches between "Validate & Save" and "Validating", so the layout has to ask
    // for the button's size again.
    m_validate->updateGeometry();
}

// Opens the confirmation without blocking; the key is removed later, from the buttonClicked
// handler, and only for the destructive button.
void KeySection::askToRemove()
{
    // One confirmation at a time. The QPointer becomes null by itself once the closed box is
    // deleted, which lets the next request through.
    if (m_confirmation) {
        return;
    }
    const RemovalConfirmation texts = removalConfirmation(m_entry->account());
    auto* box = new QMessageBox(QMessageBox::Warning, texts.title, texts.title, QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("removeKeyConfirmation"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(texts.message);
    auto* remove = box->addButton(QStringLiteral("Remove Key"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmRemoveKey"));
    auto* cancel = box->addButton(QMessageBox::Cancel);
    // Cancel is both the default and the escape button, so neither Return nor Escape removes the
    // key by accident.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box reports every button here, Cancel included, so the clicked one is compared with the
    // destructive button.
    connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* clicked) {
        if (clicked == remove) {
            m_entry->removeStoredKey();
        }
    });
    m_confirmation = box;
    box->open();
}

MenuBarSection::MenuBarSection(MonitorStore& store, QWidget* parent)
    : SettingsSection(QStringLiteral("OpenRouter in the Tray"), parent), m_store(store), m_picker(new QComboBox)
{
    setObjectName(QStringLiteral("menuBarSection"));
    m_picker->setAccessibleName(QStringLiteral("Show in tray"));
    // Each item shows the label and carries the raw value as data, so the stored string is matched
    // without depending on the wording.
    for (const MenuBarDisplayMode mode : allCases<MenuBarDisplayMode>()) {
        m_picker->addItem(QString::fromUtf8(label(mode)), QString::fromUtf8(EnumRaw<MenuBarDisplayMode>::toRaw(mode)));
    }
    addRow(new LabeledRow(QStringLiteral("Show in tray"), m_picker));
    // activated fires for the user's choice only, so render() can set the index without writing
    // back to the store.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const std::string raw = m_picker->itemData(index).toString().toStdString();
        // Picking the current entry again also fires activated; returning here avoids a needless
        // change and save.
        if (raw == m_store.state().configuration.menuBarModeRawValue) {
            return;
        }
        m_store.changeState([&raw](PersistedMonitorState& s) { s.configuration.menuBarModeRawValue = raw; });
        m_store.save();
    });
    connect(&store, &MonitorStore::stateChanged, this, &MenuBarSection::render);
    render();
}

void MenuBarSection::render()
{
    // A stored value that names no mode selects nothing until the user picks one.
    const int index = m_picker->findData(QString::fromStdString(m_store.state().configuration.menuBarModeRawValue));
    // findData() gives -1 for an unknown value, and setting -1 clears the selection.
    if (m_picker->currentIndex() != index) {
        m_picker->setCurrentIndex(index);
    }
}

SettingsSection* makeOpenRouterKeySection(const SettingsPageContext& context, QWidget* parent)
{
    // The constructor uses the base address only for the DeepSeek footer, so it has no effect on
    // this section.
    return new KeySection(context.store, KeyAccount::openRouter, build::deepSeekBaseURL(), parent);
}

SettingsSection* makeMenuBarSection(const SettingsPageContext& context, QWidget* parent)
{
    return new MenuBarSection(context.store, parent);
}

SettingsSection* makeDeepSeekKeySection(const SettingsPageContext& context, QWidget* parent)
{
    return new KeySection(context.store, KeyAccount::deepSeek, build::deepSeekBaseURL(), parent);
}

}  // namespace tallyglass
