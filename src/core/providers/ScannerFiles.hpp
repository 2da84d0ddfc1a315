#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/model/Dates.hpp"
#include "core/providers/LogLineReader.hpp"

namespace tallyglass {

// File and time helpers shared by the local log readers. None of them fails: a
// folder that is missing or cannot be read counts as empty.
//
// The walks go down the whole tree below `folder`, skipping hidden entries
// (and everything under a hidden folder) and not following links to folders.
// An entry matches when its extension, lower-cased and without the dot, is in
// `extensions`.
[[nodiscard]] bool hasFiles(const std::filesystem::path& folder, const std::vector<std::string>& extensions);

struct FileListing {
    // Matches modified at or after the given time, in walk order; a match
    // whose time cannot be read is kept.
    std::vector<std::string> recent;
    // One for each of `recent`, taken in the same look; absent when the file
    // could not be read or is not a regular file.
    std::vector<std::optional<FileStamp>> stamps;
    // Of all matches.
    std::optional<Instant> latestModification;
};
// Both from one walk.
[[nodiscard]] FileListing listFiles(const std::filesystem::path& folder, const std::vector<std::string>& extensions,
                                    Instant since);
// Matches modified at or after `since`, in walk order; a match whose time
// cannot be read is kept.
[[nodiscard]] std::vector<std::filesystem::path> recentFiles(const std::filesystem::path& folder,
                                                             const std::vector<std::string>& extensions, Instant since);
[[nodiscard]] std::optional<Instant> latestFileModificationDate(const std::filesystem::path& folder,
                                                                const std::vector<std::string>& extensions);
// Content modification time of one file.
[[nodiscard]] std::optional<Instant> fileModificationDate(const std::filesystem::path& file);
// A file's or a record's time taken as a time of activity: never later than the
// scan at `now`.
[[nodiscard]] std::optional<Instant> notAfter(std::optional<Instant> time, Instant now);

// A log's time stamp: ISO 8601 text with a zone (fractional seconds or not),
// or a number of seconds since 1970, read as milliseconds above 1e12.
// Anything else, or a time outside the years 1 to 9999, gives none.
[[nodiscard]] std::optional<Instant> parseTimestamp(const nlohmann::json* value);
[[nodiscard]] std::optional<Instant> parseTimestampText(std::string_view text);
[[nodiscard]] std::optional<Instant> parseTimestampNumber(double value);

// "yyyy-MM-dd" of the UTC day.
[[nodiscard]] std::string utcDayText(Instant instant);
// "Jan 5, 2026" in the machine's time zone (TZ), whatever the user's locale.
[[nodiscard]] std::string shortDateText(Instant instant);

// Detected sources joined with " · ", or `whenEmpty` when there are none.
[[nodiscard]] std::string joinedSources(const std::vector<std::string>& sources, std::string_view whenEmpty);

}  // namespace tallyglass
