#pragma once

#include <stop_token>

#include "core/model/Dates.hpp"
#include "core/providers/ProviderModels.hpp"
#include "core/providers/ProviderUsageSnapshot.hpp"

namespace tallyglass {

class LocalProviderScanner;

// The per-tool readers the scanner dispatches to. Each takes the provider's
// fresh detection result and the scan time, reads through the scanner's
// helpers and never fails: whatever is missing contributes nothing. Only a
// stop (the program ending) ends one early, with CancellationError.
[[nodiscard]] ProviderUsageSnapshot scanCodex(const LocalProviderScanner& scanner,
                                              const ProviderDetectionResult& detection, Instant now,
                                              std::stop_token stop = {});
[[nodiscard]] ProviderUsageSnapshot scanClaude(const LocalProviderScanner& scanner,
                                               const ProviderDetectionResult& detection, Instant now,
                                               std::stop_token stop = {});
[[nodiscard]] ProviderUsageSnapshot scanGemini(const LocalProviderScanner& scanner,
                                               const ProviderDetectionResult& detection, Instant now,
                                               std::stop_token stop = {});

}  // namespace tallyglass
