/*
 * Exercises the state file over its whole life: the first save, reading back, damaged, oversized
 * and newer files, failing disks, leftovers of killed saves, and exports. Most tests put bytes at
 * the fixture's state path, build a store that loads them, and check the state, the persistence
 * message and the files left in the folder. Others call stateFile::encode, writeAtomically and
 * load without a store. Single values out of bounds are held or left out so that the state loads
 * whole, while a file that does not read at all is set aside, and the next save writes a new one.
 */
#include "store/StateFile.hpp"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include "core/model/ActivityRowsKept.hpp"
#include "core/model/Json.hpp"
#include "core/model/Numbers.hpp"
#include "store/AtomicFile.hpp"
#include "store/MonitorStore.hpp"
#include "support/ChildProcess.hpp"
#include "support/FileSizeLimit.hpp"
#include "support/LargestState.hpp"
#include "support/TestTime.hpp"
#include "store/support/RefreshFakes.hpp"
#include "store/support/StoreFakes.hpp"

namespace tallyglass {
namespace {

using test::StoreFixture;

// Empty bytes stand for an empty file and for one that cannot be opened. The tests of failing
// disks therefore assert that the reading taken before the failure is not empty, since two failed
// opens would compare equal.
QByteArray readAll(const QString& path)
{
    QFile file{path};
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// Creates the folder when it is missing, because building a store does not. The destructor of
// QFile flushes and closes, so a store made after this call finds all the bytes.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir{}.mkpath(QFileInfo{path}.absolutePath());
    QFile file{path};
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Looks in the folder of the path it is given. For a linked state file the caller passes the
// link's target, since the file is set aside beside the target.
QStringList recoveredCopies(const QString& statePath)
{
    return QFileInfo{statePath}.dir().entryList({QStringLiteral("state.recovered-*.json")}, QDir::Files);
}

// Returns the nine permission bits, or 0 when stat fails, so a missing file fails a comparison
// with 0600. stat follows links, so a link gives the bits of its target.
unsigned modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return 0;
    }
    return info.st_mode & 0777U;
}

// The fresh record as a store without stored keys holds it: construction
// records that the keyring has no DeepSeek key.
PersistedMonitorState freshAsConstructed()
{
    PersistedMonitorState s;
    // Absent and false are different values of this override, so a plain default record would not
    // compare equal to the state of a new store.
    s.configuration.hasStoredDeepSeekKeyOverride = false;
    return s;
}

// A state whose file is about `bytes` long.
void growTo(MonitorStore& store, qsizetype bytes)
{
    store.changeState([bytes](PersistedMonitorState& s) {
        s.activityItems.clear();
        // Counts each row as 200 bytes and rounds up: 3,072 bytes give 16 rows and 40,960 give
        // 205. The estimate must not be too high for what a row takes, as one caller checks that
        // the file is at least as large as asked. The number in the model name makes each row
        // different.
        for (qsizetype written = 0; written < bytes; written += 200) {
            OpenRouterActivityItem row;
            row.date = "2026-12-14";
            row.model = "vendor/model-" + std::to_string(written) + "-padding-pad";
            s.activityItems.push_back(row);
        }
    });
}

// "8.4 MB" for 8,388,609 bytes.
std::string megabytes(qsizetype bytes)
{
    // Divides by a million, not by 1,048,576, which is why 8,388,609 bytes come out as 8.4 MB and
    // not 8.0 MB.
    return QString::number(static_cast<double>(bytes) / 1e6, 'f', 1).toStdString() + " MB";
}

// Files in the state's folder other than the state file itself.
QStringList strayFiles(const QString& statePath)
{
    // QDir::Hidden brings in names that start with a dot, so a leftover cannot go unnoticed by
    // being hidden.
    QStringList names = QFileInfo{statePath}.dir().entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QFileInfo{statePath}.fileName());
    return names;
}

// Tests that go through several files either build a StoreFixture of their own in each round,
// remove the state folder, or overwrite the file at fx's path, so that no round reads the file of
// the one before.
class StateFileTest : public ::testing::Test {
protected:
    StoreFixture fx;
};

TEST_F(StateFileTest, FirstLaunchStartsFreshAndCreatesNothingUntilSaved)
{
    auto store = fx.make();
    EXPECT_EQ(store->state(), freshAsConstructed());
    EXPECT_EQ(store->persistenceMessage(), std::nullopt);
    // Asks for the folder, not just the file: loading must not create even that. The save below
    // therefore creates both, and the modes checked after it are its own choice.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo{fx.statePath()}.absolutePath()));

    store->save();
    EXPECT_TRUE(QFileInfo::exists(fx.statePath()));
    EXPECT_EQ(modeOf(fx.statePath()), 0600U);
    EXPECT_EQ(modeOf(QFileInfo{fx.statePath()}.absolutePath()), 0700U);
    EXPECT_EQ(store->persistenceMessage(), std::nullopt);
}

TEST_F(StateFileTest, RoundTripThroughTheFile)
{
    {
        // The inner scope ends the first store before the second is made, so the values read later
        // can only have come from the file.
        auto store = fx.make();
        store->changeState([](PersistedMonitorState& s) {
            s.configuration.selectedCurrencyRawValue = "gbp";
            s.configuration.trackedModelIDs = {"anthropic/claude-sonnet-4"};
            // Carries 750 milliseconds that the file does not keep. They are cut off, not rounded,
            // so 10:11:12 comes back and not 10:11:13.
            s.configuration.lastFailureNotificationAt = test::at("2026-12-15T10:11:12.750Z");
            s.creditsError = "Account credits unavailable: timeout";
        });
        store->save();
    }
    auto reopened = fx.make();
    EXPECT_EQ(reopened->persistenceMessage(), std::nullopt);
    EXPECT_EQ(reopened->state().configuration.selectedCurrencyRawValue, "gbp");
    EXPECT_EQ(reopened->state().configuration.trackedModelIDs, std::vector<std::string>{"anthropic/claude-sonnet-4"});
    EXPECT_EQ(reopened->state().configuration.lastFailureNotificationAt, test::at("2026-12-15T10:11:12Z"))
        << "stored to the second";
    EXPECT_EQ(reopened->state().creditsError, "Account credits unavailable: timeout");

    const QByteArray bytes = readAll(fx.statePath());
    // The line break and two spaces show the indentation. Sorted keys put activityItems before
    // configuration, and a fixed order is part of what makes two saves of one state give the same
    // bytes.
    EXPECT_TRUE(bytes.contains("\n  \"activityItems\"")) << "indented, keys sorted";
    EXPECT_LT(bytes.indexOf("\"activityItems\""), bytes.indexOf("\"configuration\""));
    EXPECT_TRUE(bytes.contains("\"2026-12-15T10:11:12Z\""));
}

// Every kind of value the file stores, at its extremes: what is written must
// read back, or the next start would set the whole file aside.
TEST_F(StateFileTest, ExtremeValuesOfEveryStoredKindReadBack)
{
    using std::chrono::days;
    constexpr double big = std::numeric_limits<double>::max();
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    const Instant first = test::at("0001-01-01T00:00:00Z");
    const Instant last = test::at("9999-12-31T23:59:59Z");
    // The NUL is added as a single char, because inside the literal it would end the text when the
    // std::string is built. The quote, the backslash, the letters beyond ASCII and U+2028 must
    // come back exactly, and only the tab and the NUL are replaced.
    const std::string awkward = std::string{"tab\t, nul "} + '\0' + ", quote \" backslash \\ 🔑 ключ \u2028";
    // Control characters are kept as U+FFFD: as JSON they would take six times their size.
    const std::string awkwardKept = "tab\uFFFD, nul \uFFFD, quote \" backslash \\ 🔑 ключ \u2028";

    PersistedMonitorState s;
    // The dates of this record fall outside the years the file can express, some by centuries,
    // some by a day or a single second, so the clamp is tested right at its edges as well as far
    // beyond them.
    s.creditsLastUpdatedAt = Instant::max();
    s.activityLastUpdatedAt = Instant::min();
    s.apiKeysLastUpdatedAt = last + days{1};
    s.creditsError = awkward;
    s.configuration.lastFailureNotificationAt = first - std::chrono::seconds{1};
    // The smallest positive double here, and the largest one in the budget below, come back
    // exactly only if numbers are written with enough digits.
    s.configuration.usdToGBPRate = std::numeric_limits<double>::denorm_min();
    s.configuration.refreshIntervalMinutes = -big;
    s.configuration.trackedModelIDs = {awkward, ""};
    s.budget.dailyBudget = big;
    s.budget.monthlyBudget = -0.0;
    // Amounts of the server's records as far as a response may take them.
    UsageSnapshot snapshot;
    snapshot.capturedAt = last + days{365};
    snapshot.usageAllTime = largestAmount;
    snapshot.usageDaily = -largestAmount;
    snapshot.keyLimit = std::numeric_limits<double>::min();
    s.snapshots = {snapshot};
    OpenRouterActivityItem item;
    item.date = awkward;
    item.completionTokens = most;
    item.promptTokens = least;
    item.usage = largestAmount;
    s.activityItems = {item};
    ProviderUsageSnapshot provider =
        ProviderUsageSnapshot::empty(LLMProviderKind::gemini, first, ProviderStatus::active, awkward, awkward, last);
    // As a reset time far in the future reaches it from a tool's log.
    provider.primaryRateWindow = ProviderRateWindow{"Pro", 100, most, test::at("9999-12-31T23:30:00Z") + days{1}};
    provider.todayTokens = most;
    provider.last30DaysRequests = least;
    provider.balanceUSD = -big;
    s.providerSnapshots = {provider};
    s.deepSeekBalanceHistory = {DeepSeekBalanceSample{Instant::min(), awkward, largestAmount, -largestAmount, 0}};
    s.providerQuotaHistory = {ProviderQuotaSample{Instant::max(), LLMProviderKind::gemini, awkward, 100, first}};

    // Goes past the store on purpose of the check: a store replaces some values, such as
    // non-finite ones, as soon as they are set, and then the encoder would not meet them.
    stateFile::writeAtomically(fx.statePath(), stateFile::encode(s));
    const stateFile::LoadResult loaded = stateFile::load(fx.statePath());
    ASSERT_EQ(loaded.message, std::nullopt) << "the file was set aside";
    EXPECT_TRUE(recoveredCopies(fx.statePath()).isEmpty());

    // Dates outside the years 1 to 9999 come back as the nearest end of them;
    // everything else exactly.
    PersistedMonitorState expected = s;
    // `expected` begins as a copy of what was written, so each assignment from here on names one
    // permitted change, and any other difference fails the comparison.
    expected.creditsError = awkwardKept;
    expected.configuration.trackedModelIDs[0] = awkwardKept;
    expected.activityItems[0].date = awkwardKept;
    expected.providerSnapshots[0].sourceSummary = awkwardKept;
    expected.providerSnapshots[0].statusMessage = awkwardKept;
    expected.deepSeekBalanceHistory[0].currency = awkwardKept;
    expected.providerQuotaHistory[0].windowLabel = awkwardKept;
    expected.creditsLastUpdatedAt = last;
    expected.activityLastUpdatedAt = first;
    expected.apiKeysLastUpdatedAt = last;
    expected.configuration.lastFailureNotificationAt = first;
    expected.snapshots[0].capturedAt = last;
    // The clamp has to reach into nested records too: this date sits in an optional window inside
    // a provider's snapshot.
    expected.providerSnapshots[0].primaryRateWindow->resetsAt = last;
    expected.deepSeekBalanceHistory[0].capturedAt = first;
    expected.providerQuotaHistory[0].capturedAt = last;
    // A count is never below zero: the state holds one at zero. The interval
    // is one the settings can step to.
    expected.activityItems[0].promptTokens = 0;
    expected.providerSnapshots[0].last30DaysRequests = 0;
    expected.configuration.refreshIntervalMinutes = stateBounds::leastRefreshIntervalMinutes;
    EXPECT_EQ(loaded.state, expected);
    // -0.0 == 0.0 is true, so the comparison of the states cannot see a lost sign. signbit can.
    EXPECT_TRUE(std::signbit(loaded.state.budget.monthlyBudget));
}

// Every list at its bound, every optional field filled: the largest state the
// store keeps, with ordinary texts and with every text and number at its
// longest, saves with a quarter of the read cap to spare and loads back whole.
TEST_F(StateFileTest, TheLargestStateTheBoundsAllowSavesAndLoads)
{
    for (const auto fill : {test::StateFill::ordinary, test::StateFill::longest}) {
        SCOPED_TRACE(static_cast<int>(fill));
        const PersistedMonitorState largest = test::largestState(fill);
        const QByteArray bytes = stateFile::encode(largest);
        // Three quarters of the size a load accepts. A file above maxBytes is set aside unread, so
        // a largest state close to that limit would leave no room for another field.
        EXPECT_LE(static_cast<std::size_t>(bytes.size()), stateFile::maxBytes / 4 * 3);
        stateFile::writeAtomically(fx.statePath(), bytes);
        const stateFile::LoadResult loaded = stateFile::load(fx.statePath());
        ASSERT_EQ(loaded.message, std::nullopt);
        // The states are compared inside EXPECT_TRUE, because EXPECT_EQ would print both of them
        // on failure, and these are the largest there are.
        EXPECT_TRUE(loaded.state == largest);
    }
}

