#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/providers/ProviderModels.hpp"
#include "ui/dashboard/SettingsTab.hpp"
#include "ui/design/Brand.hpp"

namespace tallyglass {

// Every page the dashboard window can show. Its raw value is also its route: the
// string other windows write into the store to send the user somewhere. Identity,
// equality and hashing all go by that string.
class DashboardSection {
public:
    enum class Kind { provider, settings, overview, providers, lanternix, activity, models, pricing, keys };

    // A plain section; `provider` and `settings` need their value and fall back to the overview.
    static DashboardSection plain(Kind kind);
    static DashboardSection provider(LLMProviderKind kind);
    static DashboardSection settings(SettingsTab tab);
    static DashboardSection overview() { return plain(Kind::overview); }

    // Parses a route. Exact and case-sensitive on the whole string; nothing is
    // trimmed. "lanternix" is not a route, so no request can reach that page.
    [[nodiscard]] static std::optional<DashboardSection> fromRawValue(std::string_view raw);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] std::optional<LLMProviderKind> providerKind() const;
    [[nodiscard]] std::optional<SettingsTab> settingsTab() const;

    [[nodiscard]] std::string rawValue() const;
    [[nodiscard]] std::string id() const { return rawValue(); }
    [[nodiscard]] std::string title() const;
    [[nodiscard]] std::string subtitle() const;
    [[nodiscard]] std::string_view icon() const;
    [[nodiscard]] AdaptiveColor tint() const;
    // The digit used with the command modifier; none for most sections.
    [[nodiscard]] std::optional<char> shortcut() const;

    [[nodiscard]] bool isSettings() const { return m_kind == Kind::settings; }
    // Activity, models, price watch and API keys: pages fed by the OpenRouter account.
    [[nodiscard]] bool isOpenRouterPage() const;

    friend bool operator==(const DashboardSection& a, const DashboardSection& b)
    {
        return a.rawValue() == b.rawValue();
    }

private:
    DashboardSection(Kind kind, LLMProviderKind provider, SettingsTab tab)
        : m_kind(kind), m_provider(provider), m_tab(tab)
    {
    }

    Kind m_kind;
    LLMProviderKind m_provider;
    SettingsTab m_tab;
};

// The sections of the Monitor menu and their order, before the OpenRouter switch is applied.
[[nodiscard]] const std::array<DashboardSection::Kind, 6>& menuSectionKinds();

}  // namespace tallyglass

template <> struct std::hash<tallyglass::DashboardSection> {
    std::size_t operator()(const tallyglass::DashboardSection& section) const noexcept
    {
        return std::hash<std::string>{}(section.rawValue());
    }
};
