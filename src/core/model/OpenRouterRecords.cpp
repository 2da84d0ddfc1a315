/*
 * Maps OpenRouter's key, credit, model and activity records to and from JSON and derives the
 * values the program needs from their raw fields. Decoding copies fields without judging their
 * size; the bounds checks are a separate step that runs on a decoded response and throws a
 * DecodingError naming the field. Prices and dates stay as the server's texts in the records and
 * are parsed on each call of an accessor. An unreadable text therefore gives an absent value when
 * asked for, not a failed decode.
 */
#include "core/model/OpenRouterRecords.hpp"

#include <cmath>

#include "core/model/Json.hpp"
#include "core/model/Numbers.hpp"

namespace tallyglass {

namespace {

// Scales a price text by a million, so "0.000003" becomes about 3. A missing, unreadable or
// overflowing text gives an absent price, which keeps it distinct from a free model's 0.
std::optional<double> perMillion(const std::optional<std::string>& text)
{
    if (!text) {
        return std::nullopt;
    }
    const auto value = parseDecimal(*text);
    if (!value) {
        return std::nullopt;
    }
    // A finite text near the top of the double range overflows once scaled;
    // an infinite price would compare as changed on every catalog refresh.
    const double scaled = *value * 1'000'000.0;
    if (!std::isfinite(scaled)) {
        return std::nullopt;
    }
    return scaled;
}

// Date-time first, then the first ten characters as a UTC day.
std::optional<Instant> dateTimeOrDay(const std::optional<std::string>& text)
{
    if (!text) {
        return std::nullopt;
    }
    // This order matters: the day reading looks only at the first ten characters, so it would
    // accept a full date-time as well and lose the time.
    if (auto instant = parseInternetDateTime(*text)) {
        return instant;
    }
    return parseDayPrefix(*text);
}

// Checks one figure, plain or optional, through the overloads of isAmountWithinBounds. An absent
// amount passes, exactly 1e12 passes, and NaN fails because its comparison is false. The key is
// the JSON name put into the error.
template <typename Amount> void requireWithinBounds(const Amount& amount, const char* key)
{
    if (!isAmountWithinBounds(amount)) {
        throw DecodingError(key, "is out of range");
    }
}

// A key's own reading and its row of the key list carry the same figures,
// each with its name in the response.
template <typename Key, typename Visit> void visitKeyFigures(const Key& v, Visit&& visit)
{
    // The throwing and the non-throwing check both walk this list, so a figure left out here is
    // checked by neither. The visitor has to accept optional amounts, such as the limits, as well
    // as plain ones.
    visit(v.limit, "limit");
    visit(v.limitRemaining, "limit_remaining");
    visit(v.usage, "usage");
    visit(v.usageDaily, "usage_daily");
    visit(v.usageWeekly, "usage_weekly");
    visit(v.usageMonthly, "usage_monthly");
    visit(v.byokUsage, "byok_usage");
    visit(v.byokUsageDaily, "byok_usage_daily");
    visit(v.byokUsageWeekly, "byok_usage_weekly");
    visit(v.byokUsageMonthly, "byok_usage_monthly");
}

template <typename Key>
void requireKeyFiguresWithinBounds(const Key& v)
{
    // The lambda is generic because the figures are of more than one type; the first one out of
    // range throws and ends the walk.
    visitKeyFigures(v, [](const auto& amount, const char* key) { requireWithinBounds(amount, key); });
}

void requireWithinBounds(const OpenRouterKeyData& v)
{
    requireKeyFiguresWithinBounds(v);
}

// Credits share no figures with keys, so their two totals are named here directly.
void requireWithinBounds(const OpenRouterCreditsData& v)
{
    requireWithinBounds(v.totalCredits, "total_credits");
    requireWithinBounds(v.totalUsage, "total_usage");
}

void requireWithinBounds(const OpenRouterAPIKey& v)
{
    requireKeyFiguresWithinBounds(v);
}

// Only the money amounts are bounded; token counts are left to the saturating sum in totalTokens.
void requireWithinBounds(const OpenRouterActivityItem& v)
{
    requireWithinBounds(v.byokUsageInference, "byok_usage_inference");
    requireWithinBounds(v.usage, "usage");
}

// The record overloads above must stay declared before this template. They are in an unnamed
// namespace, which argument-dependent lookup does not search, so a later overload would not be
// found for the elements.
template <typename T>
void requireWithinBounds(const std::vector<T>& list)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            requireWithinBounds(list[i]);
        } catch (const DecodingError& e) {
            // Rethrows with the element's position, so that an error in a long list can be traced
            // to its row. The first bad row ends the check, and an empty list passes.
            throw e.nested("[" + std::to_string(i) + "]");
        }
    }
}

