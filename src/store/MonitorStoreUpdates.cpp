/*
 * Fetches the latest release on a worker thread and turns the answer, failure or cancellation into
 * the store's published link, status message and busy flag. The coroutine sets the flag, suspends
 * while the fetch runs, and resumes on the awaiting thread's event loop to compare versions and
 * publish. The store may be destroyed during the wait, so its members are touched afterwards only
 * once the guard has been checked.
 */
#include "store/MonitorStore.hpp"

#include <exception>
#include <utility>

#include <QUrl>

#include "core/model/Errors.hpp"
#include "core/services/GitHubReleaseChecker.hpp"
#include "store/OffMainThread.hpp"
#include "store/PublishedValue.hpp"

namespace tallyglass {

namespace {

// The feed is outside input: only an https address may become the link the
// update button opens.
bool isHTTPSURL(const std::string& text)
{
    const QUrl url{QString::fromStdString(text), QUrl::StrictMode};
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

std::optional<std::string> updateLink(const UpdateAvailable& update)
{
    if (update.downloadURL) {
        // A download that cannot be offered falls back to the release page.
        if (isHTTPSURL(*update.downloadURL)) {
            return update.downloadURL;
        }
    }
    if (isHTTPSURL(update.releaseURL)) {
        return update.releaseURL;
    }
    // With neither address usable the update is still announced in the status message, just
    // without a link.
    return std::nullopt;
}

}  // namespace

QCoro::Task<std::optional<UpdateCheckResult>> MonitorStore::checkForUpdates(std::string currentVersion,
                                                                            CpuArchitecture architecture)
{
    // An overlapping call returns at once and publishes nothing; its caller sees the same nullopt
    // as after a failed or cancelled check.
    if (m_isCheckingForUpdates) {
        co_return std::nullopt;
    }
    const QPointer<MonitorStore> guard{this};
    setPublished(*this, m_isCheckingForUpdates, true, &MonitorStore::isCheckingForUpdatesChanged);

    std::optional<UpdateCheckResult> result;
    std::optional<std::string> failure;
    bool cancelled = false;
    try {
        if (!m_releaseChecker) {
            throw UpdateCheckerError::invalidResponse();
        }
        // The lambda copies the checker and the stop token and does not capture the store, which
        // may be gone while the call still runs.
        auto fetch = offMainThread(m_workPool, [checker = m_releaseChecker, stop = m_lifetimeStop.get_token()] {
            return checker->fetchLatestRelease(stop);
        });
        const GitHubRelease release = co_await fetch;
        if (!guard) {
            co_return std::nullopt;
        }
        result = UpdateEvaluator::evaluate(currentVersion, release, architecture);
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (const std::exception& error) {
        failure = userText(error);
    }
    // An exception leaves the await before the guard check inside the try, so the catch paths need
    // this one.
    if (!guard) {
        co_return std::nullopt;
    }

    if (result) {
        if (const auto* update = std::get_if<UpdateAvailable>(&*result)) {
            setPublished(*this, m_availableUpdateURL, updateLink(*update), &MonitorStore::availableUpdateURLChanged);
            setPublished(*this, m_updateStatusMessage,
                         std::optional<std::string>{"Tallyglass " + update->version + " is available."},
                         &MonitorStore::updateStatusMessageChanged);
        } else {
            const auto& upToDate = std::get<UpToDate>(*result);
            setPublished(*this, m_availableUpdateURL, std::optional<std::string>{},
                         &MonitorStore::availableUpdateURLChanged);
            setPublished(*this, m_updateStatusMessage,
                         std::optional<std::string>{"Up to date (" + upToDate.currentVersion + ")."},
                         &MonitorStore::updateStatusMessageChanged);
        }
    } else if (!cancelled) {
        // A failed check clears the old link and shows the error text; a cancelled one skips this
        // and leaves both as they were.
        setPublished(*this, m_availableUpdateURL, std::optional<std::string>{},
                     &MonitorStore::availableUpdateURLChanged);
        setPublished(*this, m_updateStatusMessage, std::move(failure), &MonitorStore::updateStatusMessageChanged);
    }
    setPublished(*this, m_isCheckingForUpdates, false, &MonitorStore::isCheckingForUpdatesChanged);
    co_return result;
}

}  // namespace tallyglass
