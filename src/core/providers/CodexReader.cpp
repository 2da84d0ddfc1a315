/*
 * Turns Codex session logs, one JSON object per line, into turns, rate limits and totals, and
 * these into a usage snapshot. CodexWorker parses each line into a CodexLine and folds it into the
 * file's CodexFileState, where a turn takes the model, project, effort and session announced
 * before it, so lines have to arrive in file order. The reader's cache keeps these states, and
 * summarize merges them in the order of the file list. scanCodex lists the files, updates the
 * slot's shared input under its lock, and aggregates it.
 */
#include "core/providers/CodexReader.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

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

// Subtracts without wrapping: a result out of range stops at the nearer limit. The sign of b tells
// which one, since only a negative b can push the result above the maximum: max - (-1) gives max,
// min - 1 gives min.
std::int64_t saturatingSub(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out)) {
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return out;
}

// Of the accepted reports that set one value, those that can still be the last
// one accepted once an earlier file has moved the latest rate-limit time on.
// Times strictly decrease from front to back: a report whose time is not above
// that of a later one can never win against it.
template <class T>
struct Candidates {
    struct Entry {
        Instant time;
        T value;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries;

    void push(Instant time, T value)
    {
        // Equal times are popped too, so the newer of two reports with the same time stays. With
        // times 10, 7, 5, pushing 7 removes 5 and the old 7 and leaves 10 and the new 7.
        while (!entries.empty() && entries.back().time <= time) {
            entries.pop_back();
        }
        entries.push_back(Entry{time, std::move(value)});
    }

    // The last accepted value of a report not earlier than `since`.
    [[nodiscard]] const T* latestSince(std::optional<Instant> since) const
    {
        // Times fall from front to back, so the last entry before the first one that is too early
        // is the answer. For times 10, 7, 5 and a `since` of 6 it is the entry at 7; without
        // `since` it is the back one. The pointer is good until the next push.
        const Entry* found = nullptr;
        for (const auto& entry : entries) {
            if (since && entry.time < *since) {
                break;
            }
            found = &entry;
        }
        return found ? &found->value : nullptr;
    }
};

// What is kept of one file between lines. The first group is context that later lines build on,
// the second is what summarize collects; reading can go on after an append only if both are kept
// together.
struct CodexFileState {
    // Follows the log as it announces them.
    TurnStrings strings;
    std::uint32_t model = TurnStrings::none;
    std::uint32_t sessionID = TurnStrings::none;
    std::uint32_t projectName = TurnStrings::none;
    std::uint32_t effort = TurnStrings::none;
    // The total of the last usage report, by which a report that is written again is recognised.
    std::optional<std::int64_t> previousTotal;

    // What the file contributes.
    std::vector<StoredTurn, GrowthAllocator<StoredTurn>> turns;
    std::optional<Instant> latestRateLimitTime;  // as if this file were read alone
    Candidates<ProviderRateWindow> primary;
    Candidates<ProviderRateWindow> secondary;
    Candidates<std::string> planType;
    Candidates<bool> spendControlReached;
    Candidates<double> balance;
    std::int64_t peakContext = 0;
    std::optional<std::int64_t> modelContextWindow;
    std::int64_t toolCalls = 0;
    std::vector<std::int64_t> latencies;
    // Set once a report without a usable timestamp has taken the file's modification time. An
    // append changes that time, so such a state must not be carried on from.
    bool datedByFile = false;