// Adds the wrapper's own "data" level to the error. For a bad usage in the fourth activity row the
// error collects "usage", then "[3]", then "data" on its way out.
template <typename Wrapper>
void requireDataWithinBounds(const Wrapper& response)
{
    try {
        requireWithinBounds(response.data);
    } catch (const DecodingError& e) {
        throw e.nested("data");
    }
}

}  // namespace

// The same test as the throwing check, as a plain answer for one row, so a caller can judge a
// single key without giving up the whole list.
bool amountsAreWithinBounds(const OpenRouterAPIKey& key)
{
    bool within = true;
    // The walk cannot stop early, but once a figure fails, the flag stays false for the rest.
    visitKeyFigures(key,
                    [&within](const auto& amount, const char*) { within = within && isAmountWithinBounds(amount); });
    return within;
}

bool amountsAreWithinBounds(const OpenRouterActivityItem& row)
{
    // These are the two figures that the throwing overload for activity rows checks; the two must
    // be kept in step.
    return isAmountWithinBounds(row.usage) && isAmountWithinBounds(row.byokUsageInference);
}

// from_json applies no bounds, so a decoded response has to be passed through one of these before
// its amounts are summed. The models response has no overload, as its prices are texts.
void requireAmountsWithinBounds(const OpenRouterKeyResponse& response) { requireDataWithinBounds(response); }
void requireAmountsWithinBounds(const OpenRouterCreditsResponse& response) { requireDataWithinBounds(response); }
void requireAmountsWithinBounds(const OpenRouterAPIKeysResponse& response) { requireDataWithinBounds(response); }
void requireAmountsWithinBounds(const OpenRouterActivityResponse& response) { requireDataWithinBounds(response); }

// An empty name is treated like a missing one and gives way to the label. The result refers to a
// member of the key and is valid only as long as the key is.
const std::string& OpenRouterAPIKey::displayName() const
{
    return name && !name->empty() ? *name : label;
}

// Takes a full date-time only; unlike a model's expiration date, a text holding just a day is not
// tried as one.
std::optional<Instant> OpenRouterAPIKey::expirationDate() const
{
    return expiresAt ? parseInternetDateTime(*expiresAt) : std::nullopt;
}

// Each call parses the text again, so a loop over many models should keep the result instead of
// asking twice.
std::optional<double> OpenRouterModelPricing::promptPricePerMillion() const { return perMillion(prompt); }
std::optional<double> OpenRouterModelPricing::completionPricePerMillion() const { return perMillion(completion); }
std::optional<double> OpenRouterModelPricing::cacheReadPricePerMillion() const { return perMillion(inputCacheRead); }

// Falls back to a bare day, which is then read as a day in UTC.
std::optional<Instant> OpenRouterModel::expirationDateValue() const { return dateTimeOrDay(expirationDate); }

// Rows that agree in day, endpoint, model and provider get the same id. The permaslug is not part
// of it, so rows differing only there cannot be told apart by it.
std::string OpenRouterActivityItem::id() const
{
    return date + "-" + endpointID + "-" + model + "-" + providerName;
}

// Each step saturates, so a sum past the int64 limit stays at the limit instead of wrapping to a
// negative count.
std::int64_t OpenRouterActivityItem::totalTokens() const
{
    return saturatingAdd(saturatingAdd(promptTokens, completionTokens), reasoningTokens);
}

std::optional<Instant> OpenRouterActivityItem::activityDate() const { return parseDayPrefix(date); }

// Shared with the usage snapshot's expiry reading.
std::optional<Instant> openRouterDateTimeOrDay(const std::optional<std::string>& text) { return dateTimeOrDay(text); }

// The names of the figures here are the same as in visitKeyFigures, so an error points to the
// field as it stands in the JSON.
void to_json(Json& j, const OpenRouterKeyData& v)
{
    j = Json::object();
    json::put(j, "label", v.label);
    json::put(j, "limit", v.limit);
    json::put(j, "limit_reset", v.limitReset);
    json::put(j, "limit_remaining", v.limitRemaining);
    json::put(j, "include_byok_in_limit", v.includeBYOKInLimit);
    json::put(j, "usage", v.usage);
    json::put(j, "usage_daily", v.usageDaily);
    json::put(j, "usage_weekly", v.usageWeekly);
    json::put(j, "usage_monthly", v.usageMonthly);
    json::put(j, "byok_usage", v.byokUsage);
    json::put(j, "byok_usage_daily", v.byokUsageDaily);
    json::put(j, "byok_usage_weekly", v.byokUsageWeekly);
    json::put(j, "byok_usage_monthly", v.byokUsageMonthly);
    json::put(j, "is_free_tier", v.isFreeTier);
    json::put(j, "is_management_key", v.isManagementKey);
    json::put(j, "expires_at", v.expiresAt);
}

