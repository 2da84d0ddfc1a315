#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/Dates.hpp"
#include "core/providers/ParsedTurn.hpp"
#include "core/providers/TurnStore.hpp"
#include "core/providers/ProviderModels.hpp"
#include "core/providers/ScanCache.hpp"

namespace tallyglass {

// The assistant messages of the Claude Code project logs, one turn per message.
struct ClaudeLogSummary {
    TurnList turns;  // in no particular order
};

// Reads Claude Code project logs (one JSON object per line). Lines that carry
// the same message are merged over all files, and what each file contributes is
// remembered, so that a later read opens only new or changed files while the
// merge still runs over everything. Thread-safe.
class ClaudeLogReader {
public:
    ClaudeLogReader();
    ~ClaudeLogReader();
    ClaudeLogReader(const ClaudeLogReader&) = delete;
    ClaudeLogReader& operator=(const ClaudeLogReader&) = delete;

    // `files` are the project logs in the order they were enumerated.
    [[nodiscard]] std::shared_ptr<const ClaudeLogSummary> read(const std::vector<std::string>& files,
                                                               LogScanOptions options = {});

    // The same, but nothing when every file is the one the previous call of
    // this function saw (unless `force`). A summary's list takes over the
    // storage of `recycled` (left empty), the list it replaces.
    [[nodiscard]] std::optional<ClaudeLogSummary> readIfChanged(const std::vector<std::string>& files, bool force,
                                                     LogScanOptions options = {}, TurnList* recycled = nullptr);

    [[nodiscard]] std::size_t cachedFileCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

struct ClaudeRateLimits {
    std::optional<ProviderRateWindow> primary;
    std::optional<ProviderRateWindow> secondary;
};

// The two windows of the rate-limits file; both absent when the file cannot be
// read or is not a JSON object. Relative resets count from `fallbackTimestamp`.
[[nodiscard]] ClaudeRateLimits parseClaudeRateLimits(const std::string& path, Instant fallbackTimestamp);

}  // namespace tallyglass
