/*
 * Turns what the store holds about account activity into the texts, totals and flags that the
 * activity cards show. ActivityPageInput::from gathers the state and one clock reading, and the
 * look functions then work from that input or its parts alone. They cut the trend to the chosen
 * range with rangeDays, add up its days and format the results, while pastDays decides whether a
 * window is named by its dates. A look with nothing to show carries an empty message instead,
 * which the overloads taking a page replace while the first reading is pending. Trends run from
 * oldest to newest, and the slicing here relies on that.
 */
#include "ui/openrouter/ActivityModel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QSettings>

#include "core/model/Numbers.hpp"
#include "store/MonitorStore.hpp"
#include "ui/dashboard/DashboardViewModels.hpp"
#include "ui/design/Formatting.hpp"
#include "ui/design/RelativeTime.hpp"

namespace tallyglass {

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

QString compactText(std::int64_t value, const Locale& locale)
{
    return compactCountText(value, locale);
}

// Searches for a fixed, case-sensitive phrase anywhere in the warning, so a failure of another
// kind leaves a card with its general empty message. The phrase has to match the wording the
// refresh writes.
bool mentionsActivityFailure(const std::optional<std::string>& warning)
{
    return warning && warning->find("Model activity unavailable") != std::string::npos;
}

// An empty card of a page that syncs waits for the read, rather than telling
// what it lacks.
template <typename Look> Look waitingForTheRead(Look look, const ActivityPageInput& page)
{
    // Only an unpopulated look is changed: a card that already has figures keeps them during a
    // first reading. Works for every look type with populated, emptyTitle and emptyMessage fields.
    if (page.firstReading != FirstReading::none && !look.populated) {
        look.emptyTitle = firstReadingWord(page.firstReading);
        look.emptyMessage = QStringLiteral("Activity appears once the account has been read.");
    }
    return look;
}

}  // namespace

TrendRange readTrendRange(const QSettings& settings)
{
    bool ok = false;
    // The default of 30 covers a missing key, while ok turns false for a stored value that is no
    // number; both end at the month.
    const qlonglong stored = settings.value(QLatin1String(trendRangeSettingsKey), 30).toLongLong(&ok);
    // The bounds are checked before the cast narrows the value: 4294967303 would otherwise
    // typically wrap round to 7 and pass for a stored week.
    if (!ok || stored < std::numeric_limits<int>::min() || stored > std::numeric_limits<int>::max()) {
        return TrendRange::month;
    }
    return trendRangeFromStoredDays(static_cast<int>(stored));
}

void writeTrendRange(QSettings& settings, TrendRange range)
{
    settings.setValue(QLatin1String(trendRangeSettingsKey), rawValue(range));
}

ActivityPageInput ActivityPageInput::from(const MonitorStore& store)
{
    const PersistedMonitorState& state = store.state();
    ActivityPageInput input;
    input.activityLastUpdatedAt = state.activityLastUpdatedAt;
    input.hasActivityError = state.activityError.has_value();
    input.activityError = state.activityError;
    input.connectionState = store.connectionState();
    input.lastRefreshFailed = store.lastRefreshFailed();
    input.lastRefreshError = state.configuration.lastRefreshError;
    input.summary = store.activityUsageSummary();
    input.latestSnapshot = store.latestSnapshot();
    input.isManagementKey = state.profile.isManagementKey;
    input.now = store.now();
    input.formatter = store.moneyFormatter();
    input.inferenceProviders = store.inferenceProviderSummaries();
    // The difference is kept only when it is positive. With 2,500 models counted and 2,000 of them
    // named, foldedModels is 500; with no count, or a count no higher than the named ones, it
    // stays empty, which inferenceProviderRows takes as not known.
    if (state.activityModelCount) {
        const auto named = std::ranges::count_if(store.allModelSummaries(),
                                                 [](const ModelUsageSummary& model) { return !model.isFolded(); });
        if (*state.activityModelCount > named) {
            input.foldedModels = *state.activityModelCount - named;
        }
    }
    // The namespace is spelled out because the struct's own firstReading field hides the function
    // here. The condition asks for a stored management key and no snapshot so far; the connection
    // state settles which kind of first reading it is.
    input.firstReading = tallyglass::firstReading(
        state.profile.hasStoredKey && state.profile.isManagementKey && !input.latestSnapshot, input.connectionState);
    return input;
}

bool ActivityPageInput::isCached() const
{
    return pageIsCached(hasActivityError, connectionState, lastRefreshFailed);
}

