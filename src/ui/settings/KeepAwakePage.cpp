/*
 * Wraps the controls the environment supplies in a settings form with a single section. If it
 * supplies none, the row is left out and the section has only its footer.
 */
#include "ui/settings/KeepAwakePage.hpp"

#include "ui/dashboard/DashboardEnvironment.hpp"
#include "ui/settings/SettingsForm.hpp"

namespace tallyglass {

QWidget* makeKeepAwakePage(const SettingsPageContext& context, QWidget* parent)
{
    auto* form = new SettingsForm(parent);
    auto* section = new SettingsSection(QString(), form);
    if (QWidget* controls = context.environment.makeKeepAwakeControls(section)) {
        // The controls get 4 more above and below than the standard row padding.
        section->addRow(controls, QMargins(settingsRowHorizontalPadding, settingsRowVerticalPadding + 4,
                                           settingsRowHorizontalPadding, settingsRowVerticalPadding + 4));
    }
    section->setFooter(QString::fromUtf8(keepAwakePageFooter));
    form->addSection(section);
    return form;
}

}  // namespace tallyglass
