#pragma once

#include <string>
#include <string_view>

namespace tallyglass {

// The values of our build that the code leaves open: the application's
// identifier (also the secret store's service name), the maker's links and the
// three network addresses. They live here and nowhere else.
namespace build {

// Reverse-domain identifier of the application.
inline constexpr std::string_view applicationIdentifier = "io.github.tallyglass.Tallyglass";
inline constexpr std::string_view applicationName = "Tallyglass";

// The maker's pages.
inline constexpr std::string_view projectPageURL = "https://github.com/tallyglass/tallyglass";
inline constexpr std::string_view releasesPageURL = "https://github.com/tallyglass/tallyglass/releases";
inline constexpr std::string_view issuesPageURL = "https://github.com/tallyglass/tallyglass/issues";

// Who makes it and how to reach them, as the about page shows it. The support
// mailbox and the website come from the build's cache variables
// TALLYGLASS_SUPPORT_MAILBOX and TALLYGLASS_WEBSITE_URL; each is empty unless a
// packager sets it, and the about page leaves an empty one out.
inline constexpr std::string_view makerDisplayName = "The Tallyglass project";
[[nodiscard]] std::string_view supportMailbox();
[[nodiscard]] std::string_view websiteURL();
inline constexpr std::string_view makerNotice = "Tallyglass is free software under the terms of its licence.";

// The running version when nothing else states one.
inline constexpr std::string_view fallbackShortVersion = "1.0.1";

// Public origins; the environment can point each at a local server.
inline constexpr std::string_view defaultOpenRouterBaseURL = "https://openrouter.ai/api/v1";
inline constexpr std::string_view defaultDeepSeekBaseURL = "https://api.deepseek.com";
inline constexpr std::string_view defaultReleaseFeedURL =
    "https://api.github.com/repos/tallyglass/tallyglass/releases/latest";

inline constexpr const char* openRouterBaseURLVariable = "TALLYGLASS_OPENROUTER_BASE_URL";
inline constexpr const char* deepSeekBaseURLVariable = "TALLYGLASS_DEEPSEEK_BASE_URL";
inline constexpr const char* releaseFeedURLVariable = "TALLYGLASS_RELEASE_FEED_URL";

// Whether an override may replace a built-in address: https anywhere, plain
// http only to this computer's loopback (127.0.0.0/8, ::1, localhost), and
// never with user information, which would put a credential in a log line.
[[nodiscard]] bool isAcceptableOverride(std::string_view url);

// The override when it is set and acceptable, else the built-in value.
[[nodiscard]] std::string resolvedAddress(const char* variable, std::string_view builtIn);

[[nodiscard]] std::string openRouterBaseURL();
[[nodiscard]] std::string deepSeekBaseURL();
[[nodiscard]] std::string releaseFeedURL();

}  // namespace build

}  // namespace tallyglass
