/*
 * Reads a small file whole through a descriptor that closes itself, treating the size reported at
 * opening as a first guess and the limit as binding.
 */
#include "core/model/FileReading.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallyglass {

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

ssize_t readSome(int fd, char* into, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

std::optional<std::string> readSmallRegularFile(const std::string& path, std::size_t maxBytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // Owns the descriptor from here, so each return below closes it.
    const FileDescriptor file(fd);
    struct stat info {};
    // Checks the opened descriptor, not the path, so the file examined is the one read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // It may have grown since: one byte more tells.
            if (bytes.size() >= maxBytes) {
                char extra = 0;
                const ssize_t n = readSome(fd, &extra, 1);
                // At the limit, a further byte means too large and a negative count means failure;
                // both give absent.
                if (n != 0) {
                    return std::nullopt;
                }
                break;
            }
            // With a limit of 10000, a full buffer of 3000 grows to 6000, then to 10000; an empty
            // one starts at up to 4096.
            bytes.resize(std::min(maxBytes, std::max<std::size_t>(bytes.size() * 2, 4096)));
        }
        const ssize_t n = readSome(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace tallyglass
