/*
 * Reads the OpenRouter account over HTTP and turns the JSON answers into records. The fetch
 * methods check the key where one is needed and hand a path to get, which builds the request,
 * sends it through the transport and judges the status before it decodes the body. Transport
 * failures, error statuses and unreadable bodies leave get as OpenRouterClientError. fetchKeys
 * calls get once per page and merges the pages, while fetchUsageSnapshot combines fetchKey with
 * fetchCredits.
 */
#include "core/services/OpenRouterClient.hpp"

#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/model/Json.hpp"
#include "core/services/ApiKey.hpp"
#include "core/services/ResponseText.hpp"

namespace tallyglass {

OpenRouterClientError OpenRouterClientError::serverError(std::int64_t status)
{
    return OpenRouterClientError{Case::serverError, status};
}

OpenRouterClientError OpenRouterClientError::transport(std::string description)
{
    return OpenRouterClientError{Case::transport, 0, std::move(description)};
}

OpenRouterClientError OpenRouterClientError::decoding(std::string description)
{
    return OpenRouterClientError{Case::decoding, 0, std::move(description)};
}

std::string OpenRouterClientError::errorDescription() const
{
    // The switch has no default, so a compiler can warn when a new Case is left out here. The
    // return after it covers a value outside the enum.
    switch (m_case) {
    case Case::serverError:
        return "OpenRouter returned server error " + std::to_string(m_status) + ".";
    case Case::transport:
        // Shown without a prefix, as get fills it with the transport's own user-facing
        // description.
        return m_description;
    case Case::decoding:
        return "Could not read OpenRouter response: " + m_description;
    case Case::missingAPIKey:
        return "Add an OpenRouter API key in Settings.";
    case Case::unauthorized:
        return "OpenRouter rejected the API key.";
    case Case::forbidden:
        return "This key is not allowed to access the requested endpoint.";
    case Case::rateLimited:
        return "OpenRouter rate limited the refresh request.";
    case Case::paymentRequired:
        return "OpenRouter reported insufficient account credits.";
    case Case::invalidResponse:
        return "OpenRouter returned an invalid response.";
    }
    return "OpenRouter returned an invalid response.";
}

namespace {

// Runs before the request is built, so a missing or unusable key fails without any network
// traffic. What is sent is the text usableAPIKey returns, not the caller's raw string.
std::string requiredKey(const std::string& apiKey)
{
    auto key = usableAPIKey(apiKey);
    if (!key) {
        throw OpenRouterClientError::missingAPIKey();
    }
    // The string lives inside the optional, so it would be copied here without the explicit move.
    return std::move(*key);
}

// Tells decodeBody at compile time whether a record's `data` member is a std::vector.
template <typename T> struct IsList : std::false_type {
};
template <typename T> struct IsList<std::vector<T>> : std::true_type {
};

// The lists (activity rows, keys, models) are read element by element: an
// activity answer may run to tens of megabytes.
template <typename Record> Record decodeBody(std::string_view body, std::stop_token stop)
{
    // Each Record passed to get needs a `data` member, whose type alone picks the reader. A new
    // list response therefore gets the element-by-element path without a change here.
    if constexpr (IsList<decltype(Record::data)>::value) {
        return decodeJsonList<Record>(body, std::move(stop));
    } else {
        return decodeJson<Record>(body, std::move(stop));
    }
}

// Returns for 200 to 299 and throws for everything else. For example, 429 becomes rateLimited, 503
// becomes serverError carrying 503, and 302 or 404 falls through both checks to invalidResponse.
void raiseForStatus(int status)
{
    if (status >= 200 && status <= 299) {
        return;
    }
    switch (status) {
    case 401:
        throw OpenRouterClientError::unauthorized();
    case 402:
        throw OpenRouterClientError::paymentRequired();
    case 403:
        throw OpenRouterClientError::forbidden();
    case 429:
        throw OpenRouterClientError::rateLimited();
    default:
        break;
    }
    if (status >= 500 && status <= 599) {
        throw OpenRouterClientError::serverError(status);
    }
    throw OpenRouterClientError::invalidResponse();
}

}  // namespace

OpenRouterClient::OpenRouterClient(std::string baseURL, std::shared_ptr<const HttpTransport> transport,
                                   std::chrono::milliseconds requestTimeout, std::function<Instant()> now,
                                   OpenRouterKeyListBounds keyListBounds)
    : m_baseURL(std::move(baseURL)), m_transport(std::move(transport)), m_requestTimeout(requestTimeout),
      m_now(std::move(now)), m_keyListBounds(keyListBounds)
{
}

Instant OpenRouterClient::systemNow()
{
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

// Shared by all the requests of this class. `path` has no leading slash, and an absent or empty
// apiKey sends no Authorization header.
template <typename Record>
Record OpenRouterClient::get(std::string_view path, const std::optional<std::string>& apiKey,
                             const std::vector<HttpField>& query, std::stop_token stop) const
{
    HttpRequest request;
    request.url = m_baseURL;
    if (!request.url.ends_with('/')) {
        request.url += '/';
    }
    request.url += path;
    request.query = query;
    request.timeout = m_requestTimeout;
    if (apiKey && !apiKey->empty()) {
        request.headers.push_back({"Authorization", "Bearer " + *apiKey});
    }
    request.headers.push_back({"Accept", "application/json"});

    // The handler rethrows transport errors as this client's own type, so callers need not know
    // HttpTransportError. An invalid URL is reported as invalidResponse, with no description.
    const HttpResponse response = getOrFail(*m_transport, request, stop, [](const HttpTransportError& error) {
        if (error.kind() == HttpTransportError::Kind::invalidURL) {
            throw OpenRouterClientError::invalidResponse();
        }
        throw OpenRouterClientError::transport(error.errorDescription());
    });

    // Must come before decoding: an error answer need not have the shape of Record, and would
    // otherwise surface as a decoding failure instead of, say, unauthorized.
    raiseForStatus(response.status);
    try {
        // A long answer takes a while to read; a refresh that is no longer
        // wanted (the program quitting) stops it midway.
        Record record = decodeBody<Record>(response.body, stop);
        // Kept inside the try, so that a DecodingError from this check is translated like one from
        // the parser.
        requireAmountsWithinBounds(record);
        return record;
    } catch (const DecodingError& error) {
        // Made from what the server sent, so held to the same bounds.
        throw OpenRouterClientError::decoding(responseTextForError(error.errorDescription()).value_or(""));
    }
}

OpenRouterKeyResponse OpenRouterClient::fetchKey(const std::string& apiKey, std::stop_token stop) const
{
    return get<OpenRouterKeyResponse>("key", requiredKey(apiKey), {}, std::move(stop));
}

OpenRouterCreditsResponse OpenRouterClient::fetchCredits(const std::string& apiKey, std::stop_token stop) const
{
    return get<OpenRouterCreditsResponse>("credits", requiredKey(apiKey), {}, std::move(stop));
}

UsageSnapshot OpenRouterClient::fetchUsageSnapshot(const std::string& apiKey, bool includeCredits,
                                                   std::stop_token stop) const
{
    // The requests run one after the other, and a failure of either fails the whole snapshot.
    // RefreshService::refresh calls the two fetches itself and so can keep the key when credits
    // fail.
    const OpenRouterKeyResponse key = fetchKey(apiKey, stop);
    std::optional<OpenRouterCreditsResponse> credits;
    if (includeCredits) {
        credits = fetchCredits(apiKey, stop);
    }
    // The clock is read after the last answer has arrived, so the capture time includes the wait
    // for credits.
    return UsageSnapshot::make(key, credits, m_now(), std::nullopt);
}

std::vector<OpenRouterActivityItem> OpenRouterClient::fetchActivity(const std::string& apiKey,
                                                                    std::stop_token stop) const
{
    // The response is a temporary, so its `data` is moved out rather than copied.
    return get<OpenRouterActivityResponse>("activity", requiredKey(apiKey), {}, std::move(stop)).data;
}

OpenRouterAPIKeyList OpenRouterClient::fetchKeys(const std::string& apiKey, std::stop_token stop) const
{
    // Checked once, before the first page, and reused for all of them.
    const std::string key = requiredKey(apiKey);
    OpenRouterAPIKeyList list;
    std::unordered_set<std::string> seen;
    std::size_t offset = 0;
    // Pages until an empty one. A failed page fails the whole list: a part of
    // it would under-count the account's spend without a word.
    for (int page = 0;; ++page) {
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        // Tested before the request, so at most `pages` requests are sent. With 1000, pages 0 to
        // 999 are read, and reaching page 1000 marks the list partial even if the server had
        // nothing more.
        if (page == m_keyListBounds.pages) {
            list.isPartial = true;
            return list;
        }
        std::vector<HttpField> query{{"include_disabled", "true"}};
        if (offset > 0) {
            query.push_back({"offset", std::to_string(offset)});
        }
        std::vector<OpenRouterAPIKey> data = get<OpenRouterAPIKeysResponse>("keys", key, query, stop).data;
        if (data.empty()) {
            return list;
        }
        // Counts what the server sent, repeats included, not what was kept. Two pages of 100 with
        // one repeat give offset 200 and 199 keys.
        offset += data.size();
        // A key seen before counts once: keys of earlier pages come again when
        // the list shifts between pages (a key made meanwhile) and, all of
        // them, from a server that does not page, so a page with nothing new
        // ends the list.
        bool anyNew = false;
        for (OpenRouterAPIKey& entry : data) {
            // The hash must be recorded before the entry is moved into the list below.
            if (!seen.insert(entry.hash).second) {
                continue;
            }
            // Comes after the duplicate test, so a full list is partial only once another new key
            // turns up. With a bound of 2, a page A, B, A is kept whole as A and B, and a C on the
            // next page sets isPartial.
            if (list.keys.size() == m_keyListBounds.keys) {
                list.isPartial = true;
                return list;
            }
            list.keys.push_back(std::move(entry));
            anyNew = true;
        }
        if (!anyNew) {
            return list;
        }
    }
}

std::vector<OpenRouterModel> OpenRouterClient::fetchModels(std::stop_token stop) const
{
    // Passing no key keeps the Authorization header out of the request.
    return get<OpenRouterModelsResponse>("models", std::nullopt, {}, std::move(stop)).data;
}

}  // namespace tallyglass
