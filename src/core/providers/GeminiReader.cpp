/*
 * Collects Gemini turns from chat logs and a telemetry file, and rate windows and model names from
 * the output of a command. GeminiWorker hands each file to ChatWorker or TelemetryReader by its
 * path; both fill a GeminiFileState, which the reader's cache keeps. summarize walks the records
 * in order and merges entries with the same identifier, the later one winning, which is why the
 * telemetry file is added after the chats. scanGemini runs the command, lists the chats, and
 * updates the slot's shared input under its lock before aggregating.
 */
#include "core/providers/GeminiReader.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_map>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/model/Errors.hpp"
#include "core/model/Numbers.hpp"
#include "core/providers/LocalProviderScanner.hpp"
#include "core/providers/LogJson.hpp"
#include "core/providers/ProviderReaders.hpp"
#include "core/providers/ReaderCaches.hpp"
#include "core/providers/ScannerFiles.hpp"
#include "core/providers/UsageAggregation.hpp"

namespace tallyglass {

namespace {

namespace sd = simdjson::dom;
namespace jd = logjson::dom;

// One model call as a file's cache keeps it; its model name and identifier
// live in the block that holds it.
struct GeminiEntry {
    StoredTurn turn;
    // Computed once when the entry is added, so that each merge can look the identifier up without
    // hashing it again.
    std::size_t idHash = 0;
    std::size_t idOffset = 0;
    std::size_t idLength = 0;  // 0: an anonymous turn
};

// Entries and the texts they name, stored flat: a cache holds tens of
// thousands of them, and every change walks them all again to merge and
// aggregate.
class EntryBlock {
public:
    // Negative counts are stored as 0. An empty id leaves idLength at 0, which summarize takes as
    // a turn that cannot be matched with another.
    void add(Instant time, std::string_view model, std::int64_t input, std::int64_t cached, std::int64_t output,
             std::int64_t thoughts, std::string_view id)
    {
        GeminiEntry entry;
        entry.turn.timestampMs = time.time_since_epoch().count();
        entry.turn.model = m_strings.intern(model);
        entry.turn.inputTokens = std::max<std::int64_t>(input, 0);
        entry.turn.cachedInputTokens = std::max<std::int64_t>(cached, 0);
        entry.turn.outputTokens = std::max<std::int64_t>(output, 0);
        entry.turn.reasoningTokens = std::max<std::int64_t>(thoughts, 0);
        if (!id.empty()) {
            entry.idHash = std::hash<std::string_view>{}(id);
            entry.idOffset = m_ids.size();
            entry.idLength = id.size();
            m_ids.append(id);
        }
        m_entries.push_back(entry);
    }

    // `entry` of `block`, its texts copied here.
    void addFrom(const EntryBlock& block, const GeminiEntry& entry)
    {
        // The model index and the id offset refer to the other block's texts and have to be redone
        // for this one. The hash and the length depend on the identifier alone and are copied as
        // they are.
        GeminiEntry copy = entry;
        copy.turn.model = m_strings.intern(block.model(entry));
        copy.idOffset = m_ids.size();
        m_ids.append(block.id(entry));
        m_entries.push_back(copy);
    }

    // Entries and texts go together, since the entries refer into the texts. Unlike release(),
    // this keeps the vector's memory for refilling.
    void clear()
    {
        m_entries.clear();
        m_strings = {};
        m_ids.clear();
    }

    // Empties the block and hands its memory back.
    void release() { *this = EntryBlock{}; }

    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    [[nodiscard]] bool empty() const { return m_entries.empty(); }
    [[nodiscard]] const TurnStrings& strings() const { return m_strings; }
    [[nodiscard]] std::string_view model(const GeminiEntry& entry) const
    {
        return m_strings.view(entry.turn.model).value_or(std::string_view{});
    }
    // The view is good until the next add, which may move the text.
    [[nodiscard]] std::string_view id(const GeminiEntry& entry) const
    {
        return std::string_view(m_ids).substr(entry.idOffset, entry.idLength);
    }

    // Calls `onEntry(entry, block)` for each entry in order.
    template <class F>
    void forEach(F&& onEntry) const
    {
        for (const auto& entry : m_entries) {
            onEntry(entry, *this);
        }
    }

private:
    std::vector<GeminiEntry> m_entries;
    TurnStrings m_strings;
    std::string m_ids;
};

// How far the telemetry file has been read. The Gemini CLI writes its records
// one after another, each pretty-printed over many lines, so a record may
// span lines; a file holding a single value is read as one document instead.
struct TelemetryProgress {
    std::string pending;  // a value spread over lines, read so far
    // Brackets of `pending` that are still open; the value ends when this returns to 0.
    std::uint32_t depth = 0;
    bool inString = false;
    EntryBlock pendingLineRecords;  // lines of `pending` that are records by themselves
    // The first value is held, read both ways, until the file shows it is not
    // the whole document.
    bool firstHeld = false;
    bool anyValue = false;  // a value, or anything else, has been read
    // Only one of the two readings counts in the end. A lone {"events": [a, b]} gives a and b
    // through the first; once something follows it, the object counts as one record by itself
    // through the second.
    EntryBlock firstAsDocument;
    EntryBlock firstAsRecord;
};

// A file's entries in file order, appended only. Full blocks are shared
// between copies, so that resuming a long telemetry file after an append
// copies one open block, not everything read before.
class EntryLog {
public:
    void add(Instant time, std::string_view model, std::int64_t input, std::int64_t cached, std::int64_t output,
             std::int64_t thoughts, std::string_view id)
    {
        m_open.add(time, model, input, cached, output, thoughts, id);
        sealIfFull();
    }

