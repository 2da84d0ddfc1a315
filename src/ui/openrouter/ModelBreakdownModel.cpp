/*
 * Turns the store's state into the slices, texts, colours and row looks of the models page, as
 * plain values. ModelsPageInput::from copies what the page needs, modelBreakdownInput parts the
 * folded summary from the named models and applies the search, and the overview, count, empty
 * state and rows are derived from that one input. The order in which the named models arrive
 * matters: ranks, series colours and the donut's five leading slices are positions in it, and
 * sorting yields a separate order that leaves them alone. ModelRowLooks alone remembers anything
 * between calls: the last sources, scale and looks, which decide what can be reused.
 */
#include "ui/openrouter/ModelBreakdownModel.hpp"

#include <algorithm>
#include <cmath>

#include <QStringList>

#include "core/model/ActivityRowsKept.hpp"
#include "core/model/Numbers.hpp"
#include "store/MonitorStore.hpp"
#include "ui/dashboard/DashboardViewModels.hpp"
#include "ui/design/Formatting.hpp"
#include "ui/openrouter/OverviewModel.hpp"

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

// Works on the dark and the light variant separately, so the faded colour still adapts to the
// appearance.
AdaptiveColor faded(AdaptiveColor color, qreal opacity)
{
    return AdaptiveColor{withOpacity(QColor::fromRgba(color.dark), opacity).rgba(),
                         withOpacity(QColor::fromRgba(color.light), opacity).rgba()};
}

// What stands for the models folded together, in the donut and the list alike.
AdaptiveColor otherModelsColor()
{
    return faded(SystemColors::secondaryLabel, 0.35);
}

QString otherModelsText()
{
    // The size goes along with the data, so the text is not read up to a terminating null.
    return QString::fromUtf8(otherModelsName.data(), static_cast<qsizetype>(otherModelsName.size()));
}

}  // namespace

// Copies the values out of the store, so the result keeps describing the moment of the call
// however the store changes later.
ModelsPageInput ModelsPageInput::from(const MonitorStore& store)
{
    const PersistedMonitorState& state = store.state();
    ModelsPageInput input;
    input.activityLastUpdatedAt = state.activityLastUpdatedAt;
    input.hasActivityError = state.activityError.has_value();
    input.activityLoadFailed = isLoadFailure(state.activityError);
    input.connectionState = store.connectionState();
    input.lastRefreshFailed = store.lastRefreshFailed();
    input.trackedModelIDs = state.configuration.trackedModelIDs;
    input.lastRefreshError = state.configuration.lastRefreshError;
    input.isManagementKey = state.profile.isManagementKey;
    if (const auto& snapshot = store.latestSnapshot()) {
        input.snapshotCapturedAt = snapshot->capturedAt;
    }
    input.allModelSummaries = store.allModelSummaries();
    input.accountModelCount = state.activityModelCount;
    input.totalModelUsageUSD = store.totalModelUsageUSD();
    // The qualifier is needed: inside this struct the plain name finds the data member
    // firstReading, which cannot be called. The first argument is true only with a stored key and
    // no snapshot yet.
    input.firstReading =
        tallyglass::firstReading(state.profile.hasStoredKey && !store.latestSnapshot(), input.connectionState);
    input.formatter = store.moneyFormatter();
    return input;
}

std::optional<Instant> ModelsPageInput::lastUpdatedAt() const
{
    return activityPageLastUpdatedAt(activityLastUpdatedAt, isManagementKey, snapshotCapturedAt);
}

// Matches without regard to case, since both sides are lower-cased, and keeps the models in their
// given order. Blanks around the query are dropped, but those inside it count as part of the text
// to find.
std::vector<ModelUsageSummary> filteredModels(const std::vector<ModelUsageSummary>& all, const QString& query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty()) {
        return all;
    }
    std::vector<ModelUsageSummary> kept;
    for (const ModelUsageSummary& model : all) {
        if (qs(model.model).toLower().contains(needle) || qs(model.providerName).toLower().contains(needle)) {
            kept.push_back(model);
        }
    }
    return kept;
}

bool foldedModelsMatch(const QString& query)
{
    const QString needle = query.trimmed().toLower();
    return needle.isEmpty() || otherModelsText().toLower().contains(needle);
}

