/*
 * Fetches the latest release with one GET and turns failures into UpdateCheckerError, whose
 * description is the text for the user. Transport failures are sorted first, then the status
 * decides: a 2xx body is decoded, a 404 means nothing is published, and other codes become HTTP
 * errors. Cancellation passes through untouched.
 */
#include "core/services/GitHubReleaseChecker.hpp"

#include <utility>

#include "core/model/Json.hpp"
#include "core/services/ResponseText.hpp"

namespace tallyglass {

std::string UpdateCheckerError::errorDescription() const
{
    switch (m_case) {
    case Case::httpError:
        return "The update server returned HTTP " + std::to_string(m_status) + " while checking for updates.";
    case Case::transport:
        return m_message;
    case Case::decoding:
        return "Could not read release information: " + m_message;
    case Case::invalidResponse:
        return "The update server returned an unexpected response.";
    case Case::noPublishedRelease:
        return "No published release was found.";
    }
    return "The update server returned an unexpected response.";
}

GitHubReleaseChecker::GitHubReleaseChecker(std::string latestReleaseURL, std::shared_ptr<const HttpTransport> transport,
                                           std::chrono::milliseconds requestTimeout)
    : m_latestReleaseURL(std::move(latestReleaseURL)), m_transport(std::move(transport)),
      m_requestTimeout(requestTimeout)
{
}

GitHubRelease GitHubReleaseChecker::fetchLatestRelease(std::stop_token stop) const
{
    HttpRequest request;
    request.url = m_latestReleaseURL;
    request.headers = {{"Accept", "application/json"}, {"User-Agent", "Tallyglass"}};
    request.timeout = m_requestTimeout;

    // Both paths of this handler throw, so a raw HttpTransportError never leaves this call.
    // getOrFail doesn't run it once a stop was requested.
    const HttpResponse response = getOrFail(*m_transport, request, stop, [](const HttpTransportError& error) {
        if (error.kind() == HttpTransportError::Kind::invalidURL) {
            throw UpdateCheckerError::invalidResponse();
        }
        throw UpdateCheckerError::transport(error.errorDescription());
    });

    if (response.status >= 200 && response.status <= 299) {
        try {
            return decodeJson<GitHubRelease>(response.body);
        } catch (const DecodingError& error) {
            // Made from what the server sent, so held to the same bounds.
            throw UpdateCheckerError::decoding(responseTextForError(error.errorDescription()).value_or(""));
        }
    }
    if (response.status == 404) {
        throw UpdateCheckerError::noPublishedRelease();
    }
    // Codes outside 2xx other than 404 end here; a 503 reads "The update server returned HTTP 503
    // while checking for updates."
    throw UpdateCheckerError::httpError(response.status);
}

}  // namespace tallyglass
