/*
 * Reads a client key's usage report from a gateway whose address the user typed. The typed text is
 * first reduced to a bare origin, which must be https or loopback http, and the key is checked
 * before a request is built, so bad input fails with nothing sent. The status then picks the
 * outcome: a 200 body is decoded and checked against the expected report kind, while other codes
 * become LanternixError. Transport failures other than an unusable URL reach the caller as
 * HttpTransportError, and a stop request as CancellationError.
 */
#include "core/services/LanternixClient.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/model/Json.hpp"
#include "core/model/TextNormalization.hpp"
#include "core/services/ApiKey.hpp"

namespace tallyglass {

std::string LanternixError::errorDescription() const
{
    switch (m_case) {
    case Case::unavailable:
        return "The Lanternix usage endpoint returned HTTP " + std::to_string(m_status) + ".";
    case Case::invalidOrigin:
        return "Enter an HTTPS gateway URL or a loopback HTTP URL.";
    case Case::missingKey:
        return "Enter the Lanternix client key used by your coding app.";
    case Case::hubRequired:
        return "This gateway is running in standalone mode. Client-key usage requires a Lanternix Hub.";
    case Case::rejectedKey:
        return "The gateway rejected this key. Use a configured Lanternix client key.";
    case Case::invalidReport:
        return "The gateway did not return a valid client-key usage report.";
    }
    // Serves a value that matches no case above, so the function can't run off its end without a
    // return.
    return "The gateway did not return a valid client-key usage report.";
}

// One row type serves the summary, the models and the providers, so model and provider are
// optional here; decodeReport demands them where a list needs them.
void from_json(const Json& j, LanternixUsage::Metrics& v)
{
    v.model = json::optional<std::string>(j, "model");
    v.provider = json::optional<std::string>(j, "provider");
    v.requests = json::required<std::int64_t>(j, "requests");
    v.totalTokens = json::required<std::int64_t>(j, "totalTokens");
    v.estimatedCostUsd = json::optional<double>(j, "estimatedCostUsd");
    v.unpricedRequests = json::optional<std::int64_t>(j, "unpricedRequests");
}

void from_json(const Json& j, LanternixUsage& v)
{
    v.schemaVersion = json::required<std::int64_t>(j, "schemaVersion");
    v.source = json::required<std::string>(j, "source");
    v.scope = json::required<std::string>(j, "scope");
    v.summary = json::required<LanternixUsage::Metrics>(j, "summary");
    v.models = json::required<std::vector<LanternixUsage::Metrics>>(j, "models");
    v.providers = json::required<std::vector<LanternixUsage::Metrics>>(j, "providers");
    v.usageIncomplete = json::optional<bool>(j, "usageIncomplete");
    v.historyTruncated = json::optional<bool>(j, "historyTruncated");
    v.entriesTruncated = json::optional<bool>(j, "entriesTruncated");
}

namespace {

// A letter, then letters, digits, plus, minus or dot. The casts to unsigned char matter here and
// below, as the cctype functions are undefined for negative char values, which bytes above 127 can
// be.
bool isSchemeText(std::string_view scheme)
{
    if (scheme.empty() || std::isalpha(static_cast<unsigned char>(scheme.front())) == 0) {
        return false;
    }
    return std::all_of(scheme.begin(), scheme.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return std::isalnum(c) != 0 || c == '+' || c == '-' || c == '.';
    });
}

// A registered name or IPv4 address: unreserved characters, sub-delimiters and
// percent escapes, as a URL host may hold.
bool isHostName(std::string_view host)
{
    static constexpr std::string_view allowed = "-._~!$&'()*+,;=%";
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return std::isalnum(c) != 0 || allowed.find(ch) != std::string_view::npos;
    });
}

// Expects the brackets to be part of the host; the least size of 3 is the two brackets and one
// character between them.
bool isIPv6Literal(std::string_view host)
{
    if (host.size() < 3 || host.front() != '[' || host.back() != ']') {
        return false;
    }
    const std::string_view inner = host.substr(1, host.size() - 2);
    return std::all_of(inner.begin(), inner.end(), [](char ch) {
        return std::isxdigit(static_cast<unsigned char>(ch)) != 0 || ch == ':' || ch == '.';
    });
}

// At most five digits are let through, so std::stoi sees 99999 at the highest and can't overflow.
// The range check then refuses 65536 and up.
bool isPort(std::string_view port)
{
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    return std::stoi(std::string{port}) <= 65535;
}

// Takes visible ASCII only, 33 to 126. Spaces, line breaks and other control characters are
// refused, so the key can't split the header it is sent in.
bool isClientKey(std::string_view key)
{
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= 33 && c <= 126;
    });
}