// Returns a reference into this input, valid only while the input lives and its lists stay
// unchanged. An `allModels` that is present but empty is still the one returned; there is no
// falling back to `models` then.
const std::vector<ModelUsageSummary>& ModelBreakdownInput::fullList() const
{
    return allModels ? *allModels : models;
}

// Serves as the divisor of the bars, so the floor of 0.001 keeps a list without spend from
// dividing by zero. The folded models are not looked at here, which is why foldedRowLook has to
// cap its own bar.
double ModelBreakdownInput::maxUsage() const
{
    double largest = 0.001;
    for (const ModelUsageSummary& model : fullList()) {
        largest = std::max(largest, model.usage);
    }
    return largest;
}

// Serves as the divisor of the shares and as the amount in the donut's centre. A given total is
// used even when it is 0, and is then raised to 0.001; the summing is for inputs that carry no
// total.
double ModelBreakdownInput::totalUsage() const
{
    double total = 0;
    if (totalUsageUSD) {
        total = *totalUsageUSD;
    } else {
        for (const ModelUsageSummary& model : fullList()) {
            total += model.usage;
        }
    }
    return std::max(total, 0.001);
}

// Parts the folded summary from the named ones first, because it must not take a rank or be
// searched like a model. The search narrows `models` only: the total, `allModels` and `folded`
// stay whole, so the donut and the shares do not move while a query is typed.
ModelBreakdownInput modelBreakdownInput(const ModelsPageInput& page, const QString& query)
{
    // The ranks and the donut's slices hold the models by name; what was
    // folded counts in the sums and has a row of its own, the list's last.
    std::vector<ModelUsageSummary> named;
    ModelBreakdownInput input;
    for (const ModelUsageSummary& model : page.allModelSummaries) {
        if (model.isFolded()) {
            input.folded = model;
        } else {
            named.push_back(model);
        }
    }
    // Has to run before `named` is moved into `allModels` below, which leaves it without its
    // models.
    input.models = filteredModels(named, query);
    input.foldedListed = input.folded.has_value() && foldedModelsMatch(query);
    input.accountModelCount = page.accountModelCount;
    input.totalUsageUSD = page.totalModelUsageUSD;
    // ModelRowLooks::update lower-cases a model's identifier in this same way before looking it up
    // here; the two conversions must stay alike, or tracked models would show as untracked.
    for (const std::string& id : page.trackedModelIDs) {
        input.trackedModelIDs.insert(qs(id).toLower().toStdString());
    }
    input.usesManagementKey = page.isManagementKey;
    input.activityLoadFailed = page.activityLoadFailed;
    input.firstReading = page.firstReading;
    input.warning = page.lastRefreshError;
    input.formatter = page.formatter;
    // Set even when the list is empty, so fullList() reads this one and not the searched `models`.
    input.allModels = std::move(named);
    input.query = query;
    return input;
}

// "vendor/model" and "vendor/model/" both give "model", as empty pieces are skipped. An identifier
// that is empty or made of slashes alone leaves no piece and comes back whole.
QString shortModelName(const std::string& identifier)
{
    const QStringList pieces = qs(identifier).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? qs(identifier) : pieces.last();
}

// Takes the first five as they come and does not sort, so the caller's list must already run from
// the largest spend down. With usages 10, 8, 6, 4, 2, 1 and 3 folded, five slices carry indexes 0
// to 4 and a sixth holds 1 + 3 = 4. The remainder has index 5 even when fewer than five models
// come before it, and is left out when it is zero.
std::vector<ModelSlice> donutSlices(const std::vector<ModelUsageSummary>& fullList, double foldedUsage)
{
    std::vector<ModelSlice> slices;
    const std::size_t leading = std::min<std::size_t>(fullList.size(), 5);
    for (std::size_t i = 0; i < leading; ++i) {
        slices.push_back({fullList[i].model, fullList[i].model, fullList[i].usage, static_cast<int>(i)});
    }
    double remainder = foldedUsage;
    for (std::size_t i = leading; i < fullList.size(); ++i) {
        remainder += fullList[i].usage;
    }
    if (remainder > 0) {
        slices.push_back({otherModelsSliceID, std::string{otherModelsName}, remainder, 5});
    }
    return slices;
}