std::optional<Instant> ActivityPageInput::lastUpdatedAt() const
{
    return activityPageLastUpdatedAt(activityLastUpdatedAt, isManagementKey,
                                     latestSnapshot ? std::optional{latestSnapshot->capturedAt} : std::nullopt);
}

std::optional<CreditBurnDownSummary> ActivityPageInput::burnDown() const
{
    return CreditBurnDownSummary::make(latestSnapshot, summary, now);
}

std::optional<QString> activityNotice(const ActivityPageInput& page)
{
    if (!page.activityError || !page.summary || page.firstReading != FirstReading::none) {
        return std::nullopt;
    }
    // In the words of the refresh's warning, which the status counts as partial data.
    QString text = QStringLiteral("Model activity unavailable");
    const QString reason = qs(*page.activityError).trimmed();
    if (!reason.isEmpty()) {
        text += QStringLiteral(": ") + reason;
    }
    // A reason that brings its own full stop gets no second one. "Timed out" and "Timed out." both
    // give "Model activity unavailable: Timed out." before the closing sentence, and a blank
    // reason leaves just the opening words and a stop.
    if (!text.endsWith(QLatin1Char('.'))) {
        text += QLatin1Char('.');
    }
    return text + QStringLiteral(" The charts show the activity read before.");
}

bool activityRowFitsSideBySide(int availableWidth)
{
    // Two cards of 340 and the gap of 20 make 700, so a width of 700 sits side by side and 699
    // stacks.
    return availableWidth >= 2 * activityRowCardMinimumWidth + activityRowSpacing;
}

std::vector<ActivityDaySummary> rangeDays(const std::optional<ActivityUsageSummary>& summary, TrendRange range)
{
    if (!summary) {
        return {};
    }
    const auto& trend = summary->trend;
    // Capped at the trend's length, since stepping back further than begin() would be undefined. A
    // trend of 5 days under a 30-day range gives those 5.
    const std::size_t n = std::min<std::size_t>(trend.size(), static_cast<std::size_t>(rawValue(range)));
    return {trend.end() - static_cast<std::ptrdiff_t>(n), trend.end()};
}

std::vector<Instant> dayDates(const std::vector<ActivityDaySummary>& days)
{
    std::vector<Instant> dates;
    dates.reserve(days.size());
    for (const ActivityDaySummary& day : days) {
        dates.push_back(day.date);
    }
    return dates;
}

std::optional<DaySpan> pastDays(const std::optional<ActivityUsageSummary>& summary, std::size_t count, Instant now)
{
    // The test for a count of 0 also guards the index below, which would otherwise point one past
    // the end of the trend.
    if (!summary || summary->trend.empty() || summary->endsYesterday(now) || count == 0) {
        return std::nullopt;
    }
    const auto& trend = summary->trend;
    const std::size_t n = std::min(trend.size(), count);
    // The span starts count days back from the end: with 10 days in the trend and a count of 7 it
    // runs from index 3 to index 9, both included.
    return DaySpan{trend[trend.size() - n].date, trend.back().date};
}

QString daySpanText(const DaySpan& span, const Locale& locale)
{
    return qs(UTCDateFormat::shortMonthDay(span.first, locale)) + QStringLiteral(" - ") +
           qs(UTCDateFormat::shortMonthDay(span.last, locale));
}

double rangeTotal(const std::vector<ActivityDaySummary>& days)
{
    double total = 0;
    for (const ActivityDaySummary& day : days) {
        // Spend through OpenRouter and BYOK spend both count, as they do in spendCallout, so the
        // totals, the average and the change rest on the same measure.
        total += day.openRouterUsage + day.byokUsage;
    }
    return total;
}

std::optional<double> periodChange(const std::optional<ActivityUsageSummary>& summary, TrendRange range)
{
    if (!summary) {
        return std::nullopt;
    }
    const auto n = static_cast<std::size_t>(rawValue(range));
    const auto& trend = summary->trend;
    // Both windows have to be complete: a 30-day range needs 60 days of trend, and 59 give no
    // change. The check also keeps the iterators below inside the trend.
    if (trend.size() < 2 * n) {
        return std::nullopt;
    }
    const std::vector<ActivityDaySummary> current(trend.end() - static_cast<std::ptrdiff_t>(n), trend.end());
    const std::vector<ActivityDaySummary> previous(trend.end() - static_cast<std::ptrdiff_t>(2 * n),
                                                   trend.end() - static_cast<std::ptrdiff_t>(n));
    const double previousTotal = rangeTotal(previous);
    // Written as a negation so that a NaN total is turned away along with zero and negative ones,
    // none of which can serve as a base for comparison.
    if (!(previousTotal > 0)) {
        return std::nullopt;
    }
    // A fraction, not a percentage: 12 after 10 gives 0.2, and 5 after 10 gives -0.5.
    return rangeTotal(current) / previousTotal - 1;
}