// Decoding proves only the shape, so the version, source and scope are compared afterwards. Both
// kinds of failure give the same invalidReport error.
LanternixUsage decodeReport(std::string_view body)
{
    LanternixUsage report;
    try {
        report = decodeJson<LanternixUsage>(body);
    } catch (const DecodingError&) {
        throw LanternixError::invalidReport();
    }
    // std::all_of holds for an empty list, so a report with no models or providers is still
    // accepted.
    const bool modelsComplete = std::all_of(report.models.begin(), report.models.end(),
                                            [](const auto& row) { return row.model && row.provider; });
    const bool providersComplete = std::all_of(report.providers.begin(), report.providers.end(),
                                               [](const auto& row) { return row.provider.has_value(); });
    if (report.schemaVersion != 1 || report.source != "hub" || report.scope != "client" || !modelsComplete ||
        !providersComplete) {
        throw LanternixError::invalidReport();
    }
    return report;
}

// Tells a gateway that isn't a hub from an ordinary 404. A body that can't be decoded, or an error
// without a string code, counts as false, not as a failure of its own.
bool isNotAHub(std::string_view body)
{
    try {
        const Json document = json::parse(body);
        if (!document.is_object()) {
            return false;
        }
        const auto error = document.find("error");
        return error != document.end() && error->is_object() &&
               json::required<std::string>(*error, "code") == "hub_usage_not_a_hub";
    } catch (const DecodingError&) {
        return false;
    }
}

}  // namespace

LanternixClient::LanternixClient(std::shared_ptr<const HttpTransport> transport) : m_transport(std::move(transport)) {}

std::string LanternixClient::origin(std::string_view text)
{
    const auto invalid = [] { return LanternixError::invalidOrigin(); };
    const std::string trimmedText = trimmingWhitespaceAndNewlines(text);
    const std::string_view trimmed = trimmedText;

    const auto schemeEnd = trimmed.find("://");
    if (schemeEnd == std::string_view::npos || !isSchemeText(trimmed.substr(0, schemeEnd))) {
        throw invalid();
    }
    const std::string_view scheme = trimmed.substr(0, schemeEnd);
    const std::string_view rest = trimmed.substr(schemeEnd + 3);
    // A query or a fragment, even an empty one, is not part of an origin.
    if (rest.find_first_of("?#") != std::string_view::npos) {
        throw invalid();
    }
    const auto slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    // The npos test is needed because substr throws when it starts past the end. With no slash,
    // the authority above is all of the rest.
    const std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    if (!path.empty() && path != "/") {
        throw invalid();
    }
    // User information before an @ is refused, as the authority is returned word for word and
    // would end up in the request URL.
    if (authority.find('@') != std::string_view::npos) {
        throw invalid();
    }

    std::string_view host = authority;
    std::string_view port;
    bool hasPort = false;
    // An IPv6 address holds colons itself, so the port is looked for only after the closing
    // bracket.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            throw invalid();
        }
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                throw invalid();
            }
            hasPort = true;
            port = after.substr(1);
        }
        if (!isIPv6Literal(host)) {
            throw invalid();
        }
    } else {
        const auto colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            hasPort = true;
            port = authority.substr(colon + 1);
        }
        if (!isHostName(host)) {
            throw invalid();
        }
    }
    // hasPort keeps "host" apart from "host:"; the second has an empty port, which isPort refuses.
    if (hasPort && !isPort(port)) {
        throw invalid();
    }

    const std::string lowerScheme = lowercased(scheme);
    const std::string lowerHost = lowercased(host);
    const bool loopback =
        lowerHost == "localhost" || lowerHost == "127.0.0.1" || lowerHost == "::1" || lowerHost == "[::1]";
    if (lowerScheme != "https" && !(lowerScheme == "http" && loopback)) {
        throw invalid();
    }
    return std::string{scheme} + "://" + std::string{authority};
}

LanternixUsage LanternixClient::fetchUsage(std::string_view originText, std::string_view clientKey,
                                           std::stop_token stop) const
{
    // The origin is checked before the key, so when both are wrong the user hears about the origin
    // first.
    const std::string base = origin(originText);
    if (!isClientKey(clientKey)) {
        throw LanternixError::missingKey();
    }

    HttpRequest request;
    request.url = base + "/v1/usage";
    request.query = {{"range", "30d"}};
    request.headers = {
        {"X-Lanternix-API-Key", std::string{clientKey}}, {"Cache-Control", "no-store"}, {"Accept", "application/json"}};
    request.timeout = requestTimeout;
    // The key travels in its own header, while the follow policy promises to hold back only
    // Authorization and Cookie from other origins. Refused, a 302 comes back as the response
    // itself and ends as unavailable(302).
    request.redirects = RedirectPolicy::refuse;

    // Returning for the other kinds lets getOrFail rethrow the transport's own error.
    const HttpResponse response = getOrFail(*m_transport, request, stop, [](const HttpTransportError& error) {
        if (error.kind() == HttpTransportError::Kind::invalidURL) {
            throw LanternixError::invalidOrigin();
        }
    });

    switch (response.status) {
    case 200:
        return decodeReport(response.body);
    case 401:
    case 403:
        throw LanternixError::rejectedKey();
    case 404:
        // Only the gateway's own error code earns the advice about needing a hub; any other 404 is
        // reported as a plain HTTP failure.
        if (isNotAHub(response.body)) {
            throw LanternixError::hubRequired();
        }
        throw LanternixError::unavailable(404);
    default:
        throw LanternixError::unavailable(response.status);
    }
}

}  // namespace tallyglass
