#pragma once

#include <mutex>

#include "core/providers/ClaudeReader.hpp"
#include "core/providers/CodexReader.hpp"
#include "core/providers/GeminiReader.hpp"
#include "core/providers/UsageAggregation.hpp"

namespace tallyglass {

// The aggregation input a reader built last time, kept so that a scan of an
// unchanged tree hands the same turns to the aggregation without copying them.
// Held locked for the whole scan of its provider.
struct AggregationSlot {
    std::mutex mutex;
    bool ready = false;
    UsageAggregationInput input;
    AggregationMemo memo;  // of `input.turns`

    // Reads the logs with `read(force, recycled)`, which gives a summary only
    // when they changed (or when forced), its turns built in the storage of
    // `*recycled`, the turns they replace. Takes the summary's turns and
    // returns the summary. Not ready while the old turns may be gone: should
    // the read fail, the next scan reads again rather than keep none.
    template <class Read>
    auto refresh(Read read)
    {
        const bool force = !ready;
        ready = false;
        auto summary = read(force, &input.turns);
        if (summary) {
            input.turns = std::move(summary->turns);
            memo.forget();
        }
        ready = true;
        return summary;
    }
};

// What the log readers remember between scans, per file: shared by every copy
// of a scanner and safe to use from concurrent scans. Memory only.
struct ProviderReaderCaches {
    CodexLogReader codex;
    ClaudeLogReader claude;
    GeminiLogReader gemini;
    AggregationSlot codexSlot;
    AggregationSlot claudeSlot;
    AggregationSlot geminiSlot;
};

}  // namespace tallyglass
