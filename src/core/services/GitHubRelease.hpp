#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tallyglass {

// One release record of the release feed.
struct GitHubRelease {
    struct Asset {
        std::string name;
        // An absolute http or https URL.
        std::string browserDownloadURL;

        friend bool operator==(const Asset&, const Asset&) = default;
    };

    std::string tagName;
    std::optional<std::string> name;
    // The release page; an absolute http or https URL.
    std::string htmlURL;
    // The release notes.
    std::optional<std::string> body;
    bool draft = false;
    bool prerelease = false;
    std::vector<Asset> assets;

    friend bool operator==(const GitHubRelease&, const GitHubRelease&) = default;
};

void to_json(nlohmann::json& j, const GitHubRelease::Asset& v);
void from_json(const nlohmann::json& j, GitHubRelease::Asset& v);
void to_json(nlohmann::json& j, const GitHubRelease& v);
void from_json(const nlohmann::json& j, GitHubRelease& v);

}  // namespace tallyglass