// A refresh of a large account (twelve thousand keys, seven hundred activity
// rows a day) used to write a file the next start set aside. What is written
// now is the part of it the state keeps, with the sums over all of it.
TEST_F(StateFileTest, ALargeAccountSavesAFileTheNextStartReads)
{
    PersistedMonitorState large;
    large.apiKeysLastUpdatedAt = test::at("2026-12-15T12:00:00Z");
    for (int i = 0; i < 12000; ++i) {
        OpenRouterAPIKey key;
        key.hash = std::to_string(i) + std::string(50, 'f');
        key.name = "Customer workspace key " + std::to_string(i);
        key.label = "sk-or-v1-abc...xyz";
        // Each tenth key is disabled, so 12,000 keys give the 1,200 expected below. A key's month
        // adds up to 5.8 + 0.005 = 5.805, which makes 69,660 for the whole account.
        key.disabled = i % 10 == 0;
        key.usageMonthly = 5.8;
        key.byokUsageMonthly = 0.005;
        large.apiKeys.push_back(key);
    }
    // 21,000 rows over 30 days are 700 a day. Day, model and provider repeat together after 1,050
    // rows, so each such combination comes up 20 times, told apart by endpointID alone. Those are
    // rows that can be added up without losing a day's or a model's sum.
    for (int i = 0; i < 21000; ++i) {
        OpenRouterActivityItem row;
        row.date = formatDay(*utc::addingDays(test::at("2026-11-15T00:00:00Z"), i % 30));
        row.endpointID = std::to_string(i);
        row.model = "vendor-" + std::to_string(i % 350) + "/model-name";
        row.providerName = "Provider " + std::to_string(i % 7);
        row.usage = 0.25 + i % 13;
        row.requests = 3;
        large.activityItems.push_back(row);
    }
    // Rows may have been added together by the time they are read back, so they cannot be compared
    // one by one. The spend and the requests of each day must still be the same before and after.
    const auto spendByDay = [](const std::vector<OpenRouterActivityItem>& rows) {
        std::map<std::string, std::pair<double, std::int64_t>> days;
        for (const auto& row : rows) {
            days[row.date].first += row.totalUsage();
            days[row.date].second += row.requests;
        }
        return days;
    };

    // No store has touched this state, so it is the encoding that cuts the lists to their bounds
    // and writes the totals of all the keys beside the shorter list.
    const QByteArray bytes = stateFile::encode(large);
    EXPECT_LE(static_cast<std::size_t>(bytes.size()), stateFile::maxBytes);
    stateFile::writeAtomically(fx.statePath(), bytes);
    const stateFile::LoadResult loaded = stateFile::load(fx.statePath());
    ASSERT_EQ(loaded.message, std::nullopt);
    EXPECT_TRUE(recoveredCopies(fx.statePath()).isEmpty());
    const PersistedMonitorState& s = loaded.state;
    EXPECT_EQ(s.apiKeys.size(), stateBounds::apiKeys);
    ASSERT_TRUE(s.apiKeyTotals);
    EXPECT_EQ(s.apiKeyTotals->keyCount, 12000);
    EXPECT_EQ(s.apiKeyTotals->disabledKeyCount, 1200);
    EXPECT_NEAR(s.apiKeyTotals->totalUsageMonthly(), 12000 * 5.805, 1e-6);
    EXPECT_FALSE(s.apiKeyTotals->isPartial);
    EXPECT_LE(s.activityItems.size(), stateBounds::activityItems);
    EXPECT_EQ(s.activityModelCount, 350);  // however many of them keep their names
    const auto days = spendByDay(s.activityItems);
    const auto expected = spendByDay(large.activityItems);
    // Compared first, because the loop below walks over the expected days only and would not
    // notice a day too many, and days.at() throws where one is missing.
    ASSERT_EQ(days.size(), expected.size());
    for (const auto& [day, totals] : expected) {
        EXPECT_NEAR(days.at(day).first, totals.first, 1e-6) << day;
        EXPECT_EQ(days.at(day).second, totals.second) << day;
    }
}

// A file an earlier version wrote holds its whole key list and no totals: it
// is read as the part the state keeps, with the totals of the whole list.
TEST_F(StateFileTest, AnEarlierFilesLongKeyListIsReadWithItsTotals)
{
    PersistedMonitorState earlier;
    earlier.apiKeysLastUpdatedAt = test::at("2026-12-15T12:00:00Z");
    // The tests further down count on a bound of 1,000 keys. Here that makes 1,200 keys at 0.5 a
    // day, so the totals must say 600 although the kept list adds up to 500.
    for (std::size_t i = 0; i < stateBounds::apiKeys + 200; ++i) {
        OpenRouterAPIKey key;
        key.hash = "h" + std::to_string(i);
        key.label = key.hash;
        key.usageDaily = 0.5;
        earlier.apiKeys.push_back(key);
    }
    // json::encode writes the record as it stands, where stateFile::encode would cut the list to
    // its bound. That is how the test gets a file with an overlong list and no totals.
    writeFile(fx.statePath(), QByteArray::fromStdString(json::encode(earlier).dump(2)));

    const stateFile::LoadResult loaded = stateFile::load(fx.statePath());
    ASSERT_EQ(loaded.message, std::nullopt);
    EXPECT_EQ(loaded.state.apiKeys.size(), stateBounds::apiKeys);
    ASSERT_TRUE(loaded.state.apiKeyTotals);
    EXPECT_EQ(loaded.state.apiKeyTotals->keyCount, static_cast<std::int64_t>(stateBounds::apiKeys + 200));
    EXPECT_EQ(loaded.state.apiKeyTotals->totalUsageDaily(), 0.5 * static_cast<double>(stateBounds::apiKeys + 200));
}

