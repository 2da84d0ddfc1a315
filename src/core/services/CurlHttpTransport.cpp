/*
 * Performs HTTP GET requests over libcurl and turns its C handles, callbacks and result codes into
 * owned objects, a response or an exception. A request is first checked and built into a URL
 * handle and two header lists, then run hop by hop: perform() drives one transfer while onHeader,
 * onBody and onProgress fill or stop the Transfer they share through a raw pointer. After each hop
 * get() returns the response, throws, or judges the redirect target and goes round again. The URL
 * helpers outside the unnamed namespace decide which addresses count as web links, as loopback or
 * as permitted targets.
 */
#include "core/services/CurlHttpTransport.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "core/model/TextNormalization.hpp"

namespace tallyglass {

void initializeHttp()
{
    // If the set-up throws, call_once leaves the flag unset, so the next caller tries again; after
    // a success every further call returns at once.
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("libcurl could not be initialised");
        }
    });
}

std::optional<std::string> HttpResponse::header(std::string_view name) const
{
    // Header names ignore case, so "retry-after" finds "Retry-After". The casts matter because
    // std::tolower is undefined for negative char values.
    const auto sameName = [name](const HttpField& field) {
        return std::equal(field.name.begin(), field.name.end(), name.begin(), name.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    };
    // The first match wins when a header is repeated. A header that is present with an empty value
    // yields an empty string, not nullopt.
    const auto it = std::find_if(headers.begin(), headers.end(), sameName);
    if (it == headers.end()) {
        return std::nullopt;
    }
    return it->value;
}

namespace {

// Move-only owners of libcurl's handles.
struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct UrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// Keeps the easy handle attached to the multi handle for one transfer.
class Attachment {
public:
    Attachment(CURLM* multi, CURL* easy) : m_multi(multi), m_easy(easy)
    {
        if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK) {
            throw HttpTransportError(HttpTransportError::Kind::failed, "The request could not be started.");
        }
    }
    // Detaches on every way out of perform(), exceptions included, so that the same easy handle
    // can be added again for the next hop.
    ~Attachment() { curl_multi_remove_handle(m_multi, m_easy); }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

private:
    CURLM* m_multi;
    CURL* m_easy;
};

// What the three callbacks share with get(). libcurl holds its address for the whole request, so
// the object must stay in place; get() empties `response` between hops instead of making a new
// Transfer.
struct Transfer {
    HttpResponse response;
    std::stop_token stop;
    bool tooLarge = false;
};

// Collects the body. Taking fewer bytes than were offered makes libcurl end the transfer with a
// write error, and `tooLarge` lets get() tell that case from other failures.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Tested before appending, so the body never grows past the limit; one of exactly maxBodyBytes
    // still passes.
    if (transfer->response.body.size() + bytes > CurlHttpTransport::maxBodyBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->response.body.append(data, bytes);
    return bytes;
}

// Strips blanks and the line ending at both ends without copying; the result points into `text`
// and lives no longer than it.
std::string_view trimmedLine(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Receives one header line per call, line ending included. It must report all bytes as taken, even
// for lines it ignores, or libcurl ends the transfer.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    const std::string_view line{data, bytes};
    if (line.starts_with("HTTP/")) {
        // A new response begins (after an interim 1xx): only the
        // final one's headers are kept.
        transfer->response.headers.clear();
        return bytes;
    }
    // Split at the first colon only, so a value such as "host:8080" keeps its own. Lines without a
    // colon, such as the blank one that ends the headers, are skipped.
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        transfer->response.headers.push_back(HttpField{std::string{trimmedLine(line.substr(0, colon))},
                                                       std::string{trimmedLine(line.substr(colon + 1))}});
    }
    return bytes;
}

// A non-zero result makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which get()
// reports as a cancellation.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

// Copies one part of a URL and frees libcurl's string. A part that is absent or can't be read
// gives an empty string, so callers can't tell the two apart.
std::string urlPart(CURLU* url, CURLUPart which, unsigned int flags = 0)
{
    char* value = nullptr;
    if (curl_url_get(url, which, &value, flags) != CURLUE_OK || value == nullptr) {
        return {};
    }
    std::string out{value};
    curl_free(value);
    return out;
}

