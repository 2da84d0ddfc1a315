/*
 * Tests the libcurl transport against real sockets on this machine: what is sent, what comes back,
 * which redirects are followed and how failures are worded. Most tests register paths on a
 * LoopbackServer, call get() and then compare the response or error with the requests the server
 * recorded. RawListener works below HTTP; it counts bare connections, which shows that a refused
 * hop never opened one, and can reset a connection. The redirect rule and the wording of failures
 * are also checked directly through tables, without a network. Tests that stall a handler depend
 * on the order in which their locals are destroyed.
 */
#include "core/services/CurlHttpTransport.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/LoopbackServer.hpp"

namespace tallyglass {
namespace {

using test::LoopbackServer;
using namespace std::chrono_literals;

// Ends a handler that waits on the test once the test is over, so the
// server's thread can stop.
struct HandlerRelease {
    // Shared, because a handler keeps its own copy and may still read the flag after this object
    // is gone.
    std::shared_ptr<std::atomic<bool>> over = std::make_shared<std::atomic<bool>>(false);
    ~HandlerRelease() { *over = true; }
};

// A body of `chunks` pieces with `gap` between them; nothing after `chunks`
// until the test is over when `stallAfter` is set.
void serveSlowly(LoopbackServer& server, const std::string& path, int chunks, std::chrono::milliseconds gap,
                 bool stallAfter, const HandlerRelease& release)
{
    // Takes a copy of the shared flag and not a reference to `release`, which may be destroyed
    // while the handler still runs.
    server.on(path, [chunks, gap, stallAfter, over = release.over](const httplib::Request&, httplib::Response& res) {
        // The provider is called once per piece, so the count must outlive a call; the shared
        // pointer also lets the non-mutable lambda change it.
        auto sent = std::make_shared<int>(0);
        res.set_chunked_content_provider("text/plain", [=](std::size_t, httplib::DataSink& sink) {
            if (*sent < chunks) {
                ++*sent;
                std::this_thread::sleep_for(gap);
                return sink.write("drip;", 5);
            }
            if (stallAfter) {
                // An upper limit, so the handler ends even if the flag is never set.
                const auto limit = std::chrono::steady_clock::now() + 20s;
                while (!*over && std::chrono::steady_clock::now() < limit) {
                    std::this_thread::sleep_for(20ms);
                }
                // Ends the response without the closing chunk, so it is never a complete body.
                return false;
            }
            sink.done();
            return true;
        });
    });
}

TEST(CurlHttpTransport, KeepsStatusHeadersAndBodyApartAndEncodesTheQuery)
{
    LoopbackServer server;
    server.reply("/v1/thing", 418, "short and stout", {{"X-Tea", "pot"}});
    const CurlHttpTransport transport;
    HttpRequest request;
    // The address already has a query, so the request's own fields must be added with "&" and not
    // a second "?".
    request.url = server.origin() + "/v1/thing?fixed=1";
    request.query = {{"range", "30d"}, {"a b&c", "x=y/ü"}};
    request.headers = {{"Accept", "text/plain"}};

    const HttpResponse response = transport.get(request, {});
    EXPECT_EQ(response.status, 418);
    EXPECT_EQ(response.body, "short and stout");
    // Asked for in another letter case than it was sent in: header lookup ignores case.
    EXPECT_EQ(response.header("x-tea"), "pot");
    EXPECT_EQ(response.header("Content-Type"), "application/json");
    EXPECT_GE(response.elapsed.count(), 0);

    const auto recorded = server.requests().at(0);
    // libcurl writes percent escapes in lower case.
    EXPECT_EQ(recorded.query, "fixed=1&range=30d&a%20b%26c=x%3dy%2f%c3%bc");
    EXPECT_EQ(recorded.header("Accept"), "text/plain");
}

TEST(CurlHttpTransport, RefusedRedirectHandsBackTheRedirectItself)
{
    LoopbackServer server;
    server.reply("/from", 302, "", {{"Location", server.origin() + "/to"}});
    server.reply("/to", 200, "arrived");
    const CurlHttpTransport transport;
    HttpRequest request{server.origin() + "/from", {}, {}, std::chrono::seconds{5}, RedirectPolicy::refuse};

    // A refused redirect is an ordinary response and no error, so the caller can read the status
    // and the target.
    const HttpResponse refused = transport.get(request, {});
    EXPECT_EQ(refused.status, 302);
    EXPECT_EQ(refused.header("Location"), server.origin() + "/to");
    // The target was never asked.
    EXPECT_EQ(server.requests().size(), 1U);

    request.redirects = RedirectPolicy::follow;
    const HttpResponse followed = transport.get(request, {});
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "arrived");
    // Only the final response's headers are kept.
    EXPECT_FALSE(followed.header("Location"));
}

TEST(RedirectRule, EveryHopStaysOnHttpsOrOnTheLoopback)
{
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        {"https://api.example.com/v1/credits", "https://cdn.example.net/credits", true},
        {"https://api.example.com/v1/credits", "HTTPS://Other.Example.com/", true},
        {"https://api.example.com/v1/credits", "http://api.example.com/v1/credits", false},
        {"https://api.example.com/v1/credits", "http://127.0.0.2/credits", false},
        {"https://api.example.com/v1/credits", "http://localhost/credits", false},
        {"http://127.0.0.1:8080/v1/key", "http://localhost:9090/key", true},
        {"http://127.0.0.1:8080/v1/key", "http://LocalHost/key", true},
        {"http://127.0.0.1:8080/v1/key", "http://127.0.0.2/key", true},
        {"http://localhost/v1/key", "http://[::1]:9090/key", true},
        {"http://127.0.0.1:8080/v1/key", "https://api.example.com/key", true},
        {"http://127.0.0.1:8080/v1/key", "http://api.example.com/key", false},
        {"http://127.0.0.1:8080/v1/key", "http://192.0.2.2/key", false},
        {"http://127.0.0.1:8080/v1/key", "http://128.0.0.1/key", false},
        {"http://127.0.0.1:8080/v1/key", "http://127.0.0.1.example.com/key", false},
        {"http://127.0.0.1:8080/v1/key", "http://localhost.invalid/key", false},
        {"http://127.0.0.1:8080/v1/key", "ftp://127.0.0.1/key", false},
        {"http://127.0.0.1:8080/v1/key", "not a URL", false},
        {"http://api.example.com/v1/key", "http://127.0.0.1/key", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isAllowedRedirect(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
    }
}

TEST(CurlHttpTransport, RedirectFromTheLoopbackToTheLoopbackIsFollowed)
{
    LoopbackServer server;
    // Points back to the same server and port, but by the name localhost.
    server.reply("/from", 302, "", {{"Location", "http://localhost:" + std::to_string(server.port()) + "/to"}});
    server.reply("/to", 200, "arrived");
    const CurlHttpTransport transport;
    HttpRequest request;
    request.url = server.origin() + "/from";
    const HttpResponse response = transport.get(request, {});
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "arrived");
    EXPECT_EQ(server.requests().size(), 2U);
}

// An IPv4 address of this machine other than the loopback; empty when it has none.
std::string outwardAddress()
{
    // The system allocates this list; it has to be freed on the way out, whether or not an address
    // was found.
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) {
        return {};
    }
    std::string found;
    for (const ifaddrs* entry = all; entry != nullptr && found.empty(); entry = entry->ifa_next) {
        // An interface may have no address, so the null check must come before the family is read.
        // Interfaces that are down are passed over, since nothing could connect to them.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_UP) == 0 ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        std::array<char, INET_ADDRSTRLEN> text{};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text.data(), text.size()) != nullptr) {
            found = text.data();
        }
    }
    ::freeifaddrs(all);
    return found;
}