// Walks the running sum, the same scale sliceMidAngle uses. For slices of 10, 8 and 4, the value
// 10 still picks the first, 10.5 the second, and 23 lies past the sum of 22 and picks none.
std::optional<std::size_t> selectedSlice(const std::vector<ModelSlice>& slices, std::optional<double> selectedAngle)
{
    if (!selectedAngle) {
        return std::nullopt;
    }
    double running = 0;
    for (std::size_t i = 0; i < slices.size(); ++i) {
        running += slices[i].usage;
        if (running >= *selectedAngle) {
            return i;
        }
    }
    return std::nullopt;
}

// The remainder is told by its id, not its index, and gets the same grey as the folded row in the
// list instead of a series colour.
AdaptiveColor sliceColor(const ModelSlice& slice)
{
    if (slice.id == otherModelsSliceID) {
        return otherModelsColor();
    }
    return Brand::seriesColor(slice.index);
}

// For slices of 10, 8 and 4, index 1 gives 10 + 8 / 2 = 14, which selectedSlice turns back into
// index 1. An index past the end gives the sum of all slices.
double sliceMidAngle(const std::vector<ModelSlice>& slices, std::size_t index)
{
    double before = 0;
    for (std::size_t i = 0; i < index && i < slices.size(); ++i) {
        before += slices[i].usage;
    }
    return index < slices.size() ? before + slices[index].usage / 2 : before;
}

// The kept count is used only when it exceeds the named models, since something folded means there
// must be more. With 2,000 named, a kept 3,125 is exact; a missing count, or one of 2,000 or less,
// gives 2,001 marked as a lower bound.
ModelCount usedModelCount(const ModelBreakdownInput& input)
{
    const auto named = static_cast<std::int64_t>(input.fullList().size());
    if (!input.folded) {
        return {named, false};
    }
    // Folded models are models used too: the count the state kept, else at
    // least one more than those named.
    if (input.accountModelCount && *input.accountModelCount > named) {
        return {*input.accountModelCount, false};
    }
    return {named + 1, true};
}

QString modelCountText(ModelCount count, const Locale& locale)
{
    return integerText(count.count, locale) + (count.atLeast ? QStringLiteral("+") : QString{});
}

QString modelsUsedText(const ModelBreakdownInput& input, const Locale& locale)
{
    return modelCountText(usedModelCount(input), locale);
}

// Subtracts the named models from usedModelCount, so the two always add up. With 2,000 named and
// 3,125 used it gives 1,125; without a usable count it gives 1 as a lower bound, shown as "1+". It
// cannot fall below one while something is folded.
ModelCount foldedModelCount(const ModelBreakdownInput& input)
{
    if (!input.folded) {
        return {};
    }
    const ModelCount used = usedModelCount(input);
    return {used.count - static_cast<std::int64_t>(input.fullList().size()), used.atLeast};
}

QString foldedModelsTitle(const ModelBreakdownInput& input, const Locale& locale)
{
    return otherModelsText() + QStringLiteral(" (") + modelCountText(foldedModelCount(input), locale) +
           QLatin1Char(')');
}

// Builds the slices first, because the selection, the centre and the legend all refer to positions
// in them. The selection changes only the centre's amount and caption and the legend's opacities;
// the statistics and shares describe the whole account either way.
BreakdownOverview breakdownOverview(const ModelBreakdownInput& input, std::optional<double> selectedAngle,
                                    const Locale& locale)
{
    BreakdownOverview overview;
    const auto& full = input.fullList();
    // Folded models alone are enough to show the overview, even with none named.
    overview.visible = !full.empty() || input.folded;
    overview.slices = donutSlices(full, input.folded ? input.folded->usage : 0);
    overview.selected = selectedSlice(overview.slices, selectedAngle);
    const double total = input.totalUsage();
    if (overview.selected) {
        const ModelSlice& slice = overview.slices[*overview.selected];
        overview.centerAmount = qs(input.formatter.string(slice.usage, locale));
        overview.centerCaption = shortModelName(slice.name);
    } else {
        overview.centerAmount = qs(input.formatter.string(total, locale));
        overview.centerCaption = QStringLiteral("total spend");
    }
    // Added with saturation because plain signed addition would be undefined on overflow. The
    // folded summary is added separately, as the full list does not hold it.
    std::int64_t requests = 0;
    std::int64_t tokens = 0;
    for (const ModelUsageSummary& model : full) {
        requests = saturatingAdd(requests, model.requests);
        tokens = saturatingAdd(tokens, model.totalTokens());
    }
    if (input.folded) {
        requests = saturatingAdd(requests, input.folded->requests);
        tokens = saturatingAdd(tokens, input.folded->totalTokens());
    }
    overview.modelsUsed = modelsUsedText(input, locale);
    overview.requests = integerText(requests, locale);
    overview.tokens = compactText(tokens, locale);
    // The rest holds every model used beyond the five named slices, those
    // folded together included.
    const ModelCount used = usedModelCount(input);
    // With 2,000 named and 3,125 used this is 3,125 - 5 = 3,120, of which 1,995 are named models
    // outside the leading five. The min() covers short lists: with three named, only three are
    // taken off. The lower-bound mark carries over, as subtracting an exact number leaves the
    // doubt in place.
    const ModelCount rest{used.count - static_cast<std::int64_t>(std::min<std::size_t>(full.size(), 5)), used.atLeast};
    for (std::size_t i = 0; i < overview.slices.size(); ++i) {
        const ModelSlice& slice = overview.slices[i];
        // Dims the other entries only while a slice is selected; without a selection all stay at
        // full opacity.
        const qreal opacity = overview.selected && *overview.selected != i ? 0.45 : 1.0;
        const QString name = slice.id == otherModelsSliceID
                                 ? qs(slice.name) + QStringLiteral(" (") + modelCountText(rest, locale) + QLatin1Char(')')
                                 : qs(slice.name);
        overview.legend.push_back({name, localePercentText(slice.usage / total, locale), sliceColor(slice), opacity});
    }
    return overview;
}

