/*
 * Turns stored values into the texts of the settings page, without touching a widget. The status
 * rows are made in two steps: StatusInput::from() collects what they need from the store, and
 * statusRows() words that copy, so the wording depends on nothing but its arguments. Counts and
 * dates follow the locale that is passed in, while the refresh interval is written with plain
 * digits.
 */
#include "ui/settings/GeneralPageModel.hpp"

#include <cmath>

#include <QDir>
#include <QFileInfo>

#include "core/model/CreditForecast.hpp"
#include "store/MonitorStore.hpp"
#include "ui/dashboard/DashboardViewModels.hpp"
#include "ui/design/Formatting.hpp"
#include "ui/design/RelativeTime.hpp"

namespace tallyglass {

QString appearanceOptionTitle(AppAppearance appearance)
{
    QString title = QString::fromUtf8(rawValue(appearance));
    // An empty string has no first character to index, so an empty raw value gives an empty title.
    if (!title.isEmpty()) {
        title[0] = title[0].toUpper();
    }
    return title;
}

QString refreshIntervalText(double minutes)
{
    // Beyond ±2^63 a whole number no longer fits the integer the text is built from.
    constexpr double limit = 9.2e18;
    // The finite test also catches NaN, which would pass the size comparison and reach a cast with
    // no defined result. The limit lies just under 2^63, about 9.223e18, so whatever passes fits a
    // long long.
    if (!std::isfinite(minutes) || std::abs(minutes) >= limit) {
        return QStringLiteral("\u2013 min");
    }
    // Cuts towards zero and does not round: 4.9 gives "4 min" and -0.5 gives "0 min".
    const auto whole = static_cast<long long>(std::trunc(minutes));
    return QString::number(whole) + QStringLiteral(" min");
}

QString refreshIntervalSpokenLabel(double minutes)
{
    return QStringLiteral("Refresh every ") + refreshIntervalText(minutes);
}

QString localDataFolderText(const QString& stateFile, const QString& home)
{
    // Both paths are cleaned first so that they compare as text. With the state file
    // /home/user/data/state.json and the home /home/user/, the folder is /home/user/data, the home
    // loses its last slash, and the result is "~/data".
    const QString folder = QDir::cleanPath(QFileInfo(stateFile).absolutePath());
    const QString homeFolder = QDir::cleanPath(home);
    // With an empty home the prefix below would be a lone slash, and every absolute Unix path
    // would wrongly get a "~". A root home is passed over as well.
    if (!homeFolder.isEmpty() && homeFolder != QStringLiteral("/")) {
        if (folder == homeFolder) {
            return QStringLiteral("~");
        }
        // The added slash makes the match end at a whole folder name: /home/user2 is not inside
        // /home/user.
        if (folder.startsWith(homeFolder + QLatin1Char('/'))) {
            return QStringLiteral("~") + folder.mid(homeFolder.size());
        }
    }
    return QDir::toNativeSeparators(folder);
}

QString exportSucceededMessage(const QString& path)
{
    return QStringLiteral("Exported to ") + QFileInfo(path).fileName() + QLatin1Char('.');
}

QString exportFailedMessage(const QString& reason)
{
    return QStringLiteral("Export failed: ") + reason;
}

QString clearCacheMessage(const std::optional<std::string>& storeResult)
{
    return storeResult ? QString::fromStdString(*storeResult) : QString::fromUtf8(clearCacheSucceededMessage);
}

StatusInput StatusInput::from(const MonitorStore& store)
{
    const PersistedMonitorState& state = store.state();
    StatusInput input;
    input.openRouterOn = state.configuration.openRouterEnabled();
    input.connectionState = store.connectionState();
    input.hasStoredKey = state.profile.hasStoredKey;
    input.isManagementKey = state.profile.isManagementKey;
    // A validation dated ahead of the clock happened at a time no text can name.
    input.lastValidatedAt = knownReadingDate(state.profile.lastValidatedAt, store.now());
    // Only whether a forecast can be made is kept; its figures are dropped.
    input.hasForecast =
        SpendForecastSummary::make(store.latestSnapshot(), store.activityUsageSummary(), 0, store.now()).has_value();
    input.trackedModelCount = state.configuration.trackedModelIDs.size();
    input.keyHealth = store.keyHealthSummary();
    input.lastRefreshError = state.configuration.lastRefreshError;
    input.persistenceMessage = store.persistenceMessage();
    return input;
}

QString keyHealthStatusText(const KeyHealthSummary& summary, const Locale& locale)
{
    // Asked first, because no keys also means no issues, and that would otherwise read "All
    // clear".
    if (summary.totalKeys == 0) {
        return QStringLiteral("Not checked");
    }
    const std::int64_t count = summary.issueCount();
    if (count == 0) {
        // Keys that were not checked may have some.
        return summary.issueCountIsLowerBound() ? QStringLiteral("None found") : QStringLiteral("All clear");
    }
    // A lower bound of 1 reads "at least 1 issue", an exact count of 3 reads "3 issues".
    return (summary.issueCountIsLowerBound() ? QStringLiteral("at least ") : QString{}) + integerText(count, locale) +
           (count == 1 ? QStringLiteral(" issue") : QStringLiteral(" issues"));
}

// The list is built on the first call and then shared. statusRows() picks labels by position, so
// moving an entry here means changing the indices there too.
const std::vector<QString>& statusRowLabels()
{
    static const std::vector<QString> labels{
        QStringLiteral("Connection"),   QStringLiteral("Stored key"), QStringLiteral("Analytics"),
        QStringLiteral("Account forecast"), QStringLiteral("Model watch"), QStringLiteral("Key health"),
        QStringLiteral("Last validated"),
    };
    return labels;
}

std::vector<StatusRowItem> statusRows(const StatusInput& input, const Locale& locale)
{
    const std::vector<QString>& labels = statusRowLabels();
    // These two texts hold while the account is off; the branch below replaces both when it is on.
    QString connection = QStringLiteral("OpenRouter off");
    QString analytics = QStringLiteral("Off");
    if (input.openRouterOn) {
        connection = connectionStateWord(input.connectionState);
        // The profile outlives a key taken from the keyring behind the program's back.
        analytics = input.hasStoredKey && input.isManagementKey ? QStringLiteral("Account + activity")
                                                                : QStringLiteral("Key-level");
    }
    std::vector<StatusRowItem> rows{
        {labels[0], connection},
        {labels[1], input.hasStoredKey ? QStringLiteral("Yes") : QStringLiteral("No")},
        {labels[2], analytics},
        {labels[3], input.hasForecast ? QStringLiteral("Available") : QStringLiteral("Building baseline")},
        {labels[4],
         integerText(static_cast<std::int64_t>(input.trackedModelCount), locale) + QStringLiteral(" tracked")},
        {labels[5], keyHealthStatusText(input.keyHealth, locale)},
    };
    // The result has six rows or seven: a missing validation time leaves the last label out and
    // does not show an empty value.
    if (input.lastValidatedAt) {
        rows.push_back({labels[6], QString::fromStdString(formatLocalDateShortTime(*input.lastValidatedAt, locale))});
    }
    return rows;
}

}  // namespace tallyglass