bool isUnreserved(unsigned char c)
{
    return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

// Encodes byte by byte, so a UTF-8 character becomes several escapes. '/' is 0x2F: the high half 2
// and the low half 15 pick '2' and 'F', giving "%2F".
std::string percentEncoded(std::string_view text)
{
    static constexpr std::array<char, 16> hex{'0', '1', '2', '3', '4', '5', '6', '7',
                                              '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4U]);
            out.push_back(hex[c & 0x0FU]);
        }
    }
    return out;
}

// A header line must stay one line: a control character in it would let a value
// start a header of its own.
bool isHeaderSafe(std::string_view text, bool isName)
{
    return std::none_of(text.begin(), text.end(), [isName](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        // A colon would end the name early and turn the rest of it into part of the value.
        if (isName && (c == ':' || c == ' ')) {
            return true;
        }
        // A tab is the one control character let through, as it doesn't end a line.
        return (c < 0x20 && c != '\t') || c == 0x7F;
    });
}

// Builds the URL handle for the first hop, query included. A URL that libcurl can't parse, or
// whose scheme isn't http or https, throws invalidURL before any connection is made.
UrlHandle parsedURL(const HttpRequest& request)
{
    const auto invalid = [] {
        return HttpTransportError(HttpTransportError::Kind::invalidURL, "The request URL is not valid.");
    };
    UrlHandle url{curl_url()};
    if (!url) {
        throw std::bad_alloc();
    }
    if (curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK) {
        throw invalid();
    }
    char* scheme = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
        throw invalid();
    }
    const std::string schemeText{scheme};
    curl_free(scheme);
    if (schemeText != "http" && schemeText != "https") {
        throw invalid();
    }
    for (const HttpField& item : request.query) {
        // Encoded here because CURLU_APPENDQUERY alone only joins the pairs with '&'. An '&' or
        // '=' inside a value becomes %26 or %3D and can't be taken for a separator: name "q" with
        // value "a&b" is sent as q=a%26b.
        const std::string pair = percentEncoded(item.name) + "=" + percentEncoded(item.value);
        if (curl_url_set(url.get(), CURLUPART_QUERY, pair.c_str(), CURLU_APPENDQUERY) != CURLUE_OK) {
            throw invalid();
        }
    }
    return url;
}

// Builds the list that libcurl reads during the transfer. libcurl doesn't copy it, so the result
// must outlive every transfer that uses it. No headers give a null list, which sets no custom
// headers.
HeaderList headerList(const std::vector<HttpField>& headers)
{
    HeaderList list;
    for (const HttpField& field : headers) {
        // An unfit header throws std::invalid_argument rather than a transport error, since the
        // fault lies in the request. The message carries the name but not the value, which may be
        // a key.
        if (field.name.empty() || !isHeaderSafe(field.name, true) || !isHeaderSafe(field.value, false)) {
            throw std::invalid_argument("request header \"" + field.name + "\" is not a single header line");
        }
        // "Name;" is libcurl's spelling of a header with an empty value.
        const std::string line = field.value.empty() ? field.name + ";" : field.name + ": " + field.value;
        // On failure libcurl returns null and leaves the old list alone; `list` still owns it and
        // frees it during the throw.
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        (void)list.release();
        // After the first append the head stays the same pointer, so ownership has to be released
        // first: a plain reset() would free the very list it is about to hold.
        list.reset(grown);
    }
    return list;
}

// Turns a refused option into an exception, so no transfer starts with a setting silently missing.
// `value` must have the exact type the option expects (long, pointer, curl_off_t), because
// curl_easy_setopt is variadic and converts nothing.
template <typename T> void setOption(CURL* easy, CURLoption option, T value)
{
    if (curl_easy_setopt(easy, option, value) != CURLE_OK) {
        throw HttpTransportError(HttpTransportError::Kind::failed, "The request could not be prepared.");
    }
}

// Scheme, host and port, the default port filled in.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;

    friend bool operator==(const Origin&, const Origin&) = default;
};

