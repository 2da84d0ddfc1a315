#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/model/Dates.hpp"

namespace tallyglass {

// One model call read from a local tool's log. The readers produce lists of
// them and the aggregation turns the lists into a provider snapshot. Never
// stored.
struct ParsedTurn {
    Instant timestamp{};
    std::string model;
    std::int64_t inputTokens = 0;        // not served from a prompt cache; never negative
    std::int64_t cachedInputTokens = 0;  // read out of a prompt cache; never negative
    std::int64_t outputTokens = 0;       // never negative
    std::int64_t reasoningTokens = 0;    // reported apart from the output; never negative
    std::optional<std::string> projectName;
    std::optional<std::string> effort;
    std::optional<std::string> sessionID;
    bool isSubagent = false;
    std::optional<std::int64_t> thinkingMs;
};

}  // namespace tallyglass