    [[nodiscard]] bool resumable() const { return !datedByFile; }
};

struct WindowFields {
    bool isObject = false;
    std::optional<double> usedPercent;
    std::optional<std::int64_t> windowMinutes;
    std::optional<double> resetsAt;
    std::optional<double> resetsInSeconds;
};

enum class LineKind { other, sessionMeta, turnContext, responseItem, eventMsg };

// One log line, flattened. The views borrow from the line or the parser and last only until the
// next line is parsed, so CodexWorker interns or copies the texts it keeps.
struct CodexLine {
    bool hasType = false;
    LineKind kind = LineKind::other;
    bool hasTimestamp = false;
    std::optional<Instant> timestamp;
    std::string_view payloadType;
    std::optional<std::string_view> sessionID;
    std::optional<std::string_view> cwd;
    std::optional<std::string_view> model;
    std::optional<std::string_view> effort;
    std::optional<std::int64_t> contextWindow;
    std::optional<double> startedAtMs;
    std::optional<double> completedAtMs;
    bool rateLimitsObject = false;
    WindowFields primary;
    WindowFields secondary;
    std::optional<std::string_view> planType;
    std::optional<std::string_view> limitName;
    std::optional<bool> spendControlReached;
    bool creditsObject = false;
    std::optional<bool> hasCredits;
    std::optional<std::string_view> balanceText;
    std::optional<double> balanceNumber;
    bool infoObject = false;
    std::optional<std::int64_t> modelContextWindow;
    std::optional<std::int64_t> totalTokens;
    bool lastUsageObject = false;
    std::int64_t input = 0;
    std::int64_t cached = 0;
    std::int64_t output = 0;
    std::int64_t reasoning = 0;
};

// Fills the window from the members it knows and skips the others. As in the readers below,
// returning true goes on to the next member, and the result is handed to the enclosing walk so
// that a broken inner object can fail the whole line.
bool readWindow(od::value value, WindowFields& window)
{
    return logjson::ifObject(
        value,
        [&](std::string_view key, od::value member) {
            if (key == "used_percent") {
                window.usedPercent = logjson::number(member);
            } else if (key == "window_minutes") {
                window.windowMinutes = logjson::integer(member);
            } else if (key == "resets_at") {
                window.resetsAt = logjson::number(member);
            } else if (key == "resets_in_seconds") {
                window.resetsInSeconds = logjson::number(member);
            }
            return true;
        },
        &window.isObject);
}

bool readRateLimits(od::value value, CodexLine& line)
{
    return logjson::ifObject(
        value,
        [&](std::string_view key, od::value member) {
            if (key == "primary") {
                // JSON may repeat a key. Clearing first makes the last object count as a whole,
                // instead of mixing its fields with those of the one before.
                line.primary = {};
                return readWindow(member, line.primary);
            }
            if (key == "secondary") {
                line.secondary = {};
                return readWindow(member, line.secondary);
            }
            if (key == "plan_type") {
                line.planType = logjson::string(member);
            } else if (key == "limit_name") {
                line.limitName = logjson::string(member);
            } else if (key == "spend_control_reached") {
                line.spendControlReached = logjson::boolean(member);
            } else if (key == "credits") {
                // Cleared for the same reason as the windows: a second `credits` without a balance
                // must not inherit the first one's.
                line.creditsObject = false;
                line.hasCredits.reset();
                line.balanceText.reset();
                line.balanceNumber.reset();
                return logjson::ifObject(
                    member,
                    [&](std::string_view creditKey, od::value credit) {
                        if (creditKey == "has_credits") {
                            line.hasCredits = logjson::boolean(credit);
                        } else if (creditKey == "balance") {
                            line.balanceText = logjson::string(credit);
                            // The balance may be text or a number. The number is tried only when
                            // it is not text, so at most one of the two is set.
                            line.balanceNumber = line.balanceText ? std::nullopt : logjson::number(credit);
                        }
                        return true;
                    },
                    &line.creditsObject);
            }
            return true;
        },
        &line.rateLimitsObject);
}

bool readInfo(od::value value, CodexLine& line)
{
    return logjson::ifObject(
        value,
        [&](std::string_view key, od::value member) {
            if (key == "model_context_window") {
                line.modelContextWindow = logjson::integer(member);
            } else if (key == "total_token_usage") {
                line.totalTokens.reset();
                return logjson::ifObject(member, [&](std::string_view usageKey, od::value usage) {
                    if (usageKey == "total_tokens") {
                        line.totalTokens = logjson::integer(usage);
                    }
                    return true;
                });
            } else if (key == "last_token_usage") {
                line.lastUsageObject = false;
                line.input = line.cached = line.output = line.reasoning = 0;
                return logjson::ifObject(
                    member,
                    [&](std::string_view usageKey, od::value usage) {
                        if (usageKey == "input_tokens") {
                            // A missing or non-integer count becomes 0, so one odd field does not
                            // discard the others.
                            line.input = logjson::integer(usage).value_or(0);
                        } else if (usageKey == "cached_input_tokens") {
                            line.cached = logjson::integer(usage).value_or(0);
                        } else if (usageKey == "output_tokens") {
                            line.output = logjson::integer(usage).value_or(0);
                        } else if (usageKey == "reasoning_output_tokens") {
                            line.reasoning = logjson::integer(usage).value_or(0);
                        }
                        return true;
                    },
                    &line.lastUsageObject);
            }
            return true;
        },
        &line.infoObject);
}

// Collects members whatever the line's kind, because `type` may come after the payload.
// CodexWorker::line later uses those that fit the kind.
bool readPayload(od::value value, CodexLine& line)
{
    return logjson::ifObject(value, [&](std::string_view key, od::value member) {
        if (key == "type") {
            line.payloadType = logjson::string(member).value_or(std::string_view{});
        } else if (key == "session_id") {
            line.sessionID = logjson::string(member);
        } else if (key == "cwd") {
            line.cwd = logjson::string(member);
        } else if (key == "context_window") {
            line.contextWindow = logjson::integer(member);
        } else if (key == "model") {
            line.model = logjson::string(member);
        } else if (key == "effort") {
            line.effort = logjson::string(member);
        } else if (key == "started_at_ms") {
            line.startedAtMs = logjson::number(member);
        } else if (key == "completed_at_ms") {
            line.completedAtMs = logjson::number(member);
        } else if (key == "rate_limits") {
            // A repeated `rate_limits` starts afresh. hasCredits and the balances may stay: they
            // are used only when creditsObject is true, and readRateLimits clears them before that
            // can be set again.
            line.rateLimitsObject = false;
            line.primary = line.secondary = {};
            line.planType.reset();
            line.limitName.reset();
            line.spendControlReached.reset();
            line.creditsObject = false;
            return readRateLimits(member, line);
        } else if (key == "info") {
            line.infoObject = false;
            return readInfo(member, line);
        }
        return true;
    });
}

// The whole line as one JSON object; false when it does not parse.
bool parseLine(od::parser& parser, std::string_view text, CodexLine& line)
{
    return logjson::eachLineMember(parser, text, [&](std::string_view key, od::value member) {
        if (key == "type") {
            const auto type = logjson::string(member);
            line.hasType = type.has_value();
            line.kind = !type                        ? LineKind::other
                        : *type == "session_meta"    ? LineKind::sessionMeta
                        : *type == "turn_context"    ? LineKind::turnContext
                        : *type == "response_item"   ? LineKind::responseItem
                        : *type == "event_msg"       ? LineKind::eventMsg
                                                     : LineKind::other;
        } else if (key == "timestamp") {
            line.hasTimestamp = true;
            line.timestamp = logjson::timestamp(member);
        } else if (key == "payload") {
            // A repeated payload replaces the earlier one entirely, while the four fields that
            // belong to the line itself are carried over. A `type` or `timestamp` that comes after
            // the payload simply fills the line later.
            CodexLine fresh;
            fresh.hasType = line.hasType;
            fresh.kind = line.kind;
            fresh.hasTimestamp = line.hasTimestamp;
            fresh.timestamp = line.timestamp;
            line = fresh;
            return readPayload(member, line);
        }
        return true;
    });
}

// Rounds to whole days from 1440 minutes on, else to whole hours: 10080 gives "7d limit", 300
// gives "5h limit" and 90 gives "2h limit". Below one minute the default is used.
std::string windowLabel(std::int64_t windowMinutes, std::string_view defaultLabel)
{
    if (windowMinutes >= 1440) {
        const auto days = std::max<long long>(std::llround(static_cast<double>(windowMinutes) / 1440.0), 1);
        return std::to_string(days) + "d limit";
    }
    if (windowMinutes >= 1) {
        // One minute is 0.017 hours and rounds to 0, so the floor of 1 keeps the label from
        // reading "0h".
        const auto hours = std::max<long long>(std::llround(static_cast<double>(windowMinutes) / 60.0), 1);
        return std::to_string(hours) + "h limit";
    }
    return std::string(defaultLabel);
}

// Gives a window only for an object with a used_percent. A missing length counts as 300 minutes,
// so defaultLabel shows only for a reported length below 1.
std::optional<ProviderRateWindow> codexRateWindow(const WindowFields& fields, std::string_view defaultLabel,
                                                 Instant fallbackTimestamp)
{
    if (!fields.isObject || !fields.usedPercent) {
        return std::nullopt;
    }
    ProviderRateWindow window;
    window.windowMinutes = fields.windowMinutes.value_or(300);
    if (fields.resetsAt) {
        window.resetsAt = instantFromUnixSeconds(*fields.resetsAt);
    } else if (fields.resetsInSeconds) {
        // A relative reset counts from the time of the report, not of the scan, so it stays right
        // when the log is read much later.
        window.resetsAt = addingSeconds(fallbackTimestamp, *fields.resetsInSeconds);
    }
    window.label = windowLabel(window.windowMinutes, defaultLabel);
    window.usedPercent = std::clamp(*fields.usedPercent, 0.0, 100.0);
    return window;
}

// Text pre-filter: a line can matter only when it names one of these.
const LineFilter kMarkers{R"("token_count")",      R"("turn_context")", R"("function_call")",
                          R"("custom_tool_call")", R"("session_meta")", R"("item_completed")"};

// Feeds the lines of a file into its CodexFileState. Nothing about a file stays in the worker, so
// one worker can go from file to file.
class CodexWorker {
public:
    // Starting values for turns logged before any turn_context or session_meta: the model "codex"
    // and the file's name as the session.
    void start(CodexFileState& state, const LogFileContext& context) const
    {
        state.model = state.strings.intern("codex");
        state.sessionID = state.strings.intern(context.name);
    }

