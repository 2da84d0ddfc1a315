#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

namespace tallyglass::test {

// One request as the server saw it. Header names are kept as sent; the
// server's own bookkeeping entries (REMOTE_ADDR and the like) are left out.
struct RecordedRequest {
    std::string method;
    std::string path;
    // The raw query text after "?", empty when none.
    std::string query;
    std::vector<std::pair<std::string, std::string>> headers;

    // The first header of that name, compared case-insensitively.
    [[nodiscard]] std::optional<std::string> header(const std::string& name) const;
    // Header names, lower-cased and sorted.
    [[nodiscard]] std::vector<std::string> headerNames() const;
};

enum class LoopbackScheme {
    http,
    // Over TLS, with a certificate for 127.0.0.1 made for this server alone.
    https,
};

// An HTTP server on 127.0.0.1 with an ephemeral port, running on its own thread
// from construction to destruction. Tests script one handler per path; every
// request is recorded before its handler runs; a path without a handler
// answers 404.
class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit LoopbackServer(LoopbackScheme scheme = LoopbackScheme::http);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // "http://127.0.0.1:<port>", or "https://..." over TLS.
    [[nodiscard]] std::string origin() const;
    [[nodiscard]] int port() const { return m_port; }
    // The https server's certificate as PEM text: what a client trusts to
    // reach it. Empty over plain http.
    [[nodiscard]] const std::string& certificate() const { return m_certificate; }

    void on(const std::string& path, Handler handler);
    // Answers `path` with `status` and `body` as application/json.
    void reply(const std::string& path, int status, std::string body,
               std::vector<std::pair<std::string, std::string>> headers = {});
    // Answers `path` only after release() or stop(): for slow servers and
    // requests cancelled in flight.
    void hold(const std::string& path, int status = 200, std::string body = "{}");

    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    // Waits until `count` requests have arrived; false after `limit`, which
    // guards against a hung test, not a timing assumption.
    [[nodiscard]] bool waitForRequests(std::size_t count,
                                       std::chrono::milliseconds limit = std::chrono::seconds{10}) const;
    // Lets every held handler answer.
    void release();
    void stop();

private:
    void serve(const httplib::Request& request, httplib::Response& response);
    void waitForRelease();

    std::string m_certificate;
    std::unique_ptr<httplib::Server> m_server;
    int m_port = 0;
    std::atomic<bool> m_loopEnded{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::string, Handler> m_handlers;
    std::vector<RecordedRequest> m_requests;
    bool m_released = false;
};

}  // namespace tallyglass::test