// A bare TCP listener on `address` with a port the system chooses. It counts
// every connection that reaches it, whether or not a request follows, and
// hands each to `serve` (or closes it at once) on its own thread.
class RawListener {
public:
    // Any failure returns early with the port still 0 and no thread started, which is what callers
    // test for. An empty `serve` means that connections are just counted and closed.
    explicit RawListener(const std::string& address, std::function<void(int)> serve = {}) : m_serve(std::move(serve))
    {
        // Non-blocking, so that accepting from an empty queue returns at once and the drain loop
        // in run() can end.
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        socklen_t size = sizeof where;
        // The order matters and the chain stops at the first failure. The port in `where` is 0,
        // which lets bind choose a free one; getsockname then overwrites `where` with the real
        // one.
        if (m_socket < 0 || ::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 ||
            ::bind(m_socket, reinterpret_cast<sockaddr*>(&where), size) != 0 || ::listen(m_socket, 16) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&where), &size) != 0) {
            return;
        }
        m_port = ntohs(where.sin_port);
        // Started last, when the socket and port are set, as run() uses the socket straight away.
        m_thread = std::thread{[this] { run(); }};
    }
    ~RawListener()
    {
        // The thread must have ended before the socket is closed, or it would go on polling a
        // closed descriptor.
        stop();
        if (m_socket >= 0) {
            ::close(m_socket);
        }
    }
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    // 0 when nothing could listen.
    [[nodiscard]] int port() const { return m_port; }
    // Stops accepting; every connection made before this is counted.
    void stop()
    {
        m_over = true;
        // A second call, such as the destructor's after a test has called stop() itself, finds
        // nothing to join.
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    [[nodiscard]] int accepted() const { return m_accepted; }

private:
    void run()
    {
        for (;;) {
            // Read before the poll and the drain. Were it read afterwards, a connection made
            // between the last accept and the stop could go uncounted.
            const bool over = m_over;
            // Waits up to 20 ms for a connection, which is also about how long an idle listener
            // takes to notice the stop. The result isn't needed, as the accept below shows whether
            // there was one.
            pollfd ready{m_socket, POLLIN, 0};
            (void)::poll(&ready, 1, over ? 0 : 20);
            // Drained once more after the stop, so nothing made before it is missed.
            for (;;) {
                // The flags don't include SOCK_NONBLOCK, so a handler may use plain blocking reads
                // on the connection.
                const int connection = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0) {
                    break;
                }
                ++m_accepted;
                if (m_serve) {
                    // Runs on the listener's thread, so later connections wait until it returns.
                    // It must leave the descriptor open, because the loop closes it.
                    m_serve(connection);
                }
                ::close(connection);
            }
            if (over) {
                return;
            }
        }
    }

    std::function<void(int)> m_serve;
    int m_socket = -1;
    // Needs no atomic: it is written before the thread starts and not changed afterwards.
    int m_port = 0;
    // Set by the test's thread and read by the listener's; the count below goes the other way.
    std::atomic<bool> m_over{false};
    std::atomic<int> m_accepted{0};
    // Declared last, so the members that run() uses are initialised before it.
    std::thread m_thread;
};

