/*
 * Turns raw activity rows into the figures shown per day, per model and per provider, and converts
 * those summaries to and from JSON. Each aggregate makes one pass over the rows, adding them into
 * buckets held in a vector. The daily one lays out its 30 buckets first and derives the window
 * totals from them, while the other two open a bucket at the first row of a new name and sort at
 * the end. The rows are only read and no state outlives a call, so the aggregates can run in any
 * order. Counts are added with saturation, spend as plain doubles.
 */
#include "core/model/ActivitySummaries.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/model/Json.hpp"
#include "core/model/Numbers.hpp"
#include "core/model/TextNormalization.hpp"

namespace tallyglass {

namespace {

// Sets the number of trend buckets, the bound of the index check and the reported window length
// together. It must stay at least kWeekDays, since the short window is cut from the end of the
// same trend.
constexpr std::int64_t kTrendDays = 30;
constexpr std::int64_t kWeekDays = 7;

// Spend per 1000 requests: 0.5 spent over 250 requests gives 0.5 / 250 * 1000 = 2.0. Zero or
// negative request counts give 0 instead of a division by zero.
double costPerThousand(double usage, std::int64_t requests)
{
    return requests > 0 ? usage / static_cast<double>(requests) * 1000.0 : 0.0;
}

// Reasoning tokens are added on top of completion tokens, not treated as a part of them. Both
// additions saturate, so sums already held at the limit don't wrap round to a negative total.
std::int64_t tokenTotal(std::int64_t prompt, std::int64_t completion, std::int64_t reasoning)
{
    return saturatingAdd(saturatingAdd(prompt, completion), reasoning);
}

// Shared by the model and provider summaries, which both have usage and requests. The sort is
// stable, so entries equal in both keep the order in which their names first appeared in the rows,
// and the same input gives the same list.
template <typename Summary> void sortByUsageThenRequests(std::vector<Summary>& summaries)
{
    std::stable_sort(summaries.begin(), summaries.end(), [](const Summary& a, const Summary& b) {
        if (a.usage != b.usage) {
            return a.usage > b.usage;
        }
        return a.requests > b.requests;
    });
}

}  // namespace

// Rows fall into three groups: those without a readable day or after the reference day are
// ignored, those older than the window only count towards latestDate and the presence of data, and
// the rest are added to their day's bucket. A result can therefore exist with a trend of zeros,
// when all usable rows are older than 30 days.
std::optional<ActivityUsageSummary>
ActivityUsageSummary::aggregate(const std::vector<OpenRouterActivityItem>& activityItems, Instant referenceDate)
{
    const Instant reference = utc::startOfDay(referenceDate);
    // The window includes the reference day itself, hence 29 days back and not 30: a reference on
    // the 30th starts the window on the 1st. The step back is checked because it may have no
    // result.
    const auto firstDay = utc::addingDays(reference, -(kTrendDays - 1));
    if (!firstDay) {
        return std::nullopt;
    }

    ActivityUsageSummary summary;
    summary.trend.reserve(kTrendDays);
    // Every day gets a bucket, even one without rows, so that a position in the trend is also the
    // day's distance from firstDay. The lookup by index below depends on this.
    for (std::int64_t i = 0; i < kTrendDays; ++i) {
        ActivityDaySummary day;
        day.date = *firstDay + std::chrono::days{i};
        summary.trend.push_back(day);
    }

    bool anyRow = false;
    for (const auto& row : activityItems) {
        const auto day = row.activityDate();
        if (!day || *day > reference) {
            continue;
        }
        // Set before the window check on purpose, as is latestDate: an old row still proves that
        // there is activity and tells how recent it is.
        anyRow = true;
        summary.latestDate = summary.latestDate ? std::max(*summary.latestDate, *day) : *day;
        // The distance from firstDay is the bucket's position: 0 for the oldest day, 29 for the
        // reference day. A negative distance means a row older than the window, and must be
        // dropped before the cast to size_t would turn it into a huge index.
        const auto index = utc::wholeDaysBetween(*firstDay, *day);
        if (index < 0 || index >= kTrendDays) {
            continue;
        }
        ActivityDaySummary& entry = summary.trend[static_cast<std::size_t>(index)];
        entry.openRouterUsage += row.usage;
        entry.byokUsage += row.byokUsageInference;
        entry.requests = saturatingAdd(entry.requests, row.requests);
        entry.totalTokens = saturatingAdd(entry.totalTokens, row.totalTokens());
    }
    if (!anyRow) {
        return std::nullopt;
    }

    // The last bucket is the reference day whether or not it had rows, so the latest-day figures
    // are 0 on a day without activity. They don't follow latestDate, which may be an earlier day.
    const ActivityDaySummary& referenceDay = summary.trend.back();
    summary.latestDayUsage = referenceDay.totalUsage();
    summary.latestDayByokUsage = referenceDay.byokUsage;
    // The windows are summed from the finished buckets rather than from the rows, so they agree
    // with the trend. The usage totals include BYOK spend, and the BYOK part is kept beside them;
    // the header's OpenRouter-only getters subtract one from the other and rely on that.
    for (std::int64_t i = 0; i < kTrendDays; ++i) {
        const ActivityDaySummary& day = summary.trend[static_cast<std::size_t>(i)];
        // With 30 and 7 days this takes indexes 23 to 29, the last seven buckets including the
        // reference day.
        if (i >= kTrendDays - kWeekDays) {
            summary.last7DaysUsage += day.totalUsage();
            summary.last7DaysByokUsage += day.byokUsage;
        }
        summary.last30DaysUsage += day.totalUsage();
        summary.last30DaysByokUsage += day.byokUsage;
        summary.last30DaysRequests = saturatingAdd(summary.last30DaysRequests, day.requests);
        summary.last30DaysTokens = saturatingAdd(summary.last30DaysTokens, day.totalTokens);
    }
    summary.last7WindowDays = kWeekDays;
    summary.last30WindowDays = kTrendDays;
    summary.referenceDate = reference;
    return summary;
}

std::optional<ActivityUsageSummary>
ActivityUsageSummary::aggregateCompletedDays(const std::vector<OpenRouterActivityItem>& activityItems,
                                             Instant fetchedAt)
{
    return aggregate(activityItems, latestCompletedDay(fetchedAt));
}

Instant ActivityUsageSummary::latestCompletedDay(Instant at)
{
    // Cuts to midnight first and then steps back a day, so any time on the 10th, 00:00 included,
    // gives 00:00 on the 9th.
    return utc::startOfDay(at) - std::chrono::days{1};
}

bool ActivityUsageSummary::endsYesterday(Instant now) const
{
    // A summary ending on the 9th passes at any time on the 10th and fails from 00:00 on the 11th.
    return !referenceDate || utc::isSameDay(*referenceDate, latestCompletedDay(now));
}

std::int64_t namedModelCount(const std::vector<OpenRouterActivityItem>& rows)
{
    // The views point into the rows' own strings, which saves copying each name. This holds
    // because the set is gone before the caller's rows can change.
    std::unordered_set<std::string_view> models;
    for (const auto& row : rows) {
        models.insert(row.model);
    }
    return static_cast<std::int64_t>(models.size());
}

// Groups rows by the exact model name, with no trimming, so names differing only in spaces stay
// apart. The map holds positions in the vector, which stay valid while it grows; sorting ends
// their use, so it comes last. No rows give an empty list.
std::vector<ModelUsageSummary> ModelUsageSummary::aggregate(const std::vector<OpenRouterActivityItem>& activityItems)
{
    std::vector<ModelUsageSummary> summaries;
    std::unordered_map<std::string, std::size_t> indexByModel;
    for (const auto& row : activityItems) {
        // The vector's current size is the position a new summary is about to take. For a known
        // model try_emplace leaves the stored position alone and returns it.
        const auto [it, inserted] = indexByModel.try_emplace(row.model, summaries.size());
        if (inserted) {
            ModelUsageSummary summary;
            summary.model = row.model;
            summary.providerName = row.providerName;
            summaries.push_back(std::move(summary));
        }
        // Taken after the possible push_back, which can reallocate the vector and would leave an
        // earlier reference dangling.
        ModelUsageSummary& s = summaries[it->second];
        s.requests = saturatingAdd(s.requests, row.requests);
        s.usage += row.totalUsage();
        s.promptTokens = saturatingAdd(s.promptTokens, row.promptTokens);
        s.completionTokens = saturatingAdd(s.completionTokens, row.completionTokens);
        s.reasoningTokens = saturatingAdd(s.reasoningTokens, row.reasoningTokens);
    }
    sortByUsageThenRequests(summaries);
    return summaries;
}

std::int64_t ModelUsageSummary::totalTokens() const
{
    return tokenTotal(promptTokens, completionTokens, reasoningTokens);
}

double ModelUsageSummary::costPerThousandRequests() const
{
    return costPerThousand(usage, requests);
}

// Absent, not 0, when there are no reasoning tokens, so callers can tell a share that doesn't
// apply. With 600 prompt, 300 completion and 100 reasoning tokens the share is 100 / 1000 = 0.1.
std::optional<double> ModelUsageSummary::reasoningTokenShare() const
{
    const std::int64_t total = totalTokens();
    if (reasoningTokens <= 0 || total <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(reasoningTokens) / static_cast<double>(total);
}

// Works like the model aggregate, but also collects the distinct models of each provider. The sets
// in `models` run parallel to `summaries`: both grow together and share one index.
std::vector<InferenceProviderSummary>
InferenceProviderSummary::aggregate(const std::vector<OpenRouterActivityItem>& activityItems)
{
    std::vector<InferenceProviderSummary> summaries;
    std::vector<std::unordered_set<std::string>> models;
    std::unordered_map<std::string, std::size_t> indexByProvider;
    for (const auto& row : activityItems) {
        // Names are trimmed before the lookup, so " A " and "A" share one summary. Blank names
        // join the "Unknown" one, together with rows that literally carry that name.
        std::string key = trimmingWhitespaceAndNewlines(row.providerName);
        if (key.empty()) {
            key = "Unknown";
        }
        const auto [it, inserted] = indexByProvider.try_emplace(key, summaries.size());
        if (inserted) {
            InferenceProviderSummary summary;
            // The map made its own copy of the key when it was inserted, so the local string can
            // be moved from here.
            summary.providerName = std::move(key);
            summaries.push_back(std::move(summary));
            models.emplace_back();
        }
        InferenceProviderSummary& s = summaries[it->second];
        s.usage += row.totalUsage();
        s.byokUsage += row.byokUsageInference;
        s.requests = saturatingAdd(s.requests, row.requests);
        s.promptTokens = saturatingAdd(s.promptTokens, row.promptTokens);
        s.completionTokens = saturatingAdd(s.completionTokens, row.completionTokens);
        s.reasoningTokens = saturatingAdd(s.reasoningTokens, row.reasoningTokens);
        // The folded name stands for an unknown number of models, so it sets a flag instead of
        // adding one to the count. Its spend, requests and tokens have already been added above.
        if (row.model == otherModelsName) {
            s.servedFoldedModels = true;
        } else {
            models[it->second].insert(row.model);
        }
    }
    // Must run before the sort: sorting moves the summaries but not the sets, after which equal
    // indexes would no longer mean the same provider.
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        summaries[i].modelsCount = static_cast<std::int64_t>(models[i].size());
    }
    sortByUsageThenRequests(summaries);
    return summaries;
}

std::int64_t InferenceProviderSummary::totalTokens() const
{
    return tokenTotal(promptTokens, completionTokens, reasoningTokens);
}

double InferenceProviderSummary::costPerThousandRequests() const
{
    return costPerThousand(usage, requests);
}

// The JSON library finds these conversions by argument type, so they have to stay in the namespace
// of the summary types. The key strings are the stored format: a change in a to_json needs the
// same change in its from_json.
void to_json(Json& j, const ActivityDaySummary& v)
{
    j = Json::object();
    json::put(j, "date", v.date);
    json::put(j, "openRouterUsage", v.openRouterUsage);
    json::put(j, "byokUsage", v.byokUsage);
    json::put(j, "requests", v.requests);
    json::put(j, "totalTokens", v.totalTokens);
}

void from_json(const Json& j, ActivityDaySummary& v)
{
    v.date = json::required<Instant>(j, "date");
    v.openRouterUsage = json::required<double>(j, "openRouterUsage");
    v.byokUsage = json::required<double>(j, "byokUsage");
    v.requests = json::required<std::int64_t>(j, "requests");
    v.totalTokens = json::required<std::int64_t>(j, "totalTokens");
}

void to_json(Json& j, const ActivityUsageSummary& v)
{
    j = Json::object();
    // Each element goes through the ActivityDaySummary conversion above, in order, so the oldest
    // day stays first.
    json::put(j, "trend", v.trend);
    json::put(j, "latestDate", v.latestDate);
    json::put(j, "referenceDate", v.referenceDate);
    json::put(j, "latestDayUsage", v.latestDayUsage);
    json::put(j, "latestDayByokUsage", v.latestDayByokUsage);
    json::put(j, "last7DaysUsage", v.last7DaysUsage);
    json::put(j, "last7DaysByokUsage", v.last7DaysByokUsage);
    json::put(j, "last7WindowDays", v.last7WindowDays);
    json::put(j, "last30DaysUsage", v.last30DaysUsage);
    json::put(j, "last30DaysByokUsage", v.last30DaysByokUsage);
    json::put(j, "last30WindowDays", v.last30WindowDays);
    json::put(j, "last30DaysRequests", v.last30DaysRequests);
    json::put(j, "last30DaysTokens", v.last30DaysTokens);
}

// The window totals are read back as stored, not summed again from the trend.
void from_json(const Json& j, ActivityUsageSummary& v)
{
    v.trend = json::required<std::vector<ActivityDaySummary>>(j, "trend");
    // The two dates are optional in the struct and are read as such, unlike the figures around
    // them. Without a reference date, endsYesterday answers true.
    v.latestDate = json::optional<Instant>(j, "latestDate");
    v.referenceDate = json::optional<Instant>(j, "referenceDate");
    v.latestDayUsage = json::required<double>(j, "latestDayUsage");
    v.latestDayByokUsage = json::required<double>(j, "latestDayByokUsage");
    v.last7DaysUsage = json::required<double>(j, "last7DaysUsage");
    v.last7DaysByokUsage = json::required<double>(j, "last7DaysByokUsage");
    v.last7WindowDays = json::required<std::int64_t>(j, "last7WindowDays");
    v.last30DaysUsage = json::required<double>(j, "last30DaysUsage");
    v.last30DaysByokUsage = json::required<double>(j, "last30DaysByokUsage");
    v.last30WindowDays = json::required<std::int64_t>(j, "last30WindowDays");
    v.last30DaysRequests = json::required<std::int64_t>(j, "last30DaysRequests");
    v.last30DaysTokens = json::required<std::int64_t>(j, "last30DaysTokens");
}

// Only stored figures are written; the token total, the cost per thousand requests and the
// reasoning share are worked out from them on demand.
void to_json(Json& j, const ModelUsageSummary& v)
{
    j = Json::object();
    json::put(j, "model", v.model);
    json::put(j, "providerName", v.providerName);
    json::put(j, "requests", v.requests);
    json::put(j, "usage", v.usage);
    json::put(j, "promptTokens", v.promptTokens);
    json::put(j, "completionTokens", v.completionTokens);
    json::put(j, "reasoningTokens", v.reasoningTokens);
}

void from_json(const Json& j, ModelUsageSummary& v)
{
    v.model = json::required<std::string>(j, "model");
    v.providerName = json::required<std::string>(j, "providerName");
    v.requests = json::required<std::int64_t>(j, "requests");
    v.usage = json::required<double>(j, "usage");
    v.promptTokens = json::required<std::int64_t>(j, "promptTokens");
    v.completionTokens = json::required<std::int64_t>(j, "completionTokens");
    v.reasoningTokens = json::required<std::int64_t>(j, "reasoningTokens");
}

void to_json(Json& j, const InferenceProviderSummary& v)
{
    j = Json::object();
    json::put(j, "providerName", v.providerName);
    json::put(j, "usage", v.usage);
    json::put(j, "byokUsage", v.byokUsage);
    json::put(j, "requests", v.requests);
    json::put(j, "promptTokens", v.promptTokens);
    json::put(j, "completionTokens", v.completionTokens);
    json::put(j, "reasoningTokens", v.reasoningTokens);
    // The count is stored because the model names behind it are not kept in the summary, so it
    // can't be worked out again after loading.
    json::put(j, "modelsCount", v.modelsCount);
}

void from_json(const Json& j, InferenceProviderSummary& v)
{
    v.providerName = json::required<std::string>(j, "providerName");
    v.usage = json::required<double>(j, "usage");
    v.byokUsage = json::required<double>(j, "byokUsage");
    v.requests = json::required<std::int64_t>(j, "requests");
    v.promptTokens = json::required<std::int64_t>(j, "promptTokens");
    v.completionTokens = json::required<std::int64_t>(j, "completionTokens");
    v.reasoningTokens = json::required<std::int64_t>(j, "reasoningTokens");
    v.modelsCount = json::required<std::int64_t>(j, "modelsCount");
}

}  // namespace tallyglass
