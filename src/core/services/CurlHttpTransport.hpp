#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/services/HttpTransport.hpp"

namespace tallyglass {

// Process-wide libcurl set-up. main() calls it before any thread starts; every
// transport also calls it, so a missed call is still safe in a single-threaded
// start.
void initializeHttp();

// An absolute http or https URL with a host, as libcurl reads it: the only
// kind of link taken from a server's answer.
[[nodiscard]] bool isWebURL(std::string_view text);

// Whether `host`, as a URL names it, is this computer's loopback: localhost,
// 127.0.0.0/8 in dotted decimal, or ::1 (bracketed or not).
[[nodiscard]] bool isLoopbackHost(std::string_view host);

// Whether a redirect from the URL `from` may be followed to `to`: to https
// always; to plain http only from plain http, both on this computer's loopback
// (localhost, 127.0.0.0/8, ::1). Checked at every hop, this keeps a road that
// began at a service's https address on https, and lets plain http continue
// only where the road began on the loopback.
[[nodiscard]] bool isAllowedRedirect(std::string_view from, std::string_view to);

// The plain words for a transfer that libcurl ended with `code` (a CURLcode);
// `systemError` is the errno libcurl reported with it, 0 when none. libcurl's
// own messages name its internals ("Recv failure", byte counts) and never
// reach the user.
[[nodiscard]] HttpTransportError transferFailure(int code, long systemError);

// HttpTransport over libcurl: one easy handle per request, driven by its own
// multi handle so that a stop request wakes the transfer at once. Redirects
// are followed here, not by libcurl, one hop at a time: each target is checked
// with isAllowedRedirect() before any connection to it is opened, and one it
// refuses ends the request as a failure without a byte sent there.
class CurlHttpTransport final : public HttpTransport {
public:
    // Redirects followed at most; one more ends the request as a failure.
    static constexpr int maxRedirects = 10;
    // Bodies beyond this size end the transfer as a failure instead of filling memory.
    static constexpr std::size_t maxBodyBytes = 64 * 1024 * 1024;
    // However slowly bytes keep arriving, no transfer runs longer than this.
    static constexpr long transferCapMs = 10L * 60 * 1000;

    CurlHttpTransport();
    // Verifies servers against `trustedCertificates` (PEM text) in place of
    // the system's certificate bundle: for servers of one's own whose
    // certificates no authority signed, such as a test's https loopback.
    explicit CurlHttpTransport(std::string trustedCertificates);

    [[nodiscard]] HttpResponse get(const HttpRequest& request, std::stop_token stop) const override;

private:
    std::string m_trustedCertificates;
};

}  // namespace tallyglass
