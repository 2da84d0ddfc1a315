#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/providers/ParsedTurn.hpp"
#include "core/providers/TurnStore.hpp"
#include "core/providers/ProviderModels.hpp"
#include "core/providers/ScanCache.hpp"

namespace tallyglass {

// Everything the Codex session logs tell about usage.
struct CodexLogSummary {
    TurnList turns;  // file order, then line order
    std::optional<ProviderRateWindow> primaryRateWindow;
    std::optional<ProviderRateWindow> secondaryRateWindow;
    std::optional<double> balanceUSD;
    std::optional<std::string> planType;
    std::optional<bool> spendControlReached;
    std::optional<std::int64_t> peakContextTokens;
    std::optional<std::int64_t> modelContextWindow;
    std::optional<std::int64_t> toolCallCount;
    std::optional<std::int64_t> medianTurnLatencyMs;
};

// Reads Codex session logs (one JSON object per line) and remembers, per file,
// what it derived, so that a later read opens only new or changed files.
// Thread-safe: one reader may serve concurrent scans.
class CodexLogReader {
public:
    CodexLogReader();
    ~CodexLogReader();
    CodexLogReader(const CodexLogReader&) = delete;
    CodexLogReader& operator=(const CodexLogReader&) = delete;

    // `files` are the session logs in the order they were enumerated.
    [[nodiscard]] std::shared_ptr<const CodexLogSummary> read(const std::vector<std::string>& files,
                                                              LogScanOptions options = {});

    // The same, but nothing when every file is the one the previous call of
    // this function saw (unless `force`). A summary's list takes over the
    // storage of `recycled` (left empty), the list it replaces.
    [[nodiscard]] std::optional<CodexLogSummary> readIfChanged(const std::vector<std::string>& files, bool force,
                                                     LogScanOptions options = {}, TurnList* recycled = nullptr);

    [[nodiscard]] std::size_t cachedFileCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tallyglass
