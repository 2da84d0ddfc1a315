#pragma once

#include <QWidget>

#include "app/login/LaunchAtLoginController.hpp"
#include "ui/design/Brand.hpp"

namespace tallyglass {

class TextView;
class ToggleRow;
class ToggleSwitch;

// The colour of the status line in each tone.
[[nodiscard]] AdaptiveColor launchAtLoginStatusColor(LaunchAtLoginStatusTone tone);

// The "Launch Tallyglass at login" switch with the system's status under it and
// the last failure, if any. It re-reads the status every time it is shown.
class LaunchAtLoginToggle : public QWidget {
    Q_OBJECT
public:
    // The program's own registration.
    explicit LaunchAtLoginToggle(QWidget* parent = nullptr);
    // Shows and drives `controller`, which the toggle takes over.
    explicit LaunchAtLoginToggle(LaunchAtLoginController* controller, QWidget* parent = nullptr);

    [[nodiscard]] ToggleSwitch* toggle() const;
    [[nodiscard]] TextView* titleView() const;
    [[nodiscard]] TextView* statusView() const { return m_status; }
    [[nodiscard]] TextView* errorView() const { return m_error; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();

    LaunchAtLoginController* m_controller;
    ToggleRow* m_row;
    TextView* m_status;
    TextView* m_error;
};

}  // namespace tallyglass
