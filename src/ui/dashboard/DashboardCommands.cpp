/*
 * Builds the application and monitor menus and carries out their entries. The application menu is
 * filled once; the monitor menu is recomputed by update() on store signals and just before it
 * opens, from the state gathered in inputs(). Entries and actions of the monitor menu are kept in
 * two lists with matching indices, which update() and the triggered handlers rely on. Both menus
 * end in run().
 */
#include "ui/dashboard/DashboardCommands.hpp"

#include <algorithm>

#include <QAction>
#include <QMenu>

#include <QCoroTask>

#include "store/MonitorStore.hpp"
#include "ui/dashboard/DashboardEnvironment.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/design/Buttons.hpp"

namespace tallyglass {

namespace {

QAction* addEntry(QMenu* menu, const MenuEntry& entry)
{
    if (entry.command == MenuCommand::separator) {
        return menu->addSeparator();
    }
    auto* action = menu->addAction(escapeMnemonics(entry.text));
    if (!entry.shortcut.isEmpty()) {
        action->setShortcut(QKeySequence(entry.shortcut, QKeySequence::PortableText));
        // The shortcut works from whichever of the application's windows is active, not just one
        // holding the menu.
        action->setShortcutContext(Qt::ApplicationShortcut);
    }
    action->setEnabled(entry.enabled);
    return action;
}

}  // namespace

DashboardCommands::DashboardCommands(MonitorStore& store, DashboardEnvironment& environment, Hooks hooks,
                                     QObject* parent)
    : QObject(parent), m_store(store), m_environment(environment), m_hooks(std::move(hooks)),
      m_applicationMenu(new QMenu(QStringLiteral("Tallyglass"))), m_monitorMenu(new QMenu(QStringLiteral("Monitor")))
{
    m_applicationMenu->setObjectName(QStringLiteral("applicationMenu"));
    m_monitorMenu->setObjectName(QStringLiteral("monitorMenu"));
    for (const auto& entry : applicationMenuEntries()) {
        QAction* action = addEntry(m_applicationMenu, entry);
        if (entry.command != MenuCommand::separator) {
            // The entry is captured by value, as the list it comes from is gone after the loop.
            connect(action, &QAction::triggered, this, [this, entry] { run(entry); });
        }
    }

    for (auto signal : {&MonitorStore::stateChanged, &MonitorStore::isRefreshingChanged,
                        &MonitorStore::isRefreshingProvidersChanged}) {
        connect(&store, signal, this, &DashboardCommands::update);
    }
    connect(m_monitorMenu, &QMenu::aboutToShow, this, &DashboardCommands::update);
    // Fills the monitor menu at once, so its shortcuts and action() work before it is first
    // opened.
    update();
}

DashboardCommands::~DashboardCommands()
{
    // The menus are created without a parent, so nothing else in the object tree deletes them.
    delete m_applicationMenu;
    delete m_monitorMenu;
}

MenuInputs DashboardCommands::inputs() const
{
    MenuInputs inputs;
    inputs.openRouterEnabled = m_store.state().configuration.openRouterEnabled();
    inputs.hasStoredKey = m_store.state().profile.hasStoredKey;
    inputs.hasActiveProviders = !m_store.activeProviders().empty();
    inputs.isRefreshing = m_store.isRefreshing();
    inputs.isRefreshingProviders = m_store.isRefreshingProviders();
    // An unset hook counts as no selection, the same as a hook that returns null.
    inputs.hasFocusedSelection = m_hooks.focusedSelection && m_hooks.focusedSelection() != nullptr;
    return inputs;
}

void DashboardCommands::update()
{
    std::vector<MenuEntry> entries = monitorMenuEntries(inputs());
    // The enabled flag is left out of the comparison on purpose: when only that differs, as when a
    // refresh starts, the existing actions are switched in place and an open menu is not torn
    // down. Before the first fill there are no actions to switch, so the menu is built.
    const bool sameEntries =
        m_monitorFills > 0 && std::equal(entries.begin(), entries.end(), m_monitorEntries.begin(),
                                         m_monitorEntries.end(), [](const MenuEntry& a, const MenuEntry& b) {
                                             return a.command == b.command && a.text == b.text &&
                                                    a.shortcut == b.shortcut && a.section == b.section;
                                         });
    if (sameEntries) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].enabled != m_monitorEntries[i].enabled) {
                m_monitorActions[i]->setEnabled(entries[i].enabled);
            }
        }
        m_monitorEntries = std::move(entries);
        return;
    }
    ++m_monitorFills;
    // Clearing deletes the actions the menu owns, so the stored pointers must be dropped with it
    // before new ones are added.
    m_monitorMenu->clear();
    m_monitorActions.clear();
    m_monitorEntries = std::move(entries);
    for (std::size_t i = 0; i < m_monitorEntries.size(); ++i) {
        const MenuEntry& entry = m_monitorEntries[i];
        QAction* action = addEntry(m_monitorMenu, entry);
        m_monitorActions.push_back(action);
        if (entry.command != MenuCommand::separator) {
            // The entry is read when triggered, so that its state is the latest.
            connect(action, &QAction::triggered, this, [this, i] {
                if (i < m_monitorEntries.size()) {
                    // A copy: running it may bring the entries up to date.
                    const MenuEntry current = m_monitorEntries[i];
                    run(current);
                }
            });
        }
    }
}

// Finds an action by its unescaped text, looking in the application menu first; null when there is
// none. A refill in update() replaces the monitor menu's actions, so don't hold on to the result.
QAction* DashboardCommands::action(const QString& text) const
{
    for (QMenu* menu : {m_applicationMenu, m_monitorMenu}) {
        for (QAction* action : menu->actions()) {
            if (action->text() == escapeMnemonics(text)) {
                return action;
            }
        }
    }
    return nullptr;
}

void DashboardCommands::run(const MenuEntry& entry)
{
    const auto openDashboard = [this] {
        if (m_hooks.openDashboard) {
            m_hooks.openDashboard();
        }
    };
    switch (entry.command) {
    case MenuCommand::settings:
        // The section is requested before the dashboard opens, so the request is already in the
        // store by then.
        m_store.setRequestedDashboardSectionRawValue(std::string{"settings:general"});
        openDashboard();
        break;
    case MenuCommand::quit:
        m_environment.quit();
        break;
    case MenuCommand::openDashboard:
        openDashboard();
        break;
    case MenuCommand::refresh:
        if (entry.enabled) {
            // Refreshing is asynchronous and may still be running when run() returns; the empty
            // callback means nothing here waits for its result.
            QCoro::connect(m_store.refresh(), this, [] {});
        }
        break;
    case MenuCommand::setupAssistant:
        m_store.openSetupAssistant();
        openDashboard();
        break;
    case MenuCommand::openActivity:
        m_environment.openURL(QUrl(QString::fromLatin1(openRouterWebsite) + QStringLiteral("/activity")));
        break;
    case MenuCommand::manageCredits:
        m_environment.openURL(QUrl(QString::fromLatin1(openRouterWebsite) + QStringLiteral("/settings/credits")));
        break;
    case MenuCommand::section:
        // Needs both a focused navigator and a section on the entry; with either absent the
        // command does nothing.
        if (DashboardNavigator* selection = m_hooks.focusedSelection ? m_hooks.focusedSelection() : nullptr;
            selection != nullptr && entry.section) {
            selection->select(*entry.section);
        }
        break;
    case MenuCommand::separator:
        break;
    }
}

}  // namespace tallyglass
