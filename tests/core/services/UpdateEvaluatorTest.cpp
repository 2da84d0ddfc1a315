/*
 * Checks the three steps of judging a release: AppVersion::from() reads a version out of free
 * text, downloadAsset() picks a file by its name for one kind of machine, and evaluate() returns a
 * result or throws an UpdateCheckerError. All are table tests without network or shared state, so
 * rows can be added in any order, and a failing row prints its name or text.
 */
#include "core/services/UpdateEvaluator.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // A version is digits, a dot and digits, with a third part that counts as 0 when absent. A
    // lone number is passed over, so "build 7, version 3.1" gives 3.1.0, and a fourth part is
    // ignored. INT64_MAX still fits; a part above it ends the search with no version, and the
    // digits after it are not tried as another one.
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
    // A million digits overflow 64 bits, so there is no version; a million dots or blanks before
    // the number are just skipped. Such lengths could exhaust the stack of a matcher that recurses
    // once per character.
    EXPECT_EQ(AppVersion::from(longRun + ".2"), std::nullopt);
    EXPECT_EQ(AppVersion::from(std::string(1'000'000, '.') + "1.2"), (AppVersion{1, 2, 0}));
    EXPECT_EQ(AppVersion::from("v" + std::string(1'000'000, ' ') + "3.4.5"), (AppVersion{3, 4, 5}));
    EXPECT_EQ((AppVersion{1, 2, 0}).description(), "1.2.0");
    EXPECT_LT((AppVersion{1, 9, 9}), (AppVersion{2, 0, 0}));
    // Parts compare as numbers: 2 is less than 10, although as text "1.10.0" would sort before
    // "1.2.3".
    EXPECT_LT((AppVersion{1, 2, 3}), (AppVersion{1, 10, 0}));
}

GitHubRelease::Asset asset(std::string name)
{
    // The link is built before the name is moved from in the return.
    std::string url = "https://example.com/" + name;
    return {std::move(name), std::move(url)};
}