// With 2,000 named and 1,125 folded, a query that finds three named models reads "3 of 3,125", and
// "1,128 of 3,125" if it finds the folded row as well. The query is tested as typed, so one of
// blanks alone, which filters nothing out, still takes the "of" form.
std::optional<QString> breakdownCountText(const ModelBreakdownInput& input, const Locale& locale)
{
    if (input.models.empty() && !input.foldedListed) {
        return std::nullopt;
    }
    // The list covers the models folded into "Other models" too, in its last
    // row: it counts them as "Models used" does, and a search that finds that
    // row finds every model it holds.
    const QString covered = modelsUsedText(input, locale);
    if (!input.query.isEmpty()) {
        ModelCount found{static_cast<std::int64_t>(input.models.size()), false};
        if (input.foldedListed) {
            const ModelCount folded = foldedModelCount(input);
            // The folded part is the only inexact one, so its mark decides whether the number
            // found ends in a plus.
            found = {found.count + folded.count, folded.atLeast};
        }
        return modelCountText(found, locale) + QStringLiteral(" of ") + covered;
    }
    return covered + QStringLiteral(" models");
}

QString modelActivityEmptyTitle(bool usesManagementKey, bool activityLoadFailed)
{
    return usesManagementKey && activityLoadFailed ? QStringLiteral("Model activity unavailable")
                                                   : QStringLiteral("No model activity");
}

// Goes from the most specific explanation to the most general. The warning is shown only if it
// contains this very phrase, so one about another matter, or worded differently, falls through to
// the messages below.
QString modelActivityEmptyMessage(const std::optional<std::string>& warning, bool usesManagementKey,
                                  bool activityLoadFailed)
{
    if (warning && warning->find("Model activity unavailable") != std::string::npos) {
        return qs(*warning);
    }
    // The refresh's warning may have gone with a later failure of the whole
    // refresh; the stored activity error still tells what happened.
    if (usesManagementKey && activityLoadFailed) {
        return QStringLiteral("Model activity could not be loaded.");
    }
    if (usesManagementKey) {
        return QStringLiteral("No model activity returned for the recent UTC days.");
    }
    return QStringLiteral("Enable a management-capable key in Settings to fetch OpenRouter activity grouped by model.");
}

