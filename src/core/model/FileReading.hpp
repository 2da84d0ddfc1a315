#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <sys/types.h>

namespace tallyglass {

// An open file descriptor, closed with its holder.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    [[nodiscard]] int get() const { return m_fd; }

private:
    int m_fd;
};

// read(2), tried again when a signal cut it short.
[[nodiscard]] ssize_t readSome(int fd, char* into, std::size_t size);

// The whole of a small regular file, for a file taken whole: absent when it
// cannot be read, is no regular file (opening a FIFO never blocks) or holds
// more than `maxBytes`.
[[nodiscard]] std::optional<std::string> readSmallRegularFile(const std::string& path, std::size_t maxBytes);

}  // namespace tallyglass
