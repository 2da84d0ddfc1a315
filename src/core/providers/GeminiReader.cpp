#include "core/providers/GeminiReader.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_map>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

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

struct GeminiEntry {
    std::optional<std::string> id;  // absent: an anonymous turn
    ParsedTurn turn;
};

struct GeminiFileState {
    std::vector<GeminiEntry> entries;  // file order
    bool datedByFile = false;

    [[nodiscard]] bool resumable() const { return !datedByFile; }
};

std::optional<std::int64_t> integerMember(sd::object object, std::string_view key)
{
    const auto member = jd::member(object, key);
    return member ? jd::integer(*member) : std::nullopt;
}

std::optional<std::string_view> stringMember(sd::object object, std::string_view key)
{
    const auto member = jd::member(object, key);
    return member ? jd::string(*member) : std::nullopt;
}

// The first of `keys` whose value is an integer, else 0.
std::int64_t firstInteger(sd::object object, std::initializer_list<std::string_view> keys)
{
    for (const auto key : keys) {
        if (const auto value = integerMember(object, key)) {
            return *value;
        }
    }
    return 0;
}

ParsedTurn makeTurn(Instant time, std::string model, std::int64_t input, std::int64_t cached, std::int64_t output,
                    std::int64_t thoughts)
{
    ParsedTurn turn;
    turn.timestamp = time;
    turn.model = std::move(model);
    turn.inputTokens = std::max<std::int64_t>(input, 0);
    turn.cachedInputTokens = std::max<std::int64_t>(cached, 0);
    turn.outputTokens = std::max<std::int64_t>(output, 0);
    turn.reasoningTokens = std::max<std::int64_t>(thoughts, 0);
    return turn;
}

std::int64_t sumOf(std::initializer_list<std::int64_t> counts)
{
    std::int64_t sum = 0;
    for (const auto count : counts) {
        sum = saturatingAdd(sum, count);
    }
    return sum;
}

void recordChatMessage(sd::object message, GeminiFileState& state, const LogFileContext& context)
{
    sd::object tokens;
    const auto tokensValue = jd::member(message, "tokens");
    if (!tokensValue || tokensValue->get_object().get(tokens)) {
        return;
    }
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
        time = context.modifiedAt;
        state.datedByFile = true;
    }
    const auto model = stringMember(message, "model");
    GeminiEntry entry{std::nullopt, makeTurn(*time, std::string(model.value_or("gemini")), input, cached, output,
                                             thoughts)};
    if (const auto id = stringMember(message, "id"); id && !id->empty()) {
        entry.id = std::string(*id);
    }
    state.entries.push_back(std::move(entry));
}

void recordTelemetryObject(sd::object record, GeminiFileState& state, const LogFileContext& context)
{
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
        state.datedByFile = true;
    }
    GeminiEntry entry{std::nullopt, makeTurn(*time, std::string(model.value_or("gemini")), input, cached, output,
                                             thoughts)};
    auto id = stringMember(record, "id");
    if (!id) {
        id = stringMember(attributes, "response_id");
    }
    if (id && !id->empty()) {
        entry.id = std::string(*id);
    }
    state.entries.push_back(std::move(entry));
}