// Whether a plain connection from here reaches `address`:`port`.
bool canConnect(const std::string& address, int port)
{
    // A blocking connect. It succeeds as soon as the system has queued the connection, without
    // waiting for the listener to accept it.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = socket >= 0 && ::inet_pton(AF_INET, address.c_str(), &where.sin_addr) == 1 &&
                           ::connect(socket, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
    if (socket >= 0) {
        ::close(socket);
    }
    return connected;
}

// A server on the loopback sends the request on to another host over plain
// http. The hop is checked before libcurl connects anywhere: the other host
// sees no connection at all, not even one without a request.
TEST(CurlHttpTransport, RedirectToAnotherHostOverHttpIsRefusedBeforeConnecting)
{
    const std::string address = outwardAddress();
    if (address.empty()) {
        GTEST_SKIP() << "this machine has no address besides the loopback";
    }
    // Stands in for the other host: a real address of this machine, but not a loopback one, so the
    // redirect rule treats it as foreign.
    RawListener elsewhere{address};
    if (elsewhere.port() == 0) {
        GTEST_SKIP() << "nothing can listen on " << address;
    }
    const std::string target = "http://" + address + ":" + std::to_string(elsewhere.port());
    // Rules out a firewall or routing that would keep the listener at zero and let the test pass
    // for the wrong reason. This probe is itself one connection, which the count at the end
    // includes.
    if (!canConnect(address, elsewhere.port())) {
        GTEST_SKIP() << "this machine cannot reach its own address " << address;
    }

    LoopbackServer server;
    server.reply("/credits", 302, "", {{"Location", target + "/credits"}});
    const CurlHttpTransport transport;
    HttpRequest request;
    request.url = server.origin() + "/credits";
    request.timeout = 2s;
    try {
        const HttpResponse response = transport.get(request, {});
        ADD_FAILURE() << "followed to " << target << ": " << response.status;
    } catch (const HttpTransportError& error) {
        EXPECT_EQ(error.kind(), HttpTransportError::Kind::failed);
        EXPECT_EQ(error.errorDescription(), "The server redirected the request to an address that is not allowed.");
    }
    // Stopping drains the queue and joins the thread, so the count is final when it is read.
    elsewhere.stop();
    EXPECT_EQ(elsewhere.accepted(), 1) << "only the direct check connected";
    EXPECT_EQ(server.requests().size(), 1U);
}

// Every hop is judged against the address it left, not the one the request
// began at: once the road has reached https, the loopback's plain http is
// closed to it, though the road began there. The refused hop opens no
// connection; the same road ending on https is followed.
TEST(CurlHttpTransport, LaterHopIsJudgedAgainstTheAddressItLeft)
{
    // Never has to answer: a single accepted connection would already show that the hop was tried.
    RawListener plain{"127.0.0.1"};
    ASSERT_NE(plain.port(), 0);
    LoopbackServer secure{test::LoopbackScheme::https};
    secure.reply("/to-plain", 302, "", {{"Location", "http://127.0.0.1:" + std::to_string(plain.port()) + "/end"}});
    // A relative target keeps the scheme, host and port of the server that sent it, so this road
    // ends on https.
    secure.reply("/to-secure", 302, "", {{"Location", "/end"}});
    secure.reply("/end", 200, "arrived");
    LoopbackServer start;
    start.reply("/to-plain", 302, "", {{"Location", secure.origin() + "/to-plain"}});
    start.reply("/to-secure", 302, "", {{"Location", secure.origin() + "/to-secure"}});
    // The test server's own certificate is handed over so that its https hops can be verified.
    const CurlHttpTransport transport{secure.certificate()};
    HttpRequest request;
    request.headers = {{"Authorization", "Bearer sk-secret"}};
    request.timeout = 5s;

    // The permitted road goes first. It shows that the step from http to https works, so the
    // failure that follows can't be blamed on the secure server.
    request.url = start.origin() + "/to-secure";
    EXPECT_EQ(transport.get(request, {}).body, "arrived");

    request.url = start.origin() + "/to-plain";
    try {
        const HttpResponse response = transport.get(request, {});
        ADD_FAILURE() << "followed from https to plain http: " << response.status;
    } catch (const HttpTransportError& error) {
        EXPECT_EQ(error.errorDescription(), "The server redirected the request to an address that is not allowed.");
    }
    plain.stop();
    EXPECT_EQ(plain.accepted(), 0);

    const auto seen = secure.requests();
    // Two requests from the permitted road, /to-secure and /end, then the one that was answered
    // with the refused hop.
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen[2].path, "/to-plain");
    for (const auto& hop : seen) {
        EXPECT_FALSE(hop.header("Authorization")) << "another scheme and port is another origin: " << hop.path;
    }
}

