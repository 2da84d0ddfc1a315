/*
 * Describes one dashboard page as a small value: a kind plus a provider or a settings tab, of
 * which at most one has meaning. The three factories build it, and fromRawValue() reaches them
 * from a route string. The accessors then branch on the kind: provider pages take their text, icon
 * and tint from the provider helpers, settings pages from the tab, and the remaining kinds read
 * theirs from a constant table, apart from the tint. Since identity goes by the raw value,
 * changing a raw string in the table changes both the route and equality.
 */
#include "ui/dashboard/DashboardSection.hpp"

#include <array>

#include "ui/design/BrandBadges.hpp"

namespace tallyglass {

namespace {

// Both prefixes serve rawValue() for writing and fromRawValue() for parsing, so the two directions
// stay in step. The colon is part of the prefix and keeps the plain route "providers" from being
// taken for a provider page.
constexpr std::string_view providerPrefix = "provider:";
constexpr std::string_view settingsPrefix = "settings:";

struct PlainSection {
    DashboardSection::Kind kind;
    std::string_view raw;
    std::string_view title;
    std::string_view subtitle;
    std::string_view icon;
    std::optional<char> shortcut;
};

// Lanternix has a raw value of its own but is deliberately absent from the routes.
constexpr std::array<PlainSection, 7> plainSections{{
    {DashboardSection::Kind::overview, "overview", "Overview",
     "Your providers, balance, spend and forecast at a glance", "gauge.with.dots.needle.67percent", '1'},
    {DashboardSection::Kind::providers, "providers", "All Providers",
     "Detected Desktop apps, CLIs, rate limits and billing", "square.stack.3d.up.fill", '2'},
    {DashboardSection::Kind::lanternix, "lanternix", "Lanternix",
     "Gateway usage for your client key over the last 30 days", "point.3.connected.trianglepath.dotted", std::nullopt},
    {DashboardSection::Kind::activity, "activity", "Activity",
     "OpenRouter · Daily spend, request volume and credit runway", "chart.xyaxis.line", '3'},
    {DashboardSection::Kind::models, "models", "Models", "OpenRouter · Where your spend goes, model by model",
     "cpu.fill", '4'},
    {DashboardSection::Kind::pricing, "pricing", "Price Watch", "OpenRouter · Live prices and catalog changes",
     "tag.fill", '5'},
    {DashboardSection::Kind::keys, "keys", "API Keys", "OpenRouter · Health, limits and spend across your API keys",
     "key.fill", '6'},
}};

// Every kind but provider and settings has a row in the table, so the lookup
// always finds one; the first row only keeps the function total.
const PlainSection& plainSection(DashboardSection::Kind kind)
{
    for (const auto& entry : plainSections) {
        if (entry.kind == kind) {
            return entry;
        }
    }
    return plainSections.front();
}

// The general and data tabs share one title, so a title can't tell these pages apart; rawValue()
// works from the tab itself. With no default case, compilers that check enum switches can point
// out a tab that lacks one, and the last return covers values outside the cases.
std::string_view settingsTitle(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
    case SettingsTab::data:
        return "General";
    case SettingsTab::providers:
        return "Providers";
    case SettingsTab::models:
        return "Tracked Models";
    case SettingsTab::budgets:
        return "Budgets & Alerts";
    case SettingsTab::keepAwake:
        return "Keep Awake";
    case SettingsTab::about:
        return "About & Support";
    }
    return "General";
}

std::string_view settingsIcon(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
    case SettingsTab::data:
        return "gearshape.fill";
    case SettingsTab::providers:
        return "square.stack.3d.up.fill";
    case SettingsTab::models:
        return "cpu";
    case SettingsTab::budgets:
        return "bell.badge.fill";
    case SettingsTab::keepAwake:
        return "cup.and.saucer.fill";
    case SettingsTab::about:
        return "info.circle.fill";
    }
    return "gearshape.fill";
}

}  // namespace

DashboardSection DashboardSection::plain(Kind kind)
{
    // These two kinds have no table row and need a value this function isn't given, so they turn
    // into the overview instead of a page with a made-up provider or tab.
    if (kind == Kind::provider || kind == Kind::settings) {
        kind = Kind::overview;
    }
    // The provider and tab here are only fillers. providerKind() and settingsTab() hide them for
    // this kind, and rawValue() ignores them, so they don't affect equality or hashing.
    return DashboardSection{kind, LLMProviderKind::codex, SettingsTab::general};
}

DashboardSection DashboardSection::provider(LLMProviderKind kind)
{
    return DashboardSection{Kind::provider, kind, SettingsTab::general};
}

DashboardSection DashboardSection::settings(SettingsTab tab)
{
    return DashboardSection{Kind::settings, LLMProviderKind::codex, tab};
}

