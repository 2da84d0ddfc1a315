/*
 * Checks the launch-at-login widget from click to display: a click on its switch goes through the
 * controller to a scripted service, and the switch, status line and error line must then show what
 * the service reports rather than what was clicked. The tests keep a share of the service, so they
 * can change its answers between clicks or while the widget is hidden. One test needs no widget
 * and measures the contrast of the status colours instead.
 */
#include "app/login/LaunchAtLoginToggle.hpp"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QCheckBox>

#include "app/login/LaunchAtLoginController.hpp"
#include "ui/design/Brand.hpp"
#include "ui/design/ControlStyle.hpp"
#include "ui/design/GalleryTest.hpp"
#include "ui/design/ToggleSwitch.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {
namespace {

class ScriptedLoginItem final : public LoginItemService {
public:
    [[nodiscard]] LoginItemStatus status() const override { return current; }
    void registerItem() override
    {
        // Throws before current is assigned, so the status the widget reads back is the one from
        // before the click. Unregistering ignores failure and succeeds.
        if (failure) {
            throw LoginItemError(*failure);
        }
        current = afterRegister;
    }
    void unregisterItem() override { current = LoginItemStatus::notRegistered; }

    LoginItemStatus current = LoginItemStatus::notRegistered;
    LoginItemStatus afterRegister = LoginItemStatus::enabled;
    std::optional<std::string> failure;
};

TEST(LaunchAtLoginToggle, SwitchShowsTheSystemsAnswer)
{
    auto service = std::make_shared<ScriptedLoginItem>();
    // The test keeps no pointer to the controller and reaches it through the widget alone.
    LaunchAtLoginToggle toggle(new LaunchAtLoginController(service));
    toggle.show();
    EXPECT_EQ(toggle.titleView()->text(), "Launch Tallyglass at login");
    // A switch, named for the ear, and no check box beside it.
    auto* control = toggle.findChild<ToggleSwitch*>(QStringLiteral("launchAtLoginSwitch"));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control, toggle.toggle());
    EXPECT_EQ(control->accessibleName(), "Launch Tallyglass at login");
    EXPECT_TRUE(toggle.findChildren<QCheckBox*>().isEmpty());
    EXPECT_FALSE(toggle.toggle()->isChecked());
    EXPECT_EQ(toggle.statusView()->text(), "Disabled");
    EXPECT_EQ(toggle.statusView()->color(), SystemColors::secondaryLabel);
    // Asks whether the line would show along with the toggle, whatever the state of the windows
    // around it.
    EXPECT_FALSE(toggle.errorView()->isVisibleTo(&toggle));

    toggle.toggle()->click();
    EXPECT_TRUE(toggle.toggle()->isChecked());
    EXPECT_EQ(toggle.statusView()->text(), "Enabled");
    EXPECT_EQ(toggle.statusView()->color(), launchAtLoginStatusColor(LaunchAtLoginStatusTone::accent));

    // The switch is on at this point, so the first click unregisters and the second registers
    // again, this time ending in requiresApproval.
    service->afterRegister = LoginItemStatus::requiresApproval;
    toggle.toggle()->click();
    toggle.toggle()->click();
    EXPECT_FALSE(toggle.toggle()->isChecked()) << "approval pending reads as off";
    EXPECT_EQ(toggle.statusView()->color(), Brand::warning);
    EXPECT_FALSE(toggle.errorView()->isVisibleTo(&toggle));
}

// Whatever the status, its line reads at 4.5:1 or better wherever the switch
// sits (a settings card, the setup assistant's canvas), light and dark.
TEST(LaunchAtLoginToggle, StatusLineReadsInEveryTone)
{
    for (const auto tone :
         {LaunchAtLoginStatusTone::accent, LaunchAtLoginStatusTone::warning, LaunchAtLoginStatusTone::secondary}) {
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            for (const AdaptiveColor& under : {Brand::cardShade, Brand::canvasFill}) {
                const QColor surface = under.resolve(scheme);
                // The ink may be translucent, so it is laid over the surface first; contrast is
                // measured between the colours as they are seen.
                const QColor ink = test::composited(launchAtLoginStatusColor(tone).resolve(scheme), surface);
                EXPECT_GE(contrastRatio(ink, surface), 4.5)
                    << static_cast<int>(tone) << (scheme == ColorScheme::dark ? " dark " : " light ")
                    << ink.name().toStdString() << " on " << surface.name().toStdString();
            }
        }
    }
}

TEST(LaunchAtLoginToggle, FailureLineStaysUntilASuccessfulChange)
{
    auto service = std::make_shared<ScriptedLoginItem>();
    service->failure = "Could not write /x: Permission denied";
    LaunchAtLoginToggle toggle(new LaunchAtLoginController(service));
    toggle.show();
    toggle.toggle()->click();
    EXPECT_FALSE(toggle.toggle()->isChecked());
    EXPECT_TRUE(toggle.errorView()->isVisibleTo(&toggle));
    EXPECT_EQ(toggle.errorView()->text(), "Could not write /x: Permission denied");
    EXPECT_EQ(toggle.errorView()->color(), Brand::warning);

    service->failure.reset();
    // The switch fell back to off after the failure, so this click asks for on again. Had it
    // stayed on, the click would unregister instead.
    toggle.toggle()->click();
    EXPECT_TRUE(toggle.toggle()->isChecked());
    EXPECT_FALSE(toggle.errorView()->isVisibleTo(&toggle));
}

TEST(LaunchAtLoginToggle, ShowingAgainReadsChangesMadeElsewhere)
{
    auto service = std::make_shared<ScriptedLoginItem>();
    LaunchAtLoginToggle toggle(new LaunchAtLoginController(service));
    toggle.show();
    toggle.hide();
    // Changed while hidden and without a refresh() from the test, so showing the widget must
    // itself read the status again.
    service->current = LoginItemStatus::enabled;
    toggle.show();
    EXPECT_TRUE(toggle.toggle()->isChecked());
    EXPECT_EQ(toggle.statusView()->text(), "Enabled");
}

}  // namespace
}  // namespace tallyglass
