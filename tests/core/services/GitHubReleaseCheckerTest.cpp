/*
 * Drives GitHubReleaseChecker over a real CurlHttpTransport against an HTTP server inside the test
 * process, so status mapping, decoding and cancellation run through the actual network path. A
 * test first sets what the server answers, then makes the call, and last reads the error or the
 * recorded request. The fixture turns a raised UpdateCheckerError into a value that tables can
 * compare. The last test needs no server and checks the JSON form of a release by itself.
 */
#include "core/services/GitHubReleaseChecker.hpp"

#include <future>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/model/Json.hpp"
#include "core/services/CurlHttpTransport.hpp"
#include "support/LoopbackServer.hpp"

namespace tallyglass {
namespace {

using test::LoopbackServer;

// The null "name" and the absent "body" must both read as no text, while "size" and "extra" are
// keys the record does not hold and must be skipped without an error.
constexpr const char* releaseBody = R"({"tag_name":"v1.4.0","name":null,"html_url":"https://example.com/releases/1.4.0",
  "draft":false,"prerelease":false,"assets":[{"name":"Tallyglass.dmg",
  "browser_download_url":"https://example.com/Tallyglass.dmg","size":12}],"extra":1})";

class GitHubReleaseCheckerTest : public ::testing::Test {
protected:
    [[nodiscard]] GitHubReleaseChecker checker() const
    {
        // The origin is asked for at each call, so tests can set replies or stop the server first
        // and build the checker afterwards.
        return GitHubReleaseChecker{server.origin() + "/feed/latest.json", std::make_shared<CurlHttpTransport>()};
    }
    std::optional<UpdateCheckerError> errorOf(std::stop_token stop = {}) const
    {
        // Only UpdateCheckerError becomes a value here. A CancellationError leaves this method,
        // which the cancellation test depends on.
        try {
            (void)checker().fetchLatestRelease(stop);
        } catch (const UpdateCheckerError& error) {
            return error;
        }
        return std::nullopt;
    }

    LoopbackServer server;
};

TEST_F(GitHubReleaseCheckerTest, FetchesTheRecordWithItsHeaders)
{
    server.reply("/feed/latest.json", 200, releaseBody);
    const GitHubRelease release = checker().fetchLatestRelease({});
    EXPECT_EQ(release, (GitHubRelease{"v1.4.0",
                                      std::nullopt,
                                      "https://example.com/releases/1.4.0",
                                      std::nullopt,
                                      false,
                                      false,
                                      {{"Tallyglass.dmg", "https://example.com/Tallyglass.dmg"}}}));
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), "Tallyglass");
    // The feed is read without credentials.
    EXPECT_FALSE(request.header("Authorization"));
}

