#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/providers/ParsedTurn.hpp"
#include "core/providers/Prefault.hpp"

namespace tallyglass {

// Makes room for `count` elements, and a quarter more when it must move them:
// storage reused from scan to scan then survives the few turns an append adds.
// New storage is mapped at once for the `count` elements about to be written.
template <class T>
void reserveWithRoom(std::vector<T>& items, std::size_t count)
{
    if (items.capacity() < count) {
        items.reserve(count + count / 4);
        prefaultForWriting(items.data() + items.size(), (count - items.size()) * sizeof(T));
    }
}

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

    // A view valid as long as this table.
    [[nodiscard]] std::optional<std::string_view> view(std::uint32_t index) const
    {
        if (index == none) {
            return std::nullopt;
        }
        return std::string_view(m_strings[index - 1]);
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

// A stored turn and the table its texts are in.
struct StoredTurnRef {
    const StoredTurn* turn;
    const TurnStrings* strings;
};

// One turn as the aggregation reads it: views into the storage of a TurnList.
struct TurnView {
    Instant timestamp{};
    std::string_view model;
    std::int64_t inputTokens = 0;
    std::int64_t cachedInputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t reasoningTokens = 0;
    std::optional<std::string_view> projectName;
    std::optional<std::string_view> effort;
    std::optional<std::string_view> sessionID;
    bool isSubagent = false;
    std::optional<std::int64_t> thinkingMs;
};

// The turns of a scan without copying them: references into the readers'
// per-file records (kept alive here), so that a scan costs a few bytes per turn
// beyond what the caches hold, and a rescan builds no strings.
class TurnList {
public:
    TurnList() = default;
    // Owns the turns: for lists built by hand.
    TurnList(std::vector<ParsedTurn> turns) // NOLINT(google-explicit-constructor)
    {
        auto owned = std::make_shared<const std::vector<ParsedTurn>>(std::move(turns));
        m_refs.reserve(owned->size());
        for (const auto& turn : *owned) {
            m_refs.push_back(Ref{nullptr, nullptr, &turn});
        }
        m_keep.push_back(std::move(owned));
    }
    TurnList(std::initializer_list<ParsedTurn> turns) : TurnList(std::vector<ParsedTurn>(turns)) {}

    void reserve(std::size_t count) { reserveWithRoom(m_refs, count); }
    // Empties this list and takes over the storage of `old`, which is left
    // empty: a list rebuilt on every change then maps no new pages.
    void recycle(TurnList& old)
    {
        m_refs.swap(old.m_refs);
        m_refs.clear();
        m_keep.clear();
        old.m_refs.clear();
        old.m_keep.clear();
    }
    // `turn` and `strings` must outlive the list, or belong to something kept.
    void add(const StoredTurn& turn, const TurnStrings& strings) { m_refs.push_back(Ref{&turn, &strings, nullptr}); }
    void add(StoredTurnRef turn) { add(*turn.turn, *turn.strings); }
    void add(const ParsedTurn& turn) { m_refs.push_back(Ref{nullptr, nullptr, &turn}); }
    void keep(std::shared_ptr<const void> owner) { m_keep.push_back(std::move(owner)); }

    [[nodiscard]] std::size_t size() const { return m_refs.size(); }
    [[nodiscard]] bool empty() const { return m_refs.empty(); }

    [[nodiscard]] TurnView view(std::size_t index) const
    {
        const Ref& ref = m_refs[index];
        TurnView out;
        if (ref.parsed != nullptr) {
            const ParsedTurn& turn = *ref.parsed;
            out.timestamp = turn.timestamp;
            out.model = turn.model;
            out.inputTokens = turn.inputTokens;
            out.cachedInputTokens = turn.cachedInputTokens;
            out.outputTokens = turn.outputTokens;
            out.reasoningTokens = turn.reasoningTokens;
            out.projectName = turn.projectName;
            out.effort = turn.effort;
            out.sessionID = turn.sessionID;
            out.isSubagent = turn.isSubagent;
            out.thinkingMs = turn.thinkingMs;
            return out;
        }
        const StoredTurn& turn = *ref.stored;
        out.timestamp = Instant{std::chrono::milliseconds{turn.timestampMs}};
        out.model = ref.strings->view(turn.model).value_or(std::string_view{});
        out.inputTokens = turn.inputTokens;
        out.cachedInputTokens = turn.cachedInputTokens;
        out.outputTokens = turn.outputTokens;
        out.reasoningTokens = turn.reasoningTokens;
        out.projectName = ref.strings->view(turn.projectName);
        out.effort = ref.strings->view(turn.effort);
        out.sessionID = ref.strings->view(turn.sessionID);
        out.isSubagent = turn.isSubagent;
        if (turn.hasThinkingMs) {
            out.thinkingMs = turn.thinkingMs;
        }
        return out;
    }

    // A copy of one turn, with its own strings.
    [[nodiscard]] ParsedTurn operator[](std::size_t index) const { return parsed(view(index)); }
    [[nodiscard]] ParsedTurn at(std::size_t index) const
    {
        if (index >= m_refs.size()) {
            throw std::out_of_range("turn index");
        }
        return (*this)[index];
    }
    [[nodiscard]] std::vector<ParsedTurn> materialize() const
    {
        std::vector<ParsedTurn> out;
        out.reserve(m_refs.size());
        for (std::size_t i = 0; i < m_refs.size(); ++i) {
            out.push_back((*this)[i]);
        }
        return out;
    }
    operator std::vector<ParsedTurn>() const { return materialize(); }  // NOLINT(google-explicit-constructor)

    class Iterator {
    public:
        using value_type = ParsedTurn;
        using difference_type = std::ptrdiff_t;
        Iterator(const TurnList* list, std::size_t index) : m_list(list), m_index(index) {}
        ParsedTurn operator*() const { return (*m_list)[m_index]; }
        Iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }

    private:
        const TurnList* m_list;
        std::size_t m_index;
    };
    [[nodiscard]] Iterator begin() const { return Iterator(this, 0); }
    [[nodiscard]] Iterator end() const { return Iterator(this, m_refs.size()); }

private:
    static ParsedTurn parsed(const TurnView& view)
    {
        ParsedTurn turn;
        turn.timestamp = view.timestamp;
        turn.model = std::string(view.model);
        turn.inputTokens = view.inputTokens;
        turn.cachedInputTokens = view.cachedInputTokens;
        turn.outputTokens = view.outputTokens;
        turn.reasoningTokens = view.reasoningTokens;
        auto text = [](const std::optional<std::string_view>& value) {
            return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
        };
        turn.projectName = text(view.projectName);
        turn.effort = text(view.effort);
        turn.sessionID = text(view.sessionID);
        turn.isSubagent = view.isSubagent;
        turn.thinkingMs = view.thinkingMs;
        return turn;
    }

    struct Ref {
        const StoredTurn* stored;
        const TurnStrings* strings;
        const ParsedTurn* parsed;
    };
    std::vector<Ref> m_refs;
    std::vector<std::shared_ptr<const void>> m_keep;
};

// Identifiers (message keys) to a place each, in one flat table of 8-byte
// slots: a merge looks up every turn once, and a node per key would cost an
// allocation each.
class KeyIndex {
public:
    KeyIndex() = default;
    explicit KeyIndex(std::size_t expected) { reset(expected); }