// Hops are followed here rather than by libcurl: relative and absolute
// targets, the last hop's answer alone, and the caller's Authorization only
// where the request began.
TEST(CurlHttpTransport, FollowedHopsKeepTheKeyAtTheirOrigin)
{
    LoopbackServer server;
    // The same server under another host name, so one request log covers both origins.
    const std::string byName = "http://localhost:" + std::to_string(server.port());
    // The target brings its own query, so q=1 must not be carried over to it. X-Hop marks this
    // answer and must be missing from the final response.
    server.reply("/start", 301, "moved", {{"Location", "/next?x=1"}, {"X-Hop", "first"}});
    server.reply("/next", 307, "", {{"Location", byName + "/last"}});
    server.reply("/last", 200, "arrived");
    const CurlHttpTransport transport;
    HttpRequest request;
    request.url = server.origin() + "/start";
    request.query = {{"q", "1"}};
    request.headers = {{"Authorization", "Bearer sk-secret"}, {"Accept", "application/json"}};

    const HttpResponse response = transport.get(request, {});
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "arrived");
    EXPECT_FALSE(response.header("X-Hop"));

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen[0].path + "?" + seen[0].query, "/start?q=1");
    EXPECT_EQ(seen[1].path + "?" + seen[1].query, "/next?x=1");
    EXPECT_EQ(seen[2].path, "/last");
    // The other headers and the method stay the same on each hop; Authorization alone depends on
    // the origin.
    for (const auto& hop : seen) {
        EXPECT_EQ(hop.method, "GET");
        EXPECT_EQ(hop.header("Accept"), "application/json");
    }
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer sk-secret");
    // The relative hop stays on the same host and port, so it keeps the key.
    EXPECT_EQ(seen[1].header("Authorization"), "Bearer sk-secret");
    EXPECT_FALSE(seen[2].header("Authorization")) << "another host name is another host";
}

