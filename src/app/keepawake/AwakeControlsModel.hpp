#pragma once

#include <vector>

#include <QString>

#include "app/keepawake/KeepAwakeDuration.hpp"

namespace tallyglass {

class KeepAwakeController;

// What the keep-awake controls read of the controller.
struct AwakeControlsInput {
    bool isActive = false;
    QString countdownText;  // null when there is no countdown
    QString statusMessage;
    QString errorMessage;   // null when there is no error
    bool batteryCutoffEnabled = false;
    int batteryCutoffPercent = 20;
    bool showsPreferences = false;

    [[nodiscard]] static AwakeControlsInput from(const KeepAwakeController& controller, bool showsPreferences);
};

// Colours by role; the widgets turn them into the palette's colours.
enum class AwakeTone {
    amber,          // keep-awake is on
    supportingInk,  // quiet text while off
    secondary,      // the platform's secondary label
    warning,
    primary,
};

enum class AwakeMessageKind { none, error, status };

struct AwakeDurationButtonModel {
    KeepAwakeDuration duration{};
    QString text;
    QString toolTip;
    QString accessibleName;
};

// Every text, colour role and visibility of the keep-awake controls, from the
// controller's state alone.
struct AwakeControlsModel {
    QString iconSymbol;
    bool iconFilled = false;
    QString title;
    QString sessionLine;
    QString sessionAccessibleName;
    AwakeTone sessionTone = AwakeTone::supportingInk;
    bool showsStopButton = false;
    QString stopText;
    QString stopAccessibleName;
    QString durationGroupAccessibleName;
    std::vector<AwakeDurationButtonModel> durations;
    AwakeMessageKind messageKind = AwakeMessageKind::none;
    QString messageText;
    QString messageAccessibleName;
    QString messageSymbol;
    bool showsPreferences = false;
    QString displayToggleText;
    QString cutoffToggleText;
    bool showsCutoffStepper = false;
    QString cutoffStepperText;
    QString cutoffStepperAccessibleName;
    QString footnote;
};

// "Off", "Until stopped", or the countdown followed by " remaining".
[[nodiscard]] QString awakeSessionValue(bool isActive, const QString& countdownText);
[[nodiscard]] AwakeControlsModel awakeControlsModel(const AwakeControlsInput& input);

// The dashboard toolbar's keep-awake button.
struct AwakeToolbarButtonModel {
    QString text;
    QString iconSymbol;
    QString toolTip;
    AwakeTone tone = AwakeTone::primary;
};
[[nodiscard]] AwakeToolbarButtonModel awakeToolbarButtonModel(bool isActive);

inline constexpr int awakeCutoffMinimum = 1;
inline constexpr int awakeCutoffMaximum = 100;

}  // namespace tallyglass
