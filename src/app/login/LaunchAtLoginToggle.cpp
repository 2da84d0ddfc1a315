/*
 * Builds the login switch with its status and error lines and keeps them in step with the
 * controller. A click goes to the controller's setEnabled(), whose changed() signal leads back to
 * render(); showing the widget takes the same path through refresh(). The widgets are thus filled
 * in one place, from the controller's values alone.
 */
#include "app/login/LaunchAtLoginToggle.hpp"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/login/LaunchAtLoginController.hpp"
#include "ui/design/Brand.hpp"
#include "ui/design/ToggleSwitch.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

AdaptiveColor launchAtLoginStatusColor(LaunchAtLoginStatusTone tone)
{
    switch (tone) {
    case LaunchAtLoginStatusTone::accent:
        // The desktop's bright green reads at under 2:1 as text on the light
        // card; the design's own colour for a good state reads as the other
        // status lines do.
        return Brand::positive;
    case LaunchAtLoginStatusTone::warning:
        return Brand::warning;
    case LaunchAtLoginStatusTone::secondary:
        break;
    }
    return SystemColors::secondaryLabel;
}

LaunchAtLoginToggle::LaunchAtLoginToggle(QWidget* parent) : LaunchAtLoginToggle(new LaunchAtLoginController, parent) {}

LaunchAtLoginToggle::LaunchAtLoginToggle(LaunchAtLoginController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    // Qt's parent ownership deletes the controller along with this widget, so a caller must not
    // delete it or hand it to a second toggle.
    m_controller->setParent(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_row = new ToggleRow(QStringLiteral("Launch Tallyglass at login"), this);
    m_row->toggle()->setObjectName(QStringLiteral("launchAtLoginSwitch"));
    column->addWidget(m_row);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    m_status = new TextView(QString(), styleFont(TextStyle::caption), SystemColors::secondaryLabel, this);
    statusRow->addWidget(m_status);
    statusRow->addStretch(1);
    column->addLayout(statusRow);
    m_error = new TextView(QString(), styleFont(TextStyle::caption), Brand::warning, this);
    m_error->setWrapping(true);
    column->addWidget(m_error);

    // The click has already flipped the switch when the change is tried. If registering fails,
    // changed() still arrives and render() sets the switch back to off.
    connect(m_row->toggle(), &ToggleSwitch::clicked, m_controller, &LaunchAtLoginController::setEnabled);
    connect(m_controller, &LaunchAtLoginController::changed, this, [this] { render(); });
    // The controller read the status in its constructor, before the connection above existed, so
    // the first fill needs a direct call.
    render();
}

ToggleSwitch* LaunchAtLoginToggle::toggle() const
{
    return m_row->toggle();
}

TextView* LaunchAtLoginToggle::titleView() const
{
    return m_row->titleView();
}

void LaunchAtLoginToggle::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Picks up a registration changed elsewhere while the widget was hidden; the resulting
    // changed() signal redraws it.
    m_controller->refresh();
}

void LaunchAtLoginToggle::render()
{
    {
        // Setting the switch from code must not emit its signals, or showing a state could pass
        // for a change by the user. The inner scope ends the blocking before the other views are
        // updated.
        const QSignalBlocker block(m_row->toggle());
        m_row->toggle()->setChecked(m_controller->isEnabled());
    }
    m_status->setText(m_controller->statusText());
    m_status->setColor(launchAtLoginStatusColor(m_controller->statusTone()));
    // The error line is hidden while there is no failure text, so a success after a failed attempt
    // removes it.
    m_error->setVisible(!m_controller->errorText().isEmpty());
    m_error->setText(m_controller->errorText());
}

}  // namespace tallyglass