    // Checks for a full block after each entry, so a long source is split at the same size as
    // single additions.
    void append(const EntryBlock& block)
    {
        block.forEach([&](const GeminiEntry& entry, const EntryBlock& from) {
            m_open.addFrom(from, entry);
            sealIfFull();
        });
    }

    // Calls `onEntry(entry, block)` for each entry in order.
    template <class F>
    void forEach(F&& onEntry) const
    {
        for (const auto& block : m_sealed) {
            block->forEach(onEntry);
        }
        m_open.forEach(onEntry);
    }

private:
    // With 2500 entries there are two sealed blocks and 452 entries in the open one, and a copy of
    // the log duplicates only these 452.
    static constexpr std::size_t kBlock = 1024;

    void sealIfFull()
    {
        // The open block grows as it fills: most chats hold a few entries,
        // and a full block's room for each would spread them over the heap.
        if (m_open.size() >= kBlock) {
            // Sealed blocks are const because copies of the log share them. The release() that
            // follows brings the moved-from block back to a known empty state.
            m_sealed.push_back(std::make_shared<const EntryBlock>(std::move(m_open)));
            m_open.release();
        }
    }

    std::vector<std::shared_ptr<const EntryBlock>> m_sealed;
    EntryBlock m_open;
};

struct GeminiFileState {
    EntryLog entries;  // file order
    TelemetryProgress telemetry;
    // An entry was dated with the file's modification time. An append changes that time, so
    // resuming would keep a date that no longer holds.
    bool datedByFile = false;

    [[nodiscard]] bool resumable() const { return !datedByFile; }

