#pragma once

#include <array>

#include <QStringList>

#include "store/AppAppearance.hpp"
#include "ui/settings/SettingsForm.hpp"
#include "ui/settings/SettingsPages.hpp"


namespace tallyglass {

class PrivacyDataSection;
class SegmentedControl;
class StatusSection;

// The General page of the general and data tabs: appearance, refresh interval,
// launch at login, software updates, then Privacy & Data and Status. Every
// control writes its setting's owner at once and shows what the owner holds.
class GeneralPage : public SettingsForm {
    Q_OBJECT
public:
    GeneralPage(const SettingsPageContext& context, QWidget* parent = nullptr);

    // The appearance picker: System, Light, Dark.
    [[nodiscard]] SegmentedControl* appearancePicker() const { return m_appearance; }
    [[nodiscard]] StepperRow* refreshRow() const { return m_refresh; }
    // None when the shell registers no login item.
    [[nodiscard]] QWidget* launchAtLoginToggle() const { return m_launchAtLogin; }
    [[nodiscard]] ToggleRow* checkAutomaticallyRow() const { return m_checkAutomatically; }
    [[nodiscard]] ToggleRow* installAutomaticallyRow() const { return m_installAutomatically; }
    [[nodiscard]] SettingsButton* checkForUpdatesButton() const { return m_checkForUpdates; }
    [[nodiscard]] PrivacyDataSection* privacySection() const { return m_privacy; }
    [[nodiscard]] StatusSection* statusSection() const { return m_status; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void chooseAppearance(AppAppearance appearance);
    void stepRefreshInterval(double minutes);
    void render();
    void renderUpdates();

    SettingsPageContext m_context;
    SegmentedControl* m_appearance;
    StepperRow* m_refresh;
    QWidget* m_launchAtLogin = nullptr;
    QWidget* m_checkAutomaticallyHost;
    ToggleRow* m_checkAutomatically;
    QWidget* m_installAutomaticallyHost;
    ToggleRow* m_installAutomatically;
    SettingsButton* m_checkForUpdates;
    PrivacyDataSection* m_privacy;
    StatusSection* m_status;
    bool m_scrolledToData = false;
};

// The picker's segments, in order.
inline constexpr std::array<AppAppearance, 3> appearanceOptions{AppAppearance::system, AppAppearance::light,
                                                                AppAppearance::dark};

[[nodiscard]] QWidget* makeGeneralPage(const SettingsPageContext& context, QWidget* parent);

// Applies an appearance to every window at once: system follows the desktop,
// light and dark override it.
void applyAppAppearance(AppAppearance appearance);

}  // namespace tallyglass