std::optional<DashboardSection> DashboardSection::fromRawValue(std::string_view raw)
{
    for (const auto& entry : plainSections) {
        // The Lanternix row is skipped, and its raw value has neither prefix, so "lanternix" ends
        // at nullopt although plain() can still build that page.
        if (entry.kind != Kind::lanternix && entry.raw == raw) {
            return plain(entry.kind);
        }
    }
    if (raw.starts_with(providerPrefix)) {
        // Only the text after the prefix is looked up: "provider:x" passes on "x". If the lookup
        // finds nothing, control falls through to the final nullopt, not to a default page.
        if (const auto kind = providerKindFromRaw(raw.substr(providerPrefix.size()))) {
            return provider(*kind);
        }
    }
    if (raw.starts_with(settingsPrefix)) {
        if (const auto tab = settingsTabFromRaw(raw.substr(settingsPrefix.size()))) {
            return settings(*tab);
        }
    }
    return std::nullopt;
}

std::optional<LLMProviderKind> DashboardSection::providerKind() const
{
    return m_kind == Kind::provider ? std::optional{m_provider} : std::nullopt;
}

std::optional<SettingsTab> DashboardSection::settingsTab() const
{
    return m_kind == Kind::settings ? std::optional{m_tab} : std::nullopt;
}

std::string DashboardSection::rawValue() const
{
    switch (m_kind) {
    case Kind::provider:
        // The namespace qualifier is needed: inside the class, the member rawValue() hides the
        // free function of that name. The same holds for subtitle() and tint() below.
        return std::string{providerPrefix}.append(tallyglass::rawValue(m_provider));
    case Kind::settings:
        return std::string{settingsPrefix}.append(tallyglass::rawValue(m_tab));
    default:
        return std::string{plainSection(m_kind).raw};
    }
}

std::string DashboardSection::title() const
{
    switch (m_kind) {
    case Kind::provider:
        return std::string{displayName(m_provider)};
    case Kind::settings:
        return std::string{settingsTitle(m_tab)};
    default:
        return std::string{plainSection(m_kind).title};
    }
}

std::string DashboardSection::subtitle() const
{
    switch (m_kind) {
    case Kind::provider:
        // The helper's result is copied into a string first, because the suffix is joined with the
        // string's + operator.
        return std::string{tallyglass::subtitle(m_provider)} + " · detailed usage and limits";
    case Kind::settings:
        return {};
    default:
        return std::string{plainSection(m_kind).subtitle};
    }
}

std::string_view DashboardSection::icon() const
{
    switch (m_kind) {
    case Kind::provider:
        return symbolName(m_provider);
    case Kind::settings:
        return settingsIcon(m_tab);
    default:
        return plainSection(m_kind).icon;
    }
}

// Colours are chosen here and not in the table, so a new plain kind needs a case as well as a row;
// without one it gets the instrument colour from the last return.
AdaptiveColor DashboardSection::tint() const
{
    switch (m_kind) {
    case Kind::provider:
        return tallyglass::tint(m_provider);
    case Kind::settings:
    case Kind::overview:
        return Brand::instrument;
    case Kind::providers:
    case Kind::activity:
        return Brand::sky;
    case Kind::lanternix:
    case Kind::keys:
        return Brand::teal;
    case Kind::models:
        return Brand::violet;
    case Kind::pricing:
        return Brand::amber;
    }
    return Brand::instrument;
}

std::optional<char> DashboardSection::shortcut() const
{
    // This check must come before the lookup. plainSection() answers a kind it doesn't know with
    // the first row, so provider and settings pages would otherwise claim '1', the overview's
    // digit.
    if (m_kind == Kind::provider || m_kind == Kind::settings) {
        return std::nullopt;
    }
    return plainSection(m_kind).shortcut;
}

bool DashboardSection::isOpenRouterPage() const
{
    // The list is kept by hand, so a new kind counts as not OpenRouter until it is added here.
    return m_kind == Kind::activity || m_kind == Kind::models || m_kind == Kind::pricing || m_kind == Kind::keys;
}

const std::array<DashboardSection::Kind, 6>& menuSectionKinds()
{
    // The order matches the table's shortcuts, '1' to '6', and Lanternix, which has no shortcut,
    // is left out. The array is static, so the returned reference stays valid. Its size is deduced
    // from the entries and must equal the 6 in the return type, here and in the header, or the
    // code won't compile.
    static constexpr std::array kinds{DashboardSection::Kind::overview, DashboardSection::Kind::providers,
                                      DashboardSection::Kind::activity, DashboardSection::Kind::models,
                                      DashboardSection::Kind::pricing,  DashboardSection::Kind::keys};
    return kinds;
}

}  // namespace tallyglass
