/*
 * Turns Claude Code's project logs and its rate-limits file into one usage snapshot. scanClaude()
 * lists the logs and has ClaudeLogReader refresh its per-file cache, for which ClaudeWorker parses
 * lines into a ClaudeFileState. summarize() then merges those states into a single list with one
 * turn per message, and aggregate() computes the snapshot from it. Merging happens twice by the
 * same rule, first between neighbouring lines of a file and then over all files. The cache, the
 * merge tables and the provider's slot outlive a scan, and the last two are guarded by mutexes.
 */
#include "core/providers/ClaudeReader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/model/FileReading.hpp"
#include "core/model/Numbers.hpp"
#include "core/providers/LineFilter.hpp"
#include "core/providers/LocalProviderScanner.hpp"
#include "core/providers/LogJson.hpp"
#include "core/providers/Prefault.hpp"
#include "core/providers/ProviderReaders.hpp"
#include "core/providers/ReaderCaches.hpp"
#include "core/providers/ScannerFiles.hpp"
#include "core/providers/UsageAggregation.hpp"
#include "core/providers/TurnStore.hpp"

namespace tallyglass {

namespace {

namespace od = simdjson::ondemand;

// One turn and the place of its message key. The key is an offset and a length instead of a view,
// because the pool it lies in can move as it grows.
struct ClaudeEntry {
    StoredTurn turn;
    std::size_t keyOffset = 0;  // in the file's key pool
    std::uint32_t keyLength = 0;
    bool hasKey = false;  // false: the line names no message and is never merged
};

// What one log file contributes. Turns hold text interned in `strings`, so they have to be used
// together with the state they came from, as summarize() does by pairing both pointers.
struct ClaudeFileState {
    TurnStrings strings;
    std::string keys;
    std::vector<ClaudeEntry, GrowthAllocator<ClaudeEntry>> entries;  // line order
    bool datedByFile = false;

    [[nodiscard]] std::optional<std::string_view> key(const ClaudeEntry& entry) const
    {
        if (!entry.hasKey) {
            return std::nullopt;
        }
        return std::string_view(keys).substr(entry.keyOffset, entry.keyLength);
    }

