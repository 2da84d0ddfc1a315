#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "core/model/DisplayModels.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/SegmentedControl.hpp"
#include "ui/settings/SetupAssistantModel.hpp"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace tallyglass {

class ActivitySpinner;
class KeyEntryController;
class KeyStatusView;
class MonitorStore;
class StatusPill;
class StyledButton;
class SymbolView;
class TextView;

// A borderless button whose title is drawn in the secondary text colour.
class QuietTextButton : public FocusableButton {
    Q_OBJECT
public:
    explicit QuietTextButton(const QString& text, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One selectable provider card of the first step.
class SetupProviderCardButton : public FocusableButton {
    Q_OBJECT
public:
    SetupProviderCardButton(const SetupProviderCard& card, QWidget* parent = nullptr);
    void setCard(const SetupProviderCard& card);
    [[nodiscard]] const SetupProviderCard& card() const { return m_card; }
    [[nodiscard]] StatusPill* pill() const { return m_pill; }

protected:
    [[nodiscard]] FocusShape focusShape() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    SetupProviderCard m_card;
    StatusPill* m_pill;
    SymbolView* m_mark;
};

// One key card of the second step: the masked field, "Validate & Save" and the
// store's outcome, all through a key entry shared with the settings sections.
class SetupKeyCard : public QWidget {
    Q_OBJECT
public:
    SetupKeyCard(KeyEntryController& entry, QWidget* parent = nullptr);
    [[nodiscard]] KeyEntryController& entry() const { return m_entry; }
    [[nodiscard]] QLineEdit* field() const { return m_field; }
    [[nodiscard]] StyledButton* validateButton() const { return m_validate; }
    [[nodiscard]] KeyStatusView* statusView() const { return m_status; }
    [[nodiscard]] StatusPill* pill() const { return m_pill; }

signals:
    // "Create a Management API key" was clicked.
    void linkActivated();

private:
    void render();

    KeyEntryController& m_entry;
    ActivitySpinner* m_spinner;
    StatusPill* m_pill;
    QLineEdit* m_field;
    StyledButton* m_validate;
    KeyStatusView* m_status;
};

// The first-run setup assistant: choose what to monitor, connect the keys it
// needs and set the first preferences. Every choice acts on the store at once;
// "Skip for now" and "Finish Setup" complete onboarding, which closes the sheet,
// "Finish Setup" only once the keys typed in its fields are validated and saved.
class SetupAssistantView : public QWidget {
    Q_OBJECT
public:
    using WidgetFactory = std::function<QWidget*(QWidget* parent)>;
    struct Options {
        // The launch-at-login switch of the application; none leaves it out.
        WidgetFactory launchAtLoginToggle;
        // Opens a web page; none does nothing.
        std::function<void(const QUrl&)> openURL;
    };

    SetupAssistantView(MonitorStore& store, Options options, QWidget* parent = nullptr);

    // The OpenRouter website's page for management keys.
    [[nodiscard]] static QUrl managementKeysURL();

    [[nodiscard]] SetupStep step() const { return m_step; }
    // Runs a footer action the footer offers now; others do nothing.
    void perform(SetupAction action);

    [[nodiscard]] TextView* subtitleView() const { return m_subtitle; }
    [[nodiscard]] TextView* badgeView() const { return m_badge; }
    [[nodiscard]] StyledButton* scanButton() const { return m_scan; }
    [[nodiscard]] const std::vector<SetupProviderCardButton*>& cards() const { return m_cards; }
    // "Skip for now" on the first step, "Back" on the second.
    [[nodiscard]] QAbstractButton* leadingButton() const;
    [[nodiscard]] StyledButton* trailingButton() const { return m_trailing; }
    [[nodiscard]] SetupKeyCard* openRouterCard() const { return m_openRouterCard; }
    [[nodiscard]] SetupKeyCard* deepSeekCard() const { return m_deepSeekCard; }
    [[nodiscard]] QWidget* noKeysBanner() const { return m_banner; }
    [[nodiscard]] SegmentedControl* currencyPicker() const { return m_currency; }

protected:
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;

private:
    // The controls Tab goes through, in order: the step's, then the footer's.
    [[nodiscard]] std::vector<QWidget*> tabStops() const;
    QWidget* makeHeader();
    QWidget* makeFooter();
    QWidget* makeChooseProvidersStep();
    QWidget* makeCredentialsStep();
    QWidget* makePreferencesCard(QWidget* parent);
    void showStep();
    void render();
    void toggleCard(const SetupProviderCard& card);
    void finish();
    void advanceFinish();
    void revealRefusal(const std::vector<KeyEntryController*>& refused);

    MonitorStore& m_store;
    Options m_options;
    SetupStep m_step = SetupStep::chooseProviders;
    // The step whose content the sheet shows.
    std::optional<SetupStep> m_shownStep;
    KeyEntryController* m_openRouterEntry;
    KeyEntryController* m_deepSeekEntry;
    TextView* m_subtitle = nullptr;
    TextView* m_badge = nullptr;
    QWidget* m_badgeCapsule = nullptr;
    QScrollArea* m_scroll = nullptr;
    QuietTextButton* m_skip = nullptr;
    StyledButton* m_back = nullptr;
    StyledButton* m_trailing = nullptr;
    // Step 1.
    ActivitySpinner* m_scanSpinner = nullptr;
    StyledButton* m_scan = nullptr;
    std::vector<SetupProviderCardButton*> m_cards;
    // Step 2.
    SetupCredentialBlocks m_blocks;
    QPointer<SetupKeyCard> m_openRouterCard;
    QPointer<SetupKeyCard> m_deepSeekCard;
    QPointer<QWidget> m_banner;
    QPointer<SegmentedControl> m_currency;
    // One press of "Finish Setup" on its way: the typed keys it checks.
    struct FinishRound {
        unsigned id = 0;
        bool submitted = false;
        int pending = 0;
        std::vector<KeyEntryController*> refused;
    };
    std::optional<FinishRound> m_finishing;
    unsigned m_finishRounds = 0;
};

}  // namespace tallyglass
