#pragma once

#include <csignal>

#include <sys/resource.h>

namespace tallyglass::test {

// While it lives, no file this process writes may grow past `bytes`: a write
// that would is cut short, and the next one fails with EFBIG, as on a full
// disk. The signal the kernel sends with the failure is ignored meanwhile.
// Needs no privilege, so the failure can be made on any machine.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_saved = ::getrlimit(RLIMIT_FSIZE, &m_before) == 0;
        if (!m_saved) {
            return;
        }
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_before;
        lowered.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_saved) {
            ::setrlimit(RLIMIT_FSIZE, &m_before);
            std::signal(SIGXFSZ, m_savedHandler);
        }
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    [[nodiscard]] bool active() const { return m_active; }

private:
    rlimit m_before{};
    bool m_saved = false;
    void (*m_savedHandler)(int) = SIG_DFL;
    bool m_active = false;
};

}  // namespace tallyglass::test