TEST_F(GitHubReleaseCheckerTest, StatusesAndBodiesMapToTheirErrors)
{
    // Both helpers parse releaseBody afresh, so a case differs from a good release in one key and
    // changes do not pile up.
    const auto without = [](const char* key) {
        Json document = json::parse(releaseBody);
        document.erase(key);
        return document.dump();
    };
    const auto with = [](const char* key, Json value) {
        Json document = json::parse(releaseBody);
        document[key] = std::move(value);
        return document.dump();
    };
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::optional<UpdateCheckerError::Case> expected;
        // This is the start of the text, not all of it: the decoding texts go on with a detail
        // after the colon.
        const char* text;
    };
    using C = UpdateCheckerError::Case;
    // The status is judged before the body: the 500 case carries a perfectly readable release and
    // still fails. Among the 200 cases, "draft" must be present while "name" may be left out. Page
    // and download links are both held to http or https.
    const Case cases[] = {
        {"no release", 404, "{}", C::noPublishedRelease, "No published release was found."},
        {"server error", 500, releaseBody, C::httpError,
         "The update server returned HTTP 500 while checking for updates."},
        {"redirect target missing", 302, "", C::httpError,
         "The update server returned HTTP 302 while checking for updates."},
        {"body missing draft", 200, without("draft"), C::decoding, "Could not read release information: "},
        {"not json", 200, "<html>", C::decoding, "Could not read release information: "},
        {"page link not a web link", 200, with("html_url", "javascript:alert(1)"), C::decoding,
         "Could not read release information: "},
        {"download link not a web link", 200,
         with("assets", Json::parse(R"([{"name":"a.dmg","browser_download_url":"file:///etc/passwd"}])")), C::decoding,
         "Could not read release information: "},
        {"body missing optional texts", 200, without("name"), std::nullopt, ""},
    };
    for (const Case& c : cases) {
        server.reply("/feed/latest.json", c.status, c.body);
        const auto error = errorOf();
        // Comparing optionals covers both outcomes in one check: a success gives no value and
        // matches only a case that expects none.
        EXPECT_EQ(error ? std::optional{error->errorCase()} : std::nullopt, c.expected) << c.name;
        if (error) {
            EXPECT_TRUE(error->errorDescription().starts_with(c.text)) << c.name << ": " << error->errorDescription();
        }
    }
}

// A release document that cannot be read is told in plain words, and a huge
// one gives a text as short as any.
TEST_F(GitHubReleaseCheckerTest, DecodingTextsArePlainAndShort)
{
    // Two mebibytes of notes end in a raw control character, which JSON forbids inside a string.
    // The 25 characters before the notes put it at index 25 + 2097152 = 2097177, so the text must
    // name column 2097178.
    const std::string hugeNotes = R"({"tag_name":"v1","body":")" + std::string(std::size_t{2} << 20, 'n') + "\x01\"}";
    struct Case {
        const char* name;
        std::string body;
        std::string text;
    };
    // The last body also lacks "draft", yet the bad link is what gets reported. Its raw string
    // needs the j delimiter because alert(1)" contains the sequence that would end a plain one.
    const Case cases[] = {
        {"not JSON", "<html>", "Could not read release information: The data isn't valid JSON (line 1, column 1)."},
        {"huge notes broken at their end", hugeNotes,
         "Could not read release information: The data isn't valid JSON (line 1, column "
             + std::to_string(hugeNotes.find('\x01') + 1) + ")."},
        {"a page link that is no web link", R"j({"tag_name":"v1","html_url":"javascript:alert(1)"})j",
         "Could not read release information: The value of \"html_url\" isn't a web link (http or https)."},
    };
    for (const Case& c : cases) {
        server.reply("/feed/latest.json", 200, c.body);
        const auto error = errorOf();
        // This has to end the test on failure, since the next line dereferences the optional.
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->errorDescription(), c.text) << c.name;
    }
}

TEST_F(GitHubReleaseCheckerTest, UnreachableServerIsATransportFailureInPlainWords)
{
    server.stop();
    EXPECT_EQ(errorOf(), UpdateCheckerError::transport("The server refused the connection."));
}

TEST_F(GitHubReleaseCheckerTest, CancelledInFlightRaisesCancellation)
{
    server.hold("/feed/latest.json", 200, releaseBody);
    std::stop_source stop;
    // The launch policy forces a thread of its own. A deferred call would not start before get(),
    // and the wait below would see no request.
    auto call = std::async(std::launch::async, [&] { return errorOf(stop.get_token()); });
    // Stopping before the request has arrived would test a call that was never in flight.
    ASSERT_TRUE(server.waitForRequests(1));
    stop.request_stop();
    EXPECT_THROW((void)call.get(), CancellationError);
}

TEST(GitHubRelease, EncodesEveryFieldAndOptionalTextsOnlyWhenPresent)
{
    // The absent name must leave out its key altogether instead of writing null, and decoding the
    // result must give the same release back.
    const GitHubRelease release{
        "v2.0", std::nullopt, "https://example.com/r", "notes", true, false, {{"a.dmg", "https://example.com/a.dmg"}}};
    const Json encoded = json::encode(release);
    EXPECT_EQ(encoded, json::parse(R"({"tag_name":"v2.0","html_url":"https://example.com/r","body":"notes",
      "draft":true,"prerelease":false,"assets":[{"name":"a.dmg","browser_download_url":"https://example.com/a.dmg"}]})"));
    EXPECT_EQ(json::decode<GitHubRelease>(encoded), release);
}

}  // namespace
}  // namespace tallyglass