    [[nodiscard]] bool wholeDocument(const LogFileContext&) const { return false; }
    void document(CodexFileState&, std::string_view, const LogFileContext&) const {}

    [[nodiscard]] const LineFilter* lineFilter() const { return &kMarkers; }

    void line(CodexFileState& state, std::string_view text, const LogFileContext& context)
    {
        CodexLine parsed;
        // A line that is not valid JSON, such as one still being written, is skipped without
        // touching the state.
        if (!parseLine(m_parser, text, parsed) || !parsed.hasType) {
            return;
        }
        const CodexLine& line = parsed;
        switch (line.kind) {
        case LineKind::sessionMeta:
            if (line.sessionID && !line.sessionID->empty()) {
                // Turns store the index that is current when they are added, so a new session
                // applies from here on and leaves earlier turns alone.
                state.sessionID = state.strings.intern(*line.sessionID);
            }
            setProject(state, line.cwd);
            if (line.contextWindow && *line.contextWindow > 0) {
                // The largest window seen is kept, so a later, smaller one does not lower it.
                state.modelContextWindow = std::max(state.modelContextWindow.value_or(0), *line.contextWindow);
            }
            break;
        case LineKind::turnContext:
            if (line.model && !line.model->empty()) {
                state.model = state.strings.intern(*line.model);
            }
            setProject(state, line.cwd);
            if (line.effort && !line.effort->empty()) {
                state.effort = state.strings.intern(*line.effort);
            }
            break;
        case LineKind::responseItem:
            if (line.payloadType == "function_call" || line.payloadType == "custom_tool_call") {
                state.toolCalls = saturatingAdd(state.toolCalls, 1);
            }
            break;
        case LineKind::eventMsg:
            if (line.payloadType == "item_completed") {
                completedItem(state, line);
            } else if (line.payloadType == "token_count") {
                usageReport(state, line, context);
            }
            break;
        case LineKind::other:
            break;
        }
    }

private:
    // Only the last component of the working directory is kept as the project. An empty or missing
    // path leaves the current project in force.
    static void setProject(CodexFileState& state, std::optional<std::string_view> cwd)
    {
        if (cwd && !cwd->empty()) {
            state.projectName = state.strings.intern(lastPathComponent(*cwd));
        }
    }