    // A turn dated by the file's modification time goes out of date once the file is written to
    // again, so such a state can't be carried on from where reading stopped.
    [[nodiscard]] bool resumable() const { return !datedByFile; }
};

// The fields of one line before they are judged. The text members are views, so whatever must
// outlast the line is interned or appended to the state's pool in line().
struct ClaudeLine {
    bool isAssistant = false;
    bool messageObject = false;
    bool usageObject = false;
    std::optional<std::string_view> messageID;
    std::optional<std::string_view> messageModel;
    std::int64_t input = 0;
    std::int64_t cacheCreation = 0;
    std::int64_t cacheRead = 0;
    std::int64_t output = 0;
    std::int64_t thinking = 0;
    std::optional<std::string_view> uuid;
    std::optional<Instant> timestamp;
    std::optional<std::string_view> requestedModel;
    std::optional<std::string_view> cwd;
    std::optional<std::string_view> perTurnEffort;
    std::optional<std::string_view> effort;
    std::optional<std::string_view> sessionID;
    std::optional<bool> isSidechain;
    std::optional<double> thinkingDurationMs;
};

bool readUsage(od::value value, ClaudeLine& line)
{
    // Everything is reset first, so a repeated "usage" member replaces the former one instead of
    // mixing with it. usageObject has to end up true for line() to accept the entry, and the
    // ifObject call below is what can set it.
    line.usageObject = false;
    line.input = line.cacheCreation = line.cacheRead = line.output = line.thinking = 0;
    return logjson::ifObject(
        value,
        [&](std::string_view key, od::value member) {
            if (key == "input_tokens") {
                // A count that can't be read as an integer becomes zero and doesn't cost the whole
                // line.
                line.input = logjson::integer(member).value_or(0);
            } else if (key == "cache_creation_input_tokens") {
                line.cacheCreation = logjson::integer(member).value_or(0);
            } else if (key == "cache_read_input_tokens") {
                line.cacheRead = logjson::integer(member).value_or(0);
            } else if (key == "output_tokens") {
                line.output = logjson::integer(member).value_or(0);
            } else if (key == "output_tokens_details") {
                line.thinking = 0;
                return logjson::ifObject(member, [&](std::string_view detailKey, od::value detail) {
                    if (detailKey == "thinking_tokens") {
                        line.thinking = logjson::integer(detail).value_or(0);
                    }
                    return true;
                });
            }
            return true;
        },
        &line.usageObject);
}

bool readMessage(od::value value, ClaudeLine& line)
{
    // A second "message" member must not inherit the id, model or usage of the first. The token
    // counts need no reset here, as they matter only with usageObject set, and readUsage() clears
    // them itself.
    line.messageObject = false;
    line.usageObject = false;
    line.messageID.reset();
    line.messageModel.reset();
    return logjson::ifObject(
        value,
        [&](std::string_view key, od::value member) {
            if (key == "id") {
                line.messageID = logjson::string(member);
            } else if (key == "model") {
                line.messageModel = logjson::string(member);
            } else if (key == "usage") {
                return readUsage(member, line);
            }
            return true;
        },
        &line.messageObject);
}

// Walks the top-level members in whatever order they come and fills `line`; unknown ones are
// skipped. A false result makes line() drop the whole line, so a partly filled ClaudeLine is not
// used.
bool parseLine(od::parser& parser, std::string_view text, ClaudeLine& line)
{
    return logjson::eachLineMember(parser, text, [&](std::string_view key, od::value member) {
        if (key == "type") {
            line.isAssistant = logjson::string(member) == std::optional<std::string_view>("assistant");
        } else if (key == "message") {
            return readMessage(member, line);
        } else if (key == "uuid") {
            line.uuid = logjson::string(member);
        } else if (key == "timestamp") {
            line.timestamp = logjson::timestamp(member);
        } else if (key == "requestedModel") {
            line.requestedModel = logjson::string(member);
        } else if (key == "cwd") {
            line.cwd = logjson::string(member);
        } else if (key == "perTurnEffort") {
            line.perTurnEffort = logjson::string(member);
        } else if (key == "effort") {
            line.effort = logjson::string(member);
        } else if (key == "sessionId") {
            line.sessionID = logjson::string(member);
        } else if (key == "isSidechain") {
            line.isSidechain = logjson::boolean(member);
        } else if (key == "thinkingDurationMs") {
            line.thinkingDurationMs = logjson::number(member);
        }
        return true;
    });
}

bool contains(std::string_view text, std::string_view marker)
{
    // Lengths are passed explicitly because a string_view need not end in a null character.
    return ::memmem(text.data(), text.size(), marker.data(), marker.size()) != nullptr;
}

// The quotes belong to the markers, so "usage" doesn't match a longer name such as "usage_limit".
// A hit proves nothing about where the word stands; the parsed line decides that.
const LineFilter kUsageMarker{R"("usage")"};
const LineFilter kAssistantMarker{R"("assistant")"};

class ClaudeWorker {
public:
    // The logs are taken line by line, so the hooks for the start of a file and for whole
    // documents have nothing to do.
    void start(ClaudeFileState&, const LogFileContext&) const {}
    [[nodiscard]] bool wholeDocument(const LogFileContext&) const { return false; }
    void document(ClaudeFileState&, std::string_view, const LogFileContext&) const {}

    // Only lines that mention both an assistant and a usage are worth parsing;
    // the reader hands out those that mention an assistant.
    [[nodiscard]] const LineFilter* lineFilter() const { return &kAssistantMarker; }

