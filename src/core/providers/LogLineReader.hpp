#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "core/model/Dates.hpp"

namespace tallyglass {

class LineFilter;

// What identifies one version of a file for the scan cache: a file whose size,
// modification time, inode and device are all unchanged is taken as unchanged.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::uint64_t inode = 0;
    std::uint64_t device = 0;

    bool operator==(const FileStamp&) const = default;
    [[nodiscard]] Instant modifiedAt() const;
};

// A file time as an instant, saturating rather than wrapping for times far
// from now: the one conversion the folder walks and the readers share.
[[nodiscard]] Instant fileTimeInstant(std::int64_t seconds, std::int64_t nanoseconds);

// Absent when the path cannot be stat'ed or is not a regular file.
[[nodiscard]] std::optional<FileStamp> statFile(const std::string& path);
// The same from what stat(2) said; absent when not a regular file.
[[nodiscard]] std::optional<FileStamp> fileStamp(const struct stat& info);

// The last path component, with trailing slashes ignored ("/a/b/" gives "b",
// "/" gives "/").
[[nodiscard]] std::string_view lastPathComponent(std::string_view path);

// Streams a log file line by line through one reusable buffer, so a log of any
// size costs no more memory than its longest line. Every line handed out is
// followed by at least `kPadding` readable bytes, which the JSON parser needs.
class LogLineReader {
public:
    static constexpr std::size_t kPadding = 64;

    explicit LogLineReader(std::size_t chunkSize = std::size_t{256} << 10);

    struct Outcome {
        bool readable = false;        // opened and read to the end
        bool validUtf8 = true;        // every byte read is valid UTF-8
        bool resumeRejected = false;  // the bytes before `from` are not the ones remembered
        std::uint64_t completeEnd = 0;       // offset just after the last line feed
        std::uint64_t completeFingerprint = 0;  // of the bytes just before completeEnd
        std::string_view tail;        // a last line without line feed (valid until the next read)
        std::uint64_t bytesRead = 0;
    };

    // Calls `onLine` for every non-empty line that ends in a line feed, from
    // offset `from` on. When `from` > 0, `expectedFingerprint` must match the
    // bytes before it, else nothing is read and `resumeRejected` is set. The
    // reading stops at the first block that is not valid UTF-8. With a
    // `filter`, only the lines that hold one of its markers are handed out.
    // A `knownSize` (the file's size when it was stat'ed) ends the reading
    // there; 0 reads to the end.
    Outcome read(const std::string& path, std::uint64_t from, std::uint64_t expectedFingerprint,
                 const std::function<void(std::string_view)>& onLine, const LineFilter* filter = nullptr,
                 std::uint64_t knownSize = 0);

    // The whole file in the buffer, followed by padding; absent when unreadable.
    std::optional<std::string_view> readWhole(const std::string& path);

private:
    void ensureCapacity(std::size_t bytes);

    std::size_t m_chunkSize;
    std::vector<char> m_buffer;
};

// Splits `text` at line feeds and calls `onLine` for each non-empty piece.
void forEachLine(std::string_view text, const std::function<void(std::string_view)>& onLine);

// Every byte of `text` is valid UTF-8.
[[nodiscard]] bool isValidUtf8(std::string_view text);

}  // namespace tallyglass
