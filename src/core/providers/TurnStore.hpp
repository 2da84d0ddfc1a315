#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/providers/ParsedTurn.hpp"

namespace tallyglass {

// The texts of one file's turns (models, projects, efforts, sessions), each
// kept once: a log names the same few over and over.
class TurnStrings {
public:
    static constexpr std::uint32_t none = 0;

    std::uint32_t intern(std::string_view text)
    {
        // Looking back a few entries finds the usual repeats; a file naming
        // many different texts only stores some twice.
        const std::size_t lookBack = std::min<std::size_t>(m_strings.size(), 8);
        for (std::size_t i = m_strings.size(); i > m_strings.size() - lookBack; --i) {
            if (m_strings[i - 1] == text) {
                return static_cast<std::uint32_t>(i);
            }
        }
        m_strings.emplace_back(text);
        return static_cast<std::uint32_t>(m_strings.size());
    }

    std::uint32_t internOptional(const std::optional<std::string_view>& text) { return text ? intern(*text) : none; }

    [[nodiscard]] std::optional<std::string> at(std::uint32_t index) const
    {
        if (index == none) {
            return std::nullopt;
        }
        return m_strings[index - 1];
    }

private:
    std::vector<std::string> m_strings;
};

// A parsed turn as a file's cache keeps it, its texts in the file's table.
struct StoredTurn {
    std::int64_t timestampMs = 0;
    std::int64_t inputTokens = 0;
    std::int64_t cachedInputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t reasoningTokens = 0;
    std::int64_t thinkingMs = 0;
    std::uint32_t model = TurnStrings::none;
    std::uint32_t projectName = TurnStrings::none;
    std::uint32_t effort = TurnStrings::none;
    std::uint32_t sessionID = TurnStrings::none;
    bool hasThinkingMs = false;
    bool isSubagent = false;
};

inline ParsedTurn materialize(const StoredTurn& stored, const TurnStrings& strings)
{
    ParsedTurn turn;
    turn.timestamp = Instant{std::chrono::milliseconds{stored.timestampMs}};
    turn.model = strings.at(stored.model).value_or(std::string{});
    turn.inputTokens = stored.inputTokens;
    turn.cachedInputTokens = stored.cachedInputTokens;
    turn.outputTokens = stored.outputTokens;
    turn.reasoningTokens = stored.reasoningTokens;
    turn.projectName = strings.at(stored.projectName);
    turn.effort = strings.at(stored.effort);
    turn.sessionID = strings.at(stored.sessionID);
    turn.isSubagent = stored.isSubagent;
    if (stored.hasThinkingMs) {
        turn.thinkingMs = stored.thinkingMs;
    }
    return turn;
}

}  // namespace tallyglass
