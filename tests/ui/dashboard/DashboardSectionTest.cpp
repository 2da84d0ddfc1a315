/*
 * Checks how a dashboard section turns into a route string and back, and what the window shows for
 * it. Sections come from the factories plain, provider and settings or from parsing a route, and
 * rawValue gives the string that parsing should accept again. The tests go from fixed strings to
 * sections, then from built sections through their strings and back, and last to titles, icons,
 * shortcuts and tints. The gateway section is the exception throughout: it can be built and
 * displayed, but its string does not parse.
 */
#include "ui/dashboard/DashboardSection.hpp"

#include <optional>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

namespace tallyglass {
namespace {

using Kind = DashboardSection::Kind;

// One route string with the result expected from parsing it. An empty parsed means the string must
// be refused, which is different from being accepted with some fallback section.
struct RouteCase {
    std::string route;
    std::optional<std::string> parsed;  // the raw value of the section, or none
};

TEST(DashboardRoutes, ParsingIsExactOnTheWholeString)
{
    // The accepted rows give back exactly the string that went in. The refused rows each break one
    // thing: letter case, a space at either end, a prefix with no name after it, a name that is
    // not known, or one prefix nested in another. A parser that trimmed or ignored case would pass
    // the first part and fail here.
    const RouteCase cases[] = {
        {"overview", "overview"},
        {"providers", "providers"},
        {"activity", "activity"},
        {"models", "models"},
        {"pricing", "pricing"},
        {"keys", "keys"},
        {"provider:codex", "provider:codex"},
        {"provider:claude", "provider:claude"},
        {"provider:gemini", "provider:gemini"},
        {"provider:deepseek", "provider:deepseek"},
        {"settings:general", "settings:general"},
        {"settings:providers", "settings:providers"},
        {"settings:models", "settings:models"},
        {"settings:budgets", "settings:budgets"},
        {"settings:keepAwake", "settings:keepAwake"},
        {"settings:about", "settings:about"},
        {"settings:data", "settings:data"},
        // The gateway page has a raw value but no route.
        {"lanternix", std::nullopt},
        {"Overview", std::nullopt},
        {"KEYS", std::nullopt},
        {"overview ", std::nullopt},
        {" overview", std::nullopt},
        {"provider:claude ", std::nullopt},
        {"settings:", std::nullopt},
        {"provider:", std::nullopt},
        {"settings:KeepAwake", std::nullopt},
        {"settings:keepawake", std::nullopt},
        {"provider:openai", std::nullopt},
        {"provider:Claude", std::nullopt},
        {"provider:settings:general", std::nullopt},
        {"settings:provider:codex", std::nullopt},
        {"provider", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto section = DashboardSection::fromRawValue(c.route);
        // This has to stop the test on a mismatch, because the check below dereferences c.parsed
        // after looking only at section. The quotes in the message make leading and trailing
        // spaces visible.
        ASSERT_EQ(section.has_value(), c.parsed.has_value()) << '"' << c.route << '"';
        if (section) {
            EXPECT_EQ(section->rawValue(), *c.parsed) << c.route;
        }
    }
}

TEST(DashboardRoutes, EveryRoutableSectionRoundTripsAndLanternixDoesNot)
{
    // Gathers the seven plain kinds, then a section for each provider and each settings tab. The
    // last two come from the shared lists, so a provider or tab added there is covered without a
    // change here; a new plain kind has to be added by hand.
    std::vector<DashboardSection> all;
    for (const Kind kind :
         {Kind::overview, Kind::providers, Kind::lanternix, Kind::activity, Kind::models, Kind::pricing, Kind::keys}) {
        all.push_back(DashboardSection::plain(kind));
    }
    for (const auto kind : allProviderKinds) {
        all.push_back(DashboardSection::provider(kind));
    }
    for (const auto tab : allSettingsTabs) {
        all.push_back(DashboardSection::settings(tab));
    }
    // The set drops sections that compare equal, so its size falls short if two of them are the
    // same to operator==. A mere hash collision does not lose an element.
    std::unordered_set<DashboardSection> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), all.size());
    for (const auto& section : all) {
        const auto back = DashboardSection::fromRawValue(section.rawValue());
        if (section.kind() == Kind::lanternix) {
            EXPECT_FALSE(back);
        } else {
            // Stops before back is dereferenced when a section that should have a route fails to
            // parse.
            ASSERT_TRUE(back) << section.rawValue();
            EXPECT_EQ(*back, section);
            EXPECT_EQ(back->kind(), section.kind());
        }
    }
}

// What the window shows for one section. An empty shortcut means that the section has no digit
// key, and an empty subtitle is itself the expected text.
struct DisplayCase {
    DashboardSection section;
    std::string title;
    std::string subtitle;
    std::string icon;
    std::optional<char> shortcut;
};

TEST(DashboardRoutes, DisplayProperties)
{
    // The shortcut digits follow the main pages and not this table: keys has 6 although it is the
    // fourth row. The gateway, the providers and the settings tabs listed here have none. The data
    // tab is expected to carry the title and icon of General.
    const DisplayCase cases[] = {
        {DashboardSection::overview(), "Overview", "Your providers, balance, spend and forecast at a glance",
         "gauge.with.dots.needle.67percent", '1'},
        {DashboardSection::plain(Kind::providers), "All Providers",
         "Detected Desktop apps, CLIs, rate limits and billing", "square.stack.3d.up.fill", '2'},
        {DashboardSection::plain(Kind::lanternix), "Lanternix",
         "Gateway usage for your client key over the last 30 days", "point.3.connected.trianglepath.dotted",
         std::nullopt},
        {DashboardSection::plain(Kind::keys), "API Keys", "OpenRouter · Health, limits and spend across your API keys",
         "key.fill", '6'},
        {DashboardSection::provider(LLMProviderKind::claude), "Claude",
         "Claude Code CLI & Desktop · detailed usage and limits", "sparkles", std::nullopt},
        {DashboardSection::provider(LLMProviderKind::gemini), "Gemini / Antigravity",
         "Antigravity & Gemini CLI / Desktop · detailed usage and limits", "diamond.fill", std::nullopt},
        {DashboardSection::settings(SettingsTab::providers), "Providers", "", "square.stack.3d.up.fill", std::nullopt},
        {DashboardSection::settings(SettingsTab::data), "General", "", "gearshape.fill", std::nullopt},
        {DashboardSection::settings(SettingsTab::models), "Tracked Models", "", "cpu", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.section.title(), c.title) << c.section.rawValue();
        EXPECT_EQ(c.section.subtitle(), c.subtitle) << c.section.rawValue();
        EXPECT_EQ(c.section.icon(), c.icon) << c.section.rawValue();
        EXPECT_EQ(c.section.shortcut(), c.shortcut) << c.section.rawValue();
    }
    EXPECT_EQ(DashboardSection::provider(LLMProviderKind::deepseek).tint(), Brand::indigo());
    EXPECT_EQ(DashboardSection::settings(SettingsTab::budgets).tint(), Brand::instrument);
    EXPECT_EQ(DashboardSection::plain(Kind::models).tint(), Brand::violet);
}

TEST(DashboardRoutes, SectionsSharingATitleStayDistinct)
{
    // Two tabs that look alike to the user but are separate sections with routes of their own.
    // Code that compares sections must therefore not go by title; where the sidebar needs one row
    // for both, sidebarTab maps data to general.
    const auto general = DashboardSection::settings(SettingsTab::general);
    const auto data = DashboardSection::settings(SettingsTab::data);
    EXPECT_EQ(general.title(), data.title());
    EXPECT_EQ(general.icon(), data.icon());
    EXPECT_FALSE(general == data);
    EXPECT_EQ(sidebarTab(SettingsTab::data), SettingsTab::general);
}

}  // namespace
}  // namespace tallyglass
