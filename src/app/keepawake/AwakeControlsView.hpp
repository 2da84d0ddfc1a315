#pragma once

#include <vector>

#include <QWidget>

#include "app/keepawake/AwakeControlsModel.hpp"
#include "ui/design/Brand.hpp"

class QPushButton;

namespace tallyglass {

class IconChip;
class Popover;
class KeepAwakeController;
class Stepper;
class StyledButton;
class SymbolView;
class TextView;
class ToggleRow;

// The keep-awake panel: state and stop button, one button per session length,
// the last outcome or error and, when asked for, the options. It keeps no state
// of its own and redraws whenever the controller publishes a change.
class AwakeControlsView : public QWidget {
    Q_OBJECT
public:
    AwakeControlsView(KeepAwakeController& awake, bool showsPreferences, QWidget* parent = nullptr);

    [[nodiscard]] const AwakeControlsModel& model() const { return m_model; }

private:
    void render();
    void styleStopButton();

    KeepAwakeController& m_awake;
    bool m_showsPreferences;
    AwakeControlsModel m_model;

    QWidget* m_header;
    IconChip* m_chipOff;
    IconChip* m_chipOn;
    TextView* m_title;
    TextView* m_session;
    QPushButton* m_stop;
    QWidget* m_durationRow;
    std::vector<StyledButton*> m_durationButtons;
    QWidget* m_errorRow;
    TextView* m_errorText;
    TextView* m_statusText;
    QWidget* m_preferences;
    ToggleRow* m_displayToggle;
    ToggleRow* m_cutoffToggle;
    QWidget* m_stepperRow;
    TextView* m_stepperLabel;
    Stepper* m_stepper;
    TextView* m_footnote;
};

// The dashboard toolbar's keep-awake button; it opens the controls, options
// included, in a framed popover below itself, inside the window.
class AwakeToolbarButtonView : public QWidget {
    Q_OBJECT
public:
    explicit AwakeToolbarButtonView(KeepAwakeController& awake, QWidget* parent = nullptr);

    [[nodiscard]] bool isPresented() const;
    void setPresented(bool presented);
    [[nodiscard]] const AwakeToolbarButtonModel& model() const { return m_model; }
    // The open popover, if any.
    [[nodiscard]] Popover* popup() const;
    [[nodiscard]] QPushButton* button() const { return m_button; }
    // How many times the button was restyled, for tests.
    [[nodiscard]] int renderCount() const { return m_renderCount; }

private:
    void render();

    KeepAwakeController& m_awake;
    AwakeToolbarButtonModel m_model;
    ColorScheme m_renderedScheme = ColorScheme::light;
    int m_renderCount = 0;
    QPushButton* m_button;
};

}  // namespace tallyglass