TEST(UpdateEvaluator, TheDownloadIsABuildForThisKindOfMachine)
{
    using Arch = CpuArchitecture;
    // Several files that must not be chosen stand first and the AppImages last, so the expected
    // picks cannot come from list order alone.
    const std::vector<GitHubRelease::Asset> everything{
        asset("Tallyglass-0.2.0.dmg"),
        asset("Tallyglass-0.2.0-arm64.dmg"),
        asset("Tallyglass-0.2.0-macos-x86_64.zip"),
        asset("Tallyglass-0.2.0-x86_64.AppImage.sha256"),
        asset("tallyglass-0.2.0.tar.gz"),
        asset("tallyglass_0.2.0_amd64.deb"),
        asset("tallyglass_0.2.0_arm64.deb"),
        asset("tallyglass-0.2.0-linux-x86_64.tar.gz"),
        asset("tallyglass-0.2.0-linux-aarch64.tar.gz"),
        asset("Tallyglass-0.2.0-x86_64.AppImage"),
        asset("Tallyglass-0.2.0-aarch64.AppImage"),
    };
    const auto without = [&everything](std::initializer_list<std::string_view> suffixes) {
        std::vector<GitHubRelease::Asset> kept;
        for (const auto& a : everything) {
            // Only a name's end counts: leaving out .AppImage keeps the .AppImage.sha256 file, so
            // those cases also show that a checksum is no substitute.
            if (std::none_of(suffixes.begin(), suffixes.end(), [&a](auto s) { return a.name.ends_with(s); })) {
                kept.push_back(a);
            }
        }
        return kept;
    };
    struct Case {
        const char* name;
        std::vector<GitHubRelease::Asset> assets;
        Arch architecture;
        std::optional<std::string> expected;
    };
    // The order of preference is AppImage, Linux tar archive, Debian package, and nothing is
    // offered when no name fits. A machine goes by two names, x86_64 or amd64 and aarch64 or
    // arm64, but the name must stand as a word of its own: x86_64v3 and notamd64 do not count. A
    // tar archive must also say linux, which keeps source and darwin archives out.
    const Case cases[] = {
        {"an AppImage first", everything, Arch::x86_64, "Tallyglass-0.2.0-x86_64.AppImage"},
        {"the arm build on arm", everything, Arch::aarch64, "Tallyglass-0.2.0-aarch64.AppImage"},
        {"then a Linux tar archive", without({".AppImage"}), Arch::x86_64, "tallyglass-0.2.0-linux-x86_64.tar.gz"},
        {"arm tar archive", without({".AppImage"}), Arch::aarch64, "tallyglass-0.2.0-linux-aarch64.tar.gz"},
        {"then a Debian package", without({".AppImage", ".tar.gz"}), Arch::x86_64, "tallyglass_0.2.0_amd64.deb"},
        {"arm Debian package", without({".AppImage", ".tar.gz"}), Arch::aarch64, "tallyglass_0.2.0_arm64.deb"},
        {"AppImage called amd64", {asset("Tallyglass-0.2.0-amd64.AppImage")}, Arch::x86_64,
         "Tallyglass-0.2.0-amd64.AppImage"},
        {"any letter case", {asset("TALLYGLASS-0.2.0-LINUX-X86_64.TAR.XZ")}, Arch::x86_64,
         "TALLYGLASS-0.2.0-LINUX-X86_64.TAR.XZ"},
        {"another machine's builds only", {asset("tallyglass_0.2.0_arm64.deb"), asset("Tallyglass-0.2.0-aarch64.AppImage")},
         Arch::x86_64, std::nullopt},
        {"a machine without builds", everything, Arch::other, std::nullopt},
        {"macOS and source only",
         {asset("Tallyglass-0.2.0.dmg"), asset("Tallyglass-0.2.0-x86_64.dmg"), asset("Tallyglass-0.2.0-x86_64.zip"),
          asset("tallyglass-0.2.0-darwin-x86_64.tar.gz"), asset("tallyglass-0.2.0.tar.gz")},
         Arch::x86_64, std::nullopt},
        {"checksums and signatures",
         {asset("Tallyglass-0.2.0-x86_64.AppImage.sha256"), asset("tallyglass-0.2.0-linux-x86_64.tar.gz.sig")},
         Arch::x86_64, std::nullopt},
        {"no architecture named", {asset("Tallyglass-0.2.0.AppImage"), asset("tallyglass_0.2.0.deb")}, Arch::x86_64,
         std::nullopt},
        {"names only inside other words",
         {asset("Tallyglass-0.2.0-x86_64v3.AppImage"), asset("tallyglass_0.2.0_notamd64.deb"),
          asset("tallyglass-0.2.0-linuxish-x86_64.tar.gz")},
         Arch::x86_64, std::nullopt},
        {"no assets", {}, Arch::x86_64, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = UpdateEvaluator::downloadAsset(c.assets, c.architecture);
        EXPECT_EQ(found ? std::optional<std::string>{found->name} : std::nullopt, c.expected) << c.name;
    }
}

TEST(UpdateEvaluator, DecisionTable)
{
    const GitHubRelease::Asset text{"notes.txt", "https://example.com/notes.txt"};
    const GitHubRelease::Asset diskImage{"Tallyglass.dmg", "https://example.com/Tallyglass.dmg"};
    const GitHubRelease::Asset appImage{"Tallyglass-x86_64.AppImage", "https://example.com/Tallyglass-x86_64.AppImage"};
    // Every case shares one page link and leaves the second field empty, so the rows show just
    // what the decision depends on.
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
        // Holds a returned result or a thrown error, so one table covers both.
        Outcome expected;
    };
    // Drafts are turned down before a version is read: that row has garbage on both sides and
    // still gives noPublishedRelease. Versions come back in three parts, so v2.0 is reported as
    // 2.0.0 and 1.2 equals 1.2.0. A newer release without a fitting file is still an update, just
    // without a download link.
    const Case cases[] = {
        {"newer release", "1.9.9", release("v2.0", false, false, {text, diskImage, appImage}, "Fixes"),
         UpdateCheckResult{UpdateAvailable{"2.0.0", "https://example.com/r", appImage.browserDownloadURL, "Fixes"}}},
        {"newer with a disk image only", "1.9.9", release("v2.0", false, false, {diskImage}, std::nullopt),
         UpdateCheckResult{UpdateAvailable{"2.0.0", "https://example.com/r", std::nullopt, std::nullopt}}},
        {"newer without assets", "1.0", release("1.0.1", false, false, {}, std::nullopt),
         UpdateCheckResult{UpdateAvailable{"1.0.1", "https://example.com/r", std::nullopt, std::nullopt}}},
        {"same version, two parts", "1.2.0", release("1.2", false, false, {appImage}, std::nullopt),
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
        // A placeholder: the call below either assigns a result or throws, and the handler stores
        // the error. Another type of exception is not caught here, so it fails the test.
        Outcome actual = UpdateCheckerError::invalidResponse();
        try {
            actual = UpdateEvaluator::evaluate(c.running, c.release, CpuArchitecture::x86_64);
        } catch (const UpdateCheckerError& error) {
            actual = error;
        }
        EXPECT_EQ(actual, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tallyglass