TEST(CurlHttpTransport, RedirectsAreFollowedUpToTheCap)
{
    LoopbackServer server;
    // One more than the cap, so that the longest chain needs exactly one redirect too many.
    const int hops = CurlHttpTransport::maxRedirects + 1;
    // Each path points to the one numbered one lower, so starting at /hop/n takes n redirects to
    // reach /hop/0.
    for (int at = 1; at <= hops; ++at) {
        server.reply("/hop/" + std::to_string(at), 302, "", {{"Location", "/hop/" + std::to_string(at - 1)}});
    }
    server.reply("/hop/0", 200, "arrived");
    const CurlHttpTransport transport;
    HttpRequest request;
    // Exactly the cap, which is still allowed.
    request.url = server.origin() + "/hop/" + std::to_string(CurlHttpTransport::maxRedirects);
    EXPECT_EQ(transport.get(request, {}).body, "arrived");

    request.url = server.origin() + "/hop/" + std::to_string(hops);
    try {
        (void)transport.get(request, {});
        ADD_FAILURE() << "followed more redirects than the cap";
    } catch (const HttpTransportError& error) {
        EXPECT_EQ(error.errorDescription(), "The server redirected the request too many times.");
    }
    // Both roads make cap + 1 requests. With a cap of 3, the first asks hops 3, 2, 1 and 0, and
    // the second asks 4, 3, 2 and 1 and fails on the redirect to 0: 8 in all.
    EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(2 * hops)) << "the hop past the cap is not asked";
}

