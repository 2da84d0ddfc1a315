// Pictures of the Budgets & Alerts and Tracked Models tabs, the key sections
// and both steps of the setup assistant, light and dark, for a person to look at.
#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "store/MonitorStore.hpp"
#include "support/AwaitTask.hpp"
#include "ui/settings/BudgetsSettingsPage.hpp"
#include "ui/settings/KeySections.hpp"
#include "ui/settings/SetupAssistantView.hpp"
#include "ui/settings/TrackedModelsSettingsPage.hpp"
#include "ui/support/PageGallery.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

// The tabs in the window are shot with the other settings tabs; these show
// each page whole, over the rich harness, the last price refresh failing.
TEST(SettingsKeysGallery, WholePages)
{
    test::PageHarness rich;
    rich.store().changeState([](PersistedMonitorState& s) {
        s.configuration.modelPricingError = "Could not reach OpenRouter: the connection timed out after 20 seconds "
                                            "while the model catalog was loading.";
    });
    // The pages scroll, so their height is given: as tall as their content.
    test::shootWidget("settings-budgets-whole", [&rich] { return new BudgetsSettingsPage(rich.store()); }, {720, 1010});
    test::shootWidget("settings-models-whole", [&rich] { return new TrackedModelsSettingsPage(rich.store()); },
                      {720, 460});
}

// The key sections after a removal and a failed check: their outcome lines.
TEST(SettingsKeysGallery, KeySectionsWithMessages)
{
    test::PageHarness harness;
    harness.keys->failDeletes = true;
    test::await(harness.store().removeAPIKey());
    test::await(harness.store().removeDeepSeekAPIKey());
    test::shootWidget(
        "settings-key-sections",
        [&harness] {
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(28, 20, 28, 20);
            layout->setSpacing(20);
            layout->addWidget(new KeySection(harness.store(), KeyAccount::openRouter, "https://api.deepseek.com"));
            layout->addWidget(new MenuBarSection(harness.store()));
            layout->addWidget(new KeySection(harness.store(), KeyAccount::deepSeek, "https://api.deepseek.com"));
            layout->addStretch(1);
            return box;
        },
        {720, 0});
}

TEST(SettingsKeysGallery, SetupAssistantSteps)
{
    test::PageHarness rich;
    const QSize size{setupSheetWidth, setupSheetHeight};
    test::shootWidget(
        "setup-step1", [&rich] { return new SetupAssistantView(rich.store(), {}); }, size);
    test::shootWidget(
        "setup-step2",
        [&rich] {
            auto* view = new SetupAssistantView(rich.store(), {});
            view->perform(SetupAction::continueToKeys);
            return view;
        },
        size);
    test::PageHarness empty{test::PageHarness::Fill::empty};
    test::shootWidget(
        "setup-step1-fresh", [&empty] { return new SetupAssistantView(empty.store(), {}); }, size);
    empty.store().setProviderEnabled(LLMProviderKind::claude, true);
    test::shootWidget(
        "setup-step2-local",
        [&empty] {
            auto* view = new SetupAssistantView(empty.store(), {});
            view->perform(SetupAction::continueToKeys);
            return view;
        },
        size);
}

}  // namespace
}  // namespace tallyglass
