/*
 * Checks how the store tracks OpenRouter models, reads their prices, and records and announces
 * what changed. A typical test builds a PersistedMonitorState, hands it to a store from the
 * fixture, sets what the fake client answers for the model list, awaits an action and then checks
 * the state, the number of reads or the state file. Time comes from the fixture's clock, so due
 * times can be compared exactly. Catalog reads and price reads share one busy flag. Tests of
 * overlapping reads hold the first at a gate: wait until it is entered, make the second call,
 * release, then await the first.
 */
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/NotificationTexts.hpp"
#include "store/StateFile.hpp"
#include "store/support/ActionFakes.hpp"
#include "store/support/RefreshFakes.hpp"

namespace tallyglass {
namespace {

using namespace std::chrono_literals;
using test::actions::ActionFixture;
using test::actions::await;

// Builds a catalog entry with string prices. The completion price is the same for every entry, so
// a price change in a test comes from the prompt price alone. Without a slug, an entry can be
// matched by its id only.
OpenRouterModel model(std::string id, std::string name, std::string promptPrice = "0.000001",
                      std::optional<std::string> slug = std::nullopt)
{
    OpenRouterModel m;
    m.id = std::move(id);
    m.name = std::move(name);
    m.canonicalSlug = std::move(slug);
    m.pricing.prompt = std::move(promptPrice);
    m.pricing.completion = "0.000002";
    return m;
}

// Reduces entries to their ids, in order, so one comparison checks both which models are present
// and how they are sorted.
std::vector<std::string> ids(const std::vector<OpenRouterModel>& models)
{
    std::vector<std::string> out;
    for (const auto& m : models) {
        out.push_back(m.id);
    }
    return out;
}

// The id is random on each call, so the same n does not give the same entry twice. Tests that
// check which history survived compare against the entries in their own initial state.
ModelCatalogChange oldChange(int n)
{
    ModelCatalogChange c;
    c.id = Uuid::random();
    c.modelID = "old/" + std::to_string(n);
    c.kind = ModelCatalogChangeKind::priceIncreased;
    return c;
}

class TrackedModelTest : public ::testing::Test {
protected:
    ActionFixture fx;
};

TEST_F(TrackedModelTest, AddingTrimsAndRefusesBlanksAndDuplicates)
{
    PersistedMonitorState initial;
    // The warning is there to show that a successful add clears it.
    initial.configuration.modelPricingError = "No pricing found for: x";
    auto store = fx.store(initial);

    // Surrounding blanks and the newline are trimmed, but the letter case is stored as typed.
    EXPECT_TRUE(store->addTrackedModelID("  openai/GPT-4o\n"));
    EXPECT_EQ(store->state().configuration.trackedModelIDs, std::vector<std::string>{"openai/GPT-4o"});
    EXPECT_EQ(store->state().configuration.modelPricingError, std::nullopt);
    // Creating a store writes no file by itself, so the file shows that the add was saved before
    // the call returned.
    EXPECT_TRUE(QFileInfo::exists(fx.statePath()));

    const auto revision = store->stateRevision();
    // The first two are duplicates of the stored identifier once case and outer blanks are
    // ignored; the last two are blank after trimming. None may touch the state, which the
    // unchanged revision confirms.
    for (const char* refused : {"OPENAI/gpt-4o", " openai/gpt-4o ", "", " \n"}) {
        EXPECT_FALSE(store->addTrackedModelID(refused)) << refused;
    }
    EXPECT_EQ(store->stateRevision(), revision);
    EXPECT_TRUE(fx.openRouter->calls().empty()) << "adding fetches nothing";
}

// The state keeps a bounded number of tracked models: one more is refused
// rather than dropped unseen at the next save.
TEST_F(TrackedModelTest, AddingPastTheMostTheStateKeepsIsRefused)
{
    auto store = fx.store(PersistedMonitorState{});
    // The identifiers differ by their number, so none is refused as a duplicate and the list is
    // exactly full after the loop.
    for (std::size_t i = 0; i < stateBounds::trackedModels; ++i) {
        ASSERT_TRUE(store->addTrackedModelID("vendor/model-" + std::to_string(i)));
    }
    EXPECT_FALSE(store->addTrackedModelID("vendor/one-more"));
    EXPECT_EQ(store->state().configuration.trackedModelIDs.size(), stateBounds::trackedModels);
    // The limit applies to the present count, not to adds ever made: removing one makes room for
    // the identifier refused just before.
    store->removeTrackedModelID("vendor/model-0");
    EXPECT_TRUE(store->addTrackedModelID("vendor/one-more"));
}

TEST_F(TrackedModelTest, RemovingMatchesCaseAndSlugAndClearsPricingWhenNoneRemain)
{
    PersistedMonitorState initial;
    initial.configuration.trackedModelIDs = {"Vendor/Alpha", "vendor/beta"};
    // This entry's id differs from the tracked "Vendor/Alpha"; only its slug ties the two
    // together. Removal by id alone would leave the entry behind with nothing tracking it.
    initial.trackedModels = {model("vendor/alpha-2025", "Alpha", "0.000001", "vendor/alpha"),
                             model("vendor/beta", "Beta")};
    initial.modelCatalogChanges = {oldChange(1)};
    initial.configuration.modelPricingError = "No pricing found for: x";
    initial.configuration.modelPricingLastUpdatedAt = fx.clock.now();
    auto store = fx.store(initial);

    store->removeTrackedModelID(" VENDOR/ALPHA ");
    EXPECT_EQ(store->state().configuration.trackedModelIDs, std::vector<std::string>{"vendor/beta"});
    EXPECT_EQ(ids(store->state().trackedModels), std::vector<std::string>{"vendor/beta"});
    // The warning names x, not the model just removed, and another model is still tracked, so it
    // has to stay.
    EXPECT_TRUE(store->state().configuration.modelPricingError.has_value());

    // With the last model gone there is nothing for a warning or a read time to describe, so both
    // are cleared along with the entries.
    store->removeTrackedModelID("vendor/beta");
    EXPECT_TRUE(store->state().configuration.trackedModelIDs.empty());
    EXPECT_TRUE(store->state().trackedModels.empty());
    EXPECT_EQ(store->state().configuration.modelPricingError, std::nullopt);
    EXPECT_EQ(store->state().configuration.modelPricingLastUpdatedAt, std::nullopt);
    EXPECT_EQ(store->state().modelCatalogChanges.size(), 1U) << "the history stays";
}

TEST_F(TrackedModelTest, RemovingABlankIdentifierKeepsEntriesWithoutASlug)
{
    // A blank identifier can only come from a hand-edited state file.
    PersistedMonitorState initial;
    initial.configuration.trackedModelIDs = {" ", "vendor/plain"};
    // The entry has no slug. The blank identifier trims to an empty string, and if a missing slug
    // were compared as an empty string too, this entry would be removed by mistake.
    initial.trackedModels = {model("vendor/plain", "Plain")};
    auto store = fx.store(initial);

    store->removeTrackedModelID(" ");

    EXPECT_EQ(store->state().configuration.trackedModelIDs, std::vector<std::string>{"vendor/plain"});
    EXPECT_EQ(ids(store->state().trackedModels), std::vector<std::string>{"vendor/plain"});
}

TEST_F(TrackedModelTest, PricingRowsFollowTheTrackedOrderAndAreCachedPerRevision)
{
    PersistedMonitorState initial;
    // The order differs from that of the entries below, and the middle identifier has no entry, so
    // rows cannot be taken straight from the stored entries.
    initial.configuration.trackedModelIDs = {"Vendor/Slugged", "vendor/missing", "vendor/plain"};
    initial.trackedModels = {model("vendor/plain", "Plain"),
                             model("vendor/slugged-0501", "Slugged", "0.000001", "vendor/slugged")};
    auto store = fx.store(initial);

    // Kept as a reference because the cache check below compares addresses.
    const auto& rows = store->trackedModelPricingRows();
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].requestedID, "Vendor/Slugged");
    // The row keeps the identifier as typed for requestedID, while identity() is the lower-case
    // form, which here equals the slug that finds the entry.
    EXPECT_EQ(rows[0].identity(), "vendor/slugged");
    ASSERT_TRUE(rows[0].model.has_value());
    EXPECT_EQ(rows[0].model->id, "vendor/slugged-0501");
    EXPECT_EQ(rows[1].model, std::nullopt);
    EXPECT_EQ(rows[2].model->id, "vendor/plain");