SpendTrendLook spendTrendLook(const std::optional<ActivityUsageSummary>& summary,
                              const std::optional<std::string>& warning, const MoneyFormatter& formatter,
                              TrendRange range, Instant now, const Locale& locale)
{
    SpendTrendLook look;
    look.points = rangeDays(summary, range);
    look.populated = summary.has_value() && !look.points.empty();
    // Set before the early return because an empty card needs it. A warning about activity is
    // shown in its own words, any other cause by the general hint.
    look.emptyMessage = mentionsActivityFailure(warning)
                            ? qs(*warning)
                            : QStringLiteral("Activity data from a management-capable key powers the spend trend.");
    // The rest needs at least one day: the strip reads the trend's last entry, which does not
    // exist in an empty trend.
    if (!look.populated) {
        return look;
    }
    const double total = rangeTotal(look.points);
    // The days actually held, not the days asked for. With 12 days of trend under a 30-day range
    // the caption says 12 and the average divides by 12.
    const auto count = static_cast<std::int64_t>(look.points.size());
    look.total = qs(formatter.string(total, locale));
    const auto past = pastDays(summary, look.points.size(), now);
    look.totalCaption = past ? QStringLiteral("spent ") + daySpanText(*past, locale)
                             : QStringLiteral("spent in the last %1 days").arg(count);
    // A change comes only from a trend at least twice as long as the range, and then the points
    // fill the range, so the day count in the help text matches the window compared.
    look.change = periodChange(summary, range);
    look.changeHelp = QStringLiteral("Compared with the previous %1 days").arg(count);
    std::int64_t tokens = 0;
    std::int64_t requests = 0;
    for (const ActivityDaySummary& day : look.points) {
        // Plain addition of signed counts would be undefined on overflow.
        tokens = saturatingAdd(tokens, day.totalTokens);
        requests = saturatingAdd(requests, day.requests);
    }
    look.strip = {
        // The latest day the activity holds, named by its date: a UTC day,
        // which is not the user's yesterday everywhere, and the day before
        // yesterday while the rows are a day old. Its BYOK spend counts, as it
        // does in the chart's callout for that day and in the daily average,
        // so that the day reads one figure wherever it shows.
        {qs(UTCDateFormat::shortMonthDay(summary->trend.back().date, locale)) + QStringLiteral(" (UTC)"),
         qs(formatter.string(summary->trend.back().totalUsage(), locale))},
        {QStringLiteral("Daily average"),
         qs(formatter.string(total / static_cast<double>(std::max<std::int64_t>(count, 1)), locale))},
        {QStringLiteral("Tokens"), compactText(tokens, locale)},
        {QStringLiteral("Requests"), integerText(requests, locale)},
    };
    return look;
}

SpendTrendLook spendTrendLook(const ActivityPageInput& page, TrendRange range, const Locale& locale)
{
    // The warning handed on is the last refresh error, the text mentionsActivityFailure searches,
    // and not activityError, which activityNotice uses.
    return waitingForTheRead(
        spendTrendLook(page.summary, page.lastRefreshError, page.formatter, range, page.now, locale), page);
}

ChartCalloutContent spendCallout(const ActivityDaySummary& day, const MoneyFormatter& formatter, const Locale& locale)
{
    return {qs(UTCDateFormat::weekdayMonthDay(day.date, locale)),
            qs(formatter.string(day.openRouterUsage + day.byokUsage, locale)),
            integerText(day.requests, locale) + QStringLiteral(" requests")};
}

QString metricTitle(VolumeMetric metric)
{
    return metric == VolumeMetric::tokens ? QStringLiteral("Tokens") : QStringLiteral("Requests");
}

std::int64_t volumeValue(const ActivityDaySummary& day, VolumeMetric metric)
{
    return metric == VolumeMetric::tokens ? day.totalTokens : day.requests;
}