// An earlier version wrote amounts that no response may hold now. Read, the
// state holds the same bound the decoders do: whatever it adds up stays
// finite, so the state that loaded saves again. A record whose amount is
// refused goes with it; a sum of the whole key list is held to what its keys
// could add up to; everything else stays.
TEST_F(StateFileTest, AmountsNoResponseMayHoldAreLeftOutSoTheStateSavesAgain)
{
    // One such amount is finite and passes a plain check for that, but two of them add up past the
    // largest double, about 1.8e308, and give infinity.
    constexpr double huge = 1e308;
    struct Case {
        const char* name;
        std::size_t keys;
        std::size_t rows;
    };
    // The first two cases each put one list over its bound, so rows or keys have to be added up
    // while the wild amounts are among them. The third shows that lists which need no cutting are
    // checked as well.
    const Case cases[] = {
        {"a key list over its bound", stateBounds::apiKeys + 2, 10},
        {"an activity list over its bound", 10, stateBounds::activityItems + 1},
        {"lists within their bounds", 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PersistedMonitorState earlier;
        earlier.apiKeysLastUpdatedAt = test::at("2026-12-15T12:00:00Z");
        for (std::size_t i = 0; i < c.keys; ++i) {
            OpenRouterAPIKey key;
            key.hash = "h" + std::to_string(i);
            key.label = key.hash;
            key.usageMonthly = 2;
            earlier.apiKeys.push_back(key);
        }
        // Three keys carry an amount that is refused, the third a negative limit in place of a
        // usage. With the bound at 1,000, the first case keeps 1,002 - 3 = 999 keys and the others
        // 10 - 3 = 7.
        earlier.apiKeys[0].usageMonthly = huge;
        earlier.apiKeys[1].usageMonthly = huge;
        earlier.apiKeys[2].limit = -huge;
        for (std::size_t i = 0; i < c.rows; ++i) {
            OpenRouterActivityItem row;
            row.date = formatDay(*utc::addingDays(test::at("2026-11-16T00:00:00Z"), static_cast<int>(i % 30)));
            row.model = "vendor/model-" + std::to_string(i % 400);
            row.providerName = "Provider";
            row.endpointID = std::to_string(i);
            row.usage = 1;
            row.requests = 1;
            earlier.activityItems.push_back(row);
        }
        earlier.activityItems[0].usage = huge;
        earlier.activityItems[1].usage = huge;
        earlier.activityItems[2].byokUsageInference = huge;
        UsageSnapshot fine;
        fine.capturedAt = test::at("2026-12-15T11:00:00Z");
        fine.keyLabel = "fine";
        fine.totalCredits = 50;
        UsageSnapshot wild = fine;
        wild.capturedAt = test::at("2026-12-15T11:30:00Z");
        wild.totalCredits = huge;
        // In both lists the refused record comes first, so reading must go on past it to find the
        // good one.
        earlier.snapshots = {wild, fine};
        earlier.deepSeekBalanceHistory = {{test::at("2026-12-15T10:00:00Z"), "USD", huge, 0, 0},
                                          {test::at("2026-12-15T11:00:00Z"), "USD", 9, 9, 0}};
        // Only a key list within its bound gets stored totals here. Their sum has no single record
        // to be left out with, so it cannot be treated as the keys are and has to be held to a
        // limit instead.
        if (c.keys <= stateBounds::apiKeys) {
            KeyListTotals totals = KeyListTotals::over(earlier.apiKeys, false);
            totals.usageMonthly = huge;
            earlier.apiKeyTotals = totals;
        }
        writeFile(fx.statePath(), QByteArray::fromStdString(json::encode(earlier).dump(2)));

        auto store = fx.make();
        ASSERT_EQ(store->persistenceMessage(), std::nullopt);
        // JSON has no form for infinity, so a sum that had overflowed while loading could not be
        // saved as a number. The save is the real check of what was loaded.
        store->save();
        EXPECT_EQ(store->persistenceMessage(), std::nullopt);

        const PersistedMonitorState& s = store->state();
        EXPECT_EQ(s.apiKeys.size(), std::min(c.keys - 3, stateBounds::apiKeys));
        EXPECT_TRUE(std::ranges::none_of(
            s.apiKeys, [](const OpenRouterAPIKey& k) { return k.hash == "h0" || k.hash == "h1" || k.hash == "h2"; }));
        const KeyListTotals totals = store->apiKeyTotals();
        EXPECT_TRUE(std::isfinite(totals.totalUsageMonthly()));
        // Each key may add at most largestAmount, so the sum may not go beyond keyCount times
        // that. The maximum with 1 keeps the limit above zero when there are no keys.
        EXPECT_LE(std::fabs(totals.usageMonthly),
                  static_cast<double>(std::max<std::int64_t>(totals.keyCount, 1)) * largestAmount);
        // Every row that stays spends 1, so the sum is the number of rows less the three refused
        // ones, whether or not some rows were added together on the way.
        double spend = 0;
        for (const OpenRouterActivityItem& row : s.activityItems) {
            spend += row.totalUsage();
        }
        EXPECT_DOUBLE_EQ(spend, static_cast<double>(c.rows - 3));
        ASSERT_EQ(s.snapshots.size(), 1U);
        EXPECT_EQ(s.snapshots[0].keyLabel, "fine");
        ASSERT_EQ(s.deepSeekBalanceHistory.size(), 1U);
        EXPECT_EQ(s.deepSeekBalanceHistory[0].totalBalance, 9);
    }
}

// Every integer of a state file's JSON, with where it stands.
void collectIntegers(const Json& j, const std::string& at, std::vector<std::pair<std::string, std::int64_t>>& found)
{
    // Walks the document depth first and builds a path such as .activityItems[0].requests on the
    // way down. Numbers with a fraction or an exponent are not integers to the JSON library and
    // are passed over, so negative amounts do not end up among the counts.
    if (j.is_number_integer()) {
        found.emplace_back(at, j.get<std::int64_t>());
    } else if (j.is_object()) {
        for (const auto& [key, value] : j.items()) {
            collectIntegers(value, at + "." + key, found);
        }
    } else if (j.is_array()) {
        for (std::size_t i = 0; i < j.size(); ++i) {
            collectIntegers(j[i], at + "[" + std::to_string(i) + "]", found);
        }
    }
}

// The counts of `bytes`, a state file, that are below zero.
std::vector<std::string> countsBelowZero(const QByteArray& bytes)
{
    std::vector<std::pair<std::string, std::int64_t>> integers;
    collectIntegers(json::parse(bytes.toStdString()), "", integers);
    std::vector<std::string> below;
    for (const auto& [at, value] : integers) {
        if (value < 0) {
            // The path goes into the result, so that a failed comparison with an empty list names
            // the field at fault, for example .apiKeyTotals.keyCount = -12000.
            below.push_back(at + " = " + std::to_string(value));
        }
    }
    return below;
}

// An account as an earlier state kept it: a list of 12,000 keys kept in part,
// a reading of each provider, a tracked model, the activity of a month.
PersistedMonitorState keptAccount()
{
    PersistedMonitorState s;
    s.configuration.hasCompletedOnboardingOverride = true;
    s.apiKeysLastUpdatedAt = test::at("2026-12-15T12:00:00Z");
    for (std::size_t i = 0; i < stateBounds::apiKeys; ++i) {
        OpenRouterAPIKey key;
        key.hash = "h" + std::to_string(i);
        key.label = key.hash;
        // Keys h0 to h3 are disabled. The totals below speak of 40 disabled keys, so 36 of them
        // are among the 11,000 keys left out, and the cases that follow calculate with these
        // numbers.
        key.disabled = i < 4;
        key.usageMonthly = 2;
        s.apiKeys.push_back(key);
    }
    // Counts the kept keys first and then raises two counts to those of the whole account. The
    // sums stay as over() made them: 1,000 keys at 2 a month give 2,000, which is what the cases
    // about key counts compare with.
    KeyListTotals totals = KeyListTotals::over(s.apiKeys, false);
    totals.keyCount = 12000;
    totals.disabledKeyCount = 40;
    totals.leftOutIssues = LeftOutKeyIssues{3, 1, 1, 1, 1};
    s.apiKeyTotals = totals;
    for (int i = 0; i < 30; ++i) {
        OpenRouterActivityItem row;
        row.date = formatDay(*utc::addingDays(test::at("2026-11-16T00:00:00Z"), i));
        row.model = "vendor/model-" + std::to_string(i % 3);
        row.providerName = "Provider";
        row.endpointID = "e";
        row.usage = 1.25;
        row.requests = 4;
        row.promptTokens = 1000;
        row.completionTokens = 100;
        s.activityItems.push_back(row);
    }
    // Agrees with the three model names that i % 3 gives the rows above. A count that did not
    // would be held when it is read, and the account would no longer be sound before an edit.
    s.activityModelCount = 3;
    OpenRouterModel model;
    model.id = "vendor/model-0";
    model.name = "Model 0";
    model.contextLength = 128000;
    s.trackedModels = {model};
    ModelCatalogChange change;
    change.modelID = model.id;
    change.modelName = model.name;
    change.kind = ModelCatalogChangeKind::contextChanged;
    change.previousContextLength = 64000;
    change.currentContextLength = 128000;
    s.modelCatalogChanges = {change};
    ProviderUsageSnapshot codex = ProviderUsageSnapshot::empty(LLMProviderKind::codex, test::at("2026-12-15T12:00:00Z"),
                                                               ProviderStatus::active, "Local logs", std::nullopt,
                                                               std::nullopt);
    // The cases below overwrite some of these counts and expect the others to keep the 500 and the
    // 5 given here.
    codex.todayTokens = codex.last7DaysTokens = codex.last30DaysTokens = 500;
    codex.todayRequests = codex.last30DaysRequests = 5;
    ProviderDailyPoint point;
    point.id = "2026-12-15";
    point.date = test::at("2026-12-15T00:00:00Z");
    point.inputTokens = point.outputTokens = point.requests = 5;
    codex.trend = {point};
    codex.topModels = {ProviderModelBreakdown{"gpt", 5, 100, 10, 50, 5, std::nullopt}};
    ProviderInsightMetrics insights;
    insights.sessionCount = 2;
    insights.toolCallCount = 9;
    insights.allTimeTokens = 5000;
    insights.allTimeRequests = 50;
    insights.peakContextTokens = 1200;
    insights.modelContextWindow = 200000;
    insights.topProjects = {ProviderProjectBreakdown{"site", 5, 2, 500, std::nullopt}};
    insights.effortBreakdown = {ProviderEffortBreakdown{"high", 5, 500}};
    codex.insights = insights;
    s.providerSnapshots = {codex};
    return s;
}

// A count below zero is one no reading makes; an earlier version or a hand
// may have stored one. Read, each is held at zero or left out (raised to the
// kept keys where the key list is concerned) and the rest of the state stays:
// nothing is set aside, and what is saved loads again as it was.
TEST_F(StateFileTest, CountsBelowZeroAreHeldSoTheStateLoadsWhole)
{
    // `edit` changes the JSON of keptAccount() before it is written, and `expect` checks the state
    // that a store loaded from it. Editing the JSON allows values that encoding the record would
    // not let through.
    struct Case {
        const char* name;
        std::function<void(Json&)> edit;
        std::function<void(const PersistedMonitorState&)> expect;
    };
    const std::vector<Case> cases = {
        {"an issue count of the keys left out, alone",
         [](Json& j) { j["apiKeyTotals"]["leftOutIssues"] = Json{{"expiry", -50}}; },
         [](const PersistedMonitorState& s) {
             // Not counted, as far as the file tells: "at least" the keys kept.
             EXPECT_EQ(s.apiKeyTotals->keyCount, 12000);
             EXPECT_EQ(s.apiKeyTotals->leftOutIssues, std::nullopt);
         }},
        {"the issue counts of the keys left out",
         [](Json& j) {
             // All five counts are there this time, so the object stays: its four negative counts
             // become zero and the 2 survives. In the case before, one count of the five was
             // there, and the whole object was dropped.
             j["apiKeyTotals"]["leftOutIssues"] = Json{{"expiry", -50},
                                                       {"nearDailyLimit", -1},
                                                       {"nearWeeklyLimit", 2},
                                                       {"nearMonthlyLimit", -3},
                                                       {"nearLimitThatNeverRestarts", -4}};
         },
         [](const PersistedMonitorState& s) {
             EXPECT_EQ(s.apiKeyTotals->leftOutIssues, (LeftOutKeyIssues{0, 0, 2, 0, 0}));
         }},
        {"the key counts",
         [](Json& j) {
             j["apiKeyTotals"]["keyCount"] = -12000;
             j["apiKeyTotals"]["disabledKeyCount"] = -3;
         },
         [](const PersistedMonitorState& s) {
             // No fewer than the keys kept, of which four are disabled.
             EXPECT_EQ(s.apiKeyTotals->keyCount, static_cast<std::int64_t>(stateBounds::apiKeys));
             EXPECT_EQ(s.apiKeyTotals->disabledKeyCount, 4);
             EXPECT_EQ(s.apiKeyTotals->totalUsageMonthly(), 2.0 * static_cast<double>(stateBounds::apiKeys));
         }},
        {"more disabled keys than keys",
         [](Json& j) { j["apiKeyTotals"]["disabledKeyCount"] = 20000; },
         [](const PersistedMonitorState& s) {
             // The four disabled keys kept, and every one of the 11,000 left out.
             EXPECT_EQ(s.apiKeyTotals->disabledKeyCount, 11004);
         }},
        {"an activity row's counts and the count of models",
         [](Json& j) {
             j["activityItems"][0]["requests"] = -5000;
             j["activityItems"][0]["prompt_tokens"] = -100000000;
             j["activityItems"][1]["reasoning_tokens"] = -1;
             // The lowest value of the type has no positive counterpart, so it cannot be handled
             // by changing its sign. It has to be compared with zero like any other.
             j["activityItems"][2]["completion_tokens"] = std::numeric_limits<std::int64_t>::min();
             j["activityModelCount"] = -7;
         },
         [](const PersistedMonitorState& s) {
             ASSERT_EQ(s.activityItems.size(), 30U);
             EXPECT_EQ(s.activityItems[0].requests, 0);
             EXPECT_EQ(s.activityItems[0].promptTokens, 0);
             EXPECT_EQ(s.activityItems[0].completionTokens, 100);
             EXPECT_EQ(s.activityItems[0].usage, 1.25);
             EXPECT_EQ(s.activityItems[1].reasoningTokens, 0);
             EXPECT_EQ(s.activityItems[2].completionTokens, 0);
             // The number of models is optional and is left out when it makes no sense, while the
             // token and request counts of a row go to zero.
             EXPECT_EQ(s.activityModelCount, std::nullopt);
         }},
        {"context lengths of a tracked model and its change",
         [](Json& j) {
             j["trackedModels"][0]["context_length"] = -1;
             j["modelCatalogChanges"][0]["previousContextLength"] = -64000;
         },
         [](const PersistedMonitorState& s) {
             EXPECT_EQ(s.trackedModels.at(0).contextLength, std::nullopt);
             EXPECT_EQ(s.modelCatalogChanges.at(0).previousContextLength, std::nullopt);
             // The previous length takes only itself away: the record of the change stays, with
             // its current length.
             EXPECT_EQ(s.modelCatalogChanges.at(0).currentContextLength, 128000);
         }},
        {"a provider reading's counts",
         [](Json& j) {
             Json& p = j["providerSnapshots"][0];
             p["todayTokens"] = -1;
             p["last30DaysRequests"] = -2;
             p["trend"][0]["requests"] = -3;
             p["topModels"][0]["inputTokens"] = -4;
             p["insights"]["sessionCount"] = -5;
             p["insights"]["allTimeTokens"] = -6;
             p["insights"]["topProjects"][0]["sessions"] = -7;
             p["insights"]["effortBreakdown"][0]["tokens"] = -8;
         },
         [](const PersistedMonitorState& s) {
             const ProviderUsageSnapshot& p = s.providerSnapshots.at(0);
             EXPECT_EQ(p.todayTokens, 0);
             EXPECT_EQ(p.last7DaysTokens, 500);
             EXPECT_EQ(p.last30DaysRequests, 0);
             EXPECT_EQ(p.trend.at(0).requests, 0);
             EXPECT_EQ(p.topModels.at(0).inputTokens, 0);
             EXPECT_EQ(p.topModels.at(0).requests, 5);
             // The counts that stand directly in the insights become absent, while those inside
             // its lists, the sessions of a project or the tokens of an effort, go to zero.
             EXPECT_EQ(p.insights->sessionCount, std::nullopt);
             EXPECT_EQ(p.insights->allTimeTokens, std::nullopt);
             EXPECT_EQ(p.insights->toolCallCount, 9);
             EXPECT_EQ(p.insights->topProjects.at(0).sessions, 0);
             EXPECT_EQ(p.insights->effortBreakdown.at(0).tokens, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the whole folder, so that a file saved or set aside in the case before cannot be
        // taken for one of this case.
        QDir{QFileInfo{fx.statePath()}.absolutePath()}.removeRecursively();
        Json edited = json::encode(keptAccount());
        c.edit(edited);
        // Guards the table itself: an edit that left no count below zero would test nothing. The
        // case with 20,000 disabled keys is exempt, because its count is too high and not
        // negative.
        ASSERT_FALSE(countsBelowZero(QByteArray::fromStdString(edited.dump())).empty() &&
                     std::string{c.name} != "more disabled keys than keys");
        writeFile(fx.statePath(), QByteArray::fromStdString(edited.dump(2)));
        // A separate load, before any store is made, because the flag is part of the load's
        // result. The load after the save must no longer set it.
        EXPECT_TRUE(stateFile::load(fx.statePath()).wasHeldToBounds);

        PersistedMonitorState loaded;
        {
            auto store = fx.make();
            ASSERT_EQ(store->persistenceMessage(), std::nullopt);
            // Copied out, since the store ends with this scope and the comparison with the second
            // load comes later.
            loaded = store->state();
            EXPECT_EQ(loaded.apiKeys.size(), stateBounds::apiKeys);
            EXPECT_EQ(loaded.activityItems.size(), 30U);
            EXPECT_EQ(loaded.providerSnapshots.size(), 1U);
            EXPECT_EQ(loaded.configuration.hasCompletedOnboardingOverride, true);
            ASSERT_TRUE(loaded.apiKeyTotals);
            c.expect(loaded);
            store->save();
            EXPECT_EQ(store->persistenceMessage(), std::nullopt);
        }
        EXPECT_TRUE(recoveredCopies(fx.statePath()).isEmpty());
        const QByteArray saved = readAll(fx.statePath());
        EXPECT_EQ(countsBelowZero(saved), std::vector<std::string>{});
        // Loading what was saved must change nothing more: holding values to their bounds is
        // finished after one pass, so later starts find a file they can keep as it is.
        const stateFile::LoadResult again = stateFile::load(fx.statePath());
        EXPECT_EQ(again.message, std::nullopt);
        EXPECT_FALSE(again.wasHeldToBounds);
        EXPECT_EQ(again.state, loaded);
    }
}

// Where one value of a state file does not read as its field needs (missing
// or null where required, a fraction, a text, beyond the integer range), it
// is held as a count below zero is, at zero or its nearest sound value, or
// left out where the record may go without it; a record that does not read
// at all is left out of its list. Counts are held to what the rest of the
// data allows, the settings to their steps. Nothing is set aside: the rest of
// the state loads, and the start writes it again with every value as its
// field needs it.
TEST_F(StateFileTest, ValuesThatDoNotReadAreHeldSoTheStateLoadsWhole)
{
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    constexpr auto kept = static_cast<std::int64_t>(stateBounds::apiKeys);
    struct Case {
        // A std::string and not a char pointer, because the loops below put names together at run
        // time, and a pointer to such a temporary would be left dangling.
        std::string name;
        std::function<void(Json&)> edit;
        std::function<void(const PersistedMonitorState&)> expect;
        // What the state keeps of its key list and its activity.
        std::size_t keys = stateBounds::apiKeys;
        // Each case ends with the thirty rows of keptAccount(). The two rows that do not read in
        // the case of broken records are added on top of them and go again.
        std::size_t rows = 30;
    };
    std::vector<Case> cases = {
        {"an activity row's counts, missing or null",
         [](Json& j) {
             Json& rows = j["activityItems"];
             // erase() makes a field that is missing and nullptr one that is null. Both must read
             // as zero and leave the other values of the row as they were.
             rows[0].erase("prompt_tokens");
             rows[1]["completion_tokens"] = nullptr;
             rows[2].erase("requests");
             rows[3]["prompt_tokens"] = nullptr;
         },
         [](const PersistedMonitorState& s) {
             EXPECT_EQ(s.activityItems[0].promptTokens, 0);
             EXPECT_EQ(s.activityItems[0].completionTokens, 100);
             EXPECT_EQ(s.activityItems[0].usage, 1.25);
             EXPECT_EQ(s.activityItems[1].completionTokens, 0);
             EXPECT_EQ(s.activityItems[2].requests, 0);
             EXPECT_EQ(s.activityItems[3].promptTokens, 0);
             EXPECT_EQ(s.activityItems[3].requests, 4);
         }},
        {"an activity row's counts, fractions",
         [](Json& j) {
             Json& rows = j["activityItems"];
             // The fractions are not rounded: 2.5 becomes 2 and 1.5 becomes 1. The last one, -0.5,
             // ends at 0.
             rows[0]["requests"] = 2.5;
             rows[1]["prompt_tokens"] = 1.5;
             rows[2]["completion_tokens"] = -0.5;
         },
         [](const PersistedMonitorState& s) {
             EXPECT_EQ(s.activityItems[0].requests, 2);
             EXPECT_EQ(s.activityItems[1].promptTokens, 1);
             EXPECT_EQ(s.activityItems[2].completionTokens, 0);
         }},
        {"an activity row's counts, texts",
         [](Json& j) {
             // A text is no count even when it consists of digits, so "12" reads as 0 and not as
             // 12.
             j["activityItems"][0]["requests"] = "12";
             j["activityItems"][1]["prompt_tokens"] = "NaN";
         },
         [](const PersistedMonitorState& s) {
             EXPECT_EQ(s.activityItems[0].requests, 0);
             EXPECT_EQ(s.activityItems[1].promptTokens, 0);
             EXPECT_EQ(s.activityItems[1].completionTokens, 100);
         }},
        {"an activity row's counts, beyond the integer range",
         [](Json& j) {
             Json& rows = j["activityItems"];
             // 2^63 is one more than the largest signed 64-bit value, and 1e19 and 1e300 are
             // doubles beyond it. Converting such a double to an integer is undefined in C++, so
             // the reader has to compare before it converts. The three are held at the largest
             // value, and the -1e300 below ends at zero.
             rows[0]["requests"] = std::uint64_t{1} << 63;
             rows[1]["prompt_tokens"] = 1e19;
             rows[2]["completion_tokens"] = 1e300;
             rows[3]["reasoning_tokens"] = -1e300;
         },
         [&](const PersistedMonitorState& s) {
             EXPECT_EQ(s.activityItems[0].requests, most);
             EXPECT_EQ(s.activityItems[1].promptTokens, most);
             EXPECT_EQ(s.activityItems[2].completionTokens, most);
             EXPECT_EQ(s.activityItems[3].reasoningTokens, 0);
         }},
        {"the key counts, missing or null",
         [](Json& j) {
             j["apiKeyTotals"].erase("keyCount");
             j["apiKeyTotals"]["disabledKeyCount"] = nullptr;
         },
         [&](const PersistedMonitorState& s) {
             // The keys kept are all there are: none is left out, nor its issues.
             EXPECT_EQ(s.apiKeyTotals->keyCount, kept);
             EXPECT_EQ(s.apiKeyTotals->disabledKeyCount, 4);
             // An object full of zeros, not an absent one: when no key is left out, it is known
             // that none of them has an issue.
             EXPECT_EQ(s.apiKeyTotals->leftOutIssues, LeftOutKeyIssues{});
             EXPECT_EQ(s.apiKeyTotals->totalUsageMonthly(), 2.0 * static_cast<double>(kept));
         }},
        {"the key counts, a fraction and a text",
         [](Json& j) {
             // The count loses its fraction and is 12,000 again, so 11,000 keys are still left out
             // and their issue counts stand. The text gives no number, which leaves the four
             // disabled keys that can be seen in the list.
             j["apiKeyTotals"]["keyCount"] = 12000.5;
             j["apiKeyTotals"]["disabledKeyCount"] = "40";
         },
         [](const PersistedMonitorState& s) {
             EXPECT_EQ(s.apiKeyTotals->keyCount, 12000);
             EXPECT_EQ(s.apiKeyTotals->disabledKeyCount, 4);
             EXPECT_EQ(s.apiKeyTotals->leftOutIssues, (LeftOutKeyIssues{3, 1, 1, 1, 1}));
         }},
        {"the key counts, beyond what the client reads",
         [](Json& j) {
             // The number of keys is held at stateBounds::accountKeys first. The disabled ones are
             // then held to the four in the list plus all the keys left out, which is accountKeys
             // less the 1,000 kept.
             j["apiKeyTotals"]["keyCount"] = std::numeric_limits<std::int64_t>::max();
             j["apiKeyTotals"]["disabledKeyCount"] = 1e300;
         },
         [&](const PersistedMonitorState& s) {
             EXPECT_EQ(s.apiKeyTotals->keyCount, stateBounds::accountKeys);
             EXPECT_EQ(s.apiKeyTotals->disabledKeyCount, 4 + stateBounds::accountKeys - kept);
             // Every key left out is disabled: none has an issue.
             EXPECT_EQ(s.apiKeyTotals->leftOutIssues, LeftOutKeyIssues{});
         }},
        {"more disabled keys than the keys listed",
         [](Json& j) {
             // Makes all 1,000 kept keys enabled while the totals claim 1,000 keys, all disabled.
             // No key is left out that could be one of them, so the list wins and the count drops
             // to 0.
             for (Json& key : j["apiKeys"]) {
                 key["disabled"] = false;
             }
             j["apiKeyTotals"]["keyCount"] = 1000;
             j["apiKeyTotals"]["disabledKeyCount"] = 1000;
         },
         [](const PersistedMonitorState& s) {
             EXPECT_EQ(s.apiKeyTotals->keyCount, 1000);
             EXPECT_EQ(s.apiKeyTotals->disabledKeyCount, 0);
         }},
        {"more issues than the keys left out",
         [](Json& j) {
             // Of the 40 disabled keys four are in the list, which leaves 11,000 - 36 = 10,964
             // that can have an issue. Expiry is held to that number. The four limit counts share
             // the same 10,964 in order: 9,000 for the daily limit, the remaining 1,964 for the
             // weekly one, and nothing for the last two.
             j["apiKeyTotals"]["leftOutIssues"] = Json{{"expiry", 50000},
                                                       {"nearDailyLimit", 9000},
                                                       {"nearWeeklyLimit", 9000},
                                                       {"nearMonthlyLimit", 9000},
                                                       {"nearLimitThatNeverRestarts", 9000}};
         },
         [](const PersistedMonitorState& s) {
             // 11,000 keys left out, 36 of them disabled: each of the others
             // expiring or not, and near one limit or none.
             EXPECT_EQ(s.apiKeyTotals->leftOutIssues, (LeftOutKeyIssues{10964, 9000, 1964, 0, 0}));
         }},
        {"an issue count of the keys left out that does not read",
         [](Json& j) {
             // Elsewhere 2.5 reads as 2, but here a single fraction costs all five counts, the
             // four sound ones included.
             j["apiKeyTotals"]["leftOutIssues"] = Json{{"expiry", 2.5},
                                                       {"nearDailyLimit", 1},
                                                       {"nearWeeklyLimit", 1},
                                                       {"nearMonthlyLimit", 1},
                                                       {"nearLimitThatNeverRestarts", 1}};
         },
         [](const PersistedMonitorState& s) {
             // Not counted, as far as the file tells: none is taken for zero.
             EXPECT_EQ(s.apiKeyTotals->leftOutIssues, std::nullopt);
             EXPECT_EQ(s.apiKeyTotals->keyCount, 12000);
         }},
        {"a key's amounts",
         [](Json& j) {
             // A usage that does not read becomes 0, but a limit becomes absent, because a limit
             // of 0 would say something else than no limit. The key and its other amounts stay in
             // each case.
             j["apiKeys"][0]["usage"] = "NaN";
             j["apiKeys"][1]["limit"] = "none";
             j["apiKeys"][2].erase("usage_monthly");
         },
         [](const PersistedMonitorState& s) {
             EXPECT_EQ(s.apiKeys[0].hash, "h0");
             EXPECT_EQ(s.apiKeys[0].usage, 0);
             EXPECT_EQ(s.apiKeys[0].usageMonthly, 2);
             EXPECT_EQ(s.apiKeys[1].limit, std::nullopt);
             EXPECT_EQ(s.apiKeys[2].usageMonthly, 0);
         }},
        {"the context lengths of a tracked model and its change",
         [](Json& j) {
             // Three kinds of bad value for the same kind of field: the text is left out, 2.5 is
             // cut to 2, and 1e19 is held at the largest integer.
             j["trackedModels"][0]["context_length"] = "NaN";
             j["modelCatalogChanges"][0]["previousContextLength"] = 2.5;
             j["modelCatalogChanges"][0]["currentContextLength"] = 1e19;
         },
         [&](const PersistedMonitorState& s) {
             EXPECT_EQ(s.trackedModels.at(0).contextLength, std::nullopt);
             EXPECT_EQ(s.trackedModels.at(0).name, "Model 0");
             EXPECT_EQ(s.modelCatalogChanges.at(0).previousContextLength, 2);
             EXPECT_EQ(s.modelCatalogChanges.at(0).currentContextLength, most);
         }},
        {"a provider reading's durations, counts and window",
         [](Json& j) {
             Json& p = j["providerSnapshots"][0];
             // One reading gets seven bad values at once, to show that each is handled alone: the
             // sound values beside them, such as the 9 tool calls and the 5 input tokens, must
             // still be there.
             p["insights"]["medianTurnLatencyMs"] = -5;
             p["insights"]["averageThinkingMs"] = -1e300;
             p["insights"]["sessionCount"] = "2";
             p["todayTokens"] = 2.5;
             p["trend"][0]["requests"] = "3";
             p["topModels"][0]["estimatedCostUSD"] = "free";
             p["primaryRateWindow"] = Json{{"label", "5h"}, {"usedPercent", "most"}, {"windowMinutes", 300}};
         },
         [](const PersistedMonitorState& s) {
             const ProviderUsageSnapshot& p = s.providerSnapshots.at(0);
             EXPECT_EQ(p.insights->medianTurnLatencyMs, 0);
             EXPECT_EQ(p.insights->averageThinkingMs, 0);
             EXPECT_EQ(p.insights->sessionCount, std::nullopt);
             EXPECT_EQ(p.insights->toolCallCount, 9);
             EXPECT_EQ(p.todayTokens, 2);
             EXPECT_EQ(p.trend.at(0).requests, 0);
             EXPECT_EQ(p.trend.at(0).inputTokens, 5);
             EXPECT_EQ(p.topModels.at(0).estimatedCostUSD, std::nullopt);
             // A share of the quota that does not read is no reading of it.
             EXPECT_EQ(p.primaryRateWindow, std::nullopt);
         }},
        {"the budget and the exchange rate",
         [](Json& j) {
             // A setting that does not read goes back to its default and not to zero. The monthly
             // budget next to it reads well, so its 75 must be kept.
             j["budget"]["dailyBudget"] = "ten";
             j["budget"]["monthlyBudget"] = 75;
             j["configuration"]["usdToGBPRate"] = nullptr;
         },
         [](const PersistedMonitorState& s) {
             EXPECT_EQ(s.budget.dailyBudget, BudgetSettings::fresh().dailyBudget);
             EXPECT_EQ(s.budget.monthlyBudget, 75);
             EXPECT_EQ(s.configuration.usdToGBPRate, AppConfiguration{}.usdToGBPRate);
         }},
        {"records that do not read",
         [](Json& j) {
             Json& rows = j["activityItems"];
             // Copies a sound row and takes away its date, which unlike a count has no zero to
             // fall back on, so the whole row goes. The bare null after it is not even an object.
             Json dateless = rows[0];
             dateless.erase("date");
             rows.push_back(dateless);
             rows.push_back(nullptr);
             // Without its hash the key is left out, so 999 of 1,000 stay, the number given at the
             // end of this case. The totals still say 12,000, since they speak for the whole
             // account.
             j["apiKeys"][5].erase("hash");
             j["trackedModels"].push_back(Json{{"id", "vendor/model-9"}, {"name", "Model 9"}, {"pricing", 5}});
             Json change = j["modelCatalogChanges"][0];
             change["kind"] = "reshaped";
             j["modelCatalogChanges"].push_back(change);
             UsageSnapshot reading;
             reading.capturedAt = test::at("2026-12-15T11:00:00Z");
             reading.keyLabel = "Work";
             // Each of these lists gets a sound record and a copy of it with one field that does
             // not read. The bad one comes last among the snapshots and quotas and first among the
             // balances, so its place must not matter.
             Json unread = json::encode(reading);
             unread["usageDaily"] = "NaN";
             j["snapshots"] = Json::array({json::encode(reading), unread});
             Json sample = json::encode(DeepSeekBalanceSample{test::at("2026-12-15T10:00:00Z"), "USD", 9, 9, 0});
             Json unreadSample = sample;
             unreadSample["totalBalance"] = "x";
             j["deepSeekBalanceHistory"] = Json::array({unreadSample, sample});
             Json quota = json::encode(ProviderQuotaSample{test::at("2026-12-15T10:00:00Z"), LLMProviderKind::gemini,
                                                           "Pro", 40, std::nullopt});
             Json unreadQuota = quota;
             unreadQuota["provider"] = "nowhere";
             j["providerQuotaHistory"] = Json::array({quota, unreadQuota});
             // Has no expectation in this case, because the loop below checks for each case that
             // exactly one provider snapshot is left.
             j["providerSnapshots"].push_back(Json{{"provider", "nowhere"}});
         },
         [](const PersistedMonitorState& s) {
             EXPECT_TRUE(std::ranges::none_of(s.apiKeys, [](const OpenRouterAPIKey& k) { return k.hash == "h5"; }));
             EXPECT_EQ(s.apiKeys.back().hash, "h999");
             EXPECT_EQ(s.apiKeyTotals->keyCount, 12000);
             ASSERT_EQ(s.trackedModels.size(), 1U);
             ASSERT_EQ(s.modelCatalogChanges.size(), 1U);
             EXPECT_EQ(s.modelCatalogChanges[0].kind, ModelCatalogChangeKind::contextChanged);
             ASSERT_EQ(s.snapshots.size(), 1U);
             EXPECT_EQ(s.snapshots[0].keyLabel, "Work");
             ASSERT_EQ(s.deepSeekBalanceHistory.size(), 1U);
             EXPECT_EQ(s.deepSeekBalanceHistory[0].totalBalance, 9);
             ASSERT_EQ(s.providerQuotaHistory.size(), 1U);
             EXPECT_EQ(s.providerQuotaHistory[0].remainingPercent, 40);
         },
         stateBounds::apiKeys - 1},
    };
    // The count of the activity's models and the settings, each as one case.
    struct Value {
        const char* name;
        Json value;
        std::optional<std::int64_t> read;
        // A row of the activity stands for models folded together.
        bool folded = false;
    };
    for (const Value& v : std::vector<Value>{{"a text", "12", std::nullopt},
                                             {"a fraction", 2.5, 2},
                                             // The three the rows name, when none stands for others.
                                             {"beyond what the rows name", 1e15, 3},
                                             {"beyond what an answer names", 1e15, stateBounds::activityModels, true},
                                             {"beyond the integer range", 1e19, stateBounds::activityModels, true}}) {
        // The lambdas hold `v` by copy, because they run in the loop further down, when the vector
        // that `v` refers to no longer exists.
        cases.push_back({std::string{"the count of the activity's models, "} + v.name,
                         [v](Json& j) {
                             j["activityModelCount"] = v.value;
                             // Normally the rows limit the count: they name three models, so 1e15
                             // is held at 3. Renaming one row to otherModelsName makes it stand
                             // for any number of models, and only the general limit of
                             // stateBounds::activityModels is left.
                             if (v.folded) {
                                 j["activityItems"][0]["model"] = otherModelsName;
                             }
                         },
                         [v](const PersistedMonitorState& s) { EXPECT_EQ(s.activityModelCount, v.read); }});
    }
    // A number outside the steps goes to the nearer end of them: -5 to the least, 1e19 to the
    // most. Only the text, which holds no number to go by, leaves the override absent.
    for (const Value& v :
         std::vector<Value>{{"a text", "NaN", std::nullopt},
                            {"a fraction", 2.5, 2},
                            {"below its steps", -5, stateBounds::leastKeyExpiryWarningDays},
                            {"beyond the integer range", 1e19, stateBounds::mostKeyExpiryWarningDays}}) {
        cases.push_back(
            {std::string{"the key expiry warning, "} + v.name,
             [v](Json& j) { j["configuration"]["keyExpiryWarningDaysOverride"] = v.value; },
             [v](const PersistedMonitorState& s) { EXPECT_EQ(s.configuration.keyExpiryWarningDaysOverride, v.read); }});
    }
    struct Minutes {
        const char* name;
        Json value;
        double read;
    };
    // The numbers outside the steps go to the nearer end here as well. The interval is not
    // optional, so a text gives the default and not an absent value.
    for (const Minutes& m : std::vector<Minutes>{{"below its steps", -5, stateBounds::leastRefreshIntervalMinutes},
                                                 {"beyond its steps", 600, stateBounds::mostRefreshIntervalMinutes},
                                                 {"a text", "5 min", AppConfiguration{}.refreshIntervalMinutes}}) {
        cases.push_back(
            {std::string{"the refresh interval, "} + m.name,
             [m](Json& j) { j["configuration"]["refreshIntervalMinutes"] = m.value; },
             [m](const PersistedMonitorState& s) { EXPECT_EQ(s.configuration.refreshIntervalMinutes, m.read); }});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir{QFileInfo{fx.statePath()}.absolutePath()}.removeRecursively();
        Json edited = json::encode(keptAccount());
        c.edit(edited);
        const QByteArray written = QByteArray::fromStdString(edited.dump(2));
        writeFile(fx.statePath(), written);

        PersistedMonitorState loaded;
        {
            auto store = fx.make();
            ASSERT_EQ(store->persistenceMessage(), std::nullopt);
            EXPECT_EQ(store->state().apiKeys.size(), c.keys);
            ASSERT_EQ(store->state().activityItems.size(), c.rows);
            EXPECT_EQ(store->state().providerSnapshots.size(), 1U);
            EXPECT_EQ(store->state().configuration.hasCompletedOnboardingOverride, true);
            ASSERT_TRUE(store->state().apiKeyTotals);
            c.expect(store->state());
            // The start writes what it read again, before any change asks for it.
            test::await(store->start());
            // Taken after start() has run, so that it is compared below with the file which that
            // start wrote.
            loaded = store->state();
            EXPECT_EQ(store->persistenceMessage(), std::nullopt);
        }
        EXPECT_TRUE(recoveredCopies(fx.statePath()).isEmpty());
        const QByteArray saved = readAll(fx.statePath());
        // The bytes must differ, because each edit left something that had to be changed. The same
        // bytes would mean that start() had not written.
        EXPECT_NE(saved, written);
        EXPECT_EQ(countsBelowZero(saved), std::vector<std::string>{});
        // Every value as its field needs it: read strictly, the file reads whole.
        EXPECT_NO_THROW((void)decodeJson<PersistedMonitorState>(saved.toStdString()));
        const stateFile::LoadResult again = stateFile::load(fx.statePath());
        EXPECT_EQ(again.message, std::nullopt);
        EXPECT_FALSE(again.wasHeldToBounds);
        EXPECT_EQ(again.state, loaded);
    }
}

// A file the state could not keep as it was is written as the state holds it
// when the store starts, before any change asks for a save; one it kept as it
// was is left as it is.
TEST_F(StateFileTest, AFileHeldToTheBoundsIsWrittenAtTheStart)
{
    for (const bool belowZero : {true, false}) {
        SCOPED_TRACE(belowZero ? "a count below zero" : "a sound file");
        Json edited = json::encode(keptAccount());
        // The value of the second round is the one keptAccount() has already, so that file is
        // sound and must be left as it is.
        edited["apiKeyTotals"]["keyCount"] = belowZero ? -12000 : 12000;
        const QByteArray written = QByteArray::fromStdString(edited.dump(2));
        writeFile(fx.statePath(), written);

        auto store = fx.make();
        // Building the store only reads. The file may change with start(), which a second program
        // instance might never get to.
        EXPECT_EQ(readAll(fx.statePath()), written);
        test::await(store->start());
        const QByteArray saved = readAll(fx.statePath());
        // One check for both rounds: the bytes must change where a count was held and must stay
        // the same where the file was sound, as an unneeded write would also be an error.
        EXPECT_EQ(saved != written, belowZero);
        EXPECT_EQ(countsBelowZero(saved), std::vector<std::string>{});
        store.reset();
    }
}

// Rows a long activity list adds up are held to the bound each row is read
// with: two rows of 6e11 of one day, model and provider, in a list that must
// be kept in part, load, save and load again with the same spend, to the cent.
TEST_F(StateFileTest, ActivityAddedUpPastTheBoundLoadsSavesAndLoadsTheSame)
{
    PersistedMonitorState earlier;
    double spend = 0;
    // 30 days with 70 models each give 2,100 rows, and the two added below make 2,102, too many to
    // be kept one by one. That forces rows to be added together.
    for (int d = 0; d < 30; ++d) {
        for (int m = 0; m < 70; ++m) {
            OpenRouterActivityItem row;
            row.date = formatDay(*utc::addingDays(test::at("2026-11-16T00:00:00Z"), d));
            row.model = "vendor/model-" + std::to_string(m);
            row.providerName = "Provider";
            row.endpointID = "e";
            row.usage = 0.01;
            row.requests = 1;
            earlier.activityItems.push_back(row);
            spend += row.usage;
        }
    }
    // Both rows copy the first one's day, model and provider and differ in endpointID only, so
    // they are the ones to be added together. Their sum of 1.2e12 is more than one row may hold,
    // although each of them alone is allowed.
    for (const char* endpoint : {"ep-a", "ep-b"}) {
        OpenRouterActivityItem row = earlier.activityItems.front();
        row.endpointID = endpoint;
        row.usage = 6e11;
        earlier.activityItems.push_back(row);
        spend += row.usage;
    }
    writeFile(fx.statePath(), QByteArray::fromStdString(json::encode(earlier).dump(2)));
    const auto spendOf = [](const PersistedMonitorState& s) {
        double total = 0;
        for (const OpenRouterActivityItem& row : s.activityItems) {
            // Checks each row while adding up, so a row above its bound fails the test even when
            // the total is right.
            EXPECT_TRUE(amountsAreWithinBounds(row)) << row.model << " " << row.date << " " << row.usage;
            total += row.totalUsage();
        }
        return total;
    };

    PersistedMonitorState loaded;
    {
        auto store = fx.make();
        ASSERT_EQ(store->persistenceMessage(), std::nullopt);
        loaded = store->state();
        store->save();
    }
    EXPECT_LE(loaded.activityItems.size(), stateBounds::activityItems);
    // Half a cent is less than any one of the small rows, so losing a single one would show. Near
    // 1.2e12 doubles lie about 0.0002 apart, which leaves room for the rounding of the sum.
    EXPECT_NEAR(spendOf(loaded), spend, 0.005);
    const stateFile::LoadResult again = stateFile::load(fx.statePath());
    EXPECT_FALSE(again.wasHeldToBounds);
    EXPECT_EQ(again.state, loaded);
    EXPECT_NEAR(spendOf(again.state), spend, 0.005);
}

TEST_F(StateFileTest, SavingTwiceGivesTheSameBytes)
{
    auto store = fx.make();
    store->save();
    const QByteArray first = readAll(fx.statePath());
    store->save();
    // Equal bytes mean that a save adds nothing that changes from one time to the next, such as
    // the moment of writing.
    EXPECT_EQ(readAll(fx.statePath()), first);
}

TEST_F(StateFileTest, OlderFileWithoutOptionalKeysLoadsAndIsWrittenBackAtTheCurrentVersion)
{
    writeFile(fx.statePath(), R"({
      "schemaVersion": 1,
      "configuration": {"selectedCurrencyRawValue": "usd", "usdToGBPRate": 0.75, "menuBarModeRawValue": "iconOnly",
        "refreshIntervalMinutes": 15, "lastRefreshStatus": "Connected", "activeAlertRawValues": ["lowBalance"],
        "trackedModelIDs": []},
      "profile": {"label": "Work key", "isManagementKey": true, "hasStoredKey": false},
      "snapshots": []
    })");
    auto store = fx.make();
    EXPECT_EQ(store->persistenceMessage(), std::nullopt);
    EXPECT_EQ(store->state().configuration.usdToGBPRate, 0.75);
    EXPECT_EQ(store->state().profile.label, "Work key");
    // The 15 minutes in the file, in seconds. The interval is read from the old file and not
    // replaced by the default of 5 minutes.
    EXPECT_EQ(store->configuredInterval(), 900);
    store->save();
    // Version 1 is read as it is, and the file only becomes version 2 with the save above.
    EXPECT_EQ(Json::parse(readAll(fx.statePath()).toStdString()).at("schemaVersion"), 2);
}

TEST_F(StateFileTest, NewerFormatPausesSavingForTheWholeRunAndLeavesTheFileAlone)
{
    // One version above the 2 that a save writes. The key brandNew is unknown here, so a save
    // would drop it from the file, which is what the pause prevents.
    const QByteArray original = R"({"schemaVersion": 3, "configuration": {"brandNew": true}})";
    writeFile(fx.statePath(), original);
    auto store = fx.make();
    EXPECT_EQ(store->persistenceMessage(),
              "Local data belongs to a newer app version. Saving is paused to protect the original file.");
    EXPECT_EQ(store->state(), freshAsConstructed());
    store->changeState([](PersistedMonitorState& s) { s.configuration.selectedCurrencyRawValue = "gbp"; });
    // Saves twice after a change: the pause has to hold for the rest of the run, not just for the
    // first attempt.
    store->save();
    store->save();
    EXPECT_EQ(readAll(fx.statePath()), original);
    EXPECT_TRUE(recoveredCopies(fx.statePath()).isEmpty());
}

TEST_F(StateFileTest, UnreadableFileIsPreservedThenReplacedByTheFreshRecord)
{
    // The text breaks off after a colon, so it is no complete JSON and there is no single value
    // that could be held or left out.
    const QByteArray original = "{\"configuration\": {\"selectedCurrencyRawValue\": ";
    writeFile(fx.statePath(), original);
    auto store = fx.make();
    const QStringList copies = recoveredCopies(fx.statePath());
    ASSERT_EQ(copies.size(), 1);
    // The name carries a UUID, so a second file set aside later does not meet the name of the
    // first.
    EXPECT_TRUE(QRegularExpression{
        QStringLiteral("^state\\.recovered-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json$")}
                    .match(copies.front())
                    .hasMatch())
        << copies.front().toStdString();
    const QString copyPath = QFileInfo{fx.statePath()}.dir().filePath(copies.front());
    EXPECT_EQ(readAll(copyPath), original);
    // writeFile created the original with default permissions, so the code that sets it aside has
    // to choose 0600 for the copy itself.
    EXPECT_EQ(modeOf(copyPath), 0600U);
    EXPECT_EQ(store->persistenceMessage(), "Unreadable local data was preserved at " + copyPath.toStdString() + ".");

    store->save();
    EXPECT_EQ(Json::parse(readAll(fx.statePath()).toStdString()), json::encode(freshAsConstructed()));
    store->save();
    EXPECT_EQ(store->persistenceMessage(), "Unreadable local data was preserved at " + copyPath.toStdString() + ".")
        << "the notice stays for the run";
}

TEST_F(StateFileTest, UnreadableFileThatCannotBeCopiedPausesSaving)
{
    // A folder where the file should be: it cannot be read, nor copied.
    ASSERT_TRUE(QDir{}.mkpath(fx.statePath()));
    auto store = fx.make();
    EXPECT_EQ(store->persistenceMessage(),
              "Could not read or back up local data. Saving is paused to protect the original file.");
    store->save();
    EXPECT_TRUE(QFileInfo{fx.statePath()}.isDir());
    EXPECT_TRUE(recoveredCopies(fx.statePath()).isEmpty());
}

// A folder that cannot be written: the store runs on what the file holds and
// never writes, and the banner says why. What loading already said stays.
TEST_F(StateFileTest, RunningWithoutSavingLeavesTheFolderAloneAndSaysWhy)
{
    const std::string readOnly =
        "Local data is read-only (Read-only file system). Saving is paused; changes last until Tallyglass quits.";
    PersistedMonitorState saved = freshAsConstructed();
    saved.configuration.selectedCurrencyRawValue = "gbp";
    const QByteArray unreadable = "{\"configuration\": ";
    struct Case {
        const char* name;
        // No value means that no file is written at all. That is not the same as an empty file,
        // which counts as unreadable.
        std::optional<QByteArray> file;
        // What the banner says, given the copy that loading set aside.
        std::function<std::string(const QString& copy)> message;
    };
    const std::vector<Case> cases{
        {"no file", std::nullopt, [&](const QString&) { return readOnly; }},
        {"a readable file", stateFile::encode(saved), [&](const QString&) { return readOnly; }},
        {"a newer file", QByteArray{R"({"schemaVersion": 3})"},
         [](const QString&) { return std::string{stateFile::newerFormatMessage}; }},
        {"an unreadable file", unreadable,
         [&](const QString& copy) {
             return "Unreadable local data was preserved at " + copy.toStdString() + ". " + readOnly;
         }},
    };
    for (const auto& [name, file, message] : cases) {
        SCOPED_TRACE(name);
        StoreFixture fixture;
        if (file) {
            writeFile(fixture.statePath(), *file);
        }
        auto store = fixture.make();
        const QStringList copies = recoveredCopies(fixture.statePath());
        const QString copy =
            copies.isEmpty() ? QString{} : QFileInfo{fixture.statePath()}.dir().filePath(copies.constFirst());
        // Listed after the store was made, because loading may already have set a file aside, and
        // that copy is not the work of runWithoutSaving().
        const QStringList before = QFileInfo{fixture.statePath()}.dir().entryList(QDir::Files | QDir::Hidden);
        // Only for the newer file does loading already give the final text, so no signal is due
        // there. In the other three cases the message changes once.
        const bool announced = store->persistenceMessage() != message(copy);
        int changes = 0;
        QObject::connect(store.get(), &MonitorStore::persistenceMessageChanged, [&] { ++changes; });

        store->runWithoutSaving("Read-only file system");
        EXPECT_EQ(store->persistenceMessage(), message(copy));
        EXPECT_EQ(changes, announced ? 1 : 0);
        // Only true in the case of the readable file, since an optional without a value is unequal
        // to any bytes. What was read must stay in use although it can no longer be saved.
        if (file == stateFile::encode(saved)) {
            EXPECT_EQ(store->state(), saved);
        }
        store->changeState([](PersistedMonitorState& s) { s.configuration.selectedCurrencyRawValue = "usd"; });
        store->save();
        // The clear works in memory and returns the reason why the file keeps the old data, here
        // the same text as the banner.
        EXPECT_EQ(store->clearLocalCache(), message(copy));
        EXPECT_EQ(store->persistenceMessage(), message(copy));
        EXPECT_EQ(QFileInfo{fixture.statePath()}.dir().entryList(QDir::Files | QDir::Hidden), before);
        if (file) {
            EXPECT_EQ(readAll(fixture.statePath()), *file);
        } else {
            EXPECT_FALSE(QFileInfo::exists(QFileInfo{fixture.statePath()}.absolutePath()));
        }
    }
}

TEST_F(StateFileTest, FailingSaveIsReportedThenClearedByTheNextGoodSave)
{
    // A plain file where the state folder should be.
    const QString blocker = QFileInfo{fx.statePath()}.absolutePath();
    // The state folder's path has to hold a plain file. writeFile creates the folders above it and
    // writes under another name, and the rename then puts the file in place, so creating the
    // folder fails until the test removes it.
    writeFile(blocker + QStringLiteral(".tmp"), "x");
    ASSERT_TRUE(QFile::rename(blocker + QStringLiteral(".tmp"), blocker));

    auto store = fx.make();
    int messages = 0;
    QObject::connect(store.get(), &MonitorStore::persistenceMessageChanged, [&] { ++messages; });
    store->save();
    ASSERT_TRUE(store->persistenceMessage().has_value());
    EXPECT_TRUE(store->persistenceMessage()->starts_with("Could not save local data: "))
        << *store->persistenceMessage();
    EXPECT_EQ(messages, 1) << "reported once, not retried";

    ASSERT_TRUE(QFile::remove(blocker));
    // The test only took the obstacle away, so this save has to create the state folder itself.
    store->save();
    EXPECT_EQ(store->persistenceMessage(), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(fx.statePath()));
}

// Saves in the background land the newest state, whatever came between, and
// shutdown writes what the background has not written yet.
TEST_F(StateFileTest, SavesInTheBackgroundLandTheNewestStateAndShutdownWritesTheRest)
{
    auto store = fx.make();
    store->saveInBackground();
    // Three saves follow each other without a turn of the event loop. The versions in between may
    // be skipped, but the file has to end with the rate of 0.7.
    for (const double rate : {0.5, 0.6, 0.7}) {
        store->changeState([rate](PersistedMonitorState& s) { s.configuration.usdToGBPRate = rate; });
        store->save();
    }
    store->shutdown();
    // Read at once and without waiting, so shutdown() may only return when the newest state is in
    // the file.
    EXPECT_EQ(readAll(fx.statePath()), stateFile::encode(store->state()));
    // After the shutdown a save is written in place: nothing is left waiting
    // for a loop that no longer runs.
    store->changeState([](PersistedMonitorState& s) { s.configuration.usdToGBPRate = 0.8; });
    store->save();
    EXPECT_EQ(readAll(fx.statePath()), stateFile::encode(store->state()));

    // Written in the background once the loop runs, without a shutdown.
    auto running = fx.make();
    // From here on save() no longer writes before it returns, which is why the result is waited
    // for with spinUntil and not simply read.
    running->saveInBackground();
    running->changeState([](PersistedMonitorState& s) { s.configuration.usdToGBPRate = 0.9; });
    running->save();
    const QByteArray saved = stateFile::encode(running->state());
    EXPECT_TRUE(test::spinUntil([&] { return readAll(fx.statePath()) == saved; }));
}

// A background save that fails says so as a save in place does, and the next
// good one clears it.
TEST_F(StateFileTest, FailingBackgroundSaveIsReportedThenClearedByTheNextGoodSave)
{
    const QString blocker = QFileInfo{fx.statePath()}.absolutePath();
    writeFile(blocker + QStringLiteral(".tmp"), "x");
    ASSERT_TRUE(QFile::rename(blocker + QStringLiteral(".tmp"), blocker));

    auto store = fx.make();
    store->saveInBackground();
    store->save();
    // save() returns before the outcome is known, so the message can only be waited for. The same
    // goes for its clearing further down.
    ASSERT_TRUE(test::spinUntil([&] { return store->persistenceMessage().has_value(); }));
    EXPECT_TRUE(store->persistenceMessage()->starts_with("Could not save local data: "))
        << *store->persistenceMessage();

    ASSERT_TRUE(QFile::remove(blocker));
    store->save();
    EXPECT_TRUE(test::spinUntil([&] { return !store->persistenceMessage().has_value(); }));
    EXPECT_TRUE(QFileInfo::exists(fx.statePath()));
}

// A disk that fills up part-way through a save: the old file must stay whole
// and the failure must say what failed, whatever the size of the new state
// (small ones used to be buffered and their failure lost at the rename).
TEST_F(StateFileTest, SaveThatCannotWriteEveryByteKeepsTheOldFileAndSaysWhy)
{
    const qsizetype sizes[] = {3 * 1024, 6 * 1024, 15 * 1024, 40 * 1024};
    for (const qsizetype size : sizes) {
        SCOPED_TRACE(size);
        StoreFixture local;
        auto store = local.make();
        store->save();
        const QByteArray before = readAll(local.statePath());
        ASSERT_FALSE(before.isEmpty());

        growTo(*store, size);
        {
            // Lets files grow to the size of the old state and no further, so writing the larger
            // new state stops part-way and not at its first byte. The inner scope lifts the limit
            // again before the save that has to succeed.
            const test::FileSizeLimit limit{static_cast<rlim_t>(before.size())};
            ASSERT_TRUE(limit.active());
            store->save();
        }
        EXPECT_EQ(readAll(local.statePath()), before);
        ASSERT_TRUE(store->persistenceMessage().has_value());
        const std::string& message = *store->persistenceMessage();
        EXPECT_TRUE(
            message.starts_with("Could not save local data: Could not write " + local.statePath().toStdString() + ": "))
            << message;
        // This is the text Qt gives when no reason was recorded, so finding it would mean that the
        // true cause was lost on the way to the message.
        EXPECT_EQ(message.find("Unknown error"), std::string::npos) << message;
        EXPECT_TRUE(strayFiles(local.statePath()).isEmpty()) << strayFiles(local.statePath()).join(' ').toStdString();

        store->save();
        EXPECT_EQ(store->persistenceMessage(), std::nullopt);
        // Shows that the grown state is what landed: the old file was too small for this size.
        EXPECT_GE(readAll(local.statePath()).size(), size);
        EXPECT_EQ(modeOf(local.statePath()), 0600U);
    }
}

// A state file linked into a folder that is not there yet (a drive not yet
// mounted): the start runs on a fresh record, and a save fails as visibly as
// on a full disk instead of putting a plain file in the link's place.
TEST_F(StateFileTest, SaveThroughALinkIntoAMissingFolderFailsAndKeepsTheLink)
{
    const QString path = fx.statePath();
    // Creates the folder for the link itself. The folder of its target stays missing, so the link
    // leads nowhere.
    ASSERT_TRUE(QDir{}.mkpath(QFileInfo{path}.absolutePath()));
    const QString target = QDir{fx.folder.path()}.filePath(QStringLiteral("unmounted/state.json"));
    ASSERT_TRUE(QFile::link(target, path));

    auto store = fx.make();
    EXPECT_EQ(store->persistenceMessage(), std::nullopt);
    // A link to a file that is not there counts as a first launch, with no message and nothing set
    // aside. The trouble only shows once something is to be written.
    EXPECT_EQ(store->state(), freshAsConstructed());
    store->save();
    ASSERT_TRUE(store->persistenceMessage().has_value());
    // The message names the target and not the link, because the target is the path the save tries
    // to write.
    EXPECT_TRUE(
        store->persistenceMessage()->starts_with("Could not save local data: Could not write " + target.toStdString()))
        << *store->persistenceMessage();
    EXPECT_EQ(QFileInfo{path}.symLinkTarget(), target);
    EXPECT_TRUE(strayFiles(path).isEmpty()) << strayFiles(path).join(' ').toStdString();

    // Plays the part of the drive being mounted. The next save must go through the link, so the
    // record lands in the target and the link is still a link.
    ASSERT_TRUE(QDir{}.mkpath(QFileInfo{target}.absolutePath()));
    store->save();
    EXPECT_EQ(store->persistenceMessage(), std::nullopt);
    EXPECT_EQ(QFileInfo{path}.symLinkTarget(), target);
    EXPECT_EQ(Json::parse(readAll(target).toStdString()), json::encode(freshAsConstructed()));
}

// Unmounts the file system it mounted, even when the test fails half-way.
struct SmallTmpfs {
    QString where;
    // Stays false where mounting is not permitted, which is usual without privileges. The
    // destructor then has nothing to take back.
    bool mounted = false;

    SmallTmpfs(const QString& folder, const char* options) : where(folder)
    {
        QDir{}.mkpath(folder);
        mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options) == 0;
    }
    // Runs before the fixture is destroyed, as the object is a local of the test. MNT_DETACH takes
    // the mount out of the tree even while a file on it is still open.
    ~SmallTmpfs()
    {
        if (mounted) {
            ::umount2(QFile::encodeName(where).constData(), MNT_DETACH);
        }
    }
    // A copy would unmount the same folder a second time, so copying is ruled out.
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
};

TEST_F(StateFileTest, SaveOnAFullDiskKeepsTheOldFileAndSaysWhy)
{
    const QString folder = QFileInfo{fx.statePath()}.absolutePath();
    // Mounted before the store is made, so that the state folder is itself the small disk and all
    // that saves write has to fit into 64 KiB.
    const SmallTmpfs disk{folder, "size=64k,mode=0700"};
    if (!disk.mounted) {
        GTEST_SKIP() << "this machine does not let the test mount a file system";
    }
    auto store = fx.make();
    store->save();
    const QByteArray before = readAll(fx.statePath());
    ASSERT_FALSE(before.isEmpty());
    {
        QFile filler{QDir{folder}.filePath(QStringLiteral("filler"))};
        // Without a buffer each write goes to the file system at once and its result tells how
        // much fitted. With one, writes could go on succeeding after the disk was full, and the
        // loop below would end too late.
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
    }

    // The larger state needs room that is no longer there. It must not be written over the old
    // file, whose bytes are compared next.
    growTo(*store, 8 * 1024);
    store->save();
    EXPECT_EQ(readAll(fx.statePath()), before);
    ASSERT_TRUE(store->persistenceMessage().has_value());
    EXPECT_TRUE(store->persistenceMessage()->starts_with("Could not save local data: Could not write "))
        << *store->persistenceMessage();

    // Frees the space again, so the save after it has to succeed with the same state and leave
    // nothing beside the file.
    ASSERT_TRUE(QFile::remove(QDir{folder}.filePath(QStringLiteral("filler"))));
    store->save();
    EXPECT_EQ(store->persistenceMessage(), std::nullopt);
    EXPECT_EQ(stateFile::load(fx.statePath()).state, store->state());
    EXPECT_TRUE(strayFiles(fx.statePath()).isEmpty());
}

TEST_F(StateFileTest, MalformedFilesNeverCrashAndNeverLoseTheOriginal)
{
    // 100,000 open brackets would exhaust the stack of a reader that calls itself for each level
    // without a limit.
    const std::string deep(100000, '[');
    // Broken at different depths: no JSON at all, JSON that is no object, a version that is no
    // whole number, a whole part of the wrong type, and bytes that are no UTF-8. The last entry
    // states its length, because without it the leading NUL would make it an empty text.
    const QByteArray cases[] = {
        "",
        "   ",
        "null",
        "[]",
        "\"state\"",
        "42",
        "{",
        "{}}",
        "\xEF\xBB\xBF{\"schemaVersion\": 2",
        "{\"schemaVersion\": \"two\"}",
        "{\"schemaVersion\": 1e400}",
        "{\"schemaVersion\": 2, \"configuration\": 5}",
        "{\"configuration\": {\"selectedCurrencyRawValue\": \"usd\"}}",
        "{\"schemaVersion\": 2.5}",
        "{\"snapshots\": {\"capturedAt\": \"yesterday\"}}",
        "{\"profile\": {\"label\": \"x\", \"isManagementKey\": false, \"hasStoredKey\": \"no\"}}",
        "{\"creditsError\": \"\xFF\xFE\"}",
        "{\"apiKeys\": null, \"activityItems\": 7}",
        QByteArray::fromStdString(deep),
        QByteArray("\x00\x01\x02{}", 5),
    };
    for (const QByteArray& bytes : cases) {
        StoreFixture local;
        writeFile(local.statePath(), bytes);
        auto store = local.make();
        SCOPED_TRACE(bytes.left(60).toStdString());
        ASSERT_TRUE(store->persistenceMessage().has_value());
        EXPECT_TRUE(store->persistenceMessage()->starts_with("Unreadable local data was preserved at "));
        const QStringList copies = recoveredCopies(local.statePath());
        ASSERT_EQ(copies.size(), 1);
        // The copy must hold the exact bytes, also where they contain a NUL or are no text, so it
        // cannot have been made from what was parsed.
        EXPECT_EQ(readAll(QFileInfo{local.statePath()}.dir().filePath(copies.front())), bytes);
        EXPECT_EQ(store->state(), freshAsConstructed());
    }
}

// Once a reader has waited on the FIFO for longer than any read of a file
// takes, opens and closes its writing end over and over, so that the reader
// gets an end of file: a test that would otherwise block for good fails.
class FifoFeeder {
public:
    // The path is converted and stored in the thread's function, so `fifo` need not outlive the
    // constructor.
    explicit FifoFeeder(const QString& fifo)
        : m_thread([this, path = QFile::encodeName(fifo)](const std::stop_token& stop) { feed(stop, path); })
    {
    }

    // For a FIFO this is true only if something had its reading end open, as the writing end does
    // not open without a reader. It thus tells that the start was stuck on the FIFO.
    [[nodiscard]] bool fed() const { return m_fed; }

private:
    void feed(const std::stop_token& stop, const QByteArray& path)
    {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock{mutex};
        // The predicate is false each time, so the wait ends after five seconds or when a stop is
        // requested. A start that returns in time destroys the feeder, whose stop request wakes
        // the thread at once, and the FIFO is not touched.
        wake.wait_for(lock, stop, std::chrono::seconds{5}, [] { return false; });
        while (!stop.stop_requested()) {
            // With O_NONBLOCK the open fails at once when there is no reader. Without it the
            // thread would block here and could not see the request to stop.
            if (const int end = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); end >= 0) {
                m_fed = true;
                ::close(end);
            }
            wake.wait_for(lock, stop, std::chrono::milliseconds{10}, [] { return false; });
        }
    }

    // Stands before m_thread because members are built in this order and the thread may set the
    // flag as soon as it runs. At the end the thread is stopped and joined first, while the flag
    // still exists.
    std::atomic<bool> m_fed = false;
    std::jthread m_thread;
};

// A FIFO or a device where the file should be is neither read (which would
// block the start for good, or read without end) nor replaced: it stays, and
// saving pauses.
TEST_F(StateFileTest, NoRegularFileInItsPlaceIsKeptUnreadAndSavingPauses)
{
    enum class Kind { fifo, linkToZero, linkToRandom };
    for (const Kind kind : {Kind::fifo, Kind::linkToZero, Kind::linkToRandom}) {
        SCOPED_TRACE(static_cast<int>(kind));
        StoreFixture local;
        const QString path = local.statePath();
        ASSERT_TRUE(QDir{}.mkpath(QFileInfo{path}.absolutePath()));
        const QString device = kind == Kind::linkToZero ? QStringLiteral("/dev/zero") : QStringLiteral("/dev/urandom");
        if (kind == Kind::fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            ASSERT_TRUE(QFile::link(device, path));
        }

        std::unique_ptr<MonitorStore> store;
        {
            // Lives only while the store is made. A device can be opened for writing without a
            // reader, so for the two links fed() tells that the start took longer than five
            // seconds.
            const FifoFeeder feeder{path};
            store = local.make();
            EXPECT_FALSE(feeder.fed()) << "the start waited for a writer";
        }
        EXPECT_EQ(store->persistenceMessage(),
                  "Could not read or back up local data. Saving is paused to protect the original file.");
        EXPECT_EQ(store->state(), freshAsConstructed());

        store->changeState([](PersistedMonitorState& s) { s.configuration.selectedCurrencyRawValue = "gbp"; });
        store->save();
        const QFileInfo after{path};
        if (kind == Kind::fifo) {
            struct stat info {};
            // lstat looks at the path itself and follows no link, so the check after it holds only
            // if the FIFO still stands there.
            ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
            EXPECT_TRUE(S_ISFIFO(info.st_mode));
        } else {
            EXPECT_EQ(after.symLinkTarget(), device);
        }
        EXPECT_TRUE(strayFiles(path).isEmpty()) << strayFiles(path).join(' ').toStdString();
    }
}

// Tells a rename from a copy: a renamed file keeps its inode, while a copy gets a new one and may
// also use blocks where a sparse original has none.
struct FileIdentity {
    ino_t inode = 0;
    blkcnt_t blocks = 0;
};

// Gives zeros when stat fails. The caller asserts that the inode before is not 0, so two failures
// cannot pass as the same file.
FileIdentity identityOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return {};
    }
    return {info.st_ino, info.st_blocks};
}

