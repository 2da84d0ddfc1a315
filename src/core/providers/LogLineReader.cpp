#include "core/providers/LogLineReader.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <simdjson.h>

#include "core/model/FileReading.hpp"
#include "core/model/Numbers.hpp"
#include "core/providers/LineFilter.hpp"
#include "core/providers/Prefault.hpp"

namespace tallyglass {

static_assert(LogLineReader::kPadding >= simdjson::SIMDJSON_PADDING);

namespace {

constexpr std::size_t kFingerprintBytes = 64;

std::uint64_t fnv1a(const char* data, std::size_t size)
{
    std::uint64_t hash = 1469598103934665603ULL;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(data[i]);
        hash *= 1099511628211ULL;
    }
    return hash ^ size;
}

// Fingerprint of the up to 64 bytes that end at `end`.
std::optional<std::uint64_t> fingerprintAt(int fd, std::uint64_t end)
{
    std::array<char, kFingerprintBytes> bytes{};
    const std::uint64_t start = end > kFingerprintBytes ? end - kFingerprintBytes : 0;
    const auto want = static_cast<std::size_t>(end - start);
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = ::pread(fd, bytes.data() + got, want - got, static_cast<off_t>(start + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    return fnv1a(bytes.data(), want);
}

}  // namespace

Instant fileTimeInstant(std::int64_t seconds, std::int64_t nanoseconds)
{
    return Instant{std::chrono::milliseconds{saturatingAdd(saturatingMul(seconds, 1000), nanoseconds / 1'000'000)}};
}

Instant FileStamp::modifiedAt() const
{
    return fileTimeInstant(modifiedSeconds, modifiedNanoseconds);
}

std::optional<FileStamp> statFile(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return fileStamp(info);
}

std::optional<FileStamp> fileStamp(const struct stat& info)
{
    if (!S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    return stamp;
}

std::string_view lastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (path == "/") {
        return path;
    }
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isValidUtf8(std::string_view text)
{
    return simdjson::validate_utf8(text.data(), text.size());
}

void forEachLine(std::string_view text, const std::function<void(std::string_view)>& onLine)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto* newline = static_cast<const char*>(std::memchr(text.data() + pos, '\n', text.size() - pos));
        const std::size_t end = newline ? static_cast<std::size_t>(newline - text.data()) : text.size();
        if (end > pos) {
            onLine(text.substr(pos, end - pos));
        }
        pos = end + 1;
    }
}

LogLineReader::LogLineReader(std::size_t chunkSize) : m_chunkSize(std::max<std::size_t>(chunkSize, 4096)) {}

void LogLineReader::ensureCapacity(std::size_t bytes)
{
    const std::size_t wanted = bytes + kPadding;
    if (m_buffer.size() >= wanted) {
        return;
    }
    if (m_buffer.capacity() < wanted) {
        // The block at least doubles, so a line of any length is copied a
        // bounded number of times over: a step of a fixed size copied all it
        // held at every step. Only what is used is mapped (here and below),
        // so the rest of the block costs no memory until a line needs it.
        std::vector<char> larger;
        larger.reserve(std::max(wanted, m_buffer.capacity() * 2));
        // Mapped before the held bytes are copied in, which reserve()
        // would do first: a long line can make the copy most of it.
        prefaultForWriting(larger.data(), wanted);
        larger.assign(m_buffer.begin(), m_buffer.end());
        m_buffer.swap(larger);
    } else {
        prefaultForWriting(m_buffer.data() + m_buffer.size(), wanted - m_buffer.size());
    }
    m_buffer.resize(wanted);
}

LogLineReader::Outcome LogLineReader::read(const std::string& path, std::uint64_t from,
                                           std::uint64_t expectedFingerprint,
                                           const std::function<void(std::string_view)>& onLine,
                                           const LineFilter* filter, std::uint64_t knownSize)
{
    Outcome outcome;
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return outcome;
    }
    if (from > 0) {
        const auto found = fingerprintAt(file.get(), from);
        if (!found || *found != expectedFingerprint
            || ::lseek(file.get(), static_cast<off_t>(from), SEEK_SET) < 0) {
            outcome.resumeRejected = true;
            return outcome;
        }
    }
    ensureCapacity(m_chunkSize);
    std::size_t filled = 0;  // bytes held, all of them after the last line feed handed out
    std::uint64_t offset = from;  // file offset of m_buffer[0]
    outcome.completeEnd = from;
    bool fingerprinted = false;  // completeFingerprint holds the bytes before completeEnd
    for (;;) {
        if (m_buffer.size() - kPadding - filled < m_chunkSize / 2) {
            // A line longer than what is free: grow rather than split it.
            ensureCapacity(std::max(m_buffer.size() - kPadding, filled + m_chunkSize));
        }
        std::size_t room = m_buffer.size() - kPadding - filled;
        if (knownSize > 0) {
            // Where the size is known, the read that would only find the end
            // is spared; a file that grew since is read on from here next time.
            const std::uint64_t consumed = offset + filled;
            if (consumed >= knownSize) {
                break;
            }
            room = static_cast<std::size_t>(std::min<std::uint64_t>(room, knownSize - consumed));
        }
        const ssize_t n = readSome(file.get(), m_buffer.data() + filled, room);
        if (n < 0) {
            return Outcome{};
        }
        if (n == 0) {
            break;
        }
        const std::size_t before = filled;
        filled += static_cast<std::size_t>(n);
        outcome.bytesRead += static_cast<std::uint64_t>(n);
        const auto* last = static_cast<const char*>(::memrchr(m_buffer.data() + before, '\n', filled - before));
        if (last == nullptr) {
            continue;
        }
        const auto blockEnd = static_cast<std::size_t>(last - m_buffer.data()) + 1;
        const std::string_view block(m_buffer.data(), blockEnd);
        if (!isValidUtf8(block)) {
            outcome.validUtf8 = false;
            outcome.readable = true;
            return outcome;
        }
        if (filter != nullptr) {
            filter->forEachMarkedLine(block, m_buffer.size() - blockEnd, onLine);
        } else {
            forEachLine(block, onLine);
        }
        outcome.completeEnd = offset + blockEnd;
        // The bytes the fingerprint covers are at hand unless this block is
        // shorter than they are and earlier ones were let go.
        fingerprinted = blockEnd >= kFingerprintBytes || offset == 0;
        if (fingerprinted) {
            const std::size_t covered = std::min(blockEnd, kFingerprintBytes);
            outcome.completeFingerprint = fnv1a(m_buffer.data() + blockEnd - covered, covered);
        }
        std::memmove(m_buffer.data(), m_buffer.data() + blockEnd, filled - blockEnd);
        filled -= blockEnd;
        offset += blockEnd;
    }
    outcome.readable = true;
    if (filled > 0) {
        outcome.tail = std::string_view(m_buffer.data(), filled);
        if (!isValidUtf8(outcome.tail)) {
            outcome.validUtf8 = false;
            outcome.tail = {};
            return outcome;
        }
    }
    if (outcome.completeEnd > 0 && !fingerprinted) {
        const auto fingerprint = fingerprintAt(file.get(), outcome.completeEnd);
        if (!fingerprint) {
            return Outcome{};
        }
        outcome.completeFingerprint = *fingerprint;
    }
    return outcome;
}

std::optional<std::string_view> LogLineReader::readWhole(const std::string& path)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return std::nullopt;
    }
    std::size_t filled = 0;
    ensureCapacity(m_chunkSize);
    for (;;) {
        if (m_buffer.size() - kPadding - filled < m_chunkSize / 2) {
            ensureCapacity((m_buffer.size() - kPadding) * 2);
        }
        const ssize_t n = readSome(file.get(), m_buffer.data() + filled, m_buffer.size() - kPadding - filled);
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    return std::string_view(m_buffer.data(), filled);
}

}  // namespace tallyglass