    // Taken after the first call has filled the cache. A second call must return the same object
    // and leave the count alone; the add changes the state, so the next call computes exactly once
    // more.
    const auto computed = store->derivedComputationCount();
    EXPECT_EQ(&store->trackedModelPricingRows(), &rows);
    EXPECT_EQ(store->derivedComputationCount(), computed);
    store->addTrackedModelID("vendor/new");
    EXPECT_EQ(store->trackedModelPricingRows().size(), 4U);
    EXPECT_EQ(store->derivedComputationCount(), computed + 1);
}

// An identifier without a catalog entry is missing only when a read said so
// (the warning that names it) or could not tell (a failure); else no read has
// looked it up yet.
TEST_F(TrackedModelTest, RowsTellAnUnreadIdentifierFromAMissingOne)
{
    const Instant now = fx.clock.now();
    struct Case {
        const char* name;
        std::vector<OpenRouterModel> entries;
        std::optional<Instant> readAt;
        std::optional<std::string> error;
        std::vector<bool> awaits;  // per row: vendor/a, vendor/b
        // Whether the page as a whole still waits for its first read. It can be false while a
        // single row waits, as in the case of a model tracked since the last read.
        bool pageAwaits;
    };
    // The third and fourth cases differ only in the warning. With vendor/b named in it, the read
    // looked and found nothing, so the row does not wait; without it, no read has looked, so the
    // row does.
    const Case cases[] = {
        {"never read, or cleared", {}, std::nullopt, std::nullopt, {true, true}, true},
        {"read, both found",
         {model("vendor/a", "A"), model("vendor/b", "B")},
         now,
         std::nullopt,
         {false, false},
         false},
        {"read, one missing", {model("vendor/a", "A")}, now, "No pricing found for: vendor/b", {false, false}, false},
        {"read, one tracked since", {model("vendor/a", "A")}, now, std::nullopt, {false, true}, false},
        {"the first read failed", {}, std::nullopt, "OpenRouter returned server error 503.", {false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PersistedMonitorState initial;
        // The second identifier is written in another case than the entries and the warning, so
        // both lookups have to ignore case.
        initial.configuration.trackedModelIDs = {"vendor/a", "Vendor/B"};
        initial.trackedModels = c.entries;
        initial.configuration.modelPricingLastUpdatedAt = c.readAt;
        initial.configuration.modelPricingError = c.error;
        auto store = fx.store(initial);
        std::vector<bool> awaits;
        for (const TrackedModelPricingRow& row : store->trackedModelPricingRows()) {
            awaits.push_back(row.awaitsCatalogRead);
        }
        EXPECT_EQ(awaits, c.awaits);
        EXPECT_EQ(store->awaitsModelPricingRead(), c.pageAwaits);
    }
}

TEST_F(TrackedModelTest, SuggestionsPutIdentifierPrefixesFirstThenSortByName)
{
    // "other/x" matches by name only, "vendor/llama-2" has the word inside its id, and
    // "unrelated/model" matches nowhere and must never be suggested.
    fx.openRouter->modelsAnswer = [] {
        return std::vector<OpenRouterModel>{
            model("meta/llama", "Zeta Llama"),        model("other/x", "llama helper"),
            model("llama/big", "beta big"),           model("llama/small", "Alpha small"),
            model("unrelated/model", "Nothing here"), model("vendor/llama-2", "Llama Two"),
        };
    };
    auto store = fx.store();
    // Suggestions are drawn from the loaded catalog, so it has to be read before they are asked
    // for.
    await(store->refreshModelCatalogIfNeeded());
    ASSERT_EQ(store->modelCatalog().size(), 6U);

    // The two ids that start with the query come first: "Alpha small", then "beta big". The others
    // follow by name with case ignored: "llama helper", "Llama Two", "Zeta Llama". A
    // case-sensitive sort would put "Llama Two" ahead of "llama helper".
    EXPECT_EQ(ids(store->modelSuggestions(" LLAMA ", 6)),
              (std::vector<std::string>{"llama/small", "llama/big", "other/x", "vendor/llama-2", "meta/llama"}));
    // The limit cuts the finished ranking, so three gives the first three of the list above.
    EXPECT_EQ(ids(store->modelSuggestions("llama", 3)),
              (std::vector<std::string>{"llama/small", "llama/big", "other/x"}));
    // A blank query gives nothing rather than the whole catalog, and a limit of zero gives nothing
    // even for a query that matches.
    EXPECT_TRUE(store->modelSuggestions("  ", 6).empty());
    EXPECT_TRUE(store->modelSuggestions("llama", 0).empty());
}

TEST_F(TrackedModelTest, CatalogLoadsOnceAndNotDuringAPriceRefresh)
{
    fx.openRouter->modelsAnswer = [] { return std::vector<OpenRouterModel>{model("a/b", "AB")}; };
    auto store = fx.store();
    await(store->refreshModelCatalogIfNeeded());
    // The catalog is already loaded, so this call ends without asking the client again.
    await(store->refreshModelCatalogIfNeeded());
    EXPECT_EQ(fx.openRouter->count("models"), 1);

    auto gate = fx.gates->add("models");
    PersistedMonitorState tracking;
    tracking.configuration.trackedModelIDs = {"a/b"};
    auto busy = fx.store(tracking);
    auto refresh = busy->refreshModelPricing();
    gate->waitEntered();
    // Awaited while the price read is still held at the gate, so it has to return without waiting
    // for that read or starting its own. The entry count of one confirms that no second read
    // reached the gate.
    await(busy->refreshModelCatalogIfNeeded());
    EXPECT_EQ(gate->entered(), 1);
    gate->release();
    await(std::move(refresh));
    EXPECT_FALSE(busy->isRefreshingModelPrices());
}

TEST_F(TrackedModelTest, FailedCatalogLoadLeavesItsTextUnsaved)
{
    fx.openRouter->modelsAnswer = []() -> std::vector<OpenRouterModel> { throw OpenRouterClientError::rateLimited(); };
    auto store = fx.store();
    await(store->refreshModelCatalogIfNeeded());
    // The failure text is put in the state in memory only, which the absent file below shows. A
    // failed price refresh, in contrast, does save its text.
    EXPECT_EQ(store->state().configuration.modelPricingError, "OpenRouter rate limited the refresh request.");
    EXPECT_TRUE(store->modelCatalog().empty());
    EXPECT_FALSE(store->isRefreshingModelPrices());
    EXPECT_FALSE(QFileInfo::exists(fx.statePath()));
}

class PriceRefreshTest : public ::testing::Test {
protected:
    ActionFixture fx;

    // Tracks the identifiers but stores no entries and no read time, so a store built from this
    // has looked up none of them yet.
    PersistedMonitorState tracking(std::vector<std::string> tracked)
    {
        PersistedMonitorState s;
        s.configuration.trackedModelIDs = std::move(tracked);
        return s;
    }
};

TEST_F(PriceRefreshTest, DueRules)
{
    fx.openRouter->modelsAnswer = [] { return std::vector<OpenRouterModel>{model("a/b", "AB")}; };
    const Instant now = fx.clock.now();
    // An empty lastSuccessAgo means no successful read so far; fetches says whether the call
    // should read; nextDue is the time expected after the call.
    struct Case {
        const char* name;
        bool tracked;
        std::optional<std::chrono::minutes> lastSuccessAgo;
        bool storedEntries;
        bool fetches;
        std::optional<Instant> nextDue;
    };
    // Prices are due an hour after the last success, with the hour itself included: 59 minutes is
    // not due, 60 is. At 59 minutes without a fetch, the next time stays one minute ahead. Without
    // a stored entry the same 59 minutes do not count, since the tracked model has not been looked
    // up.
    const Case cases[] = {
        {"nothing tracked", false, std::nullopt, false, false, std::nullopt},
        {"never refreshed", true, std::nullopt, false, true, now + 3600s},
        {"59 minutes ago with entries", true, 59min, true, false, now - 59min + 3600s},
        {"59 minutes ago without entries", true, 59min, false, true, now + 3600s},
        {"an hour ago", true, 60min, true, true, now + 3600s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PersistedMonitorState initial =
            tracking(c.tracked ? std::vector<std::string>{"a/b"} : std::vector<std::string>{});
        if (c.lastSuccessAgo) {
            initial.configuration.modelPricingLastUpdatedAt = now - *c.lastSuccessAgo;
        }
        if (c.storedEntries) {
            initial.trackedModels = {model("a/b", "AB")};
        }
        // The fake client serves all the cases and its count keeps growing, so each case measures
        // only the difference.
        const int before = fx.openRouter->count("models");
        auto store = fx.store(initial);
        await(store->refreshModelPricingIfNeeded());
        EXPECT_EQ(fx.openRouter->count("models") - before, c.fetches ? 1 : 0);
        EXPECT_EQ(store->nextModelPricingRefreshAt(), c.nextDue);
    }
}

// However fresh the others' prices, an identifier tracked since the last read
// (the program quit before its read came back) is read at the start.
TEST_F(PriceRefreshTest, AnIdentifierNoReadLookedUpIsDueAtOnce)
{
    fx.openRouter->modelsAnswer = [] { return std::vector<OpenRouterModel>{model("a/b", "AB"), model("c/d", "CD")}; };
    PersistedMonitorState initial = tracking({"a/b", "c/d"});
    initial.trackedModels = {model("a/b", "AB")};
    // Five minutes is well inside the hour, so only the unread "c/d" can make this refresh due.
    initial.configuration.modelPricingLastUpdatedAt = fx.clock.now() - 5min;
    auto store = fx.store(initial);
    await(store->refreshModelPricingIfNeeded());
    EXPECT_EQ(fx.openRouter->count("models"), 1);
    EXPECT_EQ(ids(store->state().trackedModels), (std::vector<std::string>{"a/b", "c/d"}));
}

// A price read asked for while the suggestions' catalog is read (which holds
// the same flag) is not lost: it follows that read, as something tracked is
// still unread. One asked for while a price read runs is not repeated, as that
// read looks up every identifier tracked when its answer comes.
TEST_F(PriceRefreshTest, AReadAskedForWhileTheCatalogIsReadFollowsIt)
{
    fx.openRouter->modelsAnswer = [] { return std::vector<OpenRouterModel>{model("a/b", "AB")}; };
    auto gate = fx.gates->add("models");
    auto store = fx.store(tracking({"a/b"}));
    auto catalog = store->refreshModelCatalogIfNeeded();
    gate->waitEntered();
    // Returns while the catalog read is still held, having left only the request behind. Waiting
    // for the catalog read here would block the test, as the gate opens later.
    await(store->refreshModelPricing());
    EXPECT_TRUE(store->state().trackedModels.empty()) << "the catalog read is under way";
    gate->release();
    await(std::move(catalog));
    // The test holds no task for the follow-up read, so it waits for the shared busy flag to drop.
    ASSERT_TRUE(test::spinUntil([&] { return !store->isRefreshingModelPrices(); }));
    // One read for the catalog and one for the prices; a catalog read does not fill in the tracked
    // entries itself.
    EXPECT_EQ(fx.openRouter->count("models"), 2);
    EXPECT_EQ(ids(store->state().trackedModels), std::vector<std::string>{"a/b"});
    EXPECT_FALSE(store->awaitsModelPricingRead());
}

TEST_F(PriceRefreshTest, ScheduleLooksAtThePriceDueTimeAtStartAndOnEveryTick)
{
    fx.openRouter->modelsAnswer = [] { return std::vector<OpenRouterModel>{model("a/b", "AB")}; };
    auto store = fx.store(tracking({"a/b"}), true, true);
    await(store->start());
    EXPECT_EQ(fx.openRouter->count("models"), 1) << "the start-up refresh";
    // With no provider and OpenRouter off a tick reaches the price check
    // without awaiting anything, so a tick that fetches nothing is over when
    // fire() returns.
    fx.clock.advance(59min);
    fx.tick->fire();
    EXPECT_EQ(fx.openRouter->count("models"), 1);
    EXPECT_FALSE(store->isRefreshingModelPrices());

    // Together with the 59 minutes above this makes a full hour since the start-up read, so this
    // tick finds the prices due.
    fx.clock.advance(1min);
    fx.tick->fire();
    // Both conditions are needed: the count shows that the second read has started, and the flag
    // shows that its result has been applied. Each pass blocks until there are events to process
    // instead of spinning.
    while (fx.openRouter->count("models") < 2 || store->isRefreshingModelPrices()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    EXPECT_EQ(store->nextModelPricingRefreshAt(), fx.clock.now() + 3600s);
}

TEST_F(PriceRefreshTest, NothingTrackedClearsWithoutFetching)
{
    PersistedMonitorState initial;
    // Left over from a time when something was tracked; a refresh with an empty list has to remove
    // it, and the cleared state is saved.
    initial.trackedModels = {model("a/b", "AB")};
    initial.configuration.modelPricingError = "old";
    initial.configuration.modelPricingLastUpdatedAt = fx.clock.now();
    auto store = fx.store(initial);
    await(store->refreshModelPricing());
    EXPECT_TRUE(store->state().trackedModels.empty());
    EXPECT_EQ(store->state().configuration.modelPricingError, std::nullopt);
    EXPECT_EQ(store->state().configuration.modelPricingLastUpdatedAt, std::nullopt);
    EXPECT_EQ(fx.openRouter->count("models"), 0);
    EXPECT_EQ(store->nextModelPricingRefreshAt(), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(fx.statePath()));
}

TEST_F(PriceRefreshTest, FailureKeepsEntriesAndRetriesAfterFifteenMinutes)
{
    PersistedMonitorState initial = tracking({"a/b"});
    initial.trackedModels = {model("a/b", "AB")};
    initial.modelCatalogChanges = {oldChange(1)};
    initial.configuration.modelPricingLastUpdatedAt = fx.clock.now() - 2h;
    // The pending identifier is there to show that a failed read neither drops nor sends what
    // still waits to be announced.
    initial.configuration.pendingModelChangeIDsOverride = std::vector<std::string>{"X"};
    fx.openRouter->modelsAnswer = []() -> std::vector<OpenRouterModel> {
        throw OpenRouterClientError::serverError(503);
    };
    auto store = fx.store(initial);
    const Instant started = fx.clock.now();
    await(store->refreshModelPricing());

    // Only the error text changes. Entries, history, last success and pending identifiers stay as
    // they were, so old prices remain visible after a failure.
    const PersistedMonitorState& s = store->state();
    EXPECT_EQ(s.configuration.modelPricingError, "OpenRouter returned server error 503.");
    EXPECT_EQ(s.trackedModels, initial.trackedModels);
    EXPECT_EQ(s.modelCatalogChanges, initial.modelCatalogChanges);
    EXPECT_EQ(s.configuration.modelPricingLastUpdatedAt, initial.configuration.modelPricingLastUpdatedAt);
    EXPECT_EQ(s.configuration.pendingModelChangeIDsOverride, initial.configuration.pendingModelChangeIDsOverride);
    // A failure sets the next time to 900 seconds after the attempt, not to the usual 3600.
    EXPECT_EQ(store->nextModelPricingRefreshAt(), started + 900s);
    EXPECT_FALSE(store->isRefreshingModelPrices());
    EXPECT_TRUE(QFileInfo::exists(fx.statePath()));

    // The schedule asks again before the retry time: still due, since the
    // last success is old; the due rule itself does not hold back retries.
    fx.clock.advance(15min);
    fx.openRouter->modelsAnswer = [] { return std::vector<OpenRouterModel>{model("a/b", "AB")}; };
    await(store->refreshModelPricingIfNeeded());
    // The last success is now two and a quarter hours old, so the read runs, clears the error and
    // returns the schedule to one hour.
    EXPECT_EQ(store->state().configuration.modelPricingError, std::nullopt);
    EXPECT_EQ(store->nextModelPricingRefreshAt(), fx.clock.now() + 3600s);
}

TEST_F(PriceRefreshTest, SecondRefreshWhileOneRunsReturnsAtOnce)
{
    auto gate = fx.gates->add("models");
    auto store = fx.store(tracking({"a/b"}));
    auto first = store->refreshModelPricing();
    gate->waitEntered();
    // The retry time is set before the answer is known; a successful read later moves it to a full
    // hour.
    EXPECT_EQ(store->nextModelPricingRefreshAt(), fx.clock.now() + 900s) << "moved ahead before the fetch";
    await(store->refreshModelPricing());
    gate->release();
    await(std::move(first));
    EXPECT_EQ(fx.openRouter->count("models"), 1);
}

TEST_F(PriceRefreshTest, RecordsEntriesChangesAndMissingIdentifiers)
{
    // One identifier for each outcome: a raised price, an entry that vanished, a first sighting,
    // and one that was never found. Only the first two count as changes.
    PersistedMonitorState initial = tracking({"Vendor/Up", "vendor/gone", "vendor/new", "vendor/nowhere"});
    initial.trackedModels = {model("vendor/up", "Up", "0.000001"), model("vendor/gone", "Gone")};
    fx.openRouter->modelsAnswer = [] {
        return std::vector<OpenRouterModel>{model("vendor/up", "Up", "0.000003"), model("vendor/new", "New"),
                                            model("vendor/other", "Other")};
    };
    auto store = fx.store(initial);
    await(store->refreshModelPricing());

    const PersistedMonitorState& s = store->state();
    // The vanished model loses its entry, and "vendor/other" gets none because it is not tracked.
    EXPECT_EQ(ids(s.trackedModels), (std::vector<std::string>{"vendor/up", "vendor/new"}));
    ASSERT_EQ(s.modelCatalogChanges.size(), 2U) << "a first sighting is no change";
    // A change carries the identifier as tracked, not the catalog's lower-case spelling.
    EXPECT_EQ(s.modelCatalogChanges[0].modelID, "Vendor/Up");
    EXPECT_EQ(s.modelCatalogChanges[0].kind, ModelCatalogChangeKind::priceIncreased);
    EXPECT_EQ(s.modelCatalogChanges[1].modelID, "vendor/gone");
    EXPECT_EQ(s.modelCatalogChanges[1].kind, ModelCatalogChangeKind::unavailable);
    // Lists each tracked identifier without a match, in tracked order, whether or not it had an
    // entry before.
    EXPECT_EQ(s.configuration.modelPricingError, "No pricing found for: vendor/gone, vendor/nowhere");
    // A read with some identifiers missing still counts as a success and sets the time.
    EXPECT_EQ(s.configuration.modelPricingLastUpdatedAt, fx.clock.now());
    // The price read also fills the suggestions' catalog, untracked models included.
    EXPECT_EQ(store->modelCatalog().size(), 3U);
    EXPECT_FALSE(store->isRefreshingModelPrices());
}

// The missing-pricing warning names tracked models only: one removed leaves
// it at once, in memory and in the state file, not at the next refresh.
// Another warning is no list of models and stays.
TEST_F(PriceRefreshTest, RemovingAModelTakesItOutOfTheMissingPricingWarning)
{
    fx.openRouter->modelsAnswer = [] { return std::vector<OpenRouterModel>{model("vendor/up", "Up")}; };
    auto store = fx.store(tracking({"vendor/up", "cohere/command-r-08-2024", "vendor/Nowhere"}));
    await(store->refreshModelPricing());
    ASSERT_EQ(store->state().configuration.modelPricingError,
              "No pricing found for: cohere/command-r-08-2024, vendor/Nowhere");

    store->removeTrackedModelID("cohere/command-r-08-2024");
    EXPECT_EQ(store->state().configuration.modelPricingError, "No pricing found for: vendor/Nowhere");
    EXPECT_EQ(stateFile::load(fx.statePath()).state.configuration.modelPricingError,
              "No pricing found for: vendor/Nowhere");
    // This removes the last name in the warning, so the whole text goes instead of leaving a
    // prefix with no names. The match ignores case and blanks.
    store->removeTrackedModelID(" VENDOR/NOWHERE ");
    EXPECT_EQ(store->state().configuration.modelPricingError, std::nullopt);
    EXPECT_EQ(store->state().configuration.trackedModelIDs, std::vector<std::string>{"vendor/up"});

    PersistedMonitorState failed = tracking({"vendor/up", "vendor/down"});
    failed.configuration.modelPricingError = "OpenRouter returned server error 503.";
    // "vendor/up" remains tracked here, so the clearing that happens when no model is left cannot
    // affect the result.
    auto other = fx.store(failed);
    other->removeTrackedModelID("vendor/down");
    EXPECT_EQ(other->state().configuration.modelPricingError, "OpenRouter returned server error 503.");
}

TEST_F(PriceRefreshTest, HistoryKeepsTheNewestHundred)
{
    std::vector<std::string> tracked;
    PersistedMonitorState initial;
    std::vector<OpenRouterModel> repriced;
    // Doubles every price, so the refresh records 30 changes at once.
    for (int i = 0; i < 30; ++i) {
        const std::string id = "vendor/m" + std::to_string(i);
        tracked.push_back(id);
        initial.trackedModels.push_back(model(id, id, "0.000001"));
        repriced.push_back(model(id, id, "0.000002"));
    }
    initial.configuration.trackedModelIDs = tracked;
    for (int i = 0; i < 90; ++i) {
        initial.modelCatalogChanges.push_back(oldChange(i));
    }
    fx.openRouter->modelsAnswer = [repriced] { return repriced; };
    auto store = fx.store(initial);
    await(store->refreshModelPricing());

    const auto& history = store->state().modelCatalogChanges;
    // 30 new changes and 90 old ones make 120, and the limit keeps 100. The new ones come first,
    // in tracked order, followed by old entries 0 to 69; the last 20 are dropped.
    ASSERT_EQ(history.size(), MonitorStore::modelChangeHistoryLimit);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(history[static_cast<std::size_t>(i)].modelID, tracked[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(history[30], initial.modelCatalogChanges[0]);
    EXPECT_EQ(history[99], initial.modelCatalogChanges[69]);
}

TEST_F(PriceRefreshTest, ModelChangeNotificationsWaitWhileOffAndClearOncePosted)
{
    PersistedMonitorState initial = tracking({"vendor/a"});
    initial.trackedModels = {model("vendor/a", "A", "0.000001")};
    initial.configuration.modelChangeNotificationsEnabledOverride = false;
    std::string price = "0.000002";
    // Captures the price by reference, so assigning to it changes what the next refresh reads.
    fx.openRouter->modelsAnswer = [&price] { return std::vector<OpenRouterModel>{model("vendor/a", "A", price)}; };
    auto store = fx.store(initial);

    await(store->refreshModelPricing());
    price = "0.000003";
    await(store->refreshModelPricing());
    const auto& history = store->state().modelCatalogChanges;
    ASSERT_EQ(history.size(), 2U);
    EXPECT_TRUE(store->notifications.empty());
    // Both lists are sorted before comparing because only the set of pending identifiers matters
    // here, not its order.
    auto pending = *store->state().configuration.pendingModelChangeIDsOverride;
    std::sort(pending.begin(), pending.end());
    std::vector<std::string> expected{history[0].id.uuidString(), history[1].id.uuidString()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pending, expected);

    // Back on, with a notification that does not get through: still pending.
    store->changeState(
        [](PersistedMonitorState& s) { s.configuration.modelChangeNotificationsEnabledOverride.reset(); });
    store->notificationPosted = false;
    // The price has not changed since the last refresh, so there is no new change; what goes out
    // is the two that were pending.
    await(store->refreshModelPricing());
    ASSERT_EQ(store->notifications.size(), 1U);
    EXPECT_EQ(store->notifications[0], history) << "every pending change, newest first";
    EXPECT_EQ(store->state().configuration.pendingModelChangeIDsOverride->size(), 2U);

    // Posted: the next refresh with a new change sends all three and clears.
    price = "0.000001";
    store->notificationPosted = true;
    await(store->refreshModelPricing());
    ASSERT_EQ(store->notifications.size(), 2U);
    EXPECT_EQ(store->notifications[1].size(), 3U);
    EXPECT_EQ(store->notifications[1][0].kind, ModelCatalogChangeKind::priceDecreased);
    // Cleared means an empty list that is present, not an absent value.
    EXPECT_EQ(store->state().configuration.pendingModelChangeIDsOverride, std::vector<std::string>{});

    // Nothing pending and nothing new: no notification.
    await(store->refreshModelPricing());
    EXPECT_EQ(store->notifications.size(), 2U);
}

// Uses a MonitorStore directly with a recording notifier in its services, so the path from a
// recorded change to a posted notification is covered, once accepted and once refused.
TEST_F(PriceRefreshTest, ChangesReachTheUserThroughTheNotifier)
{
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "post refused" : "posted");
        PersistedMonitorState initial = tracking({"vendor/a"});
        initial.trackedModels = {model("vendor/a", "A", "0.000001")};
        fx.openRouter->modelsAnswer = [] { return std::vector<OpenRouterModel>{model("vendor/a", "A", "0.000004")}; };
        auto notifier = std::make_shared<test::RecordingNotifications>();
        notifier->refusePosts = refused;
        MonitorStoreServices services = fx.services();
        services.client = fx.openRouter;
        services.notifications = notifier;
        MonitorStore store{fx.statePath(), initial, services, false};

        await(store.refreshModelPricing());

        ASSERT_EQ(store.state().modelCatalogChanges.size(), 1U);
        EXPECT_EQ(notifier->posts.size(), refused ? 0U : 1U);
        if (!refused) {
            EXPECT_EQ(notifier->posts[0].title, notificationText::modelChangeTitle);
        }
        const auto& pending = store.state().configuration.pendingModelChangeIDsOverride;
        ASSERT_TRUE(pending.has_value());
        EXPECT_EQ(pending->size(), refused ? 1U : 0U) << "kept for the next refresh when not posted";
        // The saved file has to agree with memory: a pending change lost from it would go
        // unannounced after a restart, and one left in it would be announced twice.
        EXPECT_EQ(stateFile::load(fx.statePath()).state.configuration.pendingModelChangeIDsOverride, pending);
    }
}

TEST_F(PriceRefreshTest, ClearingTheHistoryKeepsPendingIdentifiers)
{
    PersistedMonitorState initial;
    initial.modelCatalogChanges = {oldChange(1)};
    // Pending identifiers are kept apart from the history; this one matches no entry in it and
    // still survives the clearing.
    initial.configuration.pendingModelChangeIDsOverride = std::vector<std::string>{"A"};
    auto store = fx.store(initial);
    store->clearModelChangeHistory();
    EXPECT_TRUE(store->state().modelCatalogChanges.empty());
    EXPECT_EQ(store->state().configuration.pendingModelChangeIDsOverride, std::vector<std::string>{"A"});
    EXPECT_TRUE(QFileInfo::exists(fx.statePath()));
}

}  // namespace
}  // namespace tallyglass