// A file larger than any state is taken as unreadable, even when it holds a
// valid record, and set aside whole: renamed beside itself, not copied, so
// that a file claiming gigabytes costs the start nothing (a sparse one holds
// no blocks on the disk, and its preserved form must hold none either). A
// linked file is set aside beside itself and the link stays.
TEST_F(StateFileTest, FileLargerThanAnyStateIsRenamedAsideUnread)
{
    PersistedMonitorState s;
    s.configuration.selectedCurrencyRawValue = "gbp";
    QByteArray padded = stateFile::encode(s);
    // Spaces after a JSON value are allowed, so the record stays valid and only its size is wrong.
    // The padding brings the file to exactly maxBytes + 1, the smallest size that is too large.
    padded.append(QByteArray(static_cast<qsizetype>(stateFile::maxBytes) - padded.size() + 1, ' '));

    enum class Kind { validRecord, sparse, linkedSparse };
    for (const Kind kind : {Kind::validRecord, Kind::sparse, Kind::linkedSparse}) {
        SCOPED_TRACE(static_cast<int>(kind));
        StoreFixture local;
        const QString path = local.statePath();
        // In the linked case the real file lies in a folder of its own and `path` becomes a link
        // to it. `file` is the one to be set aside in all three cases.
        const QString file =
            kind == Kind::linkedSparse ? QDir{local.folder.path()}.filePath(QStringLiteral("kept/state.json")) : path;
        writeFile(file, kind == Kind::validRecord ? padded : QByteArray{});
        if (kind != Kind::validRecord) {
            // Gigabytes on paper, no block on the disk.
            ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), off_t{8} << 30), 0);
        }
        if (kind == Kind::linkedSparse) {
            ASSERT_TRUE(QDir{}.mkpath(QFileInfo{path}.absolutePath()));
            ASSERT_TRUE(QFile::link(file, path));
        }
        const FileIdentity before = identityOf(file);
        ASSERT_NE(before.inode, 0U);

        auto store = local.make();
        const QStringList aside = recoveredCopies(file);
        ASSERT_EQ(aside.size(), 1);
        const QString asidePath = QFileInfo{file}.dir().filePath(aside.front());
        // Nothing but its size is wrong with it, and the banner says so.
        const std::string size = kind == Kind::validRecord ? megabytes(padded.size()) : "8.6 GB";
        const std::string message = "Local data of " + size + " is larger than Tallyglass reads; it was preserved at " +
                                    asidePath.toStdString() + ".";
        EXPECT_EQ(store->persistenceMessage(), message);
        EXPECT_EQ(store->state(), freshAsConstructed());
        const FileIdentity after = identityOf(asidePath);
        EXPECT_EQ(after.inode, before.inode) << "copied, not renamed";
        EXPECT_EQ(after.blocks, before.blocks);
        // Only the small file is compared by content. Reading a sparse one would put eight
        // gibibytes of zeros into memory, so its size has to do.
        if (kind == Kind::validRecord) {
            EXPECT_TRUE(readAll(asidePath) == padded);
        } else {
            EXPECT_EQ(QFileInfo{asidePath}.size(), qint64{8} << 30);
        }
        // For the linked case this is the target. The link still stands and leads nowhere until
        // the save below writes through it.
        EXPECT_FALSE(QFileInfo::exists(file));

        store->save();
        EXPECT_EQ(store->persistenceMessage(), message);
        EXPECT_EQ(Json::parse(readAll(file).toStdString()), json::encode(freshAsConstructed()));
        if (kind == Kind::linkedSparse) {
            EXPECT_EQ(QFileInfo{path}.symLinkTarget(), file);
        }
    }
}