// The limits, the reset, the management flag and the expiry are optional; the remaining fields are
// required. Each field is assigned, so an object that is reused keeps nothing from an earlier
// reading.
void from_json(const Json& j, OpenRouterKeyData& v)
{
    v.label = json::required<std::string>(j, "label");
    v.limit = json::optional<double>(j, "limit");
    v.limitReset = json::optional<std::string>(j, "limit_reset");
    v.limitRemaining = json::optional<double>(j, "limit_remaining");
    v.includeBYOKInLimit = json::required<bool>(j, "include_byok_in_limit");
    v.usage = json::required<double>(j, "usage");
    v.usageDaily = json::required<double>(j, "usage_daily");
    v.usageWeekly = json::required<double>(j, "usage_weekly");
    v.usageMonthly = json::required<double>(j, "usage_monthly");
    v.byokUsage = json::required<double>(j, "byok_usage");
    v.byokUsageDaily = json::required<double>(j, "byok_usage_daily");
    v.byokUsageWeekly = json::required<double>(j, "byok_usage_weekly");
    v.byokUsageMonthly = json::required<double>(j, "byok_usage_monthly");
    v.isFreeTier = json::required<bool>(j, "is_free_tier");
    v.isManagementKey = json::optional<bool>(j, "is_management_key");
    v.expiresAt = json::optional<std::string>(j, "expires_at");
}

void to_json(Json& j, const OpenRouterCreditsData& v)
{
    j = Json::object();
    json::put(j, "total_credits", v.totalCredits);
    json::put(j, "total_usage", v.totalUsage);
}

// Both totals are required, as a balance worked out from only one of them would mean nothing.
void from_json(const Json& j, OpenRouterCreditsData& v)
{
    v.totalCredits = json::required<double>(j, "total_credits");
    v.totalUsage = json::required<double>(j, "total_usage");
}

void to_json(Json& j, const OpenRouterAPIKey& v)
{
    j = Json::object();
    json::put(j, "hash", v.hash);
    json::put(j, "name", v.name);
    json::put(j, "label", v.label);
    json::put(j, "disabled", v.disabled);
    json::put(j, "limit", v.limit);
    json::put(j, "limit_remaining", v.limitRemaining);
    json::put(j, "limit_reset", v.limitReset);
    json::put(j, "usage", v.usage);
    json::put(j, "usage_daily", v.usageDaily);
    json::put(j, "usage_weekly", v.usageWeekly);
    json::put(j, "usage_monthly", v.usageMonthly);
    json::put(j, "byok_usage", v.byokUsage);
    json::put(j, "byok_usage_daily", v.byokUsageDaily);
    json::put(j, "byok_usage_weekly", v.byokUsageWeekly);
    json::put(j, "byok_usage_monthly", v.byokUsageMonthly);
    json::put(j, "include_byok_in_limit", v.includeBYOKInLimit);
    json::put(j, "expires_at", v.expiresAt);
}

// Close to the key's own reading but not the same: a listed key also has a hash, an optional name
// and a disabled flag, and include_byok_in_limit may be missing here while it is required there.
void from_json(const Json& j, OpenRouterAPIKey& v)
{
    v.hash = json::required<std::string>(j, "hash");
    // The name may be missing but the label may not, which is what lets displayName fall back to
    // the label.
    v.name = json::optional<std::string>(j, "name");
    v.label = json::required<std::string>(j, "label");
    v.disabled = json::required<bool>(j, "disabled");
    v.limit = json::optional<double>(j, "limit");
    v.limitRemaining = json::optional<double>(j, "limit_remaining");
    v.limitReset = json::optional<std::string>(j, "limit_reset");
    v.usage = json::required<double>(j, "usage");
    v.usageDaily = json::required<double>(j, "usage_daily");
    v.usageWeekly = json::required<double>(j, "usage_weekly");
    v.usageMonthly = json::required<double>(j, "usage_monthly");
    v.byokUsage = json::required<double>(j, "byok_usage");
    v.byokUsageDaily = json::required<double>(j, "byok_usage_daily");
    v.byokUsageWeekly = json::required<double>(j, "byok_usage_weekly");
    v.byokUsageMonthly = json::required<double>(j, "byok_usage_monthly");
    v.includeBYOKInLimit = json::optional<bool>(j, "include_byok_in_limit");
    v.expiresAt = json::optional<std::string>(j, "expires_at");
}

// Writes the price texts as they were read, so no digits are lost by a trip through double.
void to_json(Json& j, const OpenRouterModelPricing& v)
{
    j = Json::object();
    json::put(j, "prompt", v.prompt);
    json::put(j, "completion", v.completion);
    json::put(j, "request", v.request);
    json::put(j, "image", v.image);
    json::put(j, "input_cache_read", v.inputCacheRead);
}

