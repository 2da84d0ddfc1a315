#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/providers/ParsedTurn.hpp"
#include "core/providers/TurnStore.hpp"
#include "core/providers/ProviderModels.hpp"
#include "core/providers/ScanCache.hpp"

namespace tallyglass {

// The quota windows in the output of `agy usage --json`; empty for anything
// that is not the expected document.
[[nodiscard]] std::vector<ProviderRateWindow> parseAntigravityUsageJSON(std::string_view output);

// The model identifiers listed by `agy models`, in order of first appearance.
[[nodiscard]] std::vector<std::string> parseAntigravityModelsOutput(std::string_view output);

struct GeminiLogSummary {
    TurnList turns;  // identified turns in no particular order, then the anonymous ones
};

// Reads the Gemini chat logs and the telemetry file, remembering per file what
// it derived so that a later read opens only new or changed files. Thread-safe.
class GeminiLogReader {
public:
    GeminiLogReader();
    ~GeminiLogReader();
    GeminiLogReader(const GeminiLogReader&) = delete;
    GeminiLogReader& operator=(const GeminiLogReader&) = delete;

    // `chatFiles` in the order they were enumerated; a telemetry file that is
    // missing, unreadable or empty adds nothing.
    [[nodiscard]] std::shared_ptr<const GeminiLogSummary> read(const std::vector<std::string>& chatFiles,
                                                               const std::string& telemetryPath,
                                                               LogScanOptions options = {});

    // The same, but nothing when every file is the one the previous call of
    // this function saw (unless `force`). A summary's list takes over the
    // storage of `recycled` (left empty), the list it replaces.
    [[nodiscard]] std::optional<GeminiLogSummary> readIfChanged(const std::vector<std::string>& chatFiles,
                                                                const std::string& telemetryPath, bool force,
                                                                LogScanOptions options = {},
                                                                TurnList* recycled = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tallyglass