QString volumeAxisText(double value, VolumeMetric metric, const Locale& locale)
{
    // llround has no defined result for NaN or infinity, so those become 0 first. Other values
    // round to the nearest whole count, such as 1499.6 to 1500.
    const auto whole = static_cast<std::int64_t>(std::llround(std::isfinite(value) ? value : 0));
    return metric == VolumeMetric::tokens ? compactText(whole, locale) : integerText(whole, locale);
}

RequestVolumeLook requestVolumeLook(const std::optional<ActivityUsageSummary>& summary, TrendRange range,
                                    VolumeMetric metric, const Locale& locale)
{
    RequestVolumeLook look;
    look.days = rangeDays(summary, range);
    // Looks at both measures whatever the metric, so switching the metric cannot make the chart
    // vanish along with its picker.
    look.visible = std::any_of(look.days.begin(), look.days.end(),
                               [](const ActivityDaySummary& day) { return day.requests > 0 || day.totalTokens > 0; });
    look.subtitle =
        metric == VolumeMetric::tokens ? QStringLiteral("Tokens per day") : QStringLiteral("Requests per day");
    std::int64_t total = 0;
    for (const ActivityDaySummary& day : look.days) {
        total = saturatingAdd(total, volumeValue(day, metric));
    }
    look.totalText = (metric == VolumeMetric::tokens ? compactText(total, locale) : integerText(total, locale)) +
                     QStringLiteral(" total");
    look.chartAccessibleName = metricTitle(metric) + QStringLiteral(" per day chart");
    return look;
}

ChartCalloutContent volumeCallout(const ActivityDaySummary& day, VolumeMetric metric, const Locale& locale)
{
    const QString requests = integerText(day.requests, locale) + QStringLiteral(" requests");
    const QString tokens = compactText(day.totalTokens, locale) + QStringLiteral(" tokens");
    const QString title = qs(UTCDateFormat::weekdayMonthDay(day.date, locale));
    // The charted metric comes right after the date and the other one follows it.
    if (metric == VolumeMetric::tokens) {
        return {title, tokens, requests};
    }
    return {title, requests, tokens};
}

qreal volumeBarOpacity(std::size_t index, std::optional<std::size_t> selected)
{
    // Without a selection all bars are fully opaque. With bar 3 selected, bar 3 stays at 1.0 and
    // the others drop to 0.35.
    return !selected || *selected == index ? 1.0 : 0.35;
}

BurnDownLook burnDownLook(const std::optional<CreditBurnDownSummary>& summary, const MoneyFormatter& formatter,
                          const Locale& locale)
{
    BurnDownLook look;
    // Without a forecast the look keeps available false and its texts empty; only the tint is
    // filled in.
    if (!summary) {
        look.tint = Brand::teal;
        return look;
    }
    const double days = summary->estimatedDaysRemaining;
    // The limits belong to the calmer side: 6.9 days is danger, 7 is already warning, and 14 is
    // teal.
    look.tint = days < 7 ? Brand::danger : days < 14 ? Brand::warning : Brand::teal;
    look.available = true;
    look.daysLeft = qs(formatDecimal(days, 1, locale));
    look.runsOutAround =
        QStringLiteral("Credits run out around ") + qs(formatLocalDate(summary->exhaustionDate, locale));
    // 15 days fill a quarter of the bar, and 60 or more fill it completely.
    look.progress = std::min(days / 60, 1.0);
    look.averagePerDay = qs(formatter.string(summary->averageDailySpend, locale));
    look.remaining = qs(formatter.string(summary->remainingCredits, locale));
    return look;
}

