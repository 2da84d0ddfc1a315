/*
 * Serves scripted HTTP or HTTPS replies to tests from a background thread. The constructor binds a
 * port and routes GET requests for all paths to serve(), which records the request, wakes
 * waitForRequests() and then runs the handler stored for the path. One mutex guards the handlers,
 * the recorded requests and the released flag; one condition variable announces changes to the
 * last two. Held handlers block inside serve() until release(), so stop() releases them before it
 * joins the thread.
 */
#include "support/LoopbackServer.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tallyglass::test {

namespace {

// Works on its own copy of the text. The lambda takes unsigned char because std::tolower is
// undefined for the negative values a plain char can hold.
std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The match is exact in case: a client header spelled "remote_addr" is still recorded.
bool isBookkeeping(const std::string& name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// Makes an OpenSSL free function part of the deleter's type, so the handles below are freed on
// every exit, throws included.
template <auto Free> struct Freeing {
    template <typename T> void operator()(T* handle) const { Free(handle); }
};
using Key = std::unique_ptr<EVP_PKEY, Freeing<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freeing<X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Freeing<X509_EXTENSION_free>>;
using Memory = std::unique_ptr<BIO, Freeing<BIO_free>>;

struct SelfSigned {
    Key key;
    Certificate certificate;
    std::string pem;
};

// A fresh key and a certificate for the address 127.0.0.1, valid for a day
// either side of now and signed by its own key, so that it is its own
// authority.
SelfSigned selfSignedFor127001()
{
    const auto fail = [] { return std::runtime_error("loopback certificate could not be made"); };
    Key key{EVP_EC_gen("P-256")};
    Certificate certificate{X509_new()};
    if (!key || !certificate) {
        throw fail();
    }
    X509* c = certificate.get();
    // Points into the certificate, which keeps ownership: entries added through it change the
    // subject directly, and it must not be freed here.
    X509_NAME* name = X509_get_subject_name(c);
    X509V3_CTX context{};
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, c, c, nullptr, nullptr, 0);
    // Clients that verify an IP address look for it in this extension, not in the common name. A
    // null result is caught in the chain below.
    const Extension address{X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1")};
    const Extension authority{X509V3_EXT_conf_nid(nullptr, &context, NID_basic_constraints, "critical,CA:TRUE")};
    constexpr long day = 24L * 60 * 60;
    // The order counts: the name gets its entry before it is copied as issuer, and signing comes
    // last because the signature covers all the other fields. Version 2 encodes X.509 v3, which
    // extensions need. X509_sign returns the signature's size, so 0 means failure.
    if (X509_set_version(c, 2) != 1 || ASN1_INTEGER_set(X509_get_serialNumber(c), 1) != 1 ||
        X509_gmtime_adj(X509_getm_notBefore(c), -day) == nullptr ||
        X509_gmtime_adj(X509_getm_notAfter(c), day) == nullptr || X509_set_pubkey(c, key.get()) != 1 ||
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0) != 1 ||
        X509_set_issuer_name(c, name) != 1 || !address || X509_add_ext(c, address.get(), -1) != 1 || !authority ||
        X509_add_ext(c, authority.get(), -1) != 1 || X509_sign(c, key.get(), EVP_sha256()) == 0) {
        throw fail();
    }
    Memory memory{BIO_new(BIO_s_mem())};
    char* text = nullptr;
    if (!memory || PEM_write_bio_X509(memory.get(), c) != 1) {
        throw fail();
    }
    // The text belongs to the BIO, so it is copied into the string before memory is destroyed.
    const long size = BIO_get_mem_data(memory.get(), &text);
    return SelfSigned{std::move(key), std::move(certificate), std::string(text, static_cast<std::size_t>(size))};
}

}  // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const
{
    const std::string wanted = lowered(name);
    for (const auto& [key, value] : headers) {
        if (lowered(key) == wanted) {
            return value;
        }
    }
    return std::nullopt;
}

std::vector<std::string> RecordedRequest::headerNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : headers) {
        // Repeated headers stay repeated: "Accept" and "accept" give "accept" twice.
        names.push_back(lowered(entry.first));
    }
    std::sort(names.begin(), names.end());
    return names;
}

