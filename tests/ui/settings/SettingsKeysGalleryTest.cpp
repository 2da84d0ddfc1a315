// Offscreen pictures of the key sections, the Budgets & Alerts and Tracked
// Models pages and both steps of the setup assistant, light and dark, for a
// person to look at in the build tree's gallery folder.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QVBoxLayout>

#include "store/MonitorStore.hpp"
#include "store/support/RefreshFakes.hpp"
#include "support/AwaitTask.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/GalleryTest.hpp"
#include "ui/settings/BudgetsSettingsPage.hpp"
#include "ui/settings/KeySections.hpp"
#include "ui/settings/SetupAssistantView.hpp"
#include "ui/settings/TrackedModelsSettingsPage.hpp"

namespace tallyglass {
namespace {

PersistedMonitorState richState()
{
    PersistedMonitorState state;
    state.profile.hasStoredKey = true;
    state.profile.isManagementKey = true;
    state.configuration.openRouterEnabledOverride = true;
    state.configuration.hasStoredDeepSeekKeyOverride = true;
    state.configuration.enabledProviderRawValuesOverride = {"claude", "deepseek"};
    state.configuration.trackedModelIDs = {"openai/gpt-4o", "anthropic/claude-sonnet-4"};
    state.configuration.modelPricingError = "Could not reach OpenRouter: the connection timed out after 20 seconds "
                                            "while the model catalog was loading.";
    state.modelCatalogChanges.resize(2);
    state.budget.criticalBalanceThreshold = 12;
    return state;
}

class SettingsKeysGallery : public ::testing::Test {
protected:
    void SetUp() override
    {
        MonitorStoreServices services;
        auto scanner = std::make_shared<test::FakeScanner>();
        scanner->detection[LLMProviderKind::claude] = {LLMProviderKind::claude, true, {"Claude Code CLI"}, true};
        services.providerScanner = scanner;
        store = std::make_unique<MonitorStore>(std::nullopt, richState(), std::move(services), false);
        test::await(store->scanInstalledProvidersAndRefresh());
    }
    void TearDown() override { Appearance::instance().setChoice(std::nullopt); }

    // A page as the settings frame shows it: scrolled, at the detail column's width.
    void shoot(const std::function<QWidget*()>& make, const QString& name, QSize size)
    {
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            // The palette follows the appearance once the change went round the event loop.
            Appearance::instance().setChoice(scheme);
            QApplication::processEvents();
            QScrollArea area;
            area.setWidgetResizable(true);
            area.setFrameShape(QFrame::NoFrame);
            auto* holder = new QWidget;
            auto* layout = new QVBoxLayout(holder);
            layout->setContentsMargins(28, 20, 28, 20);
            layout->addWidget(make());
            area.setWidget(holder);
            const QImage image = test::render(area, size, scheme);
            test::saveToGallery(image, name + (scheme == ColorScheme::light ? "-light" : "-dark"));
        }
    }

    std::unique_ptr<MonitorStore> store;
};

TEST_F(SettingsKeysGallery, KeySectionsAndPages)
{
    store->removeDeepSeekAPIKey();  // leaves its message to show
    for (const QSize size : {QSize(880 - 232, 620), QSize(1180 - 232, 860)}) {
        const QString suffix = QStringLiteral("-%1").arg(size.width());
        shoot([&] {
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            layout->addWidget(new KeySection(*store, KeyAccount::openRouter, "https://api.deepseek.com"));
            layout->addWidget(new MenuBarSection(*store));
            layout->addWidget(new KeySection(*store, KeyAccount::deepSeek, "https://api.deepseek.com"));
            layout->addStretch(1);
            return box;
        }, "settings-keys" + suffix, size);
        shoot([&] { return new BudgetsSettingsPage(*store); }, "settings-budgets" + suffix, QSize(size.width(), 1500));
        shoot([&] { return new TrackedModelsSettingsPage(*store); }, "settings-models" + suffix, size);
    }
}

TEST_F(SettingsKeysGallery, SetupAssistantSteps)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QString tone = scheme == ColorScheme::light ? "-light" : "-dark";
        Appearance::instance().setChoice(scheme);
        QApplication::processEvents();
        SetupAssistantView first(*store, {});
        test::saveToGallery(test::render(first, first.size(), scheme), "setup-step1" + tone);
        SetupAssistantView second(*store, {});
        second.perform(SetupAction::continueToKeys);
        test::saveToGallery(test::render(second, second.size(), scheme), "setup-step2" + tone);
    }
    PersistedMonitorState local;
    local.configuration.enabledProviderRawValuesOverride = {"codex"};
    MonitorStoreServices services;
    services.providerScanner = std::make_shared<test::FakeScanner>();
    MonitorStore plain(std::nullopt, local, std::move(services), false);
    SetupAssistantView banner(plain, {});
    banner.perform(SetupAction::continueToKeys);
    test::saveToGallery(test::render(banner, banner.size(), ColorScheme::light), "setup-step2-local-light");
}

}  // namespace
}  // namespace tallyglass