// Prices are read as texts and are all optional, so a model that lacks one still decodes; the
// per-million accessors then report that price as absent.
void from_json(const Json& j, OpenRouterModelPricing& v)
{
    v.prompt = json::optional<std::string>(j, "prompt");
    v.completion = json::optional<std::string>(j, "completion");
    v.request = json::optional<std::string>(j, "request");
    v.image = json::optional<std::string>(j, "image");
    v.inputCacheRead = json::optional<std::string>(j, "input_cache_read");
}

void to_json(Json& j, const OpenRouterModel& v)
{
    j = Json::object();
    json::put(j, "id", v.id);
    json::put(j, "canonical_slug", v.canonicalSlug);
    json::put(j, "name", v.name);
    json::put(j, "description", v.description);
    json::put(j, "context_length", v.contextLength);
    json::put(j, "pricing", v.pricing);
    json::put(j, "created", v.created);
    json::put(j, "expiration_date", v.expirationDate);
}

// The id, name and pricing object are required, though the pricing object may be empty. The
// expiration date is kept as text because it can be a date-time or just a day.
void from_json(const Json& j, OpenRouterModel& v)
{
    v.id = json::required<std::string>(j, "id");
    v.canonicalSlug = json::optional<std::string>(j, "canonical_slug");
    v.name = json::required<std::string>(j, "name");
    v.description = json::optional<std::string>(j, "description");
    v.contextLength = json::optional<std::int64_t>(j, "context_length");
    v.pricing = json::required<OpenRouterModelPricing>(j, "pricing");
    v.created = json::optional<std::int64_t>(j, "created");
    v.expirationDate = json::optional<std::string>(j, "expiration_date");
}

// The derived id and token total are not written; they are worked out from these fields whenever
// they are needed.
void to_json(Json& j, const OpenRouterActivityItem& v)
{
    j = Json::object();
    json::put(j, "byok_usage_inference", v.byokUsageInference);
    json::put(j, "completion_tokens", v.completionTokens);
    json::put(j, "date", v.date);
    json::put(j, "endpoint_id", v.endpointID);
    json::put(j, "model", v.model);
    json::put(j, "model_permaslug", v.modelPermaslug);
    json::put(j, "prompt_tokens", v.promptTokens);
    json::put(j, "provider_name", v.providerName);
    json::put(j, "reasoning_tokens", v.reasoningTokens);
    json::put(j, "requests", v.requests);
    json::put(j, "usage", v.usage);
}

// Token and request counts are read as 64-bit integers and money as doubles. Only the permaslug
// may be missing.
void from_json(const Json& j, OpenRouterActivityItem& v)
{
    v.byokUsageInference = json::required<double>(j, "byok_usage_inference");
    v.completionTokens = json::required<std::int64_t>(j, "completion_tokens");
    v.date = json::required<std::string>(j, "date");
    v.endpointID = json::required<std::string>(j, "endpoint_id");
    v.model = json::required<std::string>(j, "model");
    v.modelPermaslug = json::optional<std::string>(j, "model_permaslug");
    v.promptTokens = json::required<std::int64_t>(j, "prompt_tokens");
    v.providerName = json::required<std::string>(j, "provider_name");
    v.reasoningTokens = json::required<std::int64_t>(j, "reasoning_tokens");
    v.requests = json::required<std::int64_t>(j, "requests");
    v.usage = json::required<double>(j, "usage");
}

// Defines both conversions for a response whose payload sits under "data". Inner must be the type
// of the wrapper's data member. The uses take no semicolon, since each expands to complete
// function definitions.
#define TALLYGLASS_WRAPPER_JSON(Wrapper, Inner)                                \
    void to_json(Json& j, const Wrapper& v)                                    \
    {                                                                          \
        j = Json::object();                                                    \
        json::put(j, "data", v.data);                                          \
    }                                                                          \
    void from_json(const Json& j, Wrapper& v) { v.data = json::required<Inner>(j, "data"); }

// The first two responses hold a single record and the last three a list; the list types are what
// bring the element index into the bounds errors.
TALLYGLASS_WRAPPER_JSON(OpenRouterKeyResponse, OpenRouterKeyData)
TALLYGLASS_WRAPPER_JSON(OpenRouterCreditsResponse, OpenRouterCreditsData)
TALLYGLASS_WRAPPER_JSON(OpenRouterAPIKeysResponse, std::vector<OpenRouterAPIKey>)
TALLYGLASS_WRAPPER_JSON(OpenRouterModelsResponse, std::vector<OpenRouterModel>)
TALLYGLASS_WRAPPER_JSON(OpenRouterActivityResponse, std::vector<OpenRouterActivityItem>)

#undef TALLYGLASS_WRAPPER_JSON

}  // namespace tallyglass