LoopbackServer::LoopbackServer(LoopbackScheme scheme)
{
    if (scheme == LoopbackScheme::https) {
        const SelfSigned identity = selfSignedFor127001();
        // Also marks the server as https: origin() chooses the scheme by whether this is empty.
        m_certificate = identity.pem;
        m_server = std::make_unique<httplib::SSLServer>(identity.certificate.get(), identity.key.get());
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    if (!m_server->is_valid()) {
        throw std::runtime_error("loopback server could not be set up");
    }
    m_server->Get(".*",
                  [this](const httplib::Request& request, httplib::Response& response) { serve(request, response); });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    // Must throw before the thread starts: a failed constructor skips the destructor, and
    // destroying an unjoined std::thread terminates the program.
    if (m_port <= 0) {
        throw std::runtime_error("loopback server could not bind");
    }
    // Bound before the thread starts, so a client may connect at once: the
    // connection waits in the backlog until the loop accepts it.
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        // Set when listening fails too, so the constructor's wait below cannot spin forever.
        m_loopEnded = true;
    });
    // stop() only reaches a loop that has started, so construction waits for it.
    while (!m_server->is_running() && !m_loopEnded) {
        std::this_thread::yield();
    }
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

std::string LoopbackServer::origin() const
{
    return (m_certificate.empty() ? "http://127.0.0.1:" : "https://127.0.0.1:") + std::to_string(m_port);
}

void LoopbackServer::on(const std::string& path, Handler handler)
{
    const std::lock_guard lock{m_mutex};
    // Replaces an earlier handler for the path; a request already being served keeps the copy it
    // took.
    m_handlers[path] = std::move(handler);
}

void LoopbackServer::reply(const std::string& path, int status, std::string body,
                           std::vector<std::pair<std::string, std::string>> headers)
{
    on(path, [status, body = std::move(body), headers = std::move(headers)](const httplib::Request&,
                                                                            httplib::Response& response) {
        response.status = status;
        for (const auto& [name, value] : headers) {
            response.set_header(name, value);
        }
        response.set_content(body, "application/json");
    });
}

void LoopbackServer::hold(const std::string& path, int status, std::string body)
{
    on(path, [this, status, body = std::move(body)](const httplib::Request&, httplib::Response& response) {
        waitForRelease();
        response.status = status;
        response.set_content(body, "application/json");
    });
}

void LoopbackServer::serve(const httplib::Request& request, httplib::Response& response)
{
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.path = request.path;
    // Only the first "?" splits: "/a?x=1?2" gives the query "x=1?2".
    const auto mark = request.target.find('?');
    if (mark != std::string::npos) {
        recorded.query = request.target.substr(mark + 1);
    }
    for (const auto& [name, value] : request.headers) {
        if (!isBookkeeping(name)) {
            recorded.headers.emplace_back(name, value);
        }
    }
    // Copied out under the lock and run after it is dropped. A held handler locks the same mutex
    // in waitForRelease(), so calling it with the lock held would deadlock, and on() may replace
    // the stored one meanwhile.
    Handler handler;
    {
        const std::lock_guard lock{m_mutex};
        m_requests.push_back(std::move(recorded));
        const auto it = m_handlers.find(request.path);
        if (it != m_handlers.end()) {
            handler = it->second;
        }
    }
    m_changed.notify_all();
    if (handler) {
        handler(request, response);
    } else {
        response.status = 404;
    }
}

std::vector<RecordedRequest> LoopbackServer::requests() const
{
    const std::lock_guard lock{m_mutex};
    return m_requests;
}

bool LoopbackServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock{m_mutex};
    // Counts requests since construction, so those that came before this call count too; a wake-up
    // from release() just checks again.
    return m_changed.wait_for(lock, limit, [&] { return m_requests.size() >= count; });
}

void LoopbackServer::release()
{
    {
        const std::lock_guard lock{m_mutex};
        // Never reset: after one release, paths held later answer at once.
        m_released = true;
    }
    m_changed.notify_all();
}

void LoopbackServer::waitForRelease()
{
    std::unique_lock lock{m_mutex};
    m_changed.wait(lock, [&] { return m_released; });
}

void LoopbackServer::stop()
{
    // Comes first because the server's loop waits for running handlers before it ends, and a held
    // one would block the join below. The joinable() check lets the destructor call this again
    // after an explicit stop().
    release();
    m_server->stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

}  // namespace tallyglass::test
