/*
 * Drives LaunchAtLoginController through an in-memory login item service, so what the system
 * answers and whether a change fails are set by plain fields. The test and the controller share
 * one service object, which lets a test alter the answer after construction. A change goes from
 * setEnabled() to the service, and state, text, tone and error are then read back from the
 * controller, because the service's answer and not the request decides what is shown.
 */
#include "app/login/LaunchAtLoginController.hpp"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tallyglass {
namespace {

// The system's side: what status it reports after each change, and whether changes fail.
class FakeLoginItemService final : public LoginItemService {
public:
    [[nodiscard]] LoginItemStatus status() const override { return current; }
    void registerItem() override
    {
        ++registrations;
        // Counted before it can throw, so the counter tells attempts; thrown before current is
        // assigned, so a failed call leaves the status as it was.
        if (failure) {
            throw LoginItemError(*failure);
        }
        current = afterRegister;
    }
    void unregisterItem() override
    {
        ++unregistrations;
        if (failure) {
            throw LoginItemError(*failure);
        }
        current = LoginItemStatus::notRegistered;
    }

    LoginItemStatus current = LoginItemStatus::notRegistered;
    // What a successful registration leads to. With requiresApproval the call succeeds and yet the
    // item is not enabled.
    LoginItemStatus afterRegister = LoginItemStatus::enabled;
    // While this holds a text, both change calls throw it; reset() lets them succeed again.
    std::optional<std::string> failure;
    int registrations = 0;
    int unregistrations = 0;
};

TEST(LaunchAtLoginStatus, TextAndToneForEachStatus)
{
    struct Case {
        LoginItemStatus status;
        const char* text;
        LaunchAtLoginStatusTone tone;
    };
    for (const Case& c : {Case{LoginItemStatus::notRegistered, "Disabled", LaunchAtLoginStatusTone::secondary},
                          Case{LoginItemStatus::enabled, "Enabled", LaunchAtLoginStatusTone::accent},
                          Case{LoginItemStatus::requiresApproval, "Requires approval in system settings",
                               LaunchAtLoginStatusTone::warning},
                          Case{LoginItemStatus::notFound, "Program not found", LaunchAtLoginStatusTone::secondary},
                          Case{LoginItemStatus::unknown, "Unknown", LaunchAtLoginStatusTone::secondary}}) {
        EXPECT_EQ(launchAtLoginStatusText(c.status), QString::fromUtf8(c.text));
        // The tone is looked up from the text, not from the status, so a wording changed on one
        // side alone shows up here as a wrong tone.
        EXPECT_EQ(launchAtLoginStatusTone(launchAtLoginStatusText(c.status)), c.tone) << c.text;
    }
}

TEST(LaunchAtLoginController, ReadsTheSystemsStatusAtConstruction)
{
    auto service = std::make_shared<FakeLoginItemService>();
    service->current = LoginItemStatus::enabled;
    const LaunchAtLoginController controller(service);
    EXPECT_TRUE(controller.isEnabled());
    EXPECT_EQ(controller.statusText(), "Enabled");
    // Null, not just empty, stands for no error: an empty but non-null string would fail here.
    EXPECT_TRUE(controller.errorText().isNull());
}

TEST(LaunchAtLoginController, TurningOnAndOff)
{
    auto service = std::make_shared<FakeLoginItemService>();
    LaunchAtLoginController controller(service);
    int changes = 0;
    QObject::connect(&controller, &LaunchAtLoginController::changed, [&] { ++changes; });

    controller.setEnabled(true);
    EXPECT_EQ(service->registrations, 1);
    EXPECT_TRUE(controller.isEnabled());
    EXPECT_EQ(controller.statusText(), "Enabled");
    EXPECT_EQ(controller.statusTone(), LaunchAtLoginStatusTone::accent);

    controller.setEnabled(false);
    EXPECT_EQ(service->unregistrations, 1);
    EXPECT_FALSE(controller.isEnabled());
    EXPECT_EQ(controller.statusText(), "Disabled");
    // One signal for turning on and one for turning off; announcing either change twice would make
    // this 3.
    EXPECT_EQ(changes, 2);
}

TEST(LaunchAtLoginController, ApprovalStillNeededShowsOffWithoutError)
{
    auto service = std::make_shared<FakeLoginItemService>();
    service->afterRegister = LoginItemStatus::requiresApproval;
    LaunchAtLoginController controller(service);
    controller.setEnabled(true);
    // The registration went through, so there is no error to report, but an item that waits for
    // approval does not count as enabled.
    EXPECT_FALSE(controller.isEnabled());
    EXPECT_EQ(controller.statusText(), "Requires approval in system settings");
    EXPECT_EQ(controller.statusTone(), LaunchAtLoginStatusTone::warning);
    EXPECT_TRUE(controller.errorText().isNull());
}

TEST(LaunchAtLoginController, FailureIsShownUntilTheNextSuccessfulChange)
{
    auto service = std::make_shared<FakeLoginItemService>();
    LaunchAtLoginController controller(service);
    service->failure = "Could not write /x: Permission denied";
    int changes = 0;
    QObject::connect(&controller, &LaunchAtLoginController::changed, [&] { ++changes; });

    controller.setEnabled(true);
    EXPECT_FALSE(controller.isEnabled()) << "the switch falls back to the real state";
    EXPECT_EQ(controller.statusText(), "Disabled");
    EXPECT_EQ(controller.errorText(), "Could not write /x: Permission denied");
    // A failed change is announced as well, since a view has to learn that its switch must go
    // back.
    EXPECT_EQ(changes, 1);

    controller.refresh();
    EXPECT_EQ(controller.errorText(), "Could not write /x: Permission denied") << "showing again keeps the error";

    service->failure.reset();
    controller.setEnabled(true);
    EXPECT_TRUE(controller.isEnabled());
    EXPECT_TRUE(controller.errorText().isNull());
}

TEST(LaunchAtLoginController, RefreshPicksUpChangesMadeElsewhere)
{
    auto service = std::make_shared<FakeLoginItemService>();
    LaunchAtLoginController controller(service);
    // Assigning the field tells the controller nothing, so refresh() has to come before the
    // expectations.
    service->current = LoginItemStatus::notFound;
    controller.refresh();
    EXPECT_FALSE(controller.isEnabled());
    EXPECT_EQ(controller.statusText(), "Program not found");
    EXPECT_EQ(controller.statusTone(), LaunchAtLoginStatusTone::secondary);
}

}  // namespace
}  // namespace tallyglass