    // Adds a latency for an item with both times: 1000 to 4500 gives 3500. Items whose times are
    // equal, reversed or do not fit 64 bits are left out of the median.
    static void completedItem(CodexFileState& state, const CodexLine& line)
    {
        if (!line.startedAtMs || !line.completedAtMs) {
            return;
        }
        const auto started = checkedInt64(*line.startedAtMs);
        const auto completed = checkedInt64(*line.completedAtMs);
        if (started && completed && *started < *completed) {
            state.latencies.push_back(saturatingSub(*completed, *started));
        }
    }

    // Handles the two halves of a token_count report one after the other: the rate limits, then
    // the usage in `info`. The order matters, because a repeated usage returns early but may still
    // bring fresh rate limits.
    static void usageReport(CodexFileState& state, const CodexLine& line, const LogFileContext& context)
    {
        Instant time = context.modifiedAt;
        if (line.timestamp) {
            time = *line.timestamp;
        } else {
            state.datedByFile = true;
        }
        // Lines can be out of time order, and an older report must not override a newer one. Equal
        // times are accepted, so the later line wins.
        if (line.rateLimitsObject && (!state.latestRateLimitTime || time >= *state.latestRateLimitTime)) {
            auto primary = codexRateWindow(line.primary, "Session window", time);
            auto secondary = codexRateWindow(line.secondary, "Weekly window", time);
            if (primary || secondary) {
                // Only a report with a window moves the time on. Plan, flag and balance are taken
                // from one without a window too, but it does not shut out an older report that
                // comes later in the file.
                state.latestRateLimitTime = time;
                if (primary) {
                    state.primary.push(time, std::move(*primary));
                }
                if (secondary) {
                    state.secondary.push(time, std::move(*secondary));
                }
            }
            // limit_name stands in only when plan_type is missing or not text. An empty plan_type
            // is not replaced and sets nothing.
            const auto plan = line.planType ? line.planType : line.limitName;
            if (plan && !plan->empty()) {
                state.planType.push(time, std::string(*plan));
            }
            if (line.spendControlReached) {
                state.spendControlReached.push(time, *line.spendControlReached);
            }
            // Comparing the optional with true also rejects a missing has_credits, so a balance
            // needs an explicit statement that there are credits.
            if (line.creditsObject && line.hasCredits == true) {
                std::optional<double> balance;
                if (line.balanceText) {
                    balance = parseDecimal(*line.balanceText);
                }
                if (!balance) {
                    balance = line.balanceNumber;
                }
                if (balance) {
                    state.balance.push(time, *balance);
                }
            }
        }
        if (!line.infoObject) {
            return;
        }
        if (line.modelContextWindow && *line.modelContextWindow > 0) {
            state.modelContextWindow = std::max(state.modelContextWindow.value_or(0), *line.modelContextWindow);
        }
        // An unchanged total means the same usage logged again, and counting it twice would
        // inflate the sums: totals 1200, 1200, 1900 give two turns at most. If either total is
        // missing, the report is counted.
        if (line.totalTokens && state.previousTotal && *line.totalTokens == *state.previousTotal) {
            return;
        }
        // Stored before the checks below, and also when empty, so the next report is compared with
        // this one even if this one adds no turn.
        state.previousTotal = line.totalTokens;
        if (!line.lastUsageObject) {
            return;
        }
        // Codex's input_tokens already hold the cached ones (they are taken
        // out below) and its output_tokens the reasoning ones: what the turn
        // held in context is input + output, its total_tokens.
        state.peakContext = std::max(state.peakContext, saturatingAdd(line.input, line.output));
        if (sumTokens(line.input, line.cached, line.output, line.reasoning) <= 0) {
            return;
        }
        StoredTurn turn;
        turn.timestampMs = time.time_since_epoch().count();
        turn.model = state.model;
        // Input 1000 with cached 800 stores 200 fresh tokens. If cached exceeds input, the
        // negative difference becomes 0.
        turn.inputTokens = std::max<std::int64_t>(saturatingSub(line.input, line.cached), 0);
        turn.cachedInputTokens = std::max<std::int64_t>(line.cached, 0);
        // Codex's output_tokens already include the reasoning tokens: keep them
        // apart so that output + reasoning is what the tool reported.
        turn.outputTokens = std::max<std::int64_t>(saturatingSub(line.output, line.reasoning), 0);
        turn.reasoningTokens = std::max<std::int64_t>(line.reasoning, 0);
        // These are indices into state.strings, so the turn can be read only together with this
        // file's table, as summarize does.
        turn.projectName = state.projectName;
        turn.effort = state.effort;
        turn.sessionID = state.sessionID;
        state.turns.push_back(std::move(turn));
    }

