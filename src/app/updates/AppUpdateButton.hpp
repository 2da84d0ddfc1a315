#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QAction>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "core/services/UpdateEvaluator.hpp"

namespace tallyglass {

class AppUpdates;
class MonitorStore;

// The alert that reports the application's own release check.
struct FallbackAlert {
    enum class Style { warning, informational };
    enum class Button { ok, downloadUpdate, viewReleaseNotes, later };

    Style style = Style::warning;
    QString messageText;
    QString informativeText;
    std::vector<Button> buttons;
    // Where "Download Update" and "View Release Notes" lead; only https
    // addresses are ever opened.
    std::optional<QUrl> downloadTarget;
    std::optional<QUrl> releaseNotesTarget;

    [[nodiscard]] static QString title(Button button);
};

// The alert for a check that ended with `result` (none when it failed) and the
// store's status message; `runningVersion` is what an available update is
// compared against in the text, and `architecture` the machine a release
// without a download for it is named for.
[[nodiscard]] FallbackAlert fallbackAlert(const std::optional<UpdateCheckResult>& result,
                                          const std::optional<std::string>& errorMessage, const QString& runningVersion,
                                          CpuArchitecture architecture = buildArchitecture());

// "Check for Updates…": asks the update framework when there is one, else
// runs the store's release check and reports the outcome in an alert.
class AppUpdateButton : public QAction {
    Q_OBJECT

public:
    // Shows the alert and acts on the pressed button; the default runs a modal
    // message box.
    using Presenter = std::function<void(const FallbackAlert&)>;

    AppUpdateButton(AppUpdates& updates, MonitorStore& store, std::optional<QString> systemImage = std::nullopt,
                    QObject* parent = nullptr);

    void setPresenter(Presenter presenter) { m_presenter = std::move(presenter); }

    // The action's work; returns when the check and its alert are done.
    QCoro::Task<> press();

    static void presentFallbackAlert(const FallbackAlert& alert);

private:
    void updateEnabled();

    AppUpdates& m_updates;
    MonitorStore& m_store;
    Presenter m_presenter;
};

}  // namespace tallyglass