Origin originOf(CURLU* url)
{
    return Origin{lowercased(urlPart(url, CURLUPART_SCHEME)), lowercased(urlPart(url, CURLUPART_HOST)),
                  urlPart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

// Headers that prove who the caller is; they go only where the request began,
// as libcurl's own redirects keep them.
bool isCredential(const HttpField& field)
{
    // Compared in lower case because header names ignore it: "AUTHORIZATION" counts too.
    const std::string name = lowercased(field.name);
    return name == "authorization" || name == "cookie";
}

// Runs one transfer of `easy` to its end; a stop request wakes the wait at once.
CURLcode perform(CURLM* multi, CURL* easy, const std::stop_token& stop)
{
    const Attachment attachment{multi, easy};
    for (;;) {
        // Tested before each step, the first included, so a stop that is already requested starts
        // no transfer.
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            throw HttpTransportError(HttpTransportError::Kind::failed, "The request could not be completed.");
        }
        if (running == 0) {
            break;
        }
        // Sleeps until a socket is ready, curl_multi_wakeup() is called or a second has passed. A
        // wake-up that arrives just before the poll isn't lost: the poll then returns at once and
        // the loop sees the stop request.
        if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
            throw HttpTransportError(HttpTransportError::Kind::failed, "The request could not be completed.");
        }
    }
    // Stays a failure unless a finished message for this handle is found. The messages must be
    // read here, while the handle is still attached, because detaching discards them.
    CURLcode result = CURLE_FAILED_INIT;
    int pending = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &pending)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            result = message->data.result;
        }
    }
    return result;
}

}  // namespace

bool isWebURL(std::string_view text)
{
    // Spaces and control characters are refused before parsing. That includes NUL, which would
    // otherwise cut the text short at c_str() and have only its beginning judged. Bytes above 0x7F
    // pass this test.
    const bool printable = std::all_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c > 0x20 && c != 0x7F;
    });
    if (text.empty() || !printable) {
        return false;
    }
    UrlHandle url{curl_url()};
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string{text}.c_str(), 0) != CURLUE_OK) {
        return false;
    }
    const std::string scheme = urlPart(url.get(), CURLUPART_SCHEME);
    return (scheme == "http" || scheme == "https") && !urlPart(url.get(), CURLUPART_HOST).empty();
}

bool isLoopbackHost(std::string_view host)
{
    if (lowercased(host) == "localhost" || host == "::1" || host == "[::1]") {
        return true;
    }
    // 127.0.0.0/8 in dotted decimal.
    int parts = 0;
    std::size_t at = 0;
    while (at <= host.size()) {
        const std::size_t end = std::min(host.find('.', at), host.size());
        const std::string_view part = host.substr(at, end - at);
        // At most three digits, which also keeps `value` below 1000 and clear of overflow.
        if (part.empty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        int value = 0;
        for (const char digit : part) {
            value = value * 10 + (digit - '0');
        }
        if (value > 255 || (parts == 0 && value != 127)) {
            return false;
        }
        ++parts;
        at = end + 1;
    }
    // Short forms such as "127.1" parse but have too few parts, so they don't count as loopback.
    return parts == 4;
}

bool isAllowedRedirect(std::string_view from, std::string_view to)
{
    struct Place {
        std::string scheme;
        bool loopback = false;
    };
    // Reduces a URL to what the rule needs; nullopt when libcurl can't parse it, which refuses the
    // redirect.
    const auto place = [](std::string_view text) -> std::optional<Place> {
        UrlHandle url{curl_url()};
        if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string{text}.c_str(), 0) != CURLUE_OK) {
            return std::nullopt;
        }
        return Place{lowercased(urlPart(url.get(), CURLUPART_SCHEME)),
                     isLoopbackHost(urlPart(url.get(), CURLUPART_HOST))};
    };
    const auto origin = place(from);
    const auto target = place(to);
    if (!origin || !target) {
        return false;
    }
    if (target->scheme == "https") {
        return true;
    }
    return target->scheme == "http" && target->loopback && origin->scheme == "http" && origin->loopback;
}

