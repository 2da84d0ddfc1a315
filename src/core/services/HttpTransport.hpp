#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/Errors.hpp"

namespace tallyglass {

// A header or a query item.
struct HttpField {
    std::string name;
    std::string value;

    friend bool operator==(const HttpField&, const HttpField&) = default;
};

enum class RedirectPolicy {
    // Follow redirects to https, and to plain http only along the loopback
    // when the request began there. The Authorization and Cookie headers go
    // only to the scheme, host and port the request began at.
    follow,
    // Never follow: the 3xx response itself is the answer.
    refuse,
};

// One GET request.
struct HttpRequest {
    // Absolute http or https URL.
    std::string url;
    // Appended to the URL's query, percent-encoded, in this order.
    std::vector<HttpField> query;
    std::vector<HttpField> headers;
    // The longest wait for the connection, and for the next bytes once
    // connected (whole seconds at least); a transfer that keeps receiving may
    // run longer, up to the transport's own generous cap.
    std::chrono::milliseconds timeout{std::chrono::seconds{60}};
    RedirectPolicy redirects = RedirectPolicy::follow;
};

// What came back, whatever the status.
struct HttpResponse {
    int status = 0;
    // Headers of the final response, in the order received.
    std::vector<HttpField> headers;
    std::string body;
    std::chrono::milliseconds elapsed{};

    // The first header of that name, compared case-insensitively.
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

// The request was not sent or did not complete. Cancellation is never one of these.
class HttpTransportError : public UserFacingError {
public:
    enum class Kind {
        // The URL is not an absolute http or https URL; nothing was sent.
        invalidURL,
        timedOut,
        failed,
    };

    HttpTransportError(Kind kind, std::string message) : m_kind(kind), m_message(std::move(message)) {}
    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] std::string errorDescription() const override { return m_message; }

private:
    Kind m_kind;
    std::string m_message;
};

// Sends one request per call. Implementations are immutable and serve
// concurrent calls from any thread.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    // Blocks until the response is complete. Throws HttpTransportError, or
    // CancellationError once `stop` is requested (before or during the transfer).
    [[nodiscard]] virtual HttpResponse get(const HttpRequest& request, std::stop_token stop) const = 0;
};

// Sends `request` through `transport`. A failure once `stop` was requested is a
// cancellation; any other goes to `fail(const HttpTransportError&)`, which
// throws the caller's own error or returns to let the transport's through.
template <class Fail>
HttpResponse getOrFail(const HttpTransport& transport, const HttpRequest& request, std::stop_token stop, Fail fail)
{
    try {
        return transport.get(request, stop);
    } catch (const HttpTransportError& error) {
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        fail(error);
        throw;
    }
}

}  // namespace tallyglass
