/*
 * Compares two model catalogs and lists what happened to the models a user tracks, and reads and
 * writes those changes as JSON. Detection indexes both catalogs by normalized id and slug, then
 * looks up each tracked id in the two indexes and compares the records found. The indexes hold
 * pointers into the caller's vectors, so those must stay unchanged while detection runs. One
 * tracked model can yield a price, a context and an expiration change in the same pass, in that
 * order, or a single unavailable one.
 */
#include "core/model/ModelCatalogChanges.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/model/Json.hpp"
#include "core/model/TextNormalization.hpp"

namespace tallyglass {

namespace {

using CatalogIndex = std::unordered_map<std::string, const OpenRouterModel*>;

// Catalog keys and tracked ids both pass through here, so " OpenAI/GPT-4o " finds "openai/gpt-4o".
// Normalizing only one side would make lookups miss.
std::string normalizedKey(std::string_view text)
{
    return lowercased(trimmingWhitespaceAndNewlines(text));
}

// Each model under its id, then its canonical slug; the first model listed wins a key.
CatalogIndex indexed(const std::vector<OpenRouterModel>& models)
{
    CatalogIndex index;
    // The loop must bind by reference: the index stores the address of each element, and a copy
    // would be gone after its iteration.
    for (const auto& model : models) {
        for (const auto& key : {normalizedKey(model.id), normalizedKey(model.canonicalSlug.value_or(""))}) {
            // A model without a slug gives an empty key. Indexing it would let a blank tracked id
            // match an arbitrary model.
            if (!key.empty()) {
                index.try_emplace(key, &model);
            }
        }
    }
    return index;
}

// Within a relative 0.01 % of the old price, or 0.000001 per million, the price
// has not moved. Prices reaching here are finite (unreadable or overflowing
// texts are absent), so no NaN can make a price differ from itself.
bool samePrice(const std::optional<double>& old, const std::optional<double>& now)
{
    // Two absent prices are the same; a price that appears or vanishes is a change.
    if (!old || !now) {
        return !old && !now;
    }
    // For an old price of 3 the tolerance is 0.0003, so 3.0002 counts as unmoved and 3.001 as
    // moved. The fixed floor covers an old price of 0, where a relative tolerance would be 0 as
    // well.
    return std::fabs(*old - *now) <= std::max(std::fabs(*old) * 0.0001, 0.000001);
}

// Which way prompt plus completion moved. The sums are compared as doubles, so a
// price that only shifted between prompt and completion reads as unchanged in
// total even where the two sums differ below double precision; only when a sum
// overflows does the wider type decide the direction.
int priceTotalDirection(const std::optional<double>& oldPrompt, const std::optional<double>& oldCompletion,
                        const std::optional<double>& newPrompt, const std::optional<double>& newCompletion)
{
    // An absent price counts as 0, so a completion price that appears raises the total. Going from
    // 3 and 15 to 4 and 14 gives 18 both times and a direction of 0.
    const double before = oldPrompt.value_or(0) + oldCompletion.value_or(0);
    const double after = newPrompt.value_or(0) + newCompletion.value_or(0);
    if (std::isfinite(before) && std::isfinite(after)) {
        // Subtracting the two comparisons gives 1 for a rise, -1 for a fall and 0 for equal sums.
        return (after > before) - (after < before);
    }
    const long double wideBefore =
        static_cast<long double>(oldPrompt.value_or(0)) + static_cast<long double>(oldCompletion.value_or(0));
    const long double wideAfter =
        static_cast<long double>(newPrompt.value_or(0)) + static_cast<long double>(newCompletion.value_or(0));
    return (wideAfter > wideBefore) - (wideAfter < wideBefore);
}

}  // namespace

std::optional<ModelCatalogChangeKind> EnumRaw<ModelCatalogChangeKind>::fromRaw(std::string_view raw)
{
    // Searches by way of toRaw, so each spelling is written down once. A new kind must be added to
    // this list too, or its text could be written but not read back. Matching is exact, including
    // case.
    for (const auto kind : {ModelCatalogChangeKind::priceIncreased, ModelCatalogChangeKind::priceDecreased,
                            ModelCatalogChangeKind::pricingChanged, ModelCatalogChangeKind::contextChanged,
                            ModelCatalogChangeKind::expirationScheduled, ModelCatalogChangeKind::unavailable}) {
        if (toRaw(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string_view EnumRaw<ModelCatalogChangeKind>::toRaw(ModelCatalogChangeKind kind)
{
    switch (kind) {
    case ModelCatalogChangeKind::priceIncreased:
        return "priceIncreased";
    case ModelCatalogChangeKind::priceDecreased:
        return "priceDecreased";
    case ModelCatalogChangeKind::pricingChanged:
        return "pricingChanged";
    case ModelCatalogChangeKind::contextChanged:
        return "contextChanged";
    case ModelCatalogChangeKind::expirationScheduled:
        return "expirationScheduled";
    case ModelCatalogChangeKind::unavailable:
        return "unavailable";
    }
    // Reached only by a value outside the enumerators, for example one made by a cast; it then
    // reads as the struct's default kind.
    return "pricingChanged";
}

std::vector<ModelCatalogChange> ModelCatalogChangeDetector::detect(const std::vector<OpenRouterModel>& previous,
                                                                   const std::vector<OpenRouterModel>& current,
                                                                   const std::vector<std::string>& trackedModelIDs,
                                                                   Instant detectedAt, const UuidGenerator& newID)
{
    std::vector<ModelCatalogChange> changes;
    // Returns before indexing, as building both maps would be wasted with nothing tracked.
    if (trackedModelIDs.empty()) {
        return changes;
    }
    const CatalogIndex before = indexed(previous);
    const CatalogIndex after = indexed(current);

    // An id listed twice is compared twice and reports its changes twice, each with an id of its
    // own.
    for (const auto& trackedID : trackedModelIDs) {
        const std::string key = normalizedKey(trackedID);
        const auto was = before.find(key);
        // A model that is new in the current catalog, or that was never listed, is passed over
        // here, so only models known before can be reported.
        if (was == before.end()) {
            continue;  // nothing to compare against
        }
        const OpenRouterModel& p = *was->second;
        // Fills the fields common to all kinds; the caller adds those of its own kind. The id is
        // generated on each call, so this must run only for a change that is reported.
        const auto change = [&](ModelCatalogChangeKind kind, const std::string& name) {
            ModelCatalogChange c;
            c.id = newID();
            c.modelID = trackedID;
            c.modelName = name;
            c.kind = kind;
            c.detectedAt = detectedAt;
            return c;
        };

        const auto is = after.find(key);
        if (is == after.end()) {
            // The name comes from the previous record because there is no current one, and for the
            // same reason the remaining comparisons are skipped.
            changes.push_back(change(ModelCatalogChangeKind::unavailable, p.name));
            continue;
        }
        const OpenRouterModel& c = *is->second;

        const auto pp = p.pricing.promptPricePerMillion();
        const auto cp = c.pricing.promptPricePerMillion();
        const auto pc = p.pricing.completionPricePerMillion();
        const auto cc = c.pricing.completionPricePerMillion();
        // Each price is checked on its own, as a shift from one to the other can leave the total
        // unmoved. Both prices share one change, whose kind follows the direction of the total.
        if (!samePrice(pp, cp) || !samePrice(pc, cc)) {
            const int direction = priceTotalDirection(pp, pc, cp, cc);
            const auto kind = direction > 0   ? ModelCatalogChangeKind::priceIncreased
                              : direction < 0 ? ModelCatalogChangeKind::priceDecreased
                                              : ModelCatalogChangeKind::pricingChanged;
            ModelCatalogChange price = change(kind, c.name);
            // All four prices are recorded even if just one moved, so the change can be shown
            // without either catalog.
            price.previousPromptPrice = pp;
            price.currentPromptPrice = cp;
            price.previousCompletionPrice = pc;
            price.currentCompletionPrice = cc;
            changes.push_back(std::move(price));
        }

        // These are optionals: a length that appears or disappears counts as a change, and two
        // absent ones are equal.
        if (p.contextLength != c.contextLength) {
            ModelCatalogChange context = change(ModelCatalogChangeKind::contextChanged, c.name);
            context.previousContextLength = p.contextLength;
            context.currentContextLength = c.contextLength;
            changes.push_back(std::move(context));
        }

        const auto previousExpiry = p.expirationDateValue();
        const auto currentExpiry = c.expirationDateValue();
        // Reports only the step from no readable date to a readable one. A date that is moved or
        // withdrawn produces no change here.
        if (!previousExpiry && currentExpiry) {
            ModelCatalogChange expiry = change(ModelCatalogChangeKind::expirationScheduled, c.name);
            expiry.expirationDate = currentExpiry;
            changes.push_back(std::move(expiry));
        }
    }
    return changes;
}

// The key names must match those in from_json below, or a stored change could not be read back.
void to_json(Json& j, const ModelCatalogChange& v)
{
    j = Json::object();
    json::put(j, "id", v.id);
    json::put(j, "modelID", v.modelID);
    json::put(j, "modelName", v.modelName);
    json::put(j, "kind", v.kind);
    json::put(j, "detectedAt", v.detectedAt);
    json::put(j, "previousPromptPrice", v.previousPromptPrice);
    json::put(j, "currentPromptPrice", v.currentPromptPrice);
    json::put(j, "previousCompletionPrice", v.previousCompletionPrice);
    json::put(j, "currentCompletionPrice", v.currentCompletionPrice);
    json::put(j, "previousContextLength", v.previousContextLength);
    json::put(j, "currentContextLength", v.currentContextLength);
    json::put(j, "expirationDate", v.expirationDate);
}

void from_json(const Json& j, ModelCatalogChange& v)
{
    v.id = json::required<Uuid>(j, "id");
    v.modelID = json::required<std::string>(j, "modelID");
    v.modelName = json::required<std::string>(j, "modelName");
    v.kind = json::required<ModelCatalogChangeKind>(j, "kind");
    v.detectedAt = json::required<Instant>(j, "detectedAt");
    // From here on the fields are read as optional, since a change carries only those of its kind:
    // an unavailable one has no prices, lengths or date.
    v.previousPromptPrice = json::optional<double>(j, "previousPromptPrice");
    v.currentPromptPrice = json::optional<double>(j, "currentPromptPrice");
    v.previousCompletionPrice = json::optional<double>(j, "previousCompletionPrice");
    v.currentCompletionPrice = json::optional<double>(j, "currentCompletionPrice");
    v.previousContextLength = json::optional<std::int64_t>(j, "previousContextLength");
    v.currentContextLength = json::optional<std::int64_t>(j, "currentContextLength");
    v.expirationDate = json::optional<Instant>(j, "expirationDate");
}

}  // namespace tallyglass
