/*
 * Turns recorded readings into figures: the burn rate of a quota window, the spend and runway of a
 * balance, and the state of a daily discount period. Both summaries take the same path: they pick
 * the samples that belong, sort them by capture time and work on the differences, so samples may
 * come in any order. Nothing is kept between calls. The JSON functions at the end store and
 * restore the samples that the summaries are fed with.
 */
#include "core/providers/ProviderHistoryAnalytics.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

#include "core/model/Json.hpp"

namespace tallyglass {

namespace {

// Works byte by byte. The cast to unsigned char is required, as toupper is undefined for negative
// values other than EOF.
std::string uppercased(std::string_view text)
{
    std::string out{text};
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return out;
}

// Shortest text that reads back to the same value, always with a decimal
// point.
std::string shortestDecimal(double value)
{
    // Large enough for the biggest double, which takes 309 digits in fixed notation. A whole
    // number such as 1765000000 comes out without a point and gets ".0" appended.
    std::array<char, 512> buffer{};
    const auto [ptr, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (ec != std::errc{}) {
        return "0.0";
    }
    std::string text{buffer.data(), ptr};
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

// 59 gives "59m", 60 gives "1h 0m" and 390 gives "6h 30m".
std::string countdown(int minutes)
{
    if (minutes < 60) {
        return std::to_string(minutes) + "m";
    }
    return std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) + "m";
}

bool within(Instant t, Instant from, Instant to)
{
    return from <= t && t <= to;
}

// Spend figures are stored; a sum of finite drops that overflows stays at the
// largest finite amount.
double addSpend(double sum, double drop)
{
    return std::min(sum + drop, std::numeric_limits<double>::max());
}

}  // namespace

std::string ProviderQuotaSample::id() const
{
    return std::string{rawValue(provider)} + "-" + windowLabel + "-" + shortestDecimal(unixSeconds(capturedAt));
}

std::optional<QuotaPaceSummary>
ProviderHistoryAnalytics::summarizeQuotaPace(const std::vector<ProviderQuotaSample>& samples,
                                             std::string_view windowLabel, const ProviderRateWindow& currentWindow,
                                             Instant now)
{
    // A window whose reset has passed has no pace: its samples are of a period
    // that is over, and nothing is known yet of the one running now.
    if (currentWindow.hasEnded(now)) {
        return std::nullopt;
    }
    // Window minutes come from stored files; work in floating point so a huge
    // value cannot overflow.
    const double maxAgeSeconds = std::max(static_cast<double>(currentWindow.windowMinutes), 60.0) * 60.0;
    std::vector<ProviderQuotaSample> kept;
    for (const auto& sample : samples) {
        if (sample.windowLabel != windowLabel) {
            continue;
        }
        bool belongs = false;
        // Reset times up to two minutes apart count as the same period; the previous period of a
        // five-hour window lies 18000 seconds off and drops out. When either reset is absent, age
        // decides: a 300-minute window takes samples up to 18000 seconds old, and one shorter than
        // an hour is treated as an hour.
        if (currentWindow.resetsAt && sample.resetsAt) {
            belongs = std::fabs(secondsBetween(*sample.resetsAt, *currentWindow.resetsAt)) <= 120.0;
        } else {
            belongs = secondsBetween(sample.capturedAt, now) <= maxAgeSeconds;
        }
        if (belongs) {
            kept.push_back(sample);
        }
    }
    // Stable, so samples with equal times keep the caller's order, which can settle which one is
    // first or last.
    std::stable_sort(kept.begin(), kept.end(), [](const ProviderQuotaSample& a, const ProviderQuotaSample& b) {
        return a.capturedAt < b.capturedAt;
    });
    if (kept.size() < 2) {
        return std::nullopt;
    }
    const double hours = secondsBetween(kept.front().capturedAt, kept.back().capturedAt) / 3600.0;
    // Also keeps the division below away from zero, as all samples may share one time.
    if (hours < 1.0 / 60.0) {
        return std::nullopt;
    }
    // Only the two ends count: 80 percent falling to 60 over 2 hours is a burn of 10 per hour,
    // whatever lay between. A net rise becomes a burn of 0.
    const double drop = kept.front().remainingPercent - kept.back().remainingPercent;
    const double burn = std::max(drop, 0.0) / hours;
    // A non-finite burn (only from corrupt samples) is treated as no burn.
    if (!std::isfinite(burn) || burn <= 0.01) {
        // A summary without a projection means the quota is holding steady, unlike the empty
        // results above, which mean that the pace is unknown.
        return QuotaPaceSummary{std::string{windowLabel}, 0.0, false, std::nullopt};
    }
    // Starts from the current window, not from the last sample: 70 percent used leaves 30, which
    // at 10 per hour lasts 3 hours. The clamp turns usage above 100 into nothing left.
    const double remaining = std::clamp(100.0 - currentWindow.usedPercent, 0.0, 100.0);
    const double hoursToZero = remaining / burn;
    bool beforeReset = false;
    if (currentWindow.resetsAt) {
        // The sum may yield no time; the projection then stays false. Running out exactly at the
        // reset does not count as before it.
        const auto exhaustion = addingSeconds(now, hoursToZero * 3600.0);
        beforeReset = exhaustion && *exhaustion < *currentWindow.resetsAt;
    }
    return QuotaPaceSummary{std::string{windowLabel}, burn, beforeReset, hoursToZero};
}

DeepSeekHistorySummary
ProviderHistoryAnalytics::summarizeDeepSeekHistory(const std::vector<DeepSeekBalanceSample>& samples,
                                                   std::string_view currency, Instant now)
{
    const std::string wanted = uppercased(currency);
    std::vector<DeepSeekBalanceSample> kept;
    for (const auto& sample : samples) {
        if (uppercased(sample.currency) == wanted) {
            kept.push_back(sample);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const DeepSeekBalanceSample& a, const DeepSeekBalanceSample& b) {
        return a.capturedAt < b.capturedAt;
    });
    DeepSeekHistorySummary summary;
    if (kept.empty()) {
        return summary;
    }

    const Instant todayStart = utc::startOfDay(now);
    // Six days before today's midnight makes seven UTC calendar days, today included.
    const Instant weekStart = utc::addingDays(todayStart, -6).value_or(todayStart);
    for (std::size_t i = 1; i < kept.size(); ++i) {
        // Each drop is booked whole at the later sample's time, so a fall between 23:00 and 01:00
        // counts as today's. Balances of 10, 7, 12 and 11 give a spend of 3 + 1 = 4; the rise is
        // skipped.
        const double drop = kept[i - 1].totalBalance - kept[i].totalBalance;
        // Written as a negation so that NaN, which fails every comparison, is skipped too.
        if (!(drop > 0) || !std::isfinite(drop)) {
            continue;
        }
        const Instant at = kept[i].capturedAt;
        if (within(at, todayStart, now)) {
            summary.todaySpend = addSpend(summary.todaySpend, drop);
        }
        if (within(at, weekStart, now)) {
            summary.last7DaysSpend = addSpend(summary.last7DaysSpend, drop);
        }
    }

    const DeepSeekBalanceSample& latest = kept.back();
    // The first sample of the week starts the measured span. If there is none, the week's spend is
    // 0 and the fallback goes unused.
    const auto baselineIt = std::find_if(kept.begin(), kept.end(),
                                         [&](const DeepSeekBalanceSample& s) { return s.capturedAt >= weekStart; });
    const DeepSeekBalanceSample& baseline = baselineIt != kept.end() ? *baselineIt : kept.front();
    if (latest.totalBalance > 0 && summary.last7DaysSpend > 0) {
        const double days = secondsBetween(baseline.capturedAt, latest.capturedAt) / 86400.0;
        // A spend of 12 over 4 days is 3 a day, so a balance of 30 lasts 10 days. Under one day
        // the spend is taken as a full day's and not scaled up.
        const double dailyBurn = days >= 1 ? summary.last7DaysSpend / days : summary.last7DaysSpend;
        if (dailyBurn > 0) {
            const double runway = latest.totalBalance / dailyBurn;
            if (std::isfinite(runway)) {
                summary.estimatedRunwayDays = runway;
            }
        }
    }
    return summary;
}

DeepSeekOffPeakStatus ProviderHistoryAnalytics::deepSeekOffPeakStatus(Instant now, const Locale& locale)
{
    const auto sinceMidnight = now - utc::startOfDay(now);
    const int m = static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(sinceMidnight).count());
    // Minutes since midnight UTC: 990 is 16:30 and 30 is 00:30. The period crosses midnight, hence
    // "or" between the two tests.
    const bool active = m >= 990 || m < 30;
    // Before midnight the end lies in the next day, at 1440 + 30 = 1470: 23:00 is minute 1380 and
    // leaves 90. At 00:10 there are 20 left, and at 10:00 the start is 990 - 600 = 390 away.
    const int left = active ? (m >= 990 ? 1470 - m : 30 - m) : 990 - m;
    if (active) {
        return {true,
                "Off-Peak Active (" + formatDecimal(50, 0, locale) + "\u2013" + formatPercent(75, 0, locale) + " off)",
                "Ends in " + countdown(left) + " \u00B7 16:30\u201300:30 UTC"};
    }
    return {false, "Standard Pricing", "Off-peak in " + countdown(left) + " \u00B7 16:30\u201300:30 UTC"};
}

// The keys must stay the same as in the reader below, which requires all five.
void to_json(Json& j, const DeepSeekBalanceSample& v)
{
    j = Json::object();
    json::put(j, "capturedAt", v.capturedAt);
    json::put(j, "currency", v.currency);
    json::put(j, "totalBalance", v.totalBalance);
    json::put(j, "toppedUpBalance", v.toppedUpBalance);
    json::put(j, "grantedBalance", v.grantedBalance);
}

// A sample is whole or none, however leniently the state around it is read:
// one figure held at zero would read as a drop or a rise that never was, so a
// sample with one that does not read is left out of its history.
void from_json(const Json& j, DeepSeekBalanceSample& v)
{
    // Never used by name: it works through its lifetime, so it has to stand before the first field
    // is read.
    const json::StrictReading wholeOrNone;
    v.capturedAt = json::required<Instant>(j, "capturedAt");
    v.currency = json::required<std::string>(j, "currency");
    v.totalBalance = json::required<double>(j, "totalBalance");
    v.toppedUpBalance = json::required<double>(j, "toppedUpBalance");
    v.grantedBalance = json::required<double>(j, "grantedBalance");
}

void to_json(Json& j, const ProviderQuotaSample& v)
{
    j = Json::object();
    json::put(j, "capturedAt", v.capturedAt);
    json::put(j, "provider", v.provider);
    json::put(j, "windowLabel", v.windowLabel);
    json::put(j, "remainingPercent", v.remainingPercent);
    json::put(j, "resetsAt", v.resetsAt);
}

void from_json(const Json& j, ProviderQuotaSample& v)
{
    const json::StrictReading wholeOrNone;
    v.capturedAt = json::required<Instant>(j, "capturedAt");
    v.provider = json::required<LLMProviderKind>(j, "provider");
    v.windowLabel = json::required<std::string>(j, "windowLabel");
    v.remainingPercent = json::required<double>(j, "remainingPercent");
    // The one field here that may be missing; the pace summary then judges the sample by its age.
    v.resetsAt = json::optional<Instant>(j, "resetsAt");
}

}  // namespace tallyglass