// A save the kernel kills at its first write, as it does under a file-size
// limit when the signal is not handled.
int saveUnderNoFileSize(const std::string& path)
{
    // Restores the default action, which ends the process, in case the signal is ignored or
    // handled. This runs in a child process, as the signal and the limit would otherwise hit the
    // test program itself.
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Lowers the soft limit only, which is enough: the first byte written to a regular file raises
    // SIGXFSZ. By then the pending file exists, but it has not yet taken the place of the state
    // file.
    limit.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    writeFileAtomically(QFile::decodeName(QByteArray::fromStdString(path)), "{}", S_IRUSR | S_IWUSR);
    // Reached only if the signal did not come. The child then ends normally, and the parent's
    // check with WIFSIGNALED fails.
    return 0;
}
const test::ChildWork saveKilledAtItsFirstWrite{"saveKilledAtItsFirstWrite", saveUnderNoFileSize};

// A save killed part-way leaves its pending file beside the state file. Only
// the start that holds the single-instance lock may remove such files (another
// running instance may be writing one), so the store leaves them; the cleanup
// removes them and nothing else in the folder: not a copy a person named by
// hand, nor what earlier versions left under other names.
TEST_F(StateFileTest, CleanupRemovesWhatSavesKilledPartWayLeftAndNothingElse)
{
    const QString path = fx.statePath();
    const QDir folder = QFileInfo{path}.dir();
    writeFile(path, stateFile::encode(freshAsConstructed()));

    const std::optional<int> status = saveKilledAtItsFirstWrite.run(path.toStdString());
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGXFSZ) << *status;
    // Takes the leftover's name from the folder, so the cleanup is tested with a name that a real
    // save produced as well as with the made-up ones below.
    const QStringList killed = strayFiles(path);
    ASSERT_EQ(killed.size(), 1);

    const QStringList pending = {
        QStringLiteral("state.json.tallyglass-pending-0000000000000"),
        QStringLiteral("state.json.tallyglass-pending-3w5e11264sgsf"),
        QStringLiteral("state.json.tallyglass-pending-1k3j8x0a9bq2m"),
    };
    // The names close to the program's own miss it by one detail each: no suffix, a character too
    // many or too few, capital letters, a dash inside, a further extension, a missing separator or
    // another base name. Those ending in sgsf and sgsg differ in the last letter only, yet the
    // first is removed and the second stays, so checking length and alphabet alone would not do.
    QStringList kept = {
        // Copies a person made.
        QStringLiteral("state.json.202501011200"),
        QStringLiteral("state.json.backup2024ab"),
        QStringLiteral("state.json.bak"),
        QStringLiteral("state.json.old"),
        QStringLiteral("state.json."),
        // As earlier versions named their pending files.
        QStringLiteral("state.json.0000000000000"),
        QStringLiteral("state.json.1k3j8x0a9bq2m"),
        QStringLiteral("state.json.z8h2m0c4r1t5"),
        // Close to the program's own form, but not it.
        QStringLiteral("state.json.tallyglass-pending-"),
        QStringLiteral("state.json.tallyglass-pending-3w5e11264sgsg"),
        QStringLiteral("state.json.tallyglass-pending-1K3J8X0A9BQ2M"),
        QStringLiteral("state.json.tallyglass-pending-1k3j8x0a9bq2m0"),
        QStringLiteral("state.json.tallyglass-pending-1k3j8x0a9bq2"),
        QStringLiteral("state.json.tallyglass-pending-1k3j8x0a-bq2m"),
        QStringLiteral("state.json.tallyglass-pending-1k3j8x0a9bq2m.bak"),
        QStringLiteral("state.json.tallyglass-pending1k3j8x0a9bq2m"),
        QStringLiteral("state.jsontallyglass-pending-1k3j8x0a9bq2m"),
        QStringLiteral("other.json.tallyglass-pending-1k3j8x0a9bq2m"),
        QStringLiteral("state.recovered-8E4B2C1A-5D6F-4A3B-9C2D-1E0F7A6B5C4D.json"),
        QStringLiteral("notes.txt"),
    };
    for (const QString& name : pending + kept) {
        writeFile(folder.filePath(name), "kept?");
    }
    // Only plain files are pending files.
    ASSERT_TRUE(folder.mkdir(QStringLiteral("state.json.tallyglass-pending-0b9x000000001")));
    // The folder above and this link both have names that fit the pending form, so only their type
    // keeps them. The link leads to notes.txt, which must stay as well.
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("notes.txt")),
                            folder.filePath(QStringLiteral("state.json.tallyglass-pending-0b9x000000002"))));
    // Added only after the loop that writes a file for each name: in that loop state.json would
    // have lost its record, and the folder and the link would have found their names taken.
    kept << QStringLiteral("state.json") << QStringLiteral("state.json.tallyglass-pending-0b9x000000001")
         << QStringLiteral("state.json.tallyglass-pending-0b9x000000002");

    const auto entries = [&folder] {
        // QDir::System is there for entries such as broken links, which would otherwise be missing
        // from the list. Sorting, here and below, makes the order in the folder irrelevant to the
        // comparison.
        QStringList names = folder.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        return names.join(' ').toStdString();
    };
    QStringList everything = kept + pending + killed;
    everything.sort();
    auto store = fx.make();
    EXPECT_EQ(store->persistenceMessage(), std::nullopt);
    EXPECT_EQ(store->state(), freshAsConstructed());
    EXPECT_EQ(entries(), everything.join(' ').toStdString()) << "the store removed files";

    removeAbandonedPendingFiles(path);
    kept.sort();
    EXPECT_EQ(entries(), kept.join(' ').toStdString());
}