    void line(ClaudeFileState& state, std::string_view text, const LogFileContext& context)
    {
        if (!kUsageMarker.anyIn(text, LogLineReader::kPadding)) {
            return;
        }
        ClaudeLine parsed;
        // Both markers can also appear in quoted text or in nested data, so the type and the two
        // objects are checked on the parsed members.
        if (!parseLine(m_parser, text, parsed) || !parsed.isAssistant || !parsed.messageObject
            || !parsed.usageObject) {
            return;
        }
        // The message id comes first because several lines can carry the same message; the line's
        // own uuid stands in when there is none. A name too long for the 32-bit keyLength counts
        // as no key, and the turn is then kept unmerged.
        const auto named = parsed.messageID ? parsed.messageID : parsed.uuid;
        const bool hasKey = named.has_value() && named->size() <= UINT32_MAX;
        const std::string_view key = hasKey ? *named : std::string_view{};
        StoredTurn turn;
        if (parsed.timestamp) {
            turn.timestampMs = parsed.timestamp->time_since_epoch().count();
        } else {
            // A line without a readable time is dated by its file, and the flag then makes the
            // state not resumable.
            turn.timestampMs = context.modifiedAt.time_since_epoch().count();
            state.datedByFile = true;
        }
        if (parsed.messageModel) {
            turn.model = state.strings.intern(*parsed.messageModel);
        } else if (parsed.requestedModel) {
            turn.model = state.strings.intern(*parsed.requestedModel);
        } else {
            turn.model = state.strings.intern("claude");
        }
        // Cache creation counts as input while cache reads are kept apart: 10 input, 200 created
        // and 5000 read give 210 input and 5000 cached tokens. The sum saturates instead of
        // overflowing, and negative counts become zero.
        turn.inputTokens = std::max<std::int64_t>(saturatingAdd(parsed.input, parsed.cacheCreation), 0);
        turn.cachedInputTokens = std::max<std::int64_t>(parsed.cacheRead, 0);
        turn.outputTokens = std::max<std::int64_t>(parsed.output, 0);
        turn.reasoningTokens = std::max<std::int64_t>(parsed.thinking, 0);
        if (parsed.cwd && !parsed.cwd->empty()) {
            turn.projectName = state.strings.intern(lastPathComponent(*parsed.cwd));
        }
        turn.effort = state.strings.internOptional(parsed.perTurnEffort ? parsed.perTurnEffort : parsed.effort);
        turn.sessionID = state.strings.intern(parsed.sessionID ? *parsed.sessionID : context.name);
        // An explicit isSidechain decides, even when false; the path is consulted only when the
        // line doesn't say.
        turn.isSubagent = parsed.isSidechain ? *parsed.isSidechain : contains(context.path, "/subagents/");
        if (parsed.thinkingDurationMs) {
            // A duration that doesn't convert to 64 bits is left out. hasThinkingMs tells a
            // recorded zero from no figure at all.
            if (const auto ms = checkedInt64(*parsed.thinkingDurationMs)) {
                turn.thinkingMs = *ms;
                turn.hasThinkingMs = true;
            }
        }
        // Consecutive lines of one message fold into one entry by the same rule
        // the merge applies, which keeps the per-file record small.
        if (hasKey && !state.entries.empty() && state.entries.back().hasKey
            && state.key(state.entries.back()) == key) {
            // On a tie the later line wins: outputs of 12, 80, 80 and 40 keep the turn of the
            // third line. The entry's key stays, as it is the same.
            if (turn.outputTokens >= state.entries.back().turn.outputTokens) {
                state.entries.back().turn = turn;
            }
            return;
        }
        ClaudeEntry entry;
        entry.turn = turn;
        if (hasKey) {
            entry.hasKey = true;
            // Taken before the append, so it marks where this key begins: in a pool of 40 bytes, a
            // key of 28 gets offset 40 and length 28.
            entry.keyOffset = state.keys.size();
            entry.keyLength = static_cast<std::uint32_t>(key.size());
            state.keys.append(key);
        }
        state.entries.push_back(entry);
    }

private:
    // Kept between lines so that its buffers are reused. A simdjson parser serves one document at
    // a time, so a worker can't be shared by threads running at once.
    od::parser m_parser;
};

// Reads one rate window under the several spellings the file may use. A used share is the one
// thing it can't do without; length, label and reset time have defaults or stay empty.
std::optional<ProviderRateWindow> genericRateWindow(std::optional<simdjson::dom::element> value,
                                                   std::string_view defaultLabel, std::int64_t defaultMinutes,
                                                   Instant fallbackTimestamp)
{
    namespace jd = logjson::dom;
    simdjson::dom::object object;
    // get() returns an error code, so a true value here means the element is not an object.
    if (!value || value->get_object().get(object)) {
        return std::nullopt;
    }
    std::optional<double> used;
    if (const auto member = jd::member(object, "used_percent")) {
        used = jd::number(*member);
    }
    if (!used) {
        if (const auto member = jd::member(object, "remaining_fraction")) {
            if (const auto fraction = jd::number(*member)) {
                // The remaining share is turned round: 0.25 left means 75 percent used. It is
                // consulted only when used_percent gave no number.
                used = (1.0 - *fraction) * 100.0;
            }
        }
    }
    if (!used) {
        return std::nullopt;
    }
    ProviderRateWindow window;
    window.windowMinutes = defaultMinutes;
    if (const auto member = jd::member(object, "window_minutes")) {
        window.windowMinutes = jd::integer(*member).value_or(defaultMinutes);
    }
    auto reset = jd::member(object, "resets_at");
    // reset_time is tried only when resets_at is absent, not when it is present but unreadable.
    if (!reset) {
        reset = jd::member(object, "reset_time");
    }
    if (reset) {
        window.resetsAt = jd::timestamp(*reset);
    }
    // A relative reset is the last resort, since it depends on the time it is counted from.
    if (!window.resetsAt) {
        if (const auto member = jd::member(object, "resets_in_seconds")) {
            if (const auto seconds = jd::number(*member)) {
                window.resetsAt = addingSeconds(fallbackTimestamp, *seconds);
            }
        }
    }
    window.label = std::string(defaultLabel);
    if (const auto member = jd::member(object, "label")) {
        if (const auto label = jd::string(*member)) {
            window.label = std::string(*label);
        }
    }
    // Figures outside the range are pulled in, so 130 becomes 100 and -5 becomes 0.
    window.usedPercent = std::clamp(*used, 0.0, 100.0);
    return window;
}

}  // namespace

namespace {

// The merge's tables, kept for the next merge (see TurnList::recycle).
struct MergeScratch {
    // Held for the whole merge, because the tables belong to the reader and its calls may run at
    // the same time.
    std::mutex mutex;
    // Points into the records of the latest merge, so its contents mean something only while
    // summarize() runs.
    std::vector<StoredTurnRef> kept;
    KeyIndex byKey;
    // Indexed by the place byKey gives a key; holds that key's index in `kept`.
    std::vector<std::size_t> keyedAt;
};

ClaudeLogSummary summarize(const std::vector<std::shared_ptr<const CachedLog<ClaudeFileState>>>& records,
                           MergeScratch& scratch, TurnList* recycled);

}  // namespace

// The parsed state of each file and the merge tables, shared by read() and readIfChanged().
struct ClaudeLogReader::Impl {
    LogReaderCache<ClaudeFileState> logs;
    MergeScratch merge;
};

ClaudeLogReader::ClaudeLogReader() : m_impl(std::make_unique<Impl>()) {}
// Defined here because Impl is incomplete in the header, where unique_ptr could not delete it.
ClaudeLogReader::~ClaudeLogReader() = default;

std::size_t ClaudeLogReader::cachedFileCount() const
{
    return m_impl->logs.size();
}

std::shared_ptr<const ClaudeLogSummary> ClaudeLogReader::read(const std::vector<std::string>& files,
                                                              LogScanOptions options)
{
    // Merges on every call, even when no file changed, and has no old list whose storage it could
    // take over.
    return std::make_shared<const ClaudeLogSummary>(
        summarize(m_impl->logs.refresh(files, [] { return ClaudeWorker{}; }, options), m_impl->merge, nullptr));
}

std::optional<ClaudeLogSummary> ClaudeLogReader::readIfChanged(const std::vector<std::string>& files, bool force,
                                                               LogScanOptions options, TurnList* recycled)
{
    const auto records = m_impl->logs.refreshIfChanged(files, force, [] { return ClaudeWorker{}; }, options);
    // No records means nothing changed, which spares the caller the merge and lets it keep the
    // summary it has.
    if (!records) {
        return std::nullopt;
    }
    return summarize(*records, m_impl->merge, recycled);
}

namespace {

// Works on pointers to the cached turns, so choosing between duplicates copies no turn. The order
// of the records matters only for ties, where the later one wins.
ClaudeLogSummary summarize(const std::vector<std::shared_ptr<const CachedLog<ClaudeFileState>>>& records,
                           MergeScratch& scratch, TurnList* recycled)
{
    // One turn per message over all files: a later line replaces the kept one
    // unless it reports fewer output tokens (streamed lines grow).
    std::size_t entryCount = 0;
    for (const auto& record : records) {
        if (const auto* state = record ? record->result() : nullptr) {
            // An upper bound, since merging can only lower the number, so the tables are sized
            // once before they are filled.
            entryCount += state->entries.size();
        }
    }
    const std::lock_guard lock(scratch.mutex);
    auto& kept = scratch.kept;
    auto& byKey = scratch.byKey;
    auto& keyedAt = scratch.keyedAt;  // place of each key's turn in `kept`
    // The tables still hold the previous merge and must be emptied before anything is looked up.
    kept.clear();
    keyedAt.clear();
    reserveWithRoom(kept, entryCount);
    reserveWithRoom(keyedAt, entryCount);
    byKey.reset(entryCount);
    for (const auto& record : records) {
        const auto* state = record ? record->result() : nullptr;
        if (!state) {
            continue;
        }
        for (const auto& entry : state->entries) {
            const StoredTurnRef candidate{&entry.turn, &state->strings};
            const auto key = state->key(entry);
            if (!key) {
                // Without a key there is nothing to match, so the turn stands on its own.
                kept.push_back(candidate);
                continue;
            }
            const auto [place, inserted] = byKey.find(*key);
            if (inserted) {
                // Each new key must add exactly one element here, or later places would point at
                // the wrong turn. The two indexes differ once unkeyed turns are present: after one
                // of those, the first key has place 0 but index 1 in `kept`.
                keyedAt.push_back(kept.size());
                kept.push_back(candidate);
            } else if (entry.turn.outputTokens >= kept[keyedAt[place]].turn->outputTokens) {
                kept[keyedAt[place]] = candidate;
            }
        }
    }
    ClaudeLogSummary summary;
    if (recycled != nullptr) {
        // Comes before reserve() and add(), so that they work on the storage taken over.
        summary.turns.recycle(*recycled);
    }
    summary.turns.reserve(kept.size());
    for (const auto& turn : kept) {
        summary.turns.add(turn);
    }
    // The references added above point into these records, so the list is given a share in owning
    // them and doesn't depend on the cache holding on to them.
    summary.turns.keep(std::make_shared<const std::vector<std::shared_ptr<const CachedLog<ClaudeFileState>>>>(records));

    return summary;
}

}  // namespace

ClaudeRateLimits parseClaudeRateLimits(const std::string& path, Instant fallbackTimestamp)
{
    // Read only a small regular file: a FIFO or a device there must not hang
    // the scan, nor a huge file fill the memory.
    constexpr std::size_t maxBytes = std::size_t{1} << 20;
    const auto bytes = readSmallRegularFile(path, maxBytes);
    if (!bytes) {
        return {};
    }
    // simdjson reads past the end of its input, so the bytes are copied into a buffer with
    // padding.
    const simdjson::padded_string text(*bytes);
    simdjson::dom::parser parser;
    simdjson::dom::object root;
    if (parser.parse(text).get_object().get(root)) {
        return {};
    }
    // Names are tried in order of preference. The first one present decides, even if
    // genericRateWindow() can then make nothing of its value.
    auto firstPresent = [&](std::initializer_list<std::string_view> keys) -> std::optional<simdjson::dom::element> {
        for (const auto key : keys) {
            if (auto member = logjson::dom::member(root, key)) {
                return member;
            }
        }
        return std::nullopt;
    };
    ClaudeRateLimits limits;
    // The defaults follow the labels: 5 hours are 300 minutes, and 7 days of 1440 minutes are
    // 10080 below. `parser` must still be alive here, as the elements refer to its memory.
    limits.primary = genericRateWindow(firstPresent({"primary", "five_hour", "session"}), "5h limit", 300,
                                       fallbackTimestamp);
    limits.secondary = genericRateWindow(firstPresent({"secondary", "weekly"}), "Weekly limit", 10080,
                                         fallbackTimestamp);
    return limits;
}

}  // namespace tallyglass