// The order of the tests decides the message. Listed rows come first and mean no empty state;
// models that exist but are not listed mean the search missed; only then can the account itself be
// without models, either because it is still waiting for its first reading or because there is no
// activity to show.
std::optional<BreakdownEmptyState> breakdownEmptyState(const ModelBreakdownInput& input)
{
    if (!input.models.empty() || input.foldedListed) {
        return std::nullopt;
    }
    if ((input.allModels && !input.allModels->empty()) || input.folded) {
        return BreakdownEmptyState{QStringLiteral("magnifyingglass"), QStringLiteral("No matches"),
                                   QStringLiteral("No models match \u201C%1\u201D.").arg(input.query),
                                   SystemColors::secondaryLabel};
    }
    // Asks for the management key too: without one the page would wait for a reading that brings
    // no models, so the advice about the key is shown instead.
    if (input.firstReading != FirstReading::none && input.usesManagementKey) {
        return BreakdownEmptyState{QStringLiteral("cpu"), firstReadingWord(input.firstReading),
                                   QStringLiteral("Spend by model appears once the account has been read."),
                                   Brand::violet};
    }
    return BreakdownEmptyState{
        QStringLiteral("cpu"), modelActivityEmptyTitle(input.usesManagementKey, input.activityLoadFailed),
        modelActivityEmptyMessage(input.warning, input.usesManagementKey, input.activityLoadFailed), Brand::violet};
}

ModelSortState selectingSort(ModelSortState state, ModelSortKey key)
{
    if (state.key == key) {
        state.descending = !state.descending;
    } else {
        state = {key, true};
    }
    return state;
}

// Each column falls back on a second figure when the first ties: cost on requests, the other two
// on cost. For costs 3, 5, 3 with requests 1, 1, 2, sorting by cost gives positions 1, 2, 0
// descending and 0, 2, 1 ascending. Returning positions lets a caller reorder anything kept in
// parallel with the models.
std::vector<std::size_t> sortedModelOrder(const std::vector<ModelUsageSummary>& models, ModelSortState sort)
{
    // A before B in descending order.
    const auto before = [key = sort.key](const ModelUsageSummary& a, const ModelUsageSummary& b) {
        switch (key) {
        case ModelSortKey::cost:
            return a.usage != b.usage ? a.usage > b.usage : a.requests > b.requests;
        case ModelSortKey::requests:
            return a.requests != b.requests ? a.requests > b.requests : a.usage > b.usage;
        case ModelSortKey::tokens:
            return a.totalTokens() != b.totalTokens() ? a.totalTokens() > b.totalTokens() : a.usage > b.usage;
        }
        return false;
    };
    std::vector<std::size_t> order(models.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    if (sort.descending) {
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return before(models[a], models[b]); });
    } else {
        // Ascending swaps the arguments rather than negating the result. A negated comparison
        // would call equal models smaller than each other, which std::stable_sort does not allow,
        // and reversing the finished order would also turn round models equal on both figures.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return before(models[b], models[a]); });
    }
    return order;
}

std::vector<ModelUsageSummary> sortedModels(const std::vector<ModelUsageSummary>& models, ModelSortState sort)
{
    std::vector<ModelUsageSummary> sorted;
    sorted.reserve(models.size());
    for (const std::size_t at : sortedModelOrder(models, sort)) {
        sorted.push_back(models[at]);
    }
    return sorted;
}

SortButtonLook sortButtonLook(const QString& title, ModelSortKey key, ModelSortState sort)
{
    SortButtonLook look;
    look.title = title;
    look.isActive = sort.key == key;
    if (look.isActive) {
        look.chevron = sort.descending ? QStringLiteral("chevron.down") : QStringLiteral("chevron.up");
    }
    look.accessibleName = QStringLiteral("Sort by ") + title;
    return look;
}