TEST_F(StateFileTest, StoreWithoutAFileNeverWrites)
{
    auto store = fx.make(std::nullopt, /*withFile=*/false);
    store->changeState([](PersistedMonitorState& s) { s.configuration.lastRefreshStatus = "Connected"; });
    store->save();
    // The whole fixture folder must be empty, so not even the state folder may have been created.
    // Having no file is no failure either, hence no message.
    EXPECT_TRUE(QDir{fx.folder.path()}.isEmpty());
    EXPECT_EQ(store->persistenceMessage(), std::nullopt);
}

TEST_F(StateFileTest, InitialStateWinsOverTheFileAndTheFirstSaveReplacesIt)
{
    // This file would be set aside as unreadable if it were read. No message and no recovered copy
    // therefore show that the store did not look at it.
    writeFile(fx.statePath(), "{\"configuration\": 5}");
    PersistedMonitorState initial;
    initial.configuration.lastRefreshStatus = "Given";
    auto store = fx.make(initial);
    EXPECT_EQ(store->persistenceMessage(), std::nullopt);
    EXPECT_TRUE(recoveredCopies(fx.statePath()).isEmpty()) << "the file is not read";
    store->save();
    EXPECT_EQ(decodeJson<PersistedMonitorState>(readAll(fx.statePath()).toStdString()).configuration.lastRefreshStatus,
              "Given");
}