    // Calls `onEntry(entry, block)` for each entry the file contributes, in
    // file order.
    template <class F>
    void eachEntry(F&& onEntry) const
    {
        // Chooses between the readings of the first value without changing the state, since more
        // may be appended later. With nothing after it, the value is the whole document; with an
        // unfinished value after it, it counts as a record. `entries` is empty as long as the
        // first value is held.
        if (telemetry.firstHeld && telemetry.pending.empty()) {
            telemetry.firstAsDocument.forEach(onEntry);
            return;
        }
        if (telemetry.firstHeld) {
            telemetry.firstAsRecord.forEach(onEntry);
        }
        entries.forEach(onEntry);
        if (!telemetry.pending.empty()) {
            // An unfinished value: its lines as lines.
            telemetry.pendingLineRecords.forEach(onEntry);
        }
    }
};

std::optional<std::int64_t> integerMember(sd::object object, std::string_view key)
{
    const auto member = jd::member(object, key);
    return member ? jd::integer(*member) : std::nullopt;
}

// Gives nothing when the member is missing or not text. The view borrows from the parsed document
// and does not outlast the parser's next parse.
std::optional<std::string_view> stringMember(sd::object object, std::string_view key)
{
    const auto member = jd::member(object, key);
    return member ? jd::string(*member) : std::nullopt;
}

// The first of `keys` whose value is an integer, else 0.
std::int64_t firstInteger(sd::object object, std::initializer_list<std::string_view> keys)
{
    // An integer 0 also ends the search: input_token_count 0 with prompt_token_count 50 gives 0.
    // Only a missing or non-integer value moves on to the next key.
    for (const auto key : keys) {
        if (const auto value = integerMember(object, key)) {
            return *value;
        }
    }
    return 0;
}

// Stops at the limits instead of wrapping, so huge counts cannot turn negative and fail the
// callers' check for a sum below 1.
std::int64_t sumOf(std::initializer_list<std::int64_t> counts)
{
    std::int64_t sum = 0;
    for (const auto count : counts) {
        sum = saturatingAdd(sum, count);
    }
    return sum;
}

// `Sink` is an EntryLog or an EntryBlock.
template <class Sink>
void recordChatMessage(sd::object message, Sink& into, bool& datedByFile, const LogFileContext& context)
{
    sd::object tokens;
    const auto tokensValue = jd::member(message, "tokens");
    // get() returns an error code, so a true value here means that `tokens` is not an object.
    if (!tokensValue || tokensValue->get_object().get(tokens)) {
        return;
    }
    // Only a type that names another sender rules the message out. One without a type is judged by
    // its counts alone.
    if (const auto type = stringMember(message, "type")) {
        if (*type != "gemini" && *type != "model" && *type != "assistant") {
            return;
        }
    }
    const auto input = integerMember(tokens, "input").value_or(0);
    const auto output = integerMember(tokens, "output").value_or(0);
    const auto cached = integerMember(tokens, "cached").value_or(0);
    const auto thoughts = integerMember(tokens, "thoughts").value_or(0);
    if (sumOf({input, output, cached, thoughts}) < 1) {
        return;
    }
    std::optional<Instant> time;
    if (const auto value = jd::member(message, "timestamp")) {
        time = jd::timestamp(*value);
    }
    if (!time) {
        // The entry still counts without a readable time, but the flag records that its date
        // depends on the file.
        time = context.modifiedAt;
        datedByFile = true;
    }
    const auto model = stringMember(message, "model");
    const auto id = stringMember(message, "id");
    into.add(*time, model.value_or("gemini"), input, cached, output, thoughts, id.value_or(std::string_view{}));
}

// Adds an entry for a telemetry record that looks like a model response with token counts. Most
// fields are looked up both in the record and in its `attributes`, so flat and nested records work
// alike.
template <class Sink>
void recordTelemetryObject(sd::object record, Sink& into, bool& datedByFile, const LogFileContext& context)
{
    // Without a nested object the record itself plays the part of the attributes, so the lookups
    // below need no special case.
    sd::object attributes = record;
    if (const auto value = jd::member(record, "attributes")) {
        sd::object nested;
        if (!value->get_object().get(nested)) {
            attributes = nested;
        }
    }
    auto name = stringMember(record, "name");
    if (!name) {
        name = stringMember(record, "event.name");
    }
    if (!name) {
        name = stringMember(attributes, "event.name");
    }
    // A record with a name must have "api_response" somewhere in it. One without a name passes and
    // is judged by its counts.
    if (name && name->find("api_response") == std::string_view::npos) {
        return;
    }
    const auto input = firstInteger(attributes, {"input_token_count", "prompt_token_count"});
    const auto output = firstInteger(attributes, {"output_token_count", "candidates_token_count"});
    const auto cached = firstInteger(attributes, {"cached_content_token_count", "cached_token_count"});
    const auto thoughts = firstInteger(attributes, {"thoughts_token_count"});
    if (sumOf({input, output, cached, thoughts}) < 1) {
        return;
    }
    auto model = stringMember(attributes, "model");
    if (!model) {
        model = stringMember(record, "model");
    }
    // The first member that is present is the one used. If it cannot be read as a time, the others
    // are not tried and the file's time is taken.
    std::optional<sd::element> timeValue = jd::member(record, "timestamp");
    if (!timeValue) {
        timeValue = jd::member(attributes, "timestamp");
    }
    if (!timeValue) {
        timeValue = jd::member(record, "time");
    }
    std::optional<Instant> time = timeValue ? jd::timestamp(*timeValue) : std::nullopt;
    if (!time) {
        time = context.modifiedAt;
        datedByFile = true;
    }
    // By this identifier summarize matches the record with the same call in a chat. With neither
    // field the turn is anonymous and is counted as it is.
    auto id = stringMember(record, "id");
    if (!id) {
        id = stringMember(attributes, "response_id");
    }
    into.add(*time, model.value_or("gemini"), input, cached, output, thoughts, id.value_or(std::string_view{}));
}

// Every element of `array` is an object; a list with anything else counts as
// no list at all.
bool allObjects(sd::array array)
{
    // An empty array passes, so it counts as a list with nothing in it.
    for (const auto element : array) {
        if (!element.is_object()) {
            return false;
        }
    }
    return true;
}

std::optional<sd::array> objectArray(std::optional<sd::element> value)
{
    sd::array array;
    if (!value || value->get_array().get(array) || !allObjects(array)) {
        return std::nullopt;
    }
    return array;
}

// The array must have passed allObjects, as those from objectArray have: value_unsafe() does not
// check the type.
template <class F>
void eachObject(sd::array array, F&& onObject)
{
    for (const auto element : array) {
        onObject(element.get_object().value_unsafe());
    }
}

// Reads chats in two shapes, one message per line or one document, through the same
// recordChatMessage.
class ChatWorker {
public:
    void start(GeminiFileState&, const LogFileContext&) const {}

    [[nodiscard]] bool wholeDocument(const LogFileContext& context) const
    {
        // Only the extension "jsonl", in upper or lower case, is read by line. "a.JSONL" is, while
        // "a.json" and a name without a dot are read whole.
        const auto dot = context.name.rfind('.');
        std::string extension(dot == std::string_view::npos ? std::string_view{} : context.name.substr(dot + 1));
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return extension != "jsonl";
    }

    void line(GeminiFileState& state, std::string_view text, const LogFileContext& context)
    {
        // A cheap text search spares the parse of lines without token counts. It may let through a
        // line that only mentions the word, which recordChatMessage then sorts out.
        if (text.find(R"("tokens")") == std::string_view::npos) {
            return;
        }
        sd::object message;
        // The false tells simdjson to read the text in place, which requires its padding bytes to
        // be readable after the end of the text.
        if (!m_parser.parse(text.data(), text.size(), false).get_object().get(message)) {
            recordChatMessage(message, state.entries, state.datedByFile, context);
        }
    }