    // Reuses its buffers from line to line. Each parse overwrites the results of the last, so a
    // worker must serve one thread at a time.
    od::parser m_parser;
};

}  // namespace

namespace {
// Declared here because the readers below call it before its definition. The default for
// `recycled` belongs on this first declaration, and read() relies on it.
CodexLogSummary summarize(const std::vector<std::shared_ptr<const CachedLog<CodexFileState>>>& records,
                          TurnList* recycled = nullptr);
}  // namespace

struct CodexLogReader::Impl {
    LogReaderCache<CodexFileState> logs;
};

CodexLogReader::CodexLogReader() : m_impl(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
CodexLogReader::~CodexLogReader() = default;

std::size_t CodexLogReader::cachedFileCount() const
{
    return m_impl->logs.size();
}

std::shared_ptr<const CodexLogSummary> CodexLogReader::read(const std::vector<std::string>& files,
                                                            LogScanOptions options)
{
    return std::make_shared<const CodexLogSummary>(
        summarize(m_impl->logs.refresh(files, [] { return CodexWorker{}; }, options)));
}

std::optional<CodexLogSummary> CodexLogReader::readIfChanged(const std::vector<std::string>& files, bool force,
                                                             LogScanOptions options, TurnList* recycled)
{
    const auto records = m_impl->logs.refreshIfChanged(files, force, [] { return CodexWorker{}; }, options);
    // Without a change nothing is merged, and `recycled` is left as it was.
    if (!records) {
        return std::nullopt;
    }
    return summarize(*records, recycled);
}

namespace {

// Merges the per-file results in list order. Turns are joined end to end, tool calls are added,
// peaks take the maximum, and the newest rate-limit report wins across files. Records that are
// null or have no result are skipped.
CodexLogSummary summarize(const std::vector<std::shared_ptr<const CachedLog<CodexFileState>>>& records,
                          TurnList* recycled)
{
    CodexLogSummary summary;
    if (recycled != nullptr) {
        summary.turns.recycle(*recycled);
    }
    std::optional<Instant> latestRateLimitTime;
    std::int64_t peakContext = 0;
    std::int64_t toolCalls = 0;
    std::vector<std::int64_t> latencies;
    std::size_t turnCount = 0;
    for (const auto& record : records) {
        if (const auto* state = record ? record->result() : nullptr) {
            turnCount += state->turns.size();
        }
    }
    summary.turns.reserve(turnCount);
    for (const auto& record : records) {
        const auto* state = record ? record->result() : nullptr;
        if (!state) {
            continue;
        }
        for (const auto& turn : state->turns) {
            summary.turns.add(turn, state->strings);
        }
        // Each latestSince asks what this file would have set had its lines followed those of the
        // earlier files. If their latest time is 10:00 and this file has windows from 12:00 and
        // 09:00, the one from 09:00 is out and 12:00 is taken. Without a match the earlier value
        // stays.
        if (const auto* window = state->primary.latestSince(latestRateLimitTime)) {
            summary.primaryRateWindow = *window;
        }
        if (const auto* window = state->secondary.latestSince(latestRateLimitTime)) {
            summary.secondaryRateWindow = *window;
        }
        if (const auto* plan = state->planType.latestSince(latestRateLimitTime)) {
            summary.planType = *plan;
        }
        if (const auto* flag = state->spendControlReached.latestSince(latestRateLimitTime)) {
            summary.spendControlReached = *flag;
        }
        if (const auto* balance = state->balance.latestSince(latestRateLimitTime)) {
            summary.balanceUSD = *balance;
        }
        // Moved on only after the five lookups above. Done first, it would hold this file's
        // reports against its own latest time and drop, for example, a plan logged before the last
        // window.
        if (state->latestRateLimitTime && (!latestRateLimitTime || *state->latestRateLimitTime > *latestRateLimitTime)) {
            latestRateLimitTime = state->latestRateLimitTime;
        }
        peakContext = std::max(peakContext, state->peakContext);
        if (state->modelContextWindow) {
            summary.modelContextWindow = std::max(summary.modelContextWindow.value_or(0), *state->modelContextWindow);
        }
        toolCalls = saturatingAdd(toolCalls, state->toolCalls);
        latencies.insert(latencies.end(), state->latencies.begin(), state->latencies.end());
    }
    // The turns name their texts by index into tables that the records own, so the list holds on
    // to the records even if the cache later lets them go.
    summary.turns.keep(std::make_shared<const std::vector<std::shared_ptr<const CachedLog<CodexFileState>>>>(records));
    if (peakContext > 0) {
        summary.peakContextTokens = peakContext;
    }
    if (toolCalls > 0) {
        summary.toolCallCount = toolCalls;
    }
    if (!latencies.empty()) {
        // nth_element puts only the middle value in place, which is cheaper than a full sort. For
        // an even count this is the upper of the two middle values: 100, 200, 300, 400 gives 300.
        const auto middle = latencies.begin() + static_cast<std::ptrdiff_t>(latencies.size() / 2);
        std::nth_element(latencies.begin(), middle, latencies.end());
        summary.medianTurnLatencyMs = *middle;
    }

    return summary;
}

}  // namespace

}  // namespace tallyglass

