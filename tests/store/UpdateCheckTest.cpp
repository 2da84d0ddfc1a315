/*
 * Drives the store's update check against a scripted release feed and looks at what it leaves
 * behind: the returned result, the link on offer, the status message and the busy flag. Each test
 * sets the fake checker's answer, starts checkForUpdates with a current version and lets await run
 * the event loop until the task ends. A real outcome or a failure replaces the earlier message,
 * while a cancelled or a second, overlapping check leaves it alone.
 */
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "store/support/ActionFakes.hpp"

namespace tallyglass {
namespace {

using test::actions::ActionFixture;
using test::actions::await;

// Fields not passed in keep their defaults; a test that needs a pre-release sets that flag on the
// result.
GitHubRelease release(std::string tag, std::string page, std::vector<GitHubRelease::Asset> assets = {})
{
    GitHubRelease r;
    r.tagName = std::move(tag);
    r.htmlURL = std::move(page);
    r.assets = std::move(assets);
    return r;
}

class UpdateCheckTest : public ::testing::Test {
protected:
    ActionFixture fx;
};

TEST_F(UpdateCheckTest, OutcomesAndTheLinkOffered)
{
    const std::string page = "https://releases.example/tallyglass/v1.3.0";
    const std::string intelImage = "https://releases.example/tallyglass/Tallyglass-1.3.0-x86_64.AppImage";
    const std::string armImage = "https://releases.example/tallyglass/Tallyglass-1.3.0-aarch64.AppImage";
    // Both architectures are listed so that the store has to choose; a store that took the first
    // asset would fail on an aarch64 machine.
    const std::vector<GitHubRelease::Asset> builds{{"Tallyglass-1.3.0-x86_64.AppImage", intelImage},
                                                   {"Tallyglass-1.3.0-aarch64.AppImage", armImage}};
    // The build for the machine these tests run on.
    const std::string ownImage = buildArchitecture() == CpuArchitecture::aarch64  ? armImage
                                 : buildArchitecture() == CpuArchitecture::x86_64 ? intelImage
                                                                                  : page;
    const std::string diskImage = "https://releases.example/tallyglass/Tallyglass-1.3.0.dmg";
    // An empty link means that the store must offer none, even when it reports an update as
    // available.
    struct Case {
        const char* name;
        GitHubRelease latest;
        std::optional<std::string> link;
        std::string message;
        bool available;
    };
    // All cases are checked against 1.2.0. Tags may carry a "v" and may leave out the patch
    // number: "v1.3" is reported as 1.3.0, and "v1.2" counts as equal to 1.2.0. A link must be
    // https, so an http asset falls back to the https page, and with no https page either the
    // update is announced without a link.
    const Case cases[] = {
        {"newer with a download", release("v1.3.0", page, builds), ownImage, "Tallyglass 1.3.0 is available.", true},
        {"newer without a download", release("v1.3.0", page, {{"notes.txt", page + ".txt"}}), page,
         "Tallyglass 1.3.0 is available.", true},
        {"newer with a macOS disk image only", release("v1.3.0", page, {{"Tallyglass-1.3.0.dmg", diskImage}}), page,
         "Tallyglass 1.3.0 is available.", true},
        {"plain-http download", release("v1.3", page, {{"T-x86_64.AppImage", "http://releases.example/T-x86_64.AppImage"},
                                                       {"T-aarch64.AppImage", "http://releases.example/T-aarch64.AppImage"}}),
         page, "Tallyglass 1.3.0 is available.", true},
        {"no https link at all", release("1.3.0", "http://releases.example/v1.3.0"), std::nullopt,
         "Tallyglass 1.3.0 is available.", true},
        {"other scheme",
         release("1.3.0", "file:///etc/passwd",
                 {{"T-x86_64.AppImage", "javascript:alert(1)"}, {"T-aarch64.AppImage", "javascript:alert(1)"}}),
         std::nullopt, "Tallyglass 1.3.0 is available.", true},
        {"same version", release("v1.2", page), std::nullopt, "Up to date (1.2.0).", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing the case by reference works because the check is awaited to its end within
        // this iteration.
        fx.releases->answer = [&] { return c.latest; };
        // A new store for each case keeps the link and message of one case out of the next.
        auto store = fx.store();
        const auto result = await(store->checkForUpdates("1.2.0"));
        // Stops here on an empty result, which the next line would otherwise dereference.
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(std::holds_alternative<UpdateAvailable>(*result), c.available);
        EXPECT_EQ(store->availableUpdateURL(), c.link);
        EXPECT_EQ(store->updateStatusMessage(), c.message);
        EXPECT_FALSE(store->isCheckingForUpdates());
    }
}

TEST_F(UpdateCheckTest, FailureClearsAnEarlierUpdate)
{
    fx.releases->answer = [] {
        return release("v2.0.0", "https://releases.example/v2", {{"T.dmg", "https://releases.example/T.dmg"}});
    };
    auto store = fx.store();
    ASSERT_TRUE(await(store->checkForUpdates("1.0.0")).has_value());
    // Without a link in place first, the failure that follows would have nothing to clear.
    ASSERT_TRUE(store->availableUpdateURL().has_value());

    GitHubRelease preview = release("v3.0.0", "https://releases.example/v3");
    // Version 3.0.0 is well above the 1.0.0 passed in, so only this flag can be the reason for
    // turning it down.
    preview.prerelease = true;
    struct Case {
        const char* name;
        std::function<GitHubRelease()> answer;
        std::string message;
    };
    // The expected texts come from the error objects themselves, so rewording a description does
    // not break the test.
    const Case cases[] = {
        {"feed error", []() -> GitHubRelease { throw UpdateCheckerError::httpError(404); },
         UpdateCheckerError::httpError(404).errorDescription()},
        {"pre-release", [preview] { return preview; }, UpdateCheckerError::noPublishedRelease().errorDescription()},
        {"unreadable tag", [] { return release("latest", "https://releases.example/latest"); },
         UpdateCheckerError::invalidResponse().errorDescription()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx.releases->answer = c.answer;
        // A failed check reports through the status message; its result is just empty.
        EXPECT_EQ(await(store->checkForUpdates("1.0.0")), std::nullopt);
        EXPECT_EQ(store->availableUpdateURL(), std::nullopt);
        EXPECT_EQ(store->updateStatusMessage(), c.message);
        EXPECT_FALSE(store->isCheckingForUpdates());
    }
}

TEST_F(UpdateCheckTest, CancelledCheckKeepsTheLastOutcome)
{
    fx.releases->answer = [] { return release("v1.0.0", "https://releases.example/v1"); };
    auto store = fx.store();
    ASSERT_TRUE(await(store->checkForUpdates("1.0.0")).has_value());
    // The return type must be spelled out: a body that only throws would deduce void, which does
    // not convert to the function type of answer.
    fx.releases->answer = []() -> GitHubRelease { throw CancellationError{}; };
    EXPECT_EQ(await(store->checkForUpdates("1.0.0")), std::nullopt);
    // The message is still that of the first check, whereas an error would have replaced it. The
    // busy flag must drop all the same, or later checks would be refused.
    EXPECT_EQ(store->updateStatusMessage(), "Up to date (1.0.0).");
    EXPECT_FALSE(store->isCheckingForUpdates());
}

TEST_F(UpdateCheckTest, SecondCheckWhileOneRunsReturnsAtOnce)
{
    // The gate has to exist before the check starts, since a call that finds no gate passes
    // straight through.
    auto gate = fx.gates->add("release");
    fx.releases->answer = [] { return release("v1.0.0", "https://releases.example/v1"); };
    auto store = fx.store();
    auto first = store->checkForUpdates("1.0.0");
    // Runs the event loop until the first check is inside the fake checker, so the second surely
    // overlaps it.
    gate->waitEntered();
    EXPECT_TRUE(store->isCheckingForUpdates());
    EXPECT_EQ(await(store->checkForUpdates("1.0.0")), std::nullopt);
    // The refused check writes no message, and the first has not finished, so there is none yet.
    EXPECT_EQ(store->updateStatusMessage(), std::nullopt);
    // Must come before awaiting the first check, which cannot end while its worker is held.
    gate->release();
    EXPECT_TRUE(await(std::move(first)).has_value());
    EXPECT_EQ(store->updateStatusMessage(), "Up to date (1.0.0).");
    // One arrival for two calls: the second never reached the checker.
    EXPECT_EQ(gate->entered(), 1);
}

}  // namespace
}  // namespace tallyglass
