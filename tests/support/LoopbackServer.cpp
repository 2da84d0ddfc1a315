#include "support/LoopbackServer.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tallyglass::test {

namespace {

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isBookkeeping(const std::string& name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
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
        names.push_back(lowered(entry.first));
    }
    std::sort(names.begin(), names.end());
    return names;
}

LoopbackServer::LoopbackServer()
{
    m_server.Get(".*",
                 [this](const httplib::Request& request, httplib::Response& response) { serve(request, response); });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        throw std::runtime_error("loopback server could not bind");
    }
    // Bound before the thread starts, so a client may connect at once: the
    // connection waits in the backlog until the loop accepts it.
    m_thread = std::thread([this] {
        m_server.listen_after_bind();
        m_loopEnded = true;
    });
    // stop() only reaches a loop that has started, so construction waits for it.
    while (!m_server.is_running() && !m_loopEnded) {
        std::this_thread::yield();
    }
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

std::string LoopbackServer::origin() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void LoopbackServer::on(const std::string& path, Handler handler)
{
    const std::lock_guard lock{m_mutex};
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
    const auto mark = request.target.find('?');
    if (mark != std::string::npos) {
        recorded.query = request.target.substr(mark + 1);
    }
    for (const auto& [name, value] : request.headers) {
        if (!isBookkeeping(name)) {
            recorded.headers.emplace_back(name, value);
        }
    }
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
    return m_changed.wait_for(lock, limit, [&] { return m_requests.size() >= count; });
}

void LoopbackServer::release()
{
    {
        const std::lock_guard lock{m_mutex};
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
    release();
    m_server.stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

}  // namespace tallyglass::test