TEST_F(StateFileTest, NonFiniteSettingsNeverReachTheFile)
{
    auto store = fx.make();
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (const double value : bad) {
        store->changeState([&](PersistedMonitorState& s) {
            s.configuration.usdToGBPRate = value;
            s.configuration.refreshIntervalMinutes = value;
            s.configuration.deepSeekLowBalanceThresholdOverride = value;
            s.configuration.geminiLowQuotaThresholdOverride = value;
            s.budget = BudgetSettings{value, value, value, value};
        });
        // A change with values that are no finite numbers leaves the state as it was, which in
        // this loop is the fresh one, round after round.
        EXPECT_EQ(store->state().budget, BudgetSettings::fresh());
        const AppConfiguration& c = store->state().configuration;
        EXPECT_EQ(c.usdToGBPRate, 0.79);
        EXPECT_EQ(c.refreshIntervalMinutes, 5);
        EXPECT_FALSE(c.deepSeekLowBalanceThresholdOverride.has_value());
        EXPECT_FALSE(c.geminiLowQuotaThresholdOverride.has_value());
    }
    // Sets a good 20 before trying NaN. The loop could not tell a refused value from one that
    // resets the override, because the override was absent to begin with.
    store->changeState([](PersistedMonitorState& s) { s.configuration.geminiLowQuotaThresholdOverride = 20; });
    store->changeState([](PersistedMonitorState& s) {
        s.configuration.geminiLowQuotaThresholdOverride = std::numeric_limits<double>::quiet_NaN();
    });
    EXPECT_EQ(store->state().configuration.geminiLowQuotaThresholdOverride, 20);
    store->save();
    EXPECT_EQ(store->persistenceMessage(), std::nullopt);
    const QByteArray bytes = readAll(fx.statePath());
    // The JSON library writes a number that is not finite as null, so a null in the file would
    // give away one that got through.
    EXPECT_FALSE(bytes.contains("null"));
    EXPECT_NO_THROW(static_cast<void>(decodeJson<PersistedMonitorState>(bytes.toStdString())));
}