    void document(GeminiFileState& state, std::string_view bytes, const LogFileContext& context)
    {
        sd::element root;
        // A document parses as a whole or not at all, so a half-written file adds nothing until it
        // is complete.
        if (m_parser.parse(bytes.data(), bytes.size(), false).get(root)) {
            return;
        }
        auto record = [&](sd::object message) {
            recordChatMessage(message, state.entries, state.datedByFile, context);
        };
        sd::object object;
        if (!root.get_object().get(object)) {
            // A `messages` list that holds anything but objects adds nothing at all; a root array
            // is held to the same rule below.
            if (const auto messages = objectArray(jd::member(object, "messages"))) {
                eachObject(*messages, record);
            }
            return;
        }
        if (const auto messages = objectArray(root)) {
            eachObject(*messages, record);
        }
    }

private:
    sd::parser m_parser;
};

// The records of a telemetry file that is one JSON document.
void telemetryDocument(sd::element root, EntryBlock& into, GeminiFileState& state, const LogFileContext& context)
{
    into.clear();
    bool dated = false;
    auto record = [&](sd::object object) { recordTelemetryObject(object, into, dated, context); };
    sd::object object;
    // Tries `events`, then `metrics`, then the object itself as one record. An empty `events` is
    // still a list, so it gives no records and ends the search.
    if (!root.get_object().get(object)) {
        if (const auto events = objectArray(jd::member(object, "events"))) {
            eachObject(*events, record);
        } else if (const auto metrics = objectArray(jd::member(object, "metrics"))) {
            eachObject(*metrics, record);
        } else {
            record(object);
        }
    } else if (const auto records = objectArray(root)) {
        eachObject(*records, record);
    }
    state.datedByFile = state.datedByFile || dated;
}

// The result still points into the caller's buffer, so the padding that parsing in place needs
// remains behind it.
std::string_view trimmedView(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Reads the telemetry file line by line as a stream of JSON values: a line that
// is a whole object by itself is one (as in an exporter's one record per line),
// and a value spread over lines is gathered until its brackets close. A
// gathered value that does not parse, or is cut off by a line that starts a
// new record, is read line by line instead. Memory is bounded by the largest
// record, not the file.
class TelemetryReader {
public:
    void line(GeminiFileState& state, std::string_view text, const LogFileContext& context)
    {
        // Indentation is judged on the untrimmed line, because feed uses it to tell a new record
        // from an object nested in the gathered one. Blank lines are ignored, even inside a
        // gathered value.
        const auto content = trimmedView(text);
        if (!content.empty()) {
            feed(state, content, text.front() != ' ' && text.front() != '\t', context);
        }
    }

private:
    static constexpr std::size_t kKeptPendingBytes = std::size_t{64} << 10;

    // Takes one trimmed piece of text. With `{`, `"a": 1` and `}` on three lines, the first opens
    // a value at depth 1, the second is gathered, and the third brings the depth back to 0 and has
    // the value parsed. A piece that is a complete value goes straight to onValue.
    void feed(GeminiFileState& state, std::string_view content, bool atLineStart, const LogFileContext& context)
    {
        auto& progress = state.telemetry;
        const bool wholeObject = content.front() == '{' && content.back() == '}';
        if (!progress.pending.empty()) {
            // An indented `{}` is two characters long and holds no record, so it is not worth a
            // parse. At the start of a line it still marks a new record.
            if (wholeObject && (atLineStart || content.size() > 2)) {
                sd::element element;
                if (parseAlone(content, element) && element.is_object()) {
                    if (atLineStart) {
                        // A new record at the start of a line: the gathered one was cut off.
                        abandonPending(state);
                        // `element` lives in m_parser and is still valid here, because
                        // abandonPending parses nothing.
                        onValue(state, element, context);
                        return;
                    }
                    // Set aside in case the gathered value has to be abandoned. The same text is
                    // also gathered below, and if the whole value parses, these records are
                    // dropped so that they do not count twice.
                    recordTelemetryObject(element.get_object().value_unsafe(), progress.pendingLineRecords,
                                          state.datedByFile, context);
                }
            }
            continueValue(state, content, context);
            return;
        }
        // Matching ends do not prove a single value: `{"a":1} {"b":2}` fails to parse here and is
        // then split by continueValue.
        if (wholeObject || (content.front() == '[' && content.back() == ']')) {
            sd::element element;
            if (parseAlone(content, element)) {
                onValue(state, element, context);
                return;
            }
        }
        // Other text between values is dropped, but it shows that the file is not one document.
        if (content.front() != '{' && content.front() != '[') {
            setStray(state);
            return;
        }
        progress.depth = 0;
        progress.inString = false;
        continueValue(state, content, context);
    }

    // Goes on with the gathered value through `content`.
    void continueValue(GeminiFileState& state, std::string_view content, const LogFileContext& context)
    {
        auto& progress = state.telemetry;
        const auto end = scan(progress, content);
        if (end == std::string_view::npos) {
            progress.pending.append(content);
            progress.pending.push_back('\n');
            if (progress.inString) {
                // A line break inside a text: not JSON.
                abandonPending(state);
            }
            return;
        }
        progress.pending.append(content.substr(0, end));
        // closeValue has to empty `pending` before the rest is fed, or feed would take the rest as
        // part of the old value. The rest gets shorter each time, so the recursion ends.
        closeValue(state, context);
        const auto rest = trimmedView(content.substr(end));
        if (!rest.empty()) {
            feed(state, rest, false, context);
        }
    }

    // The offset just after the bracket that closes the value, or npos.
    static std::size_t scan(TelemetryProgress& progress, std::string_view text)
    {
        // Depth and inString live in `progress`, so a value can be followed from line to line.
        // Brackets inside texts are not counted.
        std::size_t i = 0;
        while (i < text.size()) {
            if (progress.inString) {
                // Texts are most of a record's bytes: skip to their end at once.
                const auto close = closingQuote(text, i);
                if (close == std::string_view::npos) {
                    return close;
                }
                progress.inString = false;
                i = close + 1;
                continue;
            }
            // The kinds of brackets are not matched: `[}` counts as closed and is left for the
            // parser to reject. Testing the depth before lowering it keeps the unsigned count from
            // wrapping.
            const char c = text[i++];
            if (c == '"') {
                progress.inString = true;
            } else if (c == '{' || c == '[') {
                ++progress.depth;
            } else if ((c == '}' || c == ']') && progress.depth > 0 && --progress.depth == 0) {
                return i;
            }
        }
        return std::string_view::npos;
    }

    // The offset of the quote that ends a text whose content starts at
    // `from`, or npos: a quote after an odd run of backslashes is escaped.
    static std::size_t closingQuote(std::string_view text, std::size_t from)
    {
        // In `a\"b"` the quote at offset 2 follows one backslash and is passed over, and the one
        // at 4 ends the text. In `x\\"` the two backslashes are an escaped backslash, so the quote
        // ends it.
        for (auto quote = text.find('"', from); quote != std::string_view::npos; quote = text.find('"', quote + 1)) {
            std::size_t slashes = 0;
            while (quote - slashes > from && text[quote - slashes - 1] == '\\') {
                ++slashes;
            }
            if (slashes % 2 == 0) {
                return quote;
            }
        }
        return std::string_view::npos;
    }

    void closeValue(GeminiFileState& state, const LogFileContext& context)
    {
        auto& progress = state.telemetry;
        sd::element element;
        // Here the true lets simdjson make a padded copy, since a std::string does not promise the
        // readable bytes it needs after the end.
        if (!m_parser.parse(progress.pending.data(), progress.pending.size(), true).get(element)) {
            onValue(state, element, context);
            // The parsed value covers the records that were noted line by line, so these are
            // thrown away without being added.
            resetPending(progress);
        } else {
            abandonPending(state);
        }
    }

    void abandonPending(GeminiFileState& state)
    {
        auto& progress = state.telemetry;
        // This comes first because it moves a held first value into `entries`, ahead of the
        // records appended next, which keeps file order.
        setStray(state);
        state.entries.append(progress.pendingLineRecords);
        resetPending(progress);
    }

    static void resetPending(TelemetryProgress& progress)
    {
        progress.pending.clear();
        // A usual record's room is kept for the next; an outsized one's is not.
        if (progress.pending.capacity() > kKeptPendingBytes) {
            progress.pending.shrink_to_fit();
        }
        progress.pendingLineRecords.clear();
        progress.depth = 0;
        progress.inString = false;
    }

    // The first value is read both ways and held. A later one proves that the file is a stream:
    // the first is then settled as a record, and objects from here on go straight into `entries`.
    // A later array adds nothing but still settles the first.
    void onValue(GeminiFileState& state, sd::element element, const LogFileContext& context)
    {
        auto& progress = state.telemetry;
        if (!progress.anyValue) {
            progress.anyValue = true;
            progress.firstHeld = true;
            telemetryDocument(element, progress.firstAsDocument, state, context);
            if (element.is_object()) {
                recordTelemetryObject(element.get_object().value_unsafe(), progress.firstAsRecord, state.datedByFile,
                                      context);
            }
            return;
        }
        flushFirst(state);
        if (element.is_object()) {
            recordTelemetryObject(element.get_object().value_unsafe(), state.entries, state.datedByFile, context);
        }
    }

    static void setStray(GeminiFileState& state)
    {
        // With this set, a value that comes later is no longer a candidate for the whole document.
        state.telemetry.anyValue = true;
        flushFirst(state);
    }

    static void flushFirst(GeminiFileState& state)
    {
        auto& progress = state.telemetry;
        if (!progress.firstHeld) {
            return;
        }
        progress.firstHeld = false;
        // Nothing has been added before the first value.
        state.entries.append(progress.firstAsRecord);
        // Released rather than cleared, because this state does not fill the two blocks again.
        progress.firstAsRecord.release();
        progress.firstAsDocument.release();
    }

    bool parseAlone(std::string_view text, sd::element& element)
    {
        // Lines come from the line reader with readable padding after them.
        return !m_parser.parse(text.data(), text.size(), false).get(element);
    }

    sd::parser m_parser;
};

std::string trimmed(std::string_view text, std::string_view blanks)
{
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

// The unsigned char matters: tolower is undefined for the negative values that a plain char can
// give for bytes outside ASCII.
std::string lowercased(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

// Follows command.data.groups and makes a window of each bucket with a readable
// remaining_fraction. Groups keep their order and each group's 5h bucket comes first, which
// matters because scanGemini gives the first two windows a special place.
std::vector<ProviderRateWindow> parseAntigravityUsageJSON(std::string_view output)
{
    const simdjson::padded_string padded(output);
    sd::parser parser;
    sd::object root;
    sd::object command;
    sd::object data;
    sd::array groups;
    // Each step needs the object found by the one before, and || stops at the first error. Any
    // failure gives an empty list.
    if (parser.parse(padded).get_object().get(root) || root["command"].get_object().get(command)
        || command["data"].get_object().get(data) || data["groups"].get_array().get(groups) || !allObjects(groups)) {
        return {};
    }
    std::vector<ProviderRateWindow> windows;
    for (const auto groupElement : groups) {
        const sd::object group = groupElement.get_object().value_unsafe();
        const std::string name(stringMember(group, "name").value_or(""));
        const std::string lowered = lowercased(name);
        std::string groupLabel;
        // Gemini is tested first, so a group that names both Gemini and GPT gets the Gemini label.
        if (lowered.find("gemini") != std::string::npos) {
            groupLabel = "Gemini";
        } else if (lowered.find("claude") != std::string::npos || lowered.find("gpt") != std::string::npos) {
            groupLabel = "Claude & GPT";
        } else {
            groupLabel = name.empty() ? "Quota" : name;
        }
        const auto buckets = objectArray(jd::member(group, "buckets"));
        if (!buckets) {
            continue;
        }
        std::vector<sd::object> ordered;
        eachObject(*buckets, [&](sd::object bucket) { ordered.push_back(bucket); });
        auto windowText = [](sd::object bucket) { return stringMember(bucket, "window").value_or(""); };
        // 5h goes first and the rest follow by text: weekly, daily, 5h becomes 5h, daily, weekly.
        // Buckets with the same window keep their order.
        std::stable_sort(ordered.begin(), ordered.end(), [&](sd::object a, sd::object b) {
            const auto wa = windowText(a);
            const auto wb = windowText(b);
            if ((wa == "5h") != (wb == "5h")) {
                return wa == "5h";
            }
            return wa < wb;
        });
        for (const auto bucket : ordered) {
            const auto fractionValue = jd::member(bucket, "remaining_fraction");
            const auto remaining = fractionValue ? jd::number(*fractionValue) : std::nullopt;
            if (!remaining) {
                continue;
            }
            ProviderRateWindow window;
            const std::string kind = lowercased(windowText(bucket));
            std::string windowLabel;
            if (kind == "5h") {
                windowLabel = "5h";
                window.windowMinutes = 300;
            } else if (kind == "weekly") {
                windowLabel = "Weekly";
                window.windowMinutes = 10080;
            } else {
                // Another kind of window is labelled with the bucket's name or, failing that, its
                // window text. Its length is not worked out and stays 0.
                windowLabel = std::string(stringMember(bucket, "name").value_or(kind));
                window.windowMinutes = 0;
            }
            // A remaining fraction of 0.25 gives 75 percent used. A fraction of 1.2 would give -20
            // and is held at 0.
            window.usedPercent = std::clamp((1.0 - *remaining) * 100.0, 0.0, 100.0);
            if (const auto reset = stringMember(bucket, "reset_time")) {
                window.resetsAt = parseInternetDateTime(*reset, FractionalSeconds::optional);
            }
            window.label = trimmed(groupLabel + " " + windowLabel, " \t");
            windows.push_back(std::move(window));
        }
    }
    return windows;
}

namespace {

struct CodePoint {
    UChar32 value;
    std::size_t begin;
    std::size_t end;
};

// Splits the text into code points with their byte ranges, so that the caller can cut the original
// bytes. ICU counts offsets in 32 bits, hence the cap on the length, and U8_NEXT itself moves
// `offset` on, which ends the loop.
std::vector<CodePoint> codePoints(std::string_view text)
{
    std::vector<CodePoint> out;
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t offset = 0;
    while (offset < length) {
        const auto begin = static_cast<std::size_t>(offset);
        UChar32 value = 0;
        U8_NEXT(bytes, offset, length, value);
        out.push_back(CodePoint{value, begin, static_cast<std::size_t>(offset)});
    }
    return out;
}

bool isModelCharacter(UChar32 c)
{
    return u_isalpha(c) || u_isdigit(c) || c == '-' || c == '.' || c == '_' || c == '/';
}

}  // namespace

// Takes the first word of each line as a model name and ignores what follows it. Each name is
// returned once, in order of first appearance. Output that is not valid UTF-8 gives none.
std::vector<std::string> parseAntigravityModelsOutput(std::string_view output)
{
    std::vector<std::string> models;
    if (!isValidUtf8(output)) {
        return models;
    }
    forEachLine(output, [&](std::string_view rawLine) {
        const auto points = codePoints(rawLine);
        std::size_t first = 0;
        while (first < points.size() && u_isUWhiteSpace(points[first].value)) {
            ++first;
        }
        std::size_t last = points.size();
        while (last > first && u_isUWhiteSpace(points[last - 1].value)) {
            --last;
        }
        if (first == last) {
            return;
        }
        const std::string_view line =
            rawLine.substr(points[first].begin, points[last - 1].end - points[first].begin);
        if (line.starts_with("Available") || line.starts_with("ID") || line.starts_with("---")) {
            return;
        }
        std::size_t tokenEnd = first;
        bool allowed = true;
        // points[first] is not white space, so this runs at least once and points[tokenEnd - 1]
        // below is valid.
        while (tokenEnd < last && !u_isUWhiteSpace(points[tokenEnd].value)) {
            allowed = allowed && isModelCharacter(points[tokenEnd].value);
            ++tokenEnd;
        }
        const std::string token(rawLine.substr(points[first].begin, points[tokenEnd - 1].end - points[first].begin));
        // Asking for a dash or slash weeds out ordinary words: "some-model-1  ready" gives
        // "some-model-1", while "Loading models" gives nothing.
        if (!allowed || token.find_first_of("-/") == std::string::npos) {
            return;
        }
        if (std::find(models.begin(), models.end(), token) == models.end()) {
            models.push_back(token);
        }
    });
    return models;
}

namespace {
using GeminiRecords = std::vector<std::shared_ptr<const CachedLog<GeminiFileState>>>;
}  // namespace

// Chats and the telemetry file go through one cache and one pool of threads:
// the telemetry file, last in the list, is read beside the chats and resumed
// after an append like any log.
class GeminiWorker {
public:
    // Only the pointer is kept, so the path has to outlive the worker.
    explicit GeminiWorker(const std::string* telemetryPath) : m_telemetryPath(telemetryPath) {}

    void start(GeminiFileState&, const LogFileContext&) const {}

    [[nodiscard]] bool wholeDocument(const LogFileContext& context) const
    {
        // The telemetry file is read by line whatever its extension, so that reading can resume in
        // the middle of a record.
        return !isTelemetry(context) && m_chats.wholeDocument(context);
    }

    void document(GeminiFileState& state, std::string_view bytes, const LogFileContext& context)
    {
        m_chats.document(state, bytes, context);
    }

    void line(GeminiFileState& state, std::string_view text, const LogFileContext& context)
    {
        if (isTelemetry(context)) {
            m_telemetry.line(state, text, context);
        } else {
            m_chats.line(state, text, context);
        }
    }

private:
    [[nodiscard]] bool isTelemetry(const LogFileContext& context) const { return context.path == *m_telemetryPath; }

    const std::string* m_telemetryPath;
    ChatWorker m_chats;
    TelemetryReader m_telemetry;
};

namespace {

// The merge's tables, kept for the next merge (see TurnList::recycle).
struct MergeScratch {
    // Held through a whole merge, since concurrent reads of one reader share these tables.
    std::mutex mutex;
    KeyIndex byID;
    std::vector<StoredTurnRef> keyed;
    std::vector<StoredTurnRef> anonymous;
};

}  // namespace

struct GeminiLogReader::Impl {
    LogReaderCache<GeminiFileState> logs;
    MergeScratch merge;

    // Refreshes the chats and the telemetry file through one cache. `onlyIfChanged` decides
    // whether unchanged files may give nothing or the records are returned regardless; `force`
    // matters only in the first case.
    std::optional<GeminiRecords> refresh(const std::vector<std::string>& chatFiles, const std::string& telemetryPath,
                                         bool onlyIfChanged, bool force, LogScanOptions options)
    {
        std::vector<std::string> paths = chatFiles;
        const bool withTelemetry = std::find(paths.begin(), paths.end(), telemetryPath) == paths.end();
        std::vector<std::optional<FileStamp>> stamps;
        if (withTelemetry) {
            paths.push_back(telemetryPath);
            // Stamps belong to paths by position, so the added telemetry path needs one of its own
            // at the end. A list of another length cannot be lined up and is not used.
            if (options.stamps != nullptr && options.stamps->size() == chatFiles.size()) {
                stamps = *options.stamps;
                stamps.push_back(statFile(telemetryPath));
                // `options` is this call's own copy, so pointing it at the local list does not
                // reach the caller.
                options.stamps = &stamps;
            } else {
                options.stamps = nullptr;
            }
        }
        auto makeWorker = [&telemetryPath] { return GeminiWorker{&telemetryPath}; };
        if (!onlyIfChanged) {
            return logs.refresh(paths, makeWorker, options);
        }
        return logs.refreshIfChanged(paths, force, makeWorker, options);
    }
};

GeminiLogReader::GeminiLogReader() : m_impl(std::make_unique<Impl>()) {}
GeminiLogReader::~GeminiLogReader() = default;

namespace {

// `records` holds the chats and then, when `withTelemetry`, the telemetry file.
GeminiLogSummary summarize(const GeminiRecords& records, MergeScratch& scratch, TurnList* recycled)
{
    // Counting first gives both tables room for the worst case, in which each entry has its own
    // identifier or none has one.
    std::size_t count = 0;
    for (const auto& record : records) {
        if (const auto* state = record ? record->result() : nullptr) {
            state->eachEntry([&](const GeminiEntry&, const EntryBlock&) { ++count; });
        }
    }
    const std::lock_guard lock(scratch.mutex);
    auto& keyed = scratch.keyed;
    auto& anonymous = scratch.anonymous;
    // References left by the last merge may point into records that no longer exist, so they are
    // dropped before anything is read.
    keyed.clear();
    anonymous.clear();
    reserveWithRoom(keyed, count);
    reserveWithRoom(anonymous, count);
    scratch.byID.reset(count);
    for (const auto& record : records) {
        const auto* state = record ? record->result() : nullptr;
        if (state == nullptr) {
            continue;
        }
        state->eachEntry([&](const GeminiEntry& entry, const EntryBlock& block) {
            const StoredTurnRef place{&entry.turn, &block.strings()};
            if (entry.idLength == 0) {
                anonymous.push_back(place);
                return;
            }
            // The index is the position in `keyed`, because that list grows exactly when an
            // identifier is new. Adding to one without the other would break this.
            const auto [index, inserted] = scratch.byID.find(block.id(entry), entry.idHash);
            if (inserted) {
                keyed.push_back(place);
            } else {
                // The later entry replaces the earlier one but keeps its place. If a chat gives a,
                // b and the telemetry file gives a again, the result is the telemetry's a, then b.
                keyed[index] = place;
            }
        });
    }
    GeminiLogSummary summary;
    if (recycled != nullptr) {
        summary.turns.recycle(*recycled);
    }
    summary.turns.reserve(keyed.size() + anonymous.size());
    // Turns with an identifier come first and anonymous ones after them, so the list as a whole is
    // not in file order.
    for (const auto place : keyed) {
        summary.turns.add(place);
    }
    for (const auto place : anonymous) {
        summary.turns.add(place);
    }
    // The references point into the records, so the list has to keep these alive for as long as it
    // is in use.
    summary.turns.keep(std::make_shared<const GeminiRecords>(records));
    return summary;
}

}  // namespace

std::shared_ptr<const GeminiLogSummary> GeminiLogReader::read(const std::vector<std::string>& chatFiles,
                                                              const std::string& telemetryPath,
                                                              LogScanOptions options)
{
    // With onlyIfChanged false the refresh returns the records themselves, so the optional holds a
    // value and can be dereferenced.
    return std::make_shared<const GeminiLogSummary>(
        summarize(*m_impl->refresh(chatFiles, telemetryPath, false, true, options), m_impl->merge, nullptr));
}

std::optional<GeminiLogSummary> GeminiLogReader::readIfChanged(const std::vector<std::string>& chatFiles,
                                                               const std::string& telemetryPath, bool force,
                                                               LogScanOptions options, TurnList* recycled)
{
    const auto records = m_impl->refresh(chatFiles, telemetryPath, true, force, options);
    if (!records) {
        return std::nullopt;
    }
    return summarize(*records, m_impl->merge, recycled);
}

}  // namespace tallyglass

namespace tallyglass {

// Combines the command's quota and models with the turns from the logs. The commands run before
// the slot's lock is taken, so a slow one does not keep another scan from the slot.
ProviderUsageSnapshot scanGemini(const LocalProviderScanner& scanner, const ProviderDetectionResult& detection,
                                 Instant now, std::stop_token stop)
{
    std::vector<ProviderRateWindow> windows;
    std::vector<std::string> models;
    if (const auto agy = scanner.findExecutable("agy")) {
        if (const auto output = scanner.commandRunner().run(*agy, {"usage", "--json"}, 6, stop)) {
            windows = parseAntigravityUsageJSON(*output);
        }
        if (const auto output = scanner.commandRunner().run(*agy, {"models"}, 3, stop)) {
            models = parseAntigravityModelsOutput(*output);
        }
        // A cancelled command may have left the windows or models empty. Throwing here keeps that
        // from being reported as if there were none.
        if (stop.stop_requested()) {
            throw CancellationError{};
        }
    }

    constexpr std::chrono::seconds lookBack{3'024'000};  // 35 days
    const auto chatFolder = scanner.homeDirectory() / ".gemini" / "tmp";
    FileListing listing = listFiles(chatFolder, {"jsonl", "json"}, now - lookBack);
    std::vector<std::string> chats;
    std::vector<std::optional<FileStamp>> stamps;
    for (std::size_t i = 0; i < listing.recent.size(); ++i) {
        // Files outside a chats folder are left out. Paths and stamps are pushed together, because
        // the reader matches them by position.
        if (listing.recent[i].find("/chats/") != std::string::npos) {
            chats.push_back(std::move(listing.recent[i]));
            stamps.push_back(listing.stamps[i]);
        }
    }
    LogScanOptions options;
    options.stamps = &stamps;
    options.scanTime = now;
    options.stop = std::move(stop);
    // Taken from the listing as it came, not from the chats picked out of it above.
    const auto lastActivity = notAfter(listing.latestModification, now);
    auto& caches = scanner.readerCaches();
    const std::lock_guard lock(caches.geminiSlot.mutex);
    UsageAggregationInput& input = caches.geminiSlot.input;
    const auto telemetryPath = (scanner.homeDirectory() / ".gemini" / "telemetry.json").string();
    (void)caches.geminiSlot.refresh([&](bool force, TurnList* recycled) {
        return caches.gemini.readIfChanged(chats, telemetryPath, force, options, recycled);
    });

    // Quota windows alone are enough for a full snapshot. Only with neither turns nor windows is
    // the result empty.
    if (input.turns.empty() && windows.empty()) {
        return ProviderUsageSnapshot::empty(
            LLMProviderKind::gemini, now,
            detection.isDetected ? ProviderStatus::detectedNoUsage : ProviderStatus::notDetected,
            joinedSources(detection.detectedSources, "Not detected"),
            detection.isDetected
                ? std::optional<std::string>(
                      "Detected locally; no recent Antigravity quota or Gemini chat/telemetry logs found.")
                : std::nullopt,
            lastActivity);
    }
    input.provider = LLMProviderKind::gemini;
    input.detection = detection;
    // The parser's order decides the roles: the first window is primary, the second secondary, and
    // the rest are additional.
    input.primaryRateWindow = windows.empty() ? std::nullopt : std::optional(windows[0]);
    input.secondaryRateWindow = windows.size() > 1 ? std::optional(windows[1]) : std::nullopt;
    // Taking the smaller of the size and 2 keeps the start of the range valid. With one window it
    // starts at the end and copies nothing; with three it copies the last.
    input.additionalRateWindows.assign(windows.begin() + std::min<std::ptrdiff_t>(std::ssize(windows), 2), windows.end());
    input.availableModels = std::move(models);
    input.lastActivityAt = lastActivity;
    input.now = now;
    return aggregate(input, caches.geminiSlot.memo);
}

}  // namespace tallyglass
