#pragma once

#include "core/providers/ClaudeReader.hpp"
#include "core/providers/CodexReader.hpp"
#include "core/providers/GeminiReader.hpp"

namespace tallyglass {

// What the log readers remember between scans, per file: shared by every copy
// of a scanner and safe to use from concurrent scans. Memory only.
struct ProviderReaderCaches {
    CodexLogReader codex;
    ClaudeLogReader claude;
    GeminiLogReader gemini;
};

}  // namespace tallyglass
