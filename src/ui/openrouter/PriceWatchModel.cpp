/*
 * Turns what the store holds about tracked models into finished texts, colours and states for the
 * price watch page. PriceWatchInput::from reads the store, and the functions after it work on
 * plain arguments, with the time and the locale handed in. A missing amount travels as an empty
 * optional up to the last formatting step, where it becomes the shared dash, so unknown and zero
 * stay apart. The card and the feed are each assembled from the smaller look and text helpers
 * above them.
 */
#include "ui/openrouter/PriceWatchModel.hpp"

#include <algorithm>

#include <QStringList>

#include "store/MonitorStore.hpp"
#include "ui/design/Formatting.hpp"
#include "ui/design/RelativeTime.hpp"

namespace tallyglass {

namespace {

// Used for prices and context sizes alike, so a missing value reads the same in a card and in a
// change row.
const QString& dash = missingValueText;

// Only an empty optional gives the dash; a price of 0 is a known value and goes to the formatter.
QString priceOrDash(std::optional<double> usd, const MoneyFormatter& formatter, const Locale& locale)
{
    return usd ? QString::fromStdString(formatter.string(*usd, locale)) : dash;
}

// With both prices missing there is nothing to compare, and the caller leaves the part out. One
// missing side still makes a text: no price before and 2 after reads "Input — → ", then the
// formatted 2 and " / 1M".
std::optional<QString> priceChange(const QString& title, std::optional<double> before, std::optional<double> after,
                                   const MoneyFormatter& formatter, const Locale& locale)
{
    if (!before && !after) {
        return std::nullopt;
    }
    // The amounts are printed unscaled under "/ 1M", so the caller has to pass prices per million
    // tokens.
    return title + QLatin1Char(' ') + priceOrDash(before, formatter, locale) + QStringLiteral(" → ") +
           priceOrDash(after, formatter, locale) + QStringLiteral(" / 1M");
}

// The compact form rounds, so two different counts can come out as the same text; changeDetailText
// checks for that.
QString contextOrDash(std::optional<std::int64_t> tokens, const Locale& locale)
{
    return tokens ? compactCountText(*tokens, locale) : dash;
}

}  // namespace

PriceWatchInput PriceWatchInput::from(const MonitorStore& store)
{
    const AppConfiguration& configuration = store.state().configuration;
    PriceWatchInput input;
    input.lastUpdatedAt = configuration.modelPricingLastUpdatedAt;
    input.pricingError = configuration.modelPricingError;
    // Counted from the configured identifiers, not from the rows. This number alone decides
    // whether the feed says that nothing is watched.
    input.trackedCount = configuration.trackedModelIDs.size();
    input.rows = store.trackedModelPricingRows();
    input.isRefreshing = store.isRefreshingModelPrices();
    input.awaitsRead = store.awaitsModelPricingRead();
    input.changes = store.recentModelCatalogChanges();
    // Replaces the member's default dollar formatter, so the page's amounts follow the store's
    // currency.
    input.formatter = store.moneyFormatter();
    return input;
}

bool priceWatchIsCached(const PriceWatchInput& input)
{
    // Neither the date of the last update nor the rows matter here: old prices without a stored
    // error do not count as cached.
    return input.pricingError.has_value();
}

bool priceWatchIsSyncing(const PriceWatchInput& input)
{
    return input.awaitsRead;
}

// ---- Tracked prices card

TrackedPricesModel trackedPricesModel(const std::vector<TrackedModelPricingRow>& rows,
                                      const std::optional<std::string>& error, bool isRefreshing,
                                      const MoneyFormatter& formatter)
{
    TrackedPricesModel model;
    // The length is passed along with the data, so the code need not end in a null character.
    // Upper-casing makes the subtitle start with "USD" whatever case the code comes in.
    model.subtitle =
        QString::fromUtf8(code(formatter.currency()).data(), static_cast<qsizetype>(code(formatter.currency()).size()))
            .toUpper() +
        QStringLiteral(" per million tokens");
    // Tests for presence, not for content: an empty message still sets errorText, in step with
    // priceWatchIsCached.
    if (error) {
        model.errorText = QString::fromStdString(*error);
    }
    model.refreshTitle = isRefreshing ? QStringLiteral("Refreshing…") : QStringLiteral("Refresh");
    // Off while a refresh runs, so the button cannot ask for a second one, and off without rows,
    // when there is no price to fetch.
    model.refreshEnabled = !isRefreshing && !rows.empty();
    model.showsEmptyState = rows.empty();
    return model;
}

QString trimmedModelQuery(const QString& query)
{
    // Only the ends are cut; whitespace inside the query stays.
    return query.trimmed();
}

AddModelPopoverModel addModelPopoverModel(const QString& query, std::size_t suggestionCount)
{
    AddModelPopoverModel model;
    model.trimmedQuery = trimmedModelQuery(query);
    // Does not depend on the suggestions, so an exact identifier can be added even when the search
    // finds nothing.
    model.addEnabled = !model.trimmedQuery.isEmpty();
    // One suggestion is enough to leave the hint unset. With none, a query of blanks trims to
    // nothing, turns Add off and asks for a search, while " a/b " turns Add on and offers to track
    // “a/b”.
    if (suggestionCount == 0) {
        model.hint = model.trimmedQuery.isEmpty()
                         ? QStringLiteral("Search the OpenRouter catalog or enter an exact provider/model ID.")
                         : QStringLiteral("Press Add to track “%1”.").arg(model.trimmedQuery);
    }
    return model;
}

// ---- Model price card

PriceTextLook perMillionPriceLook(std::optional<double> usdPerMillion, const MoneyFormatter& formatter,
                                  const Locale& locale)
{
    // Has to come before the comparison with zero below: an unknown price must not take the colour
    // of a free one.
    if (!usdPerMillion) {
        return {dash, SystemColors::primaryLabel};
    }
    // Compares with exactly zero, so a tiny price such as 0.0001 keeps the ordinary label colour
    // even if its text is rounded.
    return {QString::fromStdString(formatter.perMillionPriceString(*usdPerMillion, locale)),
            *usdPerMillion == 0 ? Brand::positive : SystemColors::primaryLabel};
}

ExpiryPillModel expiryPillModel(Instant expiration, Instant now, const Locale& locale)
{
    // Strictly earlier: a model whose expiry equals `now` still reads "Expires".
    if (expiration < now) {
        return {QStringLiteral("Expired"), Brand::danger};
    }
    return {QStringLiteral("Expires ") + QString::fromStdString(UTCDateFormat::abbreviatedDate(expiration, locale)),
            Brand::warning};
}

ModelPriceCardModel modelPriceCardModel(const TrackedModelPricingRow& row, const MoneyFormatter& formatter, Instant now,
                                        const Locale& locale)
{
    const auto& model = row.model;
    ModelPriceCardModel card;
    // Without a catalog entry the requested identifier serves as both ID and name, so the card
    // still tells which model is tracked.
    card.displayID = QString::fromStdString(model ? model->id : row.requestedID);
    card.displayName = QString::fromStdString(model ? model->name : row.requestedID);
    // A catalog entry wins over awaitsCatalogRead: once there is one, its ID is shown even if the
    // row still waits for a read.
    if (model) {
        card.secondLine = QString::fromStdString(model->id);
        card.secondLineColor = SystemColors::secondaryLabel;
    } else if (row.awaitsCatalogRead) {
        card.secondLine = QStringLiteral("Syncing");
        card.secondLineColor = SystemColors::secondaryLabel;
    } else {
        card.secondLine = QStringLiteral("Not in the latest catalog");
        card.secondLineColor = Brand::warning;
    }
    // No model is handled like a model without a price: both columns get the dash.
    card.input = perMillionPriceLook(model ? model->pricing.promptPricePerMillion() : std::nullopt, formatter, locale);
    card.output =
        perMillionPriceLook(model ? model->pricing.completionPricePerMillion() : std::nullopt, formatter, locale);
    // Reads secondLine and the two price looks, so it must follow them. A row waiting for its
    // first read speaks "Syncing" instead of two dashes; the other rows speak both prices, with a
    // dash for a missing one.
    card.accessibleName = row.awaitsCatalogRead && !model
                              ? card.displayName + QStringLiteral(", ") + card.secondLine
                              : card.displayName + QStringLiteral(", input ") + card.input.text +
                                    QStringLiteral(", output ") + card.output.text;
    card.stopAccessibleName = QStringLiteral("Stop tracking ") + card.displayName;
    // Everything below dereferences the model. Leaving here keeps the context, cache price and
    // expiry unset and showsFooter false.
    if (!model) {
        return card;
    }
    if (model->contextLength) {
        card.contextText = compactCountText(*model->contextLength, locale);
    }
    if (const auto cacheRead = model->pricing.cacheReadPricePerMillion()) {
        card.cacheReadText =
            QStringLiteral("Cache read ") + QString::fromStdString(formatter.perMillionPriceString(*cacheRead, locale));
    }
    if (const auto expiration = model->expirationDateValue()) {
        card.expiry = expiryPillModel(*expiration, now, locale);
    }
    // Comes last because it depends on both optional parts; a cache read price of 0 counts as
    // present and keeps the footer.
    card.showsFooter = card.cacheReadText.has_value() || card.expiry.has_value();
    return card;
}

// ---- Change feed

ChangeKindLook changeKindLook(ModelCatalogChangeKind kind)
{
    // No default label, so a compiler that checks enum switches can point out a kind added later
    // without a look.
    switch (kind) {
    case ModelCatalogChangeKind::priceIncreased:
        return {QStringLiteral("arrow.up.right"), Brand::warning};
    case ModelCatalogChangeKind::priceDecreased:
        return {QStringLiteral("arrow.down.right"), Brand::positive};
    case ModelCatalogChangeKind::pricingChanged:
        return {QStringLiteral("dollarsign.arrow.circlepath"), Brand::sky};
    case ModelCatalogChangeKind::contextChanged:
        return {QStringLiteral("rectangle.expand.diagonal"), Brand::sky};
    case ModelCatalogChangeKind::expirationScheduled:
        return {QStringLiteral("calendar.badge.exclamationmark"), Brand::warning};
    case ModelCatalogChangeKind::unavailable:
        return {QStringLiteral("exclamationmark.triangle.fill"), Brand::warning};
    }
    // Reached only by a value outside the listed kinds, which then looks like an unavailable
    // model.
    return {QStringLiteral("exclamationmark.triangle.fill"), Brand::warning};
}

QString changeDetailText(const ModelCatalogChange& change, const MoneyFormatter& formatter, const Locale& locale)
{
    switch (change.kind) {
    case ModelCatalogChangeKind::priceIncreased:
    case ModelCatalogChangeKind::priceDecreased:
    // The three price kinds share one wording; the symbol and tint from changeKindLook tell them
    // apart.
    case ModelCatalogChangeKind::pricingChanged: {
        QStringList parts;
        if (auto input = priceChange(QStringLiteral("Input"), change.previousPromptPrice, change.currentPromptPrice,
                                     formatter, locale)) {
            parts << *input;
        }
        if (auto output = priceChange(QStringLiteral("Output"), change.previousCompletionPrice,
                                      change.currentCompletionPrice, formatter, locale)) {
            parts << *output;
        }
        // The separator appears only between two parts: a change of the input price alone gives
        // just the "Input" text, and no known price at all gives an empty string.
        return parts.join(QStringLiteral(" · "));
    }
    case ModelCatalogChangeKind::contextChanged: {
        QString before = contextOrDash(change.previousContextLength, locale);
        QString after = contextOrDash(change.currentContextLength, locale);
        // 1,000,000 and 1,048,576 both read "1M"; the change shows in whole digits.
        if (before == after && change.previousContextLength && change.currentContextLength &&
            *change.previousContextLength != *change.currentContextLength) {
            before = integerText(*change.previousContextLength, locale);
            after = integerText(*change.currentContextLength, locale);
        }
        // When one side is missing the check above does not apply, and the dash stands next to the
        // compact count.
        return QStringLiteral("Context ") + before + QStringLiteral(" → ") + after;
    }
    case ModelCatalogChangeKind::expirationScheduled:
        return QStringLiteral("Scheduled to expire ") +
               (change.expirationDate ? QString::fromStdString(formatLocalDate(*change.expirationDate, locale)) : QStringLiteral("soon"));
    case ModelCatalogChangeKind::unavailable:
        return QStringLiteral("No longer present in the latest OpenRouter catalog");
    }
    // Only for a value outside the listed kinds; the row then has no detail text.
    return {};
}

ChangeFeedModel changeFeedModel(std::size_t trackedCount, bool awaitsRead,
                                const std::vector<ModelCatalogChange>& changes, const MoneyFormatter& formatter,
                                Instant now, const Locale& locale)
{
    ChangeFeedModel model;
    if (trackedCount >= 1) {
        model.watchedText = integerText(static_cast<std::int64_t>(trackedCount), locale) + QStringLiteral(" watched");
    }
    // Asked before the changes, so changes still stored after the last model was removed are not
    // shown.
    if (trackedCount == 0) {
        model.state = ChangeFeedState::nothingWatched;
        return model;
    }
    // awaitsRead matters only without changes: stored ones are shown even while a read is still to
    // come.
    if (changes.empty()) {
        model.state = awaitsRead ? ChangeFeedState::syncing : ChangeFeedState::noChanges;
        return model;
    }
    model.state = ChangeFeedState::rows;
    // The list is newest first, so cutting its tail keeps the latest changes. With 11 changes,
    // shown is 8 and the row at index 7 gets isLast; with 3 it is the row at index 2.
    const std::size_t shown = std::min<std::size_t>(changes.size(), 8);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& change = changes[i];
        const auto look = changeKindLook(change.kind);
        model.rows.push_back(ChangeRowModel{
            QString::fromStdString(change.id.uuidString()), QString::fromStdString(change.modelName),
            // Found while the clock was ahead: when is not known.
            knownReadingDate(change.detectedAt, now)
                ? QString::fromStdString(formatRelativeNamed(change.detectedAt, now, RelativeUnits::full, locale))
                : QString{},
            changeDetailText(change, formatter, locale), look.systemImage, look.tint, i + 1 == shown});
    }
    return model;
}

}  // namespace tallyglass
