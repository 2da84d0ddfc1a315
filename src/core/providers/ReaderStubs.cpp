// Placeholder readers: each reports what detection found and no usage.
#include "core/providers/LocalProviderScanner.hpp"
#include "core/providers/ProviderReaders.hpp"
#include "core/providers/ScannerFiles.hpp"

namespace tallyglass {

namespace {

// The three scans below share this and differ only in the provider they pass; `now` becomes the
// capture time.
ProviderUsageSnapshot nothingRead(LLMProviderKind provider, const ProviderDetectionResult& detection, Instant now)
{
    // The status follows `isDetected` alone, while the summary depends on the source list: A and B
    // give "A · B", an empty list gives "Not detected". The two nullopts are the status message
    // and the last activity time, in that order.
    return ProviderUsageSnapshot::empty(
        provider, now, detection.isDetected ? ProviderStatus::detectedNoUsage : ProviderStatus::notDetected,
        joinedSources(detection.detectedSources, "Not detected"), std::nullopt, std::nullopt);
}

}  // namespace

// The scanner stays unnamed here and in the next two, since the result comes from `detection` and
// `now` alone.
ProviderUsageSnapshot scanCodex(const LocalProviderScanner&, const ProviderDetectionResult& detection, Instant now)
{
    return nothingRead(LLMProviderKind::codex, detection, now);
}

ProviderUsageSnapshot scanClaude(const LocalProviderScanner&, const ProviderDetectionResult& detection, Instant now)
{
    return nothingRead(LLMProviderKind::claude, detection, now);
}

ProviderUsageSnapshot scanGemini(const LocalProviderScanner&, const ProviderDetectionResult& detection, Instant now)
{
    return nothingRead(LLMProviderKind::gemini, detection, now);
}

}  // namespace tallyglass