TEST(CurlHttpTransport, BrokenTransfersAreToldInPlainWords)
{
    LoopbackServer server;
    // Promises 400 bytes, sends 8 and hangs up.
    server.on("/short", [](const httplib::Request&, httplib::Response& response) {
        // The first call, at offset 0, writes the 8 bytes. The next call returns false, which
        // drops the connection with 392 bytes still owed.
        response.set_content_provider(400, "application/json",
                                      [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          return offset == 0 && sink.write("{\"data\":", 8);
                                      });
    });
    // Reads the request, then resets the connection.
    RawListener resetting{"127.0.0.1", [](int connection) {
                              std::array<char, 4096> buffer{};
                              std::string seen;
                              // The request head may arrive in several parts, so they are gathered
                              // until the blank line that ends it. Otherwise the reset could come
                              // while the client is still sending.
                              while (seen.find("\r\n\r\n") == std::string::npos) {
                                  const ssize_t got = ::recv(connection, buffer.data(), buffer.size(), 0);
                                  if (got <= 0) {
                                      break;
                                  }
                                  seen.append(buffer.data(), static_cast<std::size_t>(got));
                              }
                              // Lingering for zero seconds makes close() send a reset instead of
                              // an orderly end. The close itself follows in RawListener::run() as
                              // soon as this handler returns.
                              const linger hardClose{1, 0};
                              ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &hardClose, sizeof hardClose);
                          }};
    ASSERT_NE(resetting.port(), 0);
    // Started and stopped just to get a port on which nothing listens any more, so that connecting
    // to it is refused.
    LoopbackServer gone;
    const std::string closed = gone.origin();
    gone.stop();

    struct Case {
        std::string url;
        const char* text;
    };
    const Case cases[] = {
        {server.origin() + "/short", "The connection closed before the whole answer arrived."},
        {"http://127.0.0.1:" + std::to_string(resetting.port()) + "/", "The connection was reset."},
        {closed + "/", "The server refused the connection."},
    };
    const CurlHttpTransport transport;
    for (const Case& c : cases) {
        HttpRequest request;
        request.url = c.url;
        request.timeout = 5s;
        try {
            const HttpResponse response = transport.get(request, {});
            ADD_FAILURE() << c.url << " answered " << response.status;
        } catch (const HttpTransportError& error) {
            EXPECT_EQ(error.kind(), HttpTransportError::Kind::failed) << c.url;
            EXPECT_EQ(error.errorDescription(), c.text) << c.url;
        }
    }
}

// Calls transferFailure() directly, as many of these errors are hard to cause with a real server.
TEST(CurlHttpTransport, EveryFailureHasPlainWords)
{
    using Kind = HttpTransportError::Kind;
    struct Case {
        CURLcode code;
        // The errno value that goes with the curl code, 0 when there is none.
        long systemError;
        Kind kind;
        const char* text;
    };
    // Some codes need the system error to choose the wording: a failed connect is "refused" with
    // ECONNREFUSED but "could not be reached" with ENETUNREACH, and a receive error is "reset" or
    // merely "lost". A failed TLS handshake keeps its own text even with ECONNRESET. Codes without
    // a text of their own end in the general last sentence.
    const Case cases[] = {
        {CURLE_OPERATION_TIMEDOUT, 0, Kind::timedOut, "The request timed out."},
        {CURLE_COULDNT_RESOLVE_HOST, 0, Kind::failed, "The server's address could not be found."},
        {CURLE_COULDNT_RESOLVE_PROXY, 0, Kind::failed, "The proxy server's address could not be found."},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, Kind::failed, "The server refused the connection."},
        {CURLE_COULDNT_CONNECT, ENETUNREACH, Kind::failed, "The server could not be reached."},
        {CURLE_COULDNT_CONNECT, EHOSTUNREACH, Kind::failed, "The server could not be reached."},
        {CURLE_PARTIAL_FILE, 0, Kind::failed, "The connection closed before the whole answer arrived."},
        {CURLE_GOT_NOTHING, 0, Kind::failed, "The server closed the connection without answering."},
        {CURLE_RECV_ERROR, ECONNRESET, Kind::failed, "The connection was reset."},
        {CURLE_SEND_ERROR, EPIPE, Kind::failed, "The connection was reset."},
        {CURLE_RECV_ERROR, ECONNABORTED, Kind::failed, "The connection was reset."},
        {CURLE_RECV_ERROR, 0, Kind::failed, "The connection was lost."},
        {CURLE_SEND_ERROR, ETIMEDOUT, Kind::failed, "The connection was lost."},
        {CURLE_PEER_FAILED_VERIFICATION, 0, Kind::failed, "The server's certificate could not be verified."},
        {CURLE_SSL_PINNEDPUBKEYNOTMATCH, 0, Kind::failed, "The server's certificate could not be verified."},
        {CURLE_SSL_CONNECT_ERROR, ECONNRESET, Kind::failed, "A secure connection to the server could not be made."},
        {CURLE_SSL_CACERT_BADFILE, 0, Kind::failed, "A secure connection to the server could not be made."},
        {CURLE_TOO_MANY_REDIRECTS, 0, Kind::failed, "The server redirected the request too many times."},
        {CURLE_WEIRD_SERVER_REPLY, 0, Kind::failed, "The server's answer could not be read."},
        {CURLE_HTTP2_STREAM, 0, Kind::failed, "The server's answer could not be read."},
        {CURLE_OUT_OF_MEMORY, 0, Kind::failed, "The request could not be completed."},
        {CURLE_SSH, 0, Kind::failed, "The request could not be completed."},
    };
    for (const Case& c : cases) {
        const HttpTransportError error = transferFailure(c.code, c.systemError);
        EXPECT_EQ(error.kind(), c.kind) << c.code;
        EXPECT_EQ(error.errorDescription(), c.text) << c.code;
    }
}