    // Empties the index for about `expected` keys, keeping its memory: a
    // merge that runs again on every change then maps no new pages.
    void reset(std::size_t expected)
    {
        std::size_t size = 16;
        while (size < expected + expected / 2) {
            size *= 2;
        }
        if (m_slots.capacity() < size) {
            m_slots = {};
            m_slots.reserve(size);
            prefaultForWriting(m_slots.data(), size * sizeof(Slot));
        }
        m_slots.assign(size, Slot{});
        m_keys.clear();
        reserveWithRoom(m_keys, expected);
    }

    // The place of `key`, or a new place (the count of keys so far) for it.
    std::pair<std::size_t, bool> find(std::string_view key) { return find(key, std::hash<std::string_view>{}(key)); }

    // The same, with the key's std::hash worked out beforehand.
    std::pair<std::size_t, bool> find(std::string_view key, std::size_t full)
    {
        const auto hash = static_cast<std::uint32_t>(full ^ (full >> 32)) | 1U;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = m_slots[i];
            if (slot.hash == 0) {
                slot = Slot{hash, static_cast<std::uint32_t>(m_keys.size())};
                m_keys.push_back(key);
                grow();
                return {m_keys.size() - 1, true};
            }
            if (slot.hash == hash && m_keys[slot.place] == key) {
                return {slot.place, false};
            }
        }
    }

private:
    struct Slot {
        std::uint32_t hash = 0;  // 0: empty
        std::uint32_t place = 0;
    };

    void grow()
    {
        if (m_keys.size() * 3 < m_slots.size() * 2) {
            return;
        }
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.hash != 0) {
                std::size_t i = slot.hash & mask;
                while (m_slots[i].hash != 0) {
                    i = (i + 1) & mask;
                }
                m_slots[i] = slot;
            }
        }
    }

    std::vector<Slot> m_slots;
    std::vector<std::string_view> m_keys;
};

}  // namespace tallyglass