HttpTransportError transferFailure(int code, long systemError)
{
    const auto failed = [](const char* text) { return HttpTransportError(HttpTransportError::Kind::failed, text); };
    // Consulted for send and receive errors only; the other codes have one wording whatever the
    // errno, except a failed connect, which looks for ECONNREFUSED.
    const bool reset = systemError == ECONNRESET || systemError == ECONNABORTED || systemError == EPIPE;
    switch (static_cast<CURLcode>(code)) {
    case CURLE_OPERATION_TIMEDOUT:
        return HttpTransportError(HttpTransportError::Kind::timedOut, "The request timed out.");
    case CURLE_COULDNT_RESOLVE_HOST:
        return failed("The server's address could not be found.");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return failed("The proxy server's address could not be found.");
    case CURLE_COULDNT_CONNECT:
        return systemError == ECONNREFUSED ? failed("The server refused the connection.")
                                           : failed("The server could not be reached.");
    case CURLE_PARTIAL_FILE:
        return failed("The connection closed before the whole answer arrived.");
    case CURLE_GOT_NOTHING:
        return failed("The server closed the connection without answering.");
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return reset ? failed("The connection was reset.") : failed("The connection was lost.");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return failed("The server's certificate could not be verified.");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return failed("A secure connection to the server could not be made.");
    case CURLE_TOO_MANY_REDIRECTS:
        return failed("The server redirected the request too many times.");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return failed("The server's answer could not be read.");
    // Also takes the codes that get() normally handles itself, such as a write error from onBody
    // or an abort from onProgress.
    default:
        return failed("The request could not be completed.");
    }
}

CurlHttpTransport::CurlHttpTransport()
{
    initializeHttp();
}

CurlHttpTransport::CurlHttpTransport(std::string trustedCertificates)
    : m_trustedCertificates(std::move(trustedCertificates))
{
    initializeHttp();
}