TEST(CurlHttpTransport, HeaderThatWouldSplitIntoTwoLinesIsRefusedBeforeSending)
{
    LoopbackServer server;
    const CurlHttpTransport transport;
    // The first three have a control character in the value: a CR LF pair, a lone line feed and
    // DEL. The others have a name that can't be a header name, because of a space, a colon or no
    // characters at all.
    const HttpField bad[] = {{"Authorization", "Bearer a\r\nX-Injected: 1"},
                             {"X-A", "a\nb"},
                             {"X-A", "a\x7F"},
                             {"Bad Name", "v"},
                             {"Bad:Name", "v"},
                             {"", "v"}};
    for (const HttpField& field : bad) {
        HttpRequest request;
        request.url = server.origin() + "/x";
        request.headers = {field};
        // A bad header is the caller's mistake, so it is an invalid_argument and not an
        // HttpTransportError.
        EXPECT_THROW((void)transport.get(request, {}), std::invalid_argument) << field.name;
    }
    EXPECT_TRUE(server.requests().empty());
}

// The time-out is one of idleness: a body that keeps coming is read to its end
// however long it takes in all.
TEST(CurlHttpTransport, SlowBodyThatKeepsArrivingOutlastsTheTimeOut)
{
    LoopbackServer server;
    // Declared after the server, so it is destroyed first and sets the flag before the server
    // shuts down. The other way round, shutting down could wait on a handler that is itself
    // waiting for the flag.
    const HandlerRelease release;
    // Gaps far below the time-out, which libcurl's once-a-second speed
    // reckoning needs on a busy machine.
    serveSlowly(server, "/drip", 12, 250ms, false, release);
    const CurlHttpTransport transport;
    HttpRequest request;
    request.url = server.origin() + "/drip";
    request.timeout = 2s;

    const HttpResponse response = transport.get(request, {});
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body.size(), 12U * 5U);
    EXPECT_GT(response.elapsed, request.timeout) << "the body took longer than the time-out in all";
}

// A body that stops half-way, and a server that never answers at all.
TEST(CurlHttpTransport, TransferThatStopsReceivingTimesOut)
{
    LoopbackServer server;
    // Must come after the server here too: the stalled handler waits for this flag when the client
    // has already given up.
    const HandlerRelease release;
    // One piece arrives at once and then nothing, so the time-out has to strike in the middle of a
    // body that has already begun.
    serveSlowly(server, "/stall", 1, 0ms, true, release);
    server.hold("/silent");
    const CurlHttpTransport transport;
    for (const char* path : {"/stall", "/silent"}) {
        HttpRequest request;
        request.url = server.origin() + path;
        request.timeout = 1s;
        try {
            (void)transport.get(request, {});
            ADD_FAILURE() << path << " answered";
        } catch (const HttpTransportError& error) {
            // The kind must be timedOut and not failed, so that callers can tell a silent server
            // from a broken connection.
            EXPECT_EQ(error.kind(), HttpTransportError::Kind::timedOut) << path << " " << error.errorDescription();
        }
    }
    // Lets go of the request still held on /silent before the server is torn down.
    server.release();
}

}  // namespace
}  // namespace tallyglass