TEST_F(StateFileTest, KeysNeverReachTheFile)
{
    const std::string openRouterKey = "sk-or-v1-0123456789abcdef-secret";
    const std::string deepSeekKey = "sk-deepseek-fedcba9876543210";
    // The keys are stored before the store is made, so that its construction finds them and marks
    // the profile as having one.
    fx.keys->items["openrouter"] = openRouterKey;
    fx.keys->items["deepseek"] = deepSeekKey;
    fx.keys->items["lanternix"] = "lx-client-key-secret";
    auto store = fx.make();
    EXPECT_TRUE(store->state().profile.hasStoredKey);
    store->save();
    const QString exportPath = QDir{fx.folder.path()}.filePath(QStringLiteral("export.json"));
    store->exportState(exportPath);
    for (const QString& path : {fx.statePath(), exportPath}) {
        const QByteArray bytes = readAll(path);
        // An empty reading would pass every search for a text that must be missing, so it is ruled
        // out first.
        ASSERT_FALSE(bytes.isEmpty());
        // The search also covers the middle of one key on its own, which finds a key that was
        // shortened at its ends.
        for (const std::string& key :
             {openRouterKey, deepSeekKey, std::string{"lx-client-key-secret"}, std::string{"0123456789abcdef"}}) {
            EXPECT_FALSE(bytes.contains(QByteArray::fromStdString(key))) << key;
        }
        // The fingerprint has to be there, which shows that the key's record was written while the
        // key was not.
        EXPECT_TRUE(bytes.contains(QByteArray::fromStdString(MonitorStore::fingerprint(openRouterKey))));
    }
}

TEST_F(StateFileTest, ExportIsTheStateFileFormAndIgnoresThePause)
{
    writeFile(fx.statePath(), R"({"schemaVersion": 3})");
    auto store = fx.make();
    ASSERT_TRUE(store->persistenceMessage().has_value());
    // The folder `out` does not exist yet, so the export has to create it.
    const QString exportPath = QDir{fx.folder.path()}.filePath(QStringLiteral("out/export.json"));
    store->exportState(exportPath);
    EXPECT_EQ(readAll(exportPath), stateFile::encode(store->state()));

    const auto message = store->persistenceMessage();
    // The path runs through export.json as if it were a folder. It is a file by now, so this
    // export has to fail.
    const QString blocked = QDir{fx.folder.path()}.filePath(QStringLiteral("out/export.json/inside.json"));
    EXPECT_ANY_THROW(store->exportState(blocked));
    EXPECT_EQ(store->persistenceMessage(), message) << "an export failure is the caller's to show";
}

TEST(StateFileLocation, DefaultIsStateJsonInTheApplicationDataFolder)
{
    const QString path = MonitorStore::defaultStateURL();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/state.json"))) << path.toStdString();
    EXPECT_TRUE(QFileInfo{path}.isAbsolute());

    // The folder is "Tallyglass" in the user's data folder, whatever names the
    // application registered.
    const QString expected = QDir{QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)}.filePath(
        QStringLiteral("Tallyglass/state.json"));
    EXPECT_EQ(path, expected);
    // These names belong to the whole process, so they are kept and put back for the tests that
    // run later. The check in between is an EXPECT, which does not leave the function when it
    // fails and so cannot skip the two lines that restore them.
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    QCoreApplication::setOrganizationName(QStringLiteral("tallyglass"));
    QCoreApplication::setApplicationName(QStringLiteral("tallyglass"));
    EXPECT_EQ(MonitorStore::defaultStateURL(), expected);
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
}

}  // namespace
}  // namespace tallyglass