// Runs the request and follows its redirects. Any HTTP status, 404 or 500 included, is a normal
// return; exceptions mean a bad request, a transport failure, a refused redirect or a
// cancellation. Handles and state are local to the call.
HttpResponse CurlHttpTransport::get(const HttpRequest& request, std::stop_token stop) const
{
    initializeHttp();
    if (stop.stop_requested()) {
        throw CancellationError();
    }
    const auto started = std::chrono::steady_clock::now();

    // Declared before `easy` on purpose: libcurl keeps pointers to the URL handle and the header
    // lists without copying them, and locals are destroyed in reverse order, so these outlive the
    // handle that uses them.
    UrlHandle url = parsedURL(request);
    const Origin origin = originOf(url.get());
    const HeaderList headers = headerList(request.headers);
    // A second list without the credentials, used for each hop whose origin differs from the first
    // one.
    std::vector<HttpField> anonymous;
    std::copy_if(request.headers.begin(), request.headers.end(), std::back_inserter(anonymous),
                 [](const HttpField& field) { return !isCredential(field); });
    const HeaderList headersElsewhere = headerList(anonymous);
    EasyHandle easy{curl_easy_init()};
    MultiHandle multi{curl_multi_init()};
    if (!easy || !multi) {
        throw HttpTransportError(HttpTransportError::Kind::failed, "The request could not be prepared.");
    }

    Transfer transfer;
    transfer.stop = stop;
    // At least 1 ms, because libcurl reads a connect time-out of 0 as its own default rather than
    // as no wait.
    const long timeoutMs = static_cast<long>(std::max<std::chrono::milliseconds::rep>(request.timeout.count(), 1));
    // libcurl measures idleness in whole seconds: a time-out below one still
    // waits one.
    const long idleSeconds = std::max(1L, (timeoutMs + 999) / 1000);
    // A request with a time-out longer than the cap raises the cap with it: 15 minutes instead of
    // 10. Otherwise the cap would end the transfer before the idle time-out could.
    const long capMs = std::max(timeoutMs, CurlHttpTransport::transferCapMs);
    const auto elapsedMs = [started] {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    };

    CURL* e = easy.get();
    // Verbose output stays off for good: it would print the Authorization header.
    setOption(e, CURLOPT_VERBOSE, 0L);
    // Keeps libcurl from using signals for its time-outs, which doesn't suit a process with
    // several threads.
    setOption(e, CURLOPT_NOSIGNAL, 1L);
    setOption(e, CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(e, CURLOPT_HTTPGET, 1L);
    // The time-out is one of idleness: a transfer fails once nothing arrived
    // for that long (below one byte a second), however long it has run while
    // bytes kept coming. The overall cap, over every hop, only ends a drip
    // that would never end.
    setOption(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    setOption(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    setOption(e, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    // Redirects are followed below, one hop at a time, so that each target is
    // checked before any connection to it is opened.
    setOption(e, CURLOPT_FOLLOWLOCATION, 0L);
    setOption(e, CURLOPT_WRITEFUNCTION, &onBody);
    setOption(e, CURLOPT_WRITEDATA, &transfer);
    setOption(e, CURLOPT_HEADERFUNCTION, &onHeader);
    setOption(e, CURLOPT_HEADERDATA, &transfer);
    // Progress reporting is off by default, and onProgress is called only once this is 0.
    setOption(e, CURLOPT_NOPROGRESS, 0L);
    setOption(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
    setOption(e, CURLOPT_XFERINFODATA, &transfer);
    setOption(e, CURLOPT_CURLU, url.get());
    if (!m_trustedCertificates.empty()) {
        // libcurl copies the text and never writes to it.
        curl_blob trusted{const_cast<char*>(m_trustedCertificates.data()), m_trustedCertificates.size(),
                          CURL_BLOB_COPY};
        setOption(e, CURLOPT_CAINFO_BLOB, &trusted);
    }

    // The callback below is declared after `multi` and so destroyed before it. Its destructor
    // waits for a wake-up running on another thread, so none can reach a freed handle.
    CURLM* m = multi.get();
    // Wakes the poll below as soon as the caller asks to stop.
    const std::stop_callback wake{stop, [m] { curl_multi_wakeup(m); }};

    for (int redirects = 0;; ++redirects) {
        // Chosen anew for each hop by comparing with the first origin, not the previous one: a
        // chain that leaves and comes back gets its credentials again.
        setOption(e, CURLOPT_HTTPHEADER, originOf(url.get()) == origin ? headers.get() : headersElsewhere.get());
        // Each hop gets what is left of the cap: after 4 of 10 minutes, the next has 6. The floor
        // of 1 ms matters because 0 would mean no limit at all.
        setOption(e, CURLOPT_TIMEOUT_MS, std::max(1L, capMs - elapsedMs()));
        // Drops the body and headers of the redirect just followed; otherwise the next body would
        // be appended to them.
        transfer.response = HttpResponse{};
        const CURLcode result = perform(m, e, stop);
        if (result != CURLE_OK) {
            // Looked at first, so a request that fails while being stopped counts as cancelled and
            // not as an error to show.
            if (stop.stop_requested() || result == CURLE_ABORTED_BY_CALLBACK) {
                throw CancellationError();
            }
            if (transfer.tooLarge) {
                throw HttpTransportError(HttpTransportError::Kind::failed, "The response is too large.");
            }
            long systemError = 0;
            curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &systemError);
            throw transferFailure(result, systemError);
        }

        long status = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        char* next = nullptr;
        // libcurl offers a redirect URL, already made absolute, only when the answer has a
        // Location header. A 304 without one, or any 3xx when redirects aren't to be followed, is
        // therefore returned as the response.
        if (request.redirects == RedirectPolicy::follow && status >= 300 && status <= 399 &&
            curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next != nullptr) {
            // Judged against the address this hop asked, which libcurl's
            // effective URL is not: after the URL handle is set again, it may
            // still name the first request's address.
            UrlHandle target{curl_url()};
            if (!isAllowedRedirect(urlPart(url.get(), CURLUPART_URL), next) || !target ||
                curl_url_set(target.get(), CURLUPART_URL, next, 0) != CURLUE_OK) {
                throw HttpTransportError(HttpTransportError::Kind::failed,
                                         "The server redirected the request to an address that is not allowed.");
            }
            // `redirects` counts those already followed. With a limit of 10, the values 0 to 9 go
            // on and the eleventh redirect fails here, after at most 11 requests.
            if (redirects == CurlHttpTransport::maxRedirects) {
                throw transferFailure(CURLE_TOO_MANY_REDIRECTS, 0);
            }
            // The easy handle must get the new URL first: the move below frees the old one, to
            // which it would otherwise still point. `target` already holds its own copy of `next`,
            // which belongs to libcurl.
            setOption(e, CURLOPT_CURLU, target.get());
            url = std::move(target);
            continue;
        }
        transfer.response.status = static_cast<int>(status);
        // Measured from the start of get(), so it covers every hop and not just the last.
        transfer.response.elapsed = std::chrono::milliseconds{elapsedMs()};
        return std::move(transfer.response);
    }
}

}  // namespace tallyglass
