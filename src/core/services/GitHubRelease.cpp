/*
 * Converts a release record and its assets to and from JSON, through the to_json and from_json
 * overloads that nlohmann's library finds by argument type. Writing and reading use the same keys.
 * Reading is the strict side: the page link and each asset's download link pass through one
 * web-link check that raises DecodingError, so a record with a link of another kind is refused
 * whole.
 */
#include "core/services/GitHubRelease.hpp"

#include "core/model/Json.hpp"
#include "core/services/CurlHttpTransport.hpp"

namespace tallyglass {

namespace {

// These links are opened in the browser, so only web links are taken.
std::string requiredWebURL(const Json& j, std::string_view key)
{
    std::string text = json::required<std::string>(j, key);
    if (!isWebURL(text)) {
        throw DecodingError(std::string{key}, "isn't a web link (http or https)");
    }
    return text;
}

}  // namespace

void to_json(Json& j, const GitHubRelease::Asset& v)
{
    j = Json::object();
    json::put(j, "name", v.name);
    json::put(j, "browser_download_url", v.browserDownloadURL);
}

void from_json(const Json& j, GitHubRelease::Asset& v)
{
    v.name = json::required<std::string>(j, "name");
    v.browserDownloadURL = requiredWebURL(j, "browser_download_url");
}

void to_json(Json& j, const GitHubRelease& v)
{
    j = Json::object();
    json::put(j, "tag_name", v.tagName);
    json::put(j, "name", v.name);
    json::put(j, "html_url", v.htmlURL);
    json::put(j, "body", v.body);
    json::put(j, "draft", v.draft);
    json::put(j, "prerelease", v.prerelease);
    json::put(j, "assets", v.assets);
}

// Only name and body may be absent. The assets are read through the Asset overload above, so a
// single bad download link fails the entire release.
void from_json(const Json& j, GitHubRelease& v)
{
    v.tagName = json::required<std::string>(j, "tag_name");
    v.name = json::optional<std::string>(j, "name");
    v.htmlURL = requiredWebURL(j, "html_url");
    v.body = json::optional<std::string>(j, "body");
    v.draft = json::required<bool>(j, "draft");
    v.prerelease = json::required<bool>(j, "prerelease");
    v.assets = json::required<std::vector<GitHubRelease::Asset>>(j, "assets");
}

}  // namespace tallyglass