// Every element of `array` is an object; a list with anything else counts as
// no list at all.
bool allObjects(sd::array array)
{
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

template <class F>
void eachObject(sd::array array, F&& onObject)
{
    for (const auto element : array) {
        onObject(element.get_object().value_unsafe());
    }
}

class ChatWorker {
public:
    void start(GeminiFileState&, const LogFileContext&) const {}

    [[nodiscard]] bool wholeDocument(const LogFileContext& context) const
    {
        const auto dot = context.name.rfind('.');
        std::string extension(dot == std::string_view::npos ? std::string_view{} : context.name.substr(dot + 1));
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return extension != "jsonl";
    }

    void line(GeminiFileState& state, std::string_view text, const LogFileContext& context)
    {
        if (text.find(R"("tokens")") == std::string_view::npos) {
            return;
        }
        sd::object message;
        if (!m_parser.parse(text.data(), text.size(), false).get_object().get(message)) {
            recordChatMessage(message, state, context);
        }
    }

    void document(GeminiFileState& state, std::string_view bytes, const LogFileContext& context)
    {
        sd::element root;
        if (m_parser.parse(bytes.data(), bytes.size(), false).get(root)) {
            return;
        }
        sd::object object;
        if (!root.get_object().get(object)) {
            if (const auto messages = objectArray(jd::member(object, "messages"))) {
                eachObject(*messages, [&](sd::object message) { recordChatMessage(message, state, context); });
            }
            return;
        }
        if (const auto messages = objectArray(root)) {
            eachObject(*messages, [&](sd::object message) { recordChatMessage(message, state, context); });
        }
    }

private:
    sd::parser m_parser;
};

// Records of a telemetry file that parses as one JSON document; false when
// it does not.
bool telemetryDocument(sd::parser& parser, std::string_view bytes, GeminiFileState& state,
                       const LogFileContext& context)
{
    sd::element root;
    if (parser.parse(bytes.data(), bytes.size(), false).get(root)) {
        return false;
    }
    sd::object object;
    if (!root.get_object().get(object)) {
        if (const auto events = objectArray(jd::member(object, "events"))) {
            eachObject(*events, [&](sd::object record) { recordTelemetryObject(record, state, context); });
        } else if (const auto metrics = objectArray(jd::member(object, "metrics"))) {
            eachObject(*metrics, [&](sd::object record) { recordTelemetryObject(record, state, context); });
        } else {
            recordTelemetryObject(object, state, context);
        }
    } else if (const auto records = objectArray(root)) {
        eachObject(*records, [&](sd::object record) { recordTelemetryObject(record, state, context); });
    }
    return true;
}

bool hasContent(std::string_view line)
{
    return line.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

// The telemetry file, read as one document when it is one and record by
// record per line otherwise. Exporters append one record per line, so the
// file is first streamed line by line: when its first line is a complete JSON
// value and more follows, the whole cannot be one document and is never held
// in memory at once.
std::shared_ptr<const CachedLog<GeminiFileState>> refreshTelemetry(LogScanCache<GeminiFileState>& cache,
                                                                   const std::string& path)
{
    const auto stamp = statFile(path);
    if (!stamp) {
        cache.update({}, {});
        return nullptr;
    }
    if (auto prior = cache.find(path); prior && prior->stamp == *stamp) {
        return prior;
    }
    const LogFileContext context{path, lastPathComponent(path), stamp->modifiedAt()};
    auto record = std::make_shared<CachedLog<GeminiFileState>>();
    record->stamp = *stamp;
    sd::parser parser;
    GeminiFileState byLine;
    std::size_t contentLines = 0;
    bool firstIsValue = false;
    auto onLine = [&](std::string_view text) {
        if (!hasContent(text)) {
            return;
        }
        ++contentLines;
        sd::element element;
        const bool parsed = !parser.parse(text.data(), text.size(), false).get(element);
        if (contentLines == 1) {
            firstIsValue = parsed;
        }
        sd::object object;
        if (parsed && !element.get_object().get(object)) {
            recordTelemetryObject(object, byLine, context);
        }
    };
    LogLineReader reader;
    const auto outcome = reader.read(path, 0, 0, onLine);
    if (!outcome.readable) {
        return nullptr;
    }
    record->readable = true;
    if (outcome.validUtf8) {
        if (!outcome.tail.empty()) {
            onLine(outcome.tail);
        }
        bool whole = false;
        if (contentLines > 0 && !(contentLines > 1 && firstIsValue)) {
            if (const auto bytes = reader.readWhole(path)) {
                whole = telemetryDocument(parser, *bytes, record->complete, context);
            }
        }
        if (!whole) {
            record->complete = std::move(byLine);
        }
    }
    cache.update({path}, {record});
    return record;
}

std::string trimmed(std::string_view text, std::string_view blanks)
{
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

std::string lowercased(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

std::vector<ProviderRateWindow> parseAntigravityUsageJSON(std::string_view output)
{
    const simdjson::padded_string padded(output);
    sd::parser parser;
    sd::object root;
    sd::object command;
    sd::object data;
    sd::array groups;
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
                windowLabel = std::string(stringMember(bucket, "name").value_or(kind));
                window.windowMinutes = 0;
            }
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
        while (tokenEnd < last && !u_isUWhiteSpace(points[tokenEnd].value)) {
            allowed = allowed && isModelCharacter(points[tokenEnd].value);
            ++tokenEnd;
        }
        const std::string token(rawLine.substr(points[first].begin, points[tokenEnd - 1].end - points[first].begin));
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

struct GeminiLogReader::Impl {
    LogScanCache<GeminiFileState> chats;
    LogScanCache<GeminiFileState> telemetry;
    std::mutex lastMutex;
    GeminiRecords lastChats;  // of the last readIfChanged
    GeminiRecords lastTelemetry;
};

GeminiLogReader::GeminiLogReader() : m_impl(std::make_unique<Impl>()) {}
GeminiLogReader::~GeminiLogReader() = default;

namespace {

GeminiLogSummary summarize(const GeminiRecords& chatRecords, const GeminiRecords& telemetryRecords)
{
    std::vector<const ParsedTurn*> keyed;
    std::unordered_map<std::string_view, std::size_t> byID;
    std::vector<const ParsedTurn*> anonymous;
    auto merge = [&](const GeminiFileState& state, std::vector<const ParsedTurn*>& anonymousInto) {
        for (const auto& entry : state.entries) {
            if (!entry.id) {
                anonymousInto.push_back(&entry.turn);
                continue;
            }
            const auto [it, inserted] = byID.try_emplace(*entry.id, keyed.size());
            if (inserted) {
                keyed.push_back(&entry.turn);
            } else {
                keyed[it->second] = &entry.turn;
            }
        }
    };
    for (const auto& record : chatRecords) {
        if (const auto* state = record ? record->result() : nullptr) {
            merge(*state, anonymous);
        }
    }
    std::vector<const ParsedTurn*> telemetryAnonymous;
    if (const auto* state = telemetryRecords.front() ? telemetryRecords.front()->result() : nullptr) {
        merge(*state, telemetryAnonymous);
    }
    anonymous.insert(anonymous.end(), telemetryAnonymous.begin(), telemetryAnonymous.end());

    GeminiLogSummary summary;
    summary.turns.reserve(keyed.size() + anonymous.size());
    for (const auto* turn : keyed) {
        summary.turns.push_back(*turn);
    }
    for (const auto* turn : anonymous) {
        summary.turns.push_back(*turn);
    }
    return summary;
}

}  // namespace

std::shared_ptr<const GeminiLogSummary> GeminiLogReader::read(const std::vector<std::string>& chatFiles,
                                                              const std::string& telemetryPath,
                                                              LogScanOptions options)
{
    const auto chatRecords = refreshLogs(m_impl->chats, chatFiles, [] { return ChatWorker{}; }, options);
    const GeminiRecords telemetryRecords{refreshTelemetry(m_impl->telemetry, telemetryPath)};
    return std::make_shared<const GeminiLogSummary>(summarize(chatRecords, telemetryRecords));
}

std::optional<GeminiLogSummary> GeminiLogReader::readIfChanged(const std::vector<std::string>& chatFiles,
                                                               const std::string& telemetryPath, bool force,
                                                               LogScanOptions options)
{
    auto chatRecords = refreshLogs(m_impl->chats, chatFiles, [] { return ChatWorker{}; }, options);
    GeminiRecords telemetryRecords{refreshTelemetry(m_impl->telemetry, telemetryPath)};
    {
        const std::lock_guard lock(m_impl->lastMutex);
        if (!force && chatRecords == m_impl->lastChats && telemetryRecords == m_impl->lastTelemetry) {
            return std::nullopt;
        }
        m_impl->lastChats = chatRecords;
        m_impl->lastTelemetry = telemetryRecords;
    }
    return summarize(chatRecords, telemetryRecords);
}

}  // namespace tallyglass

namespace tallyglass {

ProviderUsageSnapshot scanGemini(const LocalProviderScanner& scanner, const ProviderDetectionResult& detection,
                                 Instant now)
{
    std::vector<ProviderRateWindow> windows;
    std::vector<std::string> models;
    if (const auto agy = scanner.findExecutable("agy")) {
        if (const auto output = scanner.commandRunner().run(*agy, {"usage", "--json"}, 6)) {
            windows = parseAntigravityUsageJSON(*output);
        }
        if (const auto output = scanner.commandRunner().run(*agy, {"models"}, 3)) {
            models = parseAntigravityModelsOutput(*output);
        }
    }

    constexpr std::chrono::seconds lookBack{3'024'000};  // 35 days
    const auto chatFolder = scanner.homeDirectory() / ".gemini" / "tmp";
    FileListing listing = listFiles(chatFolder, {"jsonl", "json"}, now - lookBack);
    std::vector<std::string> chats;
    for (auto& path : listing.recent) {
        if (path.find("/chats/") != std::string::npos) {
            chats.push_back(std::move(path));
        }
    }
    const auto lastActivity = listing.latestModification;
    auto& caches = scanner.readerCaches();
    const std::lock_guard lock(caches.geminiSlot.mutex);
    UsageAggregationInput& input = caches.geminiSlot.input;
    if (auto summary = caches.gemini.readIfChanged(
            chats, (scanner.homeDirectory() / ".gemini" / "telemetry.json").string(), !caches.geminiSlot.ready)) {
        input.turns = std::move(summary->turns);
        caches.geminiSlot.ready = true;
    }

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
    input.primaryRateWindow = windows.empty() ? std::nullopt : std::optional(windows[0]);
    input.secondaryRateWindow = windows.size() > 1 ? std::optional(windows[1]) : std::nullopt;
    input.additionalRateWindows.assign(windows.begin() + std::min<std::ptrdiff_t>(std::ssize(windows), 2), windows.end());
    input.availableModels = std::move(models);
    input.lastActivityAt = lastActivity;
    input.now = now;
    return aggregate(input);
}

}  // namespace tallyglass