namespace tallyglass {

ProviderUsageSnapshot scanClaude(const LocalProviderScanner& scanner, const ProviderDetectionResult& detection,
                                 Instant now, std::stop_token stop)
{
    constexpr std::chrono::seconds lookBack{31'536'000};  // 365 days
    const auto projects = scanner.homeDirectory() / ".claude" / "projects";
    const FileListing listing = listFiles(projects, {"jsonl"}, now - lookBack);
    const auto limits = parseClaudeRateLimits((scanner.homeDirectory() / ".claude" / "rate-limits.json").string(), now);
    const auto latest = notAfter(listing.latestModification, now);
    // Rate limits alone are enough to go on, so this exit needs both windows missing as well as no
    // recent log. It leaves the cached slot untouched.
    if (listing.recent.empty() && !limits.primary && !limits.secondary) {
        std::optional<std::string> message;
        if (detection.isDetected) {
            // A latest time with no recent log means that the logs found are older than the
            // look-back.
            message = latest ? "Last local Claude session on " + shortDateText(*latest)
                                   + " \u00B7 0 tokens in the last 30 days."
                             : "No recent Claude Code logs found in ~/.claude/projects.";
        }
        return ProviderUsageSnapshot::empty(
            LLMProviderKind::claude, now,
            detection.isDetected ? ProviderStatus::detectedNoUsage : ProviderStatus::notDetected,
            joinedSources(detection.detectedSources, "Not detected"), std::move(message), latest);
    }
    auto& caches = scanner.readerCaches();
    // Held until the function returns, because `input` and the memo given to aggregate() live in
    // the slot that other scans use too.
    const std::lock_guard lock(caches.claudeSlot.mutex);
    UsageAggregationInput& input = caches.claudeSlot.input;
    LogScanOptions options;
    // Points into `listing`, which therefore has to outlive the refresh below.
    options.stamps = &listing.stamps;
    options.scanTime = now;
    options.stop = std::move(stop);
    (void)caches.claudeSlot.refresh([&](bool force, TurnList* recycled) {
        return caches.claude.readIfChanged(listing.recent, force, options, recycled);
    });
    // Set on every scan, even when no log changed, since detection, limits and the clock can
    // differ while the turns stay the same.
    input.provider = LLMProviderKind::claude;
    input.detection = detection;
    input.primaryRateWindow = limits.primary;
    input.secondaryRateWindow = limits.secondary;
    input.lastActivityAt = latest;
    input.now = now;
    return aggregate(input, caches.claudeSlot.memo);
}

}  // namespace tallyglass