namespace tallyglass {

ProviderUsageSnapshot scanCodex(const LocalProviderScanner& scanner, const ProviderDetectionResult& detection,
                                Instant now, std::stop_token stop)
{
    constexpr std::chrono::seconds lookBack{3'024'000};  // 35 days
    const FileListing listing = listFiles(scanner.codexSessionsDirectory(), {"jsonl"}, now - lookBack);
    if (listing.recent.empty()) {
        return ProviderUsageSnapshot::empty(
            LLMProviderKind::codex, now,
            detection.isDetected ? ProviderStatus::detectedNoUsage : ProviderStatus::notDetected,
            joinedSources(detection.detectedSources, "Not detected"),
            detection.isDetected ? std::optional<std::string>("No recent Codex session logs found in ~/.codex/sessions.")
                                 : std::nullopt,
            std::nullopt);
    }
    auto& caches = scanner.readerCaches();
    // The slot's input and memo outlive this call and are shared between scans, so the lock is
    // held until aggregate() has returned.
    const std::lock_guard lock(caches.codexSlot.mutex);
    UsageAggregationInput& input = caches.codexSlot.input;
    LogScanOptions options;
    options.stamps = &listing.stamps;
    options.scanTime = now;
    options.stop = std::move(stop);
    // When nothing changed there is no summary, and input keeps the values of the previous scan.
    // The turns are not moved here; they are left to the slot's refresh.
    if (auto summary = caches.codexSlot.refresh([&](bool force, TurnList* recycled) {
            return caches.codex.readIfChanged(listing.recent, force, options, recycled);
        })) {
        input.primaryRateWindow = std::move(summary->primaryRateWindow);
        input.secondaryRateWindow = std::move(summary->secondaryRateWindow);
        input.balanceUSD = summary->balanceUSD;
        input.planType = std::move(summary->planType);
        input.spendControlReached = summary->spendControlReached;
        input.peakContextTokens = summary->peakContextTokens;
        input.modelContextWindow = summary->modelContextWindow;
        input.toolCallCount = summary->toolCallCount;
        input.medianTurnLatencyMs = summary->medianTurnLatencyMs;
    }
    // Set on each scan, since the detection and the time can change while the logs do not.
    input.provider = LLMProviderKind::codex;
    input.detection = detection;
    input.now = now;
    return aggregate(input, caches.codexSlot.memo);
}

}  // namespace tallyglass
