/*
 * Computes what the keep-awake controls show, as plain values that involve no widget.
 * AwakeControlsInput::from() collects the controller's state, awakeControlsModel() derives the
 * texts, tones and visibilities from it, and awakeToolbarButtonModel() does the same for the
 * toolbar from the active flag alone. Nothing is kept between calls, so a caller asks for a new
 * model after a change.
 */
#include "app/keepawake/AwakeControlsModel.hpp"

#include "app/keepawake/KeepAwakeController.hpp"
#include "core/model/LocaleFormat.hpp"

namespace tallyglass {

namespace {

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

AwakeControlsInput AwakeControlsInput::from(const KeepAwakeController& controller, bool showsPreferences)
{
    return AwakeControlsInput{controller.isActive(),
                              controller.countdownText(),
                              controller.statusMessage(),
                              controller.errorMessage(),
                              controller.batteryCutoffEnabled(),
                              controller.batteryCutoffPercent(),
                              showsPreferences};
}

QString awakeSessionValue(bool isActive, const QString& countdownText)
{
    if (!isActive) {
        return QStringLiteral("Off");
    }
    // Null, not empty, marks a session without an end; the controller's countdownText() returns a
    // null string when no remaining time is set.
    if (countdownText.isNull()) {
        return QStringLiteral("Until stopped");
    }
    return countdownText + QStringLiteral(" remaining");
}

AwakeControlsModel awakeControlsModel(const AwakeControlsInput& input)
{
    AwakeControlsModel model;
    const QString sessionValue = awakeSessionValue(input.isActive, input.countdownText);

    model.iconSymbol = input.isActive ? QStringLiteral("cup.and.saucer.fill") : QStringLiteral("cup.and.saucer");
    model.iconFilled = input.isActive;
    model.title = QStringLiteral("Keep Computer Awake");
    // While off, the visible line adds that monitoring goes on, but the accessible name stays the
    // plain "Off".
    model.sessionLine = input.isActive ? sessionValue : QStringLiteral("Off \u00B7 monitoring continues");
    model.sessionAccessibleName = sessionValue;
    model.sessionTone = input.isActive ? AwakeTone::amber : AwakeTone::supportingInk;

    model.showsStopButton = input.isActive;
    model.stopText = QStringLiteral("Stop");
    model.stopAccessibleName = QStringLiteral("Stop keeping this computer awake");

    model.durationGroupAccessibleName = QStringLiteral("Keep awake duration");
    // One button per duration, in the order of allKeepAwakeDurations; the view pairs its buttons
    // with these entries by index.
    for (const auto duration : allKeepAwakeDurations) {
        const QString durationTitle = fromView(title(duration));
        // The tooltip says whether a click restarts a running session or begins one, and lowers
        // the title's case to fit mid-sentence.
        model.durations.push_back(AwakeDurationButtonModel{
            duration, fromView(shortTitle(duration)),
            (input.isActive ? QStringLiteral("Restart for ") : QStringLiteral("Keep awake for ")) +
                durationTitle.toLower(),
            QStringLiteral("Keep awake ") + durationTitle});
    }

    // An error wins over the status, since one message is shown at a time. A stop that fails while
    // an assertion is still held therefore shows its error even though the session counts as
    // active.
    if (!input.errorMessage.isEmpty()) {
        model.messageKind = AwakeMessageKind::error;
        model.messageText = input.errorMessage;
        model.messageAccessibleName = QStringLiteral("Keep awake error: ") + input.errorMessage;
        model.messageSymbol = QStringLiteral("exclamationmark.triangle.fill");
    } else if (!input.isActive && input.statusMessage != QStringLiteral("Off")) {
        // While active the header carries the state; "Off" is never repeated.
        model.messageKind = AwakeMessageKind::status;
        model.messageText = input.statusMessage;
        model.messageAccessibleName = input.statusMessage;
    }

    model.showsPreferences = input.showsPreferences;
    model.displayToggleText = QStringLiteral("Also keep the display awake");
    model.cutoffToggleText = QStringLiteral("Stop on low battery");
    // Needs both flags: the cutoff may be enabled while the preferences are left out.
    model.showsCutoffStepper = input.showsPreferences && input.batteryCutoffEnabled;
    model.cutoffStepperText = QStringLiteral("Battery cutoff: ") +
                              QString::fromStdString(formatPercent(static_cast<double>(input.batteryCutoffPercent), 0));
    model.cutoffStepperAccessibleName =
        QStringLiteral("Stop keep awake below %1 percent battery").arg(input.batteryCutoffPercent);
    model.footnote = QStringLiteral(
        "Updates pause while your computer sleeps. Keep awake always starts off when the app launches.");
    return model;
}

AwakeToolbarButtonModel awakeToolbarButtonModel(bool isActive)
{
    if (isActive) {
        return {QStringLiteral("Keep awake on"), QStringLiteral("cup.and.saucer.fill"),
                QStringLiteral("Keep awake is on"), AwakeTone::amber};
    }
    return {QStringLiteral("Keep awake"), QStringLiteral("cup.and.saucer"), QStringLiteral("Keep awake controls"),
            AwakeTone::primary};
}

}  // namespace tallyglass
