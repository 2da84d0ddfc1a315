#include "core/services/UpdateEvaluator.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/services/UpdateCheckerError.hpp"

namespace tallyglass {
namespace {

TEST(AppVersion, ParsesTheFirstDottedNumber)
{
    struct Case {
        const char* text;
        std::optional<AppVersion> version;
    };
    const Case cases[] = {
        {"v1.4", AppVersion{1, 4, 0}},
        {"Version 1.4.2 (build 7)", AppVersion{1, 4, 2}},
        {"release-1.10.0-beta", AppVersion{1, 10, 0}},
        {"1.2.3.4", AppVersion{1, 2, 3}},
        {"1.02", AppVersion{1, 2, 0}},
        {"  2.0.0\n", AppVersion{2, 0, 0}},
        {"build 7, version 3.1", AppVersion{3, 1, 0}},
        {"9223372036854775807.0.1", AppVersion{INT64_MAX, 0, 1}},
        {"7", std::nullopt},
        {"", std::nullopt},
        {"v.1", std::nullopt},
        {"one.two", std::nullopt},
        // A part beyond 64 bits makes no version rather than a different one.
        {"1.99999999999999999999.3", std::nullopt},
        {"99999999999999999999.1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppVersion::from(c.text), c.version) << c.text;
    }
    // A tag comes from the server: a very long one is read, not a crash.
    const std::string longRun(1'000'000, '1');
    EXPECT_EQ(AppVersion::from(longRun + ".2"), std::nullopt);
    EXPECT_EQ(AppVersion::from(std::string(1'000'000, '.') + "1.2"), (AppVersion{1, 2, 0}));
    EXPECT_EQ(AppVersion::from("v" + std::string(1'000'000, ' ') + "3.4.5"), (AppVersion{3, 4, 5}));
    EXPECT_EQ((AppVersion{1, 2, 0}).description(), "1.2.0");
    EXPECT_LT((AppVersion{1, 9, 9}), (AppVersion{2, 0, 0}));
    EXPECT_LT((AppVersion{1, 2, 3}), (AppVersion{1, 10, 0}));
}

TEST(UpdateEvaluator, DecisionTable)
{
    const GitHubRelease::Asset text{"notes.txt", "https://example.com/notes.txt"};
    const GitHubRelease::Asset upperImage{"Tallyglass.DMG", "https://example.com/upper.DMG"};
    const GitHubRelease::Asset lowerImage{"Tallyglass.dmg", "https://example.com/lower.dmg"};
    const auto release = [](std::string tag, bool draft, bool prerelease, std::vector<GitHubRelease::Asset> assets,
                            std::optional<std::string> body) {
        return GitHubRelease{std::move(tag), std::nullopt, "https://example.com/r", std::move(body),
                             draft,          prerelease,   std::move(assets)};
    };
    using Outcome = std::variant<UpdateCheckResult, UpdateCheckerError>;
    struct Case {
        const char* name;
        const char* running;
        GitHubRelease release;
        Outcome expected;
    };
    const Case cases[] = {
        {"newer release", "1.9.9", release("v2.0", false, false, {text, upperImage, lowerImage}, "Fixes"),
         UpdateCheckResult{
             UpdateAvailable{"2.0.0", "https://example.com/r", "https://example.com/upper.DMG", "Fixes"}}},
        {"newer without assets", "1.0", release("1.0.1", false, false, {}, std::nullopt),
         UpdateCheckResult{UpdateAvailable{"1.0.1", "https://example.com/r", std::nullopt, std::nullopt}}},
        {"same version, two parts", "1.2.0", release("1.2", false, false, {lowerImage}, std::nullopt),
         UpdateCheckResult{UpToDate{"1.2.0"}}},
        {"running newer", "Version 3.0 (12)", release("2.9.9", false, false, {}, std::nullopt),
         UpdateCheckResult{UpToDate{"3.0.0"}}},
        {"newer prerelease", "1.0.0", release("9.0.0", false, true, {}, std::nullopt),
         UpdateCheckerError::noPublishedRelease()},
        {"draft checked before parsing", "garbage", release("garbage", true, false, {}, std::nullopt),
         UpdateCheckerError::noPublishedRelease()},
        {"running version unreadable", "dev build", release("1.0.0", false, false, {}, std::nullopt),
         UpdateCheckerError::invalidResponse()},
        {"tag unreadable", "1.0.0", release("latest", false, false, {}, std::nullopt),
         UpdateCheckerError::invalidResponse()},
    };
    for (const Case& c : cases) {
        Outcome actual = UpdateCheckerError::invalidResponse();
        try {
            actual = UpdateEvaluator::evaluate(c.running, c.release);
        } catch (const UpdateCheckerError& error) {
            actual = error;
        }
        EXPECT_EQ(actual, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tallyglass
