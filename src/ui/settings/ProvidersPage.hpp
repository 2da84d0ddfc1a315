#pragma once

#include <map>
#include <optional>

#include "core/providers/ProviderModels.hpp"
#include "ui/settings/SettingsForm.hpp"
#include "ui/settings/SettingsPages.hpp"

namespace tallyglass {

class BadgeView;
class StatusPill;

// One row of "Active Providers": badge, name with its pill, description, and
// the switch.
class ProviderToggleRow : public QWidget {
    Q_OBJECT
public:
    ProviderToggleRow(BadgeView* badge, const QString& name, const QString& description,
                      const QString& switchLabel, QWidget* parent = nullptr);
    [[nodiscard]] TextView* nameView() const { return m_name; }
    [[nodiscard]] StatusPill* pill() const { return m_pill; }
    [[nodiscard]] TextView* descriptionView() const { return m_description; }
    [[nodiscard]] ToggleSwitch* toggle() const { return m_toggle; }

private:
    TextView* m_name;
    StatusPill* m_pill;
    TextView* m_description;
    ToggleSwitch* m_toggle;
};

// The Providers tab: discovery of local tools, the switches of the watched
// sources, the key sections, and the gateway placeholder. Everything it shows
// is the store's; it keeps no copy.
class ProvidersPage : public SettingsForm {
    Q_OBJECT
public:
    // The key sections come from the registry unless given.
    ProvidersPage(const SettingsPageContext& context, QWidget* parent = nullptr);
    ProvidersPage(const SettingsPageContext& context, const ProvidersPageSections& keySections,
                  QWidget* parent = nullptr);

    [[nodiscard]] ToggleRow* autoDetectRow() const { return m_autoDetect; }
    [[nodiscard]] SettingsButton* setupAssistantButton() const { return m_setupAssistant; }
    [[nodiscard]] SettingsButton* scanButton() const { return m_scan; }
    [[nodiscard]] ProviderToggleRow* openRouterRow() const { return m_openRouter; }
    [[nodiscard]] ProviderToggleRow* providerRow(LLMProviderKind kind) const { return m_providers.at(kind); }
    // None when its file has not registered it.
    [[nodiscard]] SettingsSection* menuBarSection() const { return m_menuBar; }
    [[nodiscard]] SettingsSection* gatewaySection() const { return m_gateway; }

private:
    void render();

    SettingsPageContext m_context;
    ToggleRow* m_autoDetect;
    SettingsButton* m_setupAssistant;
    SettingsButton* m_scan;
    ProviderToggleRow* m_openRouter;
    std::map<LLMProviderKind, ProviderToggleRow*> m_providers;
    SettingsSection* m_menuBar = nullptr;
    SettingsSection* m_gateway;
};

[[nodiscard]] QWidget* makeProvidersPage(const SettingsPageContext& context, QWidget* parent);

}  // namespace tallyglass