ByokLook byokLook(const std::optional<ActivityUsageSummary>& summary, const std::optional<std::string>& warning,
                  const MoneyFormatter& formatter, TrendRange range, Instant now, const Locale& locale)
{
    ByokLook look;
    // Uses the same range as the sums below, so the dates in the subtitle name the days that were
    // added up.
    const auto past = pastDays(summary, static_cast<std::size_t>(rawValue(range)), now);
    look.subtitle = past ? daySpanText(*past, locale) : QStringLiteral("Last %1 days").arg(rawValue(range));
    for (const ActivityDaySummary& day : rangeDays(summary, range)) {
        look.openRouterUsage += day.openRouterUsage;
        look.byokUsage += day.byokUsage;
    }
    const double total = look.openRouterUsage + look.byokUsage;
    // The floor under the divisor keeps a range without spend from dividing zero by zero; its
    // share comes out as 0.
    double share = look.byokUsage / (total > 0.000001 ? total : 0.000001);
    // Kept between 0 and 1 even for odd input: NaN and negative shares become 0, and a negative
    // OpenRouter sum, say -5 beside 10 of BYOK, would give 2 and is cut to 1. Ordinary figures
    // pass unchanged, 3 out of 12 being 0.25.
    share = std::isnan(share) || share < 0 ? 0 : std::min(share, 1.0);
    look.share = localePercentText(share, locale);
    look.populated = summary.has_value() && total > 0;
    look.openRouter = qs(formatter.string(look.openRouterUsage, locale));
    look.byok = qs(formatter.string(look.byokUsage, locale));
    // The latest day's figure comes straight from the summary, so it does not depend on the chosen
    // range.
    look.latest = qs(formatter.string(summary ? summary->latestDayByokUsage : 0, locale));
    look.emptyMessage = mentionsActivityFailure(warning)
                            ? qs(*warning)
                            : QStringLiteral("Bring-your-own-key usage will appear here when it's returned.");
    return look;
}

ByokLook byokLook(const ActivityPageInput& page, TrendRange range, const Locale& locale)
{
    return waitingForTheRead(byokLook(page.summary, page.lastRefreshError, page.formatter, range, page.now, locale),
                             page);
}

std::vector<InferenceProviderRow> inferenceProviderRows(const std::vector<InferenceProviderSummary>& providers,
                                                        const MoneyFormatter& formatter, const Locale& locale,
                                                        std::optional<std::int64_t> foldedModels)
{
    double total = 0;
    double largest = 0;
    int servingFolded = 0;
    // A full pass before any row is built, because the shares and the number of providers with
    // folded models must also cover those beyond the eighth row.
    for (const InferenceProviderSummary& p : providers) {
        total += p.usage;
        // The folded entry adds to the total but sets no scale for the bars. With named spends of
        // 6 and 3 and a folded 11, the shares are 30% and 15% of 20, while the bars are 1.0 and
        // 0.5 against 6.
        largest = p.isFolded() ? largest : std::max(largest, p.usage);
        servingFolded += p.servedFoldedModels ? 1 : 0;
    }
    // Floors for the two divisors: when nothing was spent, shares and bars come out as 0 instead
    // of NaN.
    total = std::max(total, 0.001);
    largest = std::max(largest, 0.001);

    std::vector<InferenceProviderRow> rows;
    for (const InferenceProviderSummary& p : providers) {
        // Counts finished rows, not entries visited, so a skipped folded entry takes no place.
        // Rows keep the order of the input, which therefore decides which eight are shown.
        if (rows.size() == 8) {
            break;
        }
        // What the bounded state folded together counts in the shares, but is no provider.
        if (p.isFolded()) {
            continue;
        }
        InferenceProviderRow row;
        row.name = plainText(p.providerName);
        // A model folds with all its rows: the one provider with folded rows
        // served every model folded, and several share them in some way
        // the rows no longer tell.
        std::int64_t models = p.modelsCount;
        bool atLeast = false;
        if (p.servedFoldedModels) {
            // A provider naming 3 models that alone served 500 folded ones shows "503 models". If
            // another provider served folded models too, or their number is unknown, it shows "4+
            // models", as at least one more is certain.
            atLeast = servingFolded > 1 || !foldedModels;
            models = saturatingAdd(models, atLeast ? 1 : *foldedModels);
        }
        // The singular is for exactly one model; a lower bound of one reads "1+ models".
        row.models = integerText(models, locale) + (atLeast ? QStringLiteral("+") : QString{}) +
                     (models == 1 && !atLeast ? QStringLiteral(" model") : QStringLiteral(" models"));
        row.requests = integerText(p.requests, locale) + QStringLiteral(" req · ") +
                       qs(formatter.string(p.costPerThousandRequests(), locale)) + QStringLiteral("/1K");
        // wholePercentText is handed a figure out of 100, unlike localePercentText in byokLook,
        // which is handed a fraction.
        row.share = wholePercentText(p.usage / total * 100.0, locale);
        row.amount = qs(formatter.string(p.usage, locale));
        row.progress = p.usage / largest;
        // Taken before the row is added, so the first row gets series colour 0 and skipped entries
        // leave no gap in the sequence.
        row.color = Brand::seriesColor(static_cast<int>(rows.size()));
        rows.push_back(row);
    }
    return rows;
}

}  // namespace tallyglass
