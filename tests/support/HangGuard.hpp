#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace tallyglass::test {

// Ends the test binary with a message when the scope it guards has not ended
// within `limit`. A main thread that waits for ever can be seen no other way:
// the run would otherwise hang until the suite's time-out, without saying
// where. The limit is far beyond what the work takes; it marks a hang, not a
// slow run.
class HangGuard {
public:
    explicit HangGuard(std::string what, std::chrono::seconds limit = std::chrono::seconds{30})
        : m_watcher([this, what = std::move(what), limit] {
              std::unique_lock lock{m_mutex};
              if (!m_ended.wait_for(lock, limit, [this] { return m_done; })) {
                  std::fprintf(stderr, "hung: %s did not end within %lld s\n", what.c_str(),
                               static_cast<long long>(limit.count()));
                  std::fflush(stderr);
                  std::abort();
              }
          })
    {
    }
    ~HangGuard()
    {
        {
            const std::scoped_lock lock{m_mutex};
            m_done = true;
        }
        m_ended.notify_all();
        m_watcher.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_watcher;
};

}  // namespace tallyglass::test
