/*
 * Builds the settings form once in the constructor and afterwards only puts current values into
 * its widgets. A choice of appearance or refresh interval goes from the control's signal to a
 * handler that changes the store's state and saves it; the store's stateChanged leads back to
 * render(), which reads the state afresh. Update preferences take a separate path through the
 * environment and renderUpdates(). Both drawing methods use widgets the constructor makes, so it
 * calls them last.
 */
#include "ui/settings/GeneralPage.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>

#include "store/MonitorStore.hpp"
#include "ui/dashboard/DashboardEnvironment.hpp"
#include "ui/dashboard/DashboardPage.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/FocusKeeping.hpp"
#include "ui/design/SegmentedControl.hpp"
#include "ui/settings/GeneralPageModel.hpp"
#include "ui/settings/PrivacyDataSections.hpp"

namespace tallyglass {

namespace {

// The way back from a stored appearance to a segment number: dark is the third option, so it gives
// 2. An appearance missing from the list falls back to 0, the system segment.
int appearanceIndex(AppAppearance appearance)
{
    for (std::size_t i = 0; i < appearanceOptions.size(); ++i) {
        if (appearanceOptions[i] == appearance) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

}  // namespace

void applyAppAppearance(AppAppearance appearance)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when an appearance is added.
    switch (appearance) {
    case AppAppearance::system:
        Appearance::instance().setChoice(std::nullopt);
        return;
    case AppAppearance::light:
        Appearance::instance().setChoice(ColorScheme::light);
        return;
    case AppAppearance::dark:
        Appearance::instance().setChoice(ColorScheme::dark);
        return;
    }
}

GeneralPage::GeneralPage(const SettingsPageContext& context, QWidget* parent)
    : SettingsForm(parent), m_context(context)
{
    setObjectName(QStringLiteral("generalPage"));
    MonitorStore& store = context.store;
    DashboardEnvironment& environment = context.environment;

    // Appearance
    auto* appearance = new SettingsSection(QStringLiteral("Appearance"));
    // The titles follow the order of appearanceOptions, so segment i stands for
    // appearanceOptions[i]. The handler below and appearanceIndex() both rely on that.
    QStringList titles;
    for (const AppAppearance option : appearanceOptions) {
        titles << appearanceOptionTitle(option);
    }
    m_appearance = new SegmentedControl(titles);
    m_appearance->setAccessibleName(QStringLiteral("App appearance"));
    appearance->addRow(new LabeledRow(QStringLiteral("App appearance"), m_appearance));
    // Only the user's choices arrive here: render() sets the picker with its signals blocked.
    connect(m_appearance, &SegmentedControl::currentIndexChanged, this,
            [this](int index) { chooseAppearance(appearanceOptions.at(static_cast<std::size_t>(index))); });
    addSection(appearance);

    // Refresh
    auto* refresh = new SettingsSection(QStringLiteral("Refresh"));
    m_refresh = new StepperRow(QStringLiteral("Refresh every"), refreshIntervalMinimum, refreshIntervalMaximum, 1);
    refresh->addRow(m_refresh);
    connect(m_refresh->stepper(), &Stepper::stepped, this, &GeneralPage::stepRefreshInterval);
    addSection(refresh);

    // Startup: the login item is the system's; nothing of it is in the state file.
    auto* startup = new SettingsSection(QStringLiteral("Startup"));
    // The section exists before its toggle because the environment is given it as the parent. A
    // null result means there is no toggle to show.
    m_launchAtLogin = environment.makeLaunchAtLoginToggle(startup);
    if (m_launchAtLogin != nullptr) {
        startup->addRow(m_launchAtLogin);
        addSection(startup);
    } else {
        // The section has not been added to the form, so nothing else would free it.
        delete startup;
    }

    // Software Updates
    auto* updates = new SettingsSection(QStringLiteral("Software Updates"));
    m_checkAutomatically = new ToggleRow(QStringLiteral("Check for updates automatically"));
    // addRow() returns the widget that holds the row. It is kept so that renderUpdates() can hide
    // the whole row and not just its content.
    m_checkAutomaticallyHost = updates->addRow(m_checkAutomatically);
    m_installAutomatically = new ToggleRow(QStringLiteral("Install updates automatically"));
    m_installAutomaticallyHost = updates->addRow(m_installAutomatically);
    m_checkForUpdates = new SettingsButton(QStringLiteral("Check for Updates\u2026"));
    auto* buttonRow = new QWidget;
    auto* buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addWidget(m_checkForUpdates);
    buttonLayout->addStretch(1);
    updates->addRow(buttonRow);
    // The framework takes the change and reports it back; the switches show its word.
    connect(m_checkAutomatically->toggle(), &QAbstractButton::clicked, this, [this](bool on) {
        m_context.environment.setChecksForUpdatesAutomatically(on);
        // The click has already flipped the switch. Drawing again at once puts it back if the
        // environment did not take the change, even when no updatesChanged follows.
        renderUpdates();
    });
    connect(m_installAutomatically->toggle(), &QAbstractButton::clicked, this, [this](bool on) {
        m_context.environment.setInstallsUpdatesAutomatically(on);
        renderUpdates();
    });
    connect(m_checkForUpdates, &QAbstractButton::clicked, this, [this] { m_context.environment.checkForUpdates(); });
    connect(&environment, &DashboardEnvironment::updatesChanged, this, &GeneralPage::renderUpdates);
    addSection(updates);

    m_privacy = new PrivacyDataSection(store, environment);
    addSection(m_privacy);
    m_status = new StatusSection(store);
    addSection(m_status);

    connect(&store, &MonitorStore::stateChanged, this, redrawWhenInSight(this, [this] { render(); }));
    // The connections only tell of later changes, so the first values are filled in here.
    render();
    renderUpdates();
}

// Brings the privacy section into view the first time a page opened for the data tab is shown.
// Spontaneous events come from the window system, for example when a minimised window is restored,
// and must not move the user's scroll position.
void GeneralPage::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    if (m_context.tab != SettingsTab::data || m_scrolledToData || event->spontaneous()) {
        return;
    }
    // Set before the timer fires, so a second show in between does not queue another scroll.
    m_scrolledToData = true;
    // Once the first layout pass has placed the sections.
    QTimer::singleShot(0, this, [this] { scrollToTop(m_privacy); });
}

void GeneralPage::chooseAppearance(AppAppearance appearance)
{
    // Choosing what is already in force ends here, without a state change or a write.
    if (m_context.store.state().configuration.appearance() == appearance) {
        return;
    }
    m_context.store.changeState([appearance](PersistedMonitorState& state) {
        state.configuration.appearanceRawValue = std::string{rawValue(appearance)};
    });
    applyAppAppearance(appearance);
    m_context.store.save();
}

// The row is not updated here. It gets its text from render(), so it shows the interval the state
// holds and not the one asked for.
void GeneralPage::stepRefreshInterval(double minutes)
{
    m_context.store.changeState(
        [minutes](PersistedMonitorState& state) { state.configuration.refreshIntervalMinutes = minutes; });
    m_context.store.save();
}

void GeneralPage::render()
{
    const AppConfiguration& configuration = m_context.store.state().configuration;
    {
        // The braces limit the blocking to this one call, so the user's next choice is heard
        // again.
        const QSignalBlocker quiet(m_appearance);
        m_appearance->setCurrentIndex(appearanceIndex(configuration.appearance()));
    }
    const double minutes = configuration.refreshIntervalMinutes;
    m_refresh->setDisplayedValue(minutes, refreshIntervalText(minutes), refreshIntervalSpokenLabel(minutes));
}

// Without preferences both switch rows disappear, but the button stays and depends only on
// canCheckForUpdates().
void GeneralPage::renderUpdates()
{
    const std::optional<DashboardEnvironment::UpdatePreferences> preferences =
        m_context.environment.updatePreferences();
    m_checkAutomaticallyHost->setVisible(preferences.has_value());
    m_installAutomaticallyHost->setVisible(preferences.has_value());
    if (preferences) {
        // setChecked() does not emit clicked(), the signal the handlers listen to, so showing a
        // value here is never taken for a user's edit.
        m_checkAutomatically->toggle()->setChecked(preferences->checksAutomatically);
        m_installAutomatically->toggle()->setChecked(preferences->installsAutomatically);
        // Automatic installing depends on automatic checking: with checks off the row still shows
        // its own value but can't be changed.
        m_installAutomatically->setEnabled(preferences->checksAutomatically);
    }
    // Qt takes the focus away from a widget that is disabled, which is why this goes through the
    // helper and not through plain setEnabled().
    setEnabledKeepingFocus(*m_checkForUpdates, m_context.environment.canCheckForUpdates());
}

QWidget* makeGeneralPage(const SettingsPageContext& context, QWidget* parent)
{
    return new GeneralPage(context, parent);
}

}  // namespace tallyglass