// The first match wins when an identifier occurs twice. An absent model is indistinguishable from
// the first one, which is enough for picking a colour. The search is linear, so
// ModelRowLooks::update builds a map by the same rules instead of calling this per row.
int modelRank(const std::vector<ModelUsageSummary>& fullList, const std::string& identifier)
{
    for (std::size_t i = 0; i < fullList.size(); ++i) {
        if (fullList[i].model == identifier) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

namespace {

// Everything but the statistics.
ModelRowLook rowLine(const ModelUsageSummary& model, int rank, double maxUsage, double totalUsage,
                     const MoneyFormatter& formatter, bool isTracked, const Locale& locale)
{
    // `maxUsage` and `totalUsage` are divisors and must not be zero; the input's functions of
    // those names ensure that. A usage of 2 with a largest of 8 and a total of 20 fills a quarter
    // of the bar and has a share of 0.1.
    ModelRowLook look;
    look.identifier = qs(model.model);
    look.provider = model.providerName.empty() ? QStringLiteral("Unknown provider") : qs(model.providerName);
    look.requests = integerText(model.requests, locale);
    look.tokens = compactText(model.totalTokens(), locale);
    look.cost = qs(formatter.string(model.usage, locale));
    look.barProgress = model.usage / maxUsage;
    const AdaptiveColor rankColor = Brand::seriesColor(rank);
    look.barColors = {faded(rankColor, 0.7), rankColor};
    look.badgeTint = rankColor;
    look.shareText = localePercentText(model.usage / totalUsage, locale);
    if (isTracked) {
        look.trackSymbol = QStringLiteral("checkmark.circle.fill");
        look.trackColor = Brand::positive;
        look.trackEnabled = false;
        look.trackOpacity = 1.0;
        look.trackAccessibleName = QStringLiteral("Already tracking ") + look.identifier;
        look.trackHelp = QStringLiteral("Price already tracked");
    } else {
        // An untracked row leaves `trackEnabled` at its default of true, and its control goes from
        // 0.55 to full opacity on hover. A tracked one stays at full opacity and cannot be
        // pressed.
        look.trackSymbol = QStringLiteral("plus.circle");
        look.trackColor = Brand::accent;
        look.trackOpacity = 0.55;
        look.trackAccessibleName = QStringLiteral("Track price for ") + look.identifier;
        look.trackHelp = QStringLiteral("Track this model's price");
    }
    look.trackHoverOpacity = 1.0;
    look.offersTrackMenuEntry = !isTracked;
    return look;
}

}  // namespace

ModelRowLook modelRowLook(const ModelUsageSummary& model, int rank, double maxUsage, double totalUsage,
                          const MoneyFormatter& formatter, bool isTracked, const Locale& locale)
{
    ModelRowLook look = rowLine(model, rank, maxUsage, totalUsage, formatter, isTracked, locale);
    look.stats = modelRowStats(model, formatter, locale);
    return look;
}

// Needs both the flag and the summary, as an input filled in by hand could have one without the
// other. The statistics stay empty, and the track control is disabled and fully transparent,
// hovered or not. Only the bar is capped: 12 folded against a largest of 8 would be 1.5 and
// becomes 1, while the share is of the total and stays as computed.
std::optional<ModelRowLook> foldedRowLook(const ModelBreakdownInput& input, const Locale& locale)
{
    if (!input.foldedListed || !input.folded) {
        return std::nullopt;
    }
    const ModelUsageSummary& folded = *input.folded;
    ModelRowLook look;
    look.identifier = foldedModelsTitle(input, locale);
    // The provider of the first row folded would speak for none of the others.
    look.provider = QStringLiteral("Not listed one by one");
    look.requests = integerText(folded.requests, locale);
    look.tokens = compactText(folded.totalTokens(), locale);
    look.cost = qs(input.formatter.string(folded.usage, locale));
    // Many models together may have spent more than the largest one alone.
    look.barProgress = std::min(folded.usage / input.maxUsage(), 1.0);
    const AdaptiveColor color = otherModelsColor();
    look.barColors = {faded(color, 0.7), color};
    look.badgeTint = SystemColors::secondaryLabel;
    look.shareText = localePercentText(folded.usage / input.totalUsage(), locale);
    look.trackEnabled = false;
    look.trackOpacity = 0;
    look.trackHoverOpacity = 0;
    look.offersTrackMenuEntry = false;
    look.isFolded = true;
    return look;
}

std::vector<ModelStat> modelRowStats(const ModelUsageSummary& model, const MoneyFormatter& formatter,
                                     const Locale& locale)
{
    std::vector<ModelStat> stats;
    stats.push_back({QStringLiteral("Input tokens"), compactText(model.promptTokens, locale)});
    stats.push_back({QStringLiteral("Output tokens"), compactText(model.completionTokens, locale)});
    // Models without a reasoning share get no such entry, so the number of statistics differs
    // between rows.
    if (const auto share = model.reasoningTokenShare()) {
        // Both values go in through one arg() call, so nothing in the first text can be mistaken
        // for the second's placeholder.
        stats.push_back(
            {QStringLiteral("Reasoning"), QStringLiteral("%1 (%2)").arg(compactText(model.reasoningTokens, locale),
                                                                        wholePercentTextFromFraction(*share, locale))});
    }
    stats.push_back({QStringLiteral("Cost / 1K req"), qs(formatter.string(model.costPerThousandRequests(), locale))});
    // Whole-number division: 1,000 tokens over 3 requests give 333. A model with no requests is
    // divided by 1, which avoids dividing by zero and shows its tokens as they are.
    const std::int64_t average = model.totalTokens() / std::max<std::int64_t>(model.requests, 1);
    stats.push_back({QStringLiteral("Avg tokens / req"), compactText(average, locale)});
    return stats;
}

namespace {

// What the list's columns measure of a row.
bool sameMeasuredTexts(const ModelRowLook& a, const ModelRowLook& b)
{
    // The provider and the track control are left out, so a model that merely becomes tracked gets
    // a new look without update() reporting a change.
    return a.identifier == b.identifier && a.requests == b.requests && a.tokens == b.tokens && a.cost == b.cost;
}

}  // namespace

// Builds the new sources and looks beside the old ones and swaps them in at the end. Between calls
// `m_looks[i]` belongs to `m_sources[i]`, with at most one more look at the end, the folded row's.
// Rows are matched by identifier and not by place, so a mere change of order reuses the looks and
// returns false.
bool ModelRowLooks::update(const ModelBreakdownInput& input)
{
    // These values enter the rows' bars, shares and costs, so a change in any of them makes the
    // old looks unusable. On the first call `m_scale` is empty and compares unequal, which builds
    // everything.
    const Scale scale{input.maxUsage(), input.totalUsage(), input.formatter};
    const bool sameScale = m_scale == scale;
    // The first place of each identifier: its rank, and where its old look is.
    const auto& full = input.fullList();
    std::unordered_map<std::string, int> ranks;
    ranks.reserve(full.size());
    for (std::size_t i = 0; i < full.size(); ++i) {
        // try_emplace keeps the first place of a repeated identifier, as modelRank does.
        ranks.try_emplace(full[i].model, static_cast<int>(i));
    }
    std::unordered_map<std::string, std::size_t> before;
    // With another scale the map stays empty, so no old look is found below and each row is built
    // anew.
    if (sameScale) {
        before.reserve(m_sources.size());
        for (std::size_t i = 0; i < m_sources.size(); ++i) {
            before.try_emplace(m_sources[i].model.model, i);
        }
    }
    std::vector<Source> sources;
    std::vector<ModelRowLook> looks;
    sources.reserve(input.models.size());
    looks.reserve(input.models.size() + 1);
    // A changed scale counts as changed texts without comparing, since no old look is at hand. A
    // different number of models counts too, which also catches a model that left.
    bool textsChanged = !sameScale || input.models.size() != m_sources.size();
    for (const ModelUsageSummary& model : input.models) {
        const auto rank = ranks.find(model.model);
        // The rank is part of the source because it sets the colours: a model overtaken by another
        // is rebuilt even if its own figures stood still.
        Source source{model, rank != ranks.end() ? rank->second : 0,
                      input.trackedModelIDs.contains(qs(model.model).toLower().toStdString())};
        const auto old = before.find(model.model);
        if (old != before.end() && m_sources[old->second] == source) {
            // Copied, not moved: the old looks must stay intact for the comparisons still to come.
            looks.push_back(m_looks[old->second]);
        } else {
            looks.push_back(rowLine(model, source.rank, scale.maxUsage, scale.totalUsage, scale.formatter,
                                    source.tracked, m_locale));
            // The test for a missing old row has to come before the comparison, which would
            // otherwise read through the end iterator.
            textsChanged =
                textsChanged || old == before.end() || !sameMeasuredTexts(looks.back(), m_looks[old->second]);
        }
        sources.push_back(std::move(source));
    }
    // The folded models' row comes last, as the card lists it.
    std::optional<ModelRowLook> folded = foldedRowLook(input, m_locale);
    // More looks than sources means the last one is the folded row's. The pointer reads the old
    // list and holds only until `m_looks` is replaced below.
    const ModelRowLook* foldedBefore = m_looks.size() > m_sources.size() ? &m_looks.back() : nullptr;
    // When both rows exist their texts are compared; the test before it has already settled the
    // case where only one does, so `foldedBefore` is not null by then.
    textsChanged = textsChanged || folded.has_value() != (foldedBefore != nullptr) ||
                   (folded && !sameMeasuredTexts(*folded, *foldedBefore));
    if (folded) {
        looks.push_back(std::move(*folded));
    }
    // Replaced together and last, since everything above reads the old state and the next call
    // relies on the three describing the same input.
    m_scale = scale;
    m_sources = std::move(sources);
    m_looks = std::move(looks);
    return textsChanged;
}

}  // namespace tallyglass
