#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/Dates.hpp"
#include "core/providers/ParsedTurn.hpp"

namespace tallyglass::test {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    // Writes `content` to the relative path (folders created) and returns the full path.
    std::string write(std::string_view relative, std::string_view content) const;
    std::string append(std::string_view relative, std::string_view content) const;

private:
    std::filesystem::path m_path;
};

void setModified(const std::string& path, Instant when);

// Every file below `root` with one of the extensions, sorted by path.
std::vector<std::string> filesBelow(const std::filesystem::path& root, std::vector<std::string> extensions);

// Per UTC day: input, cached input, output, reasoning and requests, the figures
// of the daily trend points.
struct DayTotals {
    std::int64_t inputTokens = 0;
    std::int64_t cachedInputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t reasoningTokens = 0;
    std::int64_t requests = 0;
    bool operator==(const DayTotals&) const = default;
};
std::map<std::string, DayTotals> totalsByDay(const std::vector<ParsedTurn>& turns);

// A turn list in a canonical order, as text, for comparing two reads.
std::vector<std::string> canonical(const std::vector<ParsedTurn>& turns);

// The corpus generator shared by the team; empty when it is not there.
std::string corpusGenerator();

}  // namespace tallyglass::test
