/*
 * Builds a row of symbol buttons from toolbarItems and keeps it in step with the store and the
 * environment. Their change signals all lead to update, which recomputes the items, sets the
 * buttons' state and names, starts or stops the spinner and then has paintIcons draw what changed.
 * The refresh button has two painters: paintSpinner while a refresh runs and paintIcons otherwise,
 * and they hand it over through m_drawnIcons and m_spinnerFrame. A page can add its own widget
 * before the symbols with addPageItem, which also repairs the Tab order.
 */
#include "ui/dashboard/DashboardToolbar.hpp"

#include <cmath>
#include <vector>

#include <QLayout>
#include <QPainter>
#include <QToolButton>

#include "store/MonitorStore.hpp"
#include "ui/dashboard/DashboardEnvironment.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/FocusKeeping.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/Symbols.hpp"

namespace tallyglass {

DashboardToolbar::DashboardToolbar(MonitorStore& store, DashboardEnvironment& environment, Actions actions,
                                   QWidget* parent)
    : QToolBar(parent), m_store(store), m_environment(environment)
{
    setObjectName(QStringLiteral("dashboardToolbar"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(18, 18));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Keeps a right click in the toolbar itself; otherwise it could reach a main window, whose
    // default menu lets the user hide toolbars.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Room for the focus ring round a button, clear of the one beside it.
    layout()->setSpacing(static_cast<int>(std::ceil(2 * focusRingReach)));

    // An empty widget that takes the spare width and pushes the symbols to the far end. Page items
    // are inserted after it, so they use up its room and the symbols stay put.
    auto* flexible = new QWidget(this);
    flexible->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(flexible);

    // Remembers the first action after the flexible space, whatever it holds, as the place
    // addPageItem inserts before.
    const auto remember = [this](QAction* action) {
        if (m_firstSymbol == nullptr) {
            m_firstSymbol = action;
        }
    };
    for (const auto& item : toolbarItems(false, environment.canCheckForUpdates(), environment.keepAwakeIsActive())) {
        if (item.startsGroup) {
            auto* gap = new QWidget(this);
            gap->setFixedWidth(12);
            remember(addWidget(gap));
        }
        if (item.command == ToolbarCommand::keepAwake) {
            // The shell's own button brings its popover of keep-awake controls
            // and names itself as the session changes.
            if (QWidget* provided = environment.makeKeepAwakeButton(this)) {
                remember(addWidget(provided));
                // A provided button gets no entry in m_items or m_buttons, so update and
                // paintIcons pass over it and button returns null for keep-awake.
                continue;
            }
        }
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        m_items[item.command] = item;
        // A tool button reads a single ampersand as a mnemonic mark, so "About & Support" needs
        // escaping here; the accessible name is taken literally and stays as it is.
        button->setText(escapeMnemonics(item.title));
        button->setAccessibleName(item.title);
        button->setToolTip(item.toolTip);
        remember(addWidget(button));
        m_buttons[item.command] = button;
    }

    // These lookups rely on toolbarItems listing each of the commands: for an absent one the map
    // would insert a null button. The flag is tested at the click, so a click that arrives during
    // a refresh starts no second one.
    connect(m_buttons[ToolbarCommand::refresh], &QToolButton::clicked, this, [this, run = actions.refresh] {
        if (!m_isRefreshing && run) {
            run();
        }
    });
    connect(m_buttons[ToolbarCommand::settings], &QToolButton::clicked, this, [run = actions.openSettings] {
        if (run) {
            run();
        }
    });
    connect(m_buttons[ToolbarCommand::about], &QToolButton::clicked, this, [run = actions.openAbout] {
        if (run) {
            run();
        }
    });
    connect(m_buttons[ToolbarCommand::checkForUpdates], &QToolButton::clicked, &environment,
            &DashboardEnvironment::checkForUpdates);
    connect(m_buttons[ToolbarCommand::quit], &QToolButton::clicked, &environment, &DashboardEnvironment::quit);

    m_spinner.setStartValue(0.0);
    m_spinner.setEndValue(360.0);
    // One turn takes 900 ms and repeats until stopped; with 36 frames to a turn, the icon changes
    // about every 25 ms.
    m_spinner.setDuration(900);
    m_spinner.setLoopCount(-1);
    connect(&m_spinner, &QVariantAnimation::valueChanged, this, &DashboardToolbar::paintSpinner);

    for (auto signal : {&MonitorStore::isRefreshingChanged, &MonitorStore::isRefreshingProvidersChanged,
                        &MonitorStore::isRefreshingLanternixChanged}) {
        connect(&store, signal, this, &DashboardToolbar::update);
    }
    connect(&environment, &DashboardEnvironment::updatesChanged, this, &DashboardToolbar::update);
    connect(&environment, &DashboardEnvironment::keepAwakeChanged, this, &DashboardToolbar::update);
    // Sets the first icons and picks up a refresh that was already running when the toolbar was
    // made.
    update();
}

namespace {

bool isTabStop(const QWidget& widget)
{
    return (widget.focusPolicy() & Qt::TabFocus) != 0;
}

// isAncestorOf does not count a widget as its own ancestor, hence the separate comparison.
bool isWithin(const QWidget& widget, const QWidget& root)
{
    return &widget == &root || root.isAncestorOf(&widget);
}

// The widgets inside `root` (itself included) that Tab stops at, in the order
// of the focus chain.
std::vector<QWidget*> tabStopsIn(QWidget& root)
{
    std::vector<QWidget*> stops;
    QWidget* widget = &root;
    // The walk ends at the first widget outside the root, so it relies on the root's descendants
    // standing together in the chain, as they do until someone reorders them.
    do {
        if (isTabStop(*widget)) {
            stops.push_back(widget);
        }
        widget = widget->nextInFocusChain();
    } while (widget != &root && isWithin(*widget, root));
    return stops;
}

}  // namespace

// Every path returns the action, even when the Tab order is left as it was because the item or the
// symbols have no tab stop.
QAction* DashboardToolbar::addPageItem(QWidget* item)
{
    QAction* action = insertWidget(m_firstSymbol, item);
    // Made after the page, the item would come last in Tab order, after the
    // page's rows; it comes where it is drawn, just before the symbols.
    QWidget* symbols = nullptr;
    const QList<QAction*> all = actions();
    for (qsizetype i = all.indexOf(m_firstSymbol); i >= 0 && i < all.size() && symbols == nullptr; ++i) {
        if (QWidget* widget = widgetForAction(all[i])) {
            const std::vector<QWidget*> stops = tabStopsIn(*widget);
            symbols = stops.empty() ? nullptr : stops.front();
        }
    }
    // Collected before any setTabOrder call, since those calls change the very chain that
    // tabStopsIn walks.
    const std::vector<QWidget*> itemStops = tabStopsIn(*item);
    if (symbols == nullptr || itemStops.empty()) {
        return action;
    }
    // Looks backwards for the nearest tab stop that is not part of the item. Coming round to the
    // symbol again means there is no other stop to link from.
    QWidget* before = symbols->previousInFocusChain();
    while (before != symbols && (!isTabStop(*before) || isWithin(*before, *item))) {
        before = before->previousInFocusChain();
    }
    if (before == symbols) {
        return action;
    }
    // Each stop is linked behind the one before it, which keeps the item's inner order. With a
    // chain of A, refresh, x, y, where x and y belong to the item, the result is A, x, y, refresh.
    for (QWidget* stop : itemStops) {
        QWidget::setTabOrder(before, stop);
        before = stop;
    }
    return action;
}

QToolButton* DashboardToolbar::button(ToolbarCommand command) const
{
    const auto it = m_buttons.find(command);
    return it == m_buttons.end() ? nullptr : it->second;
}

void DashboardToolbar::update()
{
    m_isRefreshing = m_store.isRefreshing() || m_store.isRefreshingProviders() || m_store.isRefreshingLanternix();
    for (const auto& item :
         toolbarItems(m_isRefreshing, m_environment.canCheckForUpdates(), m_environment.keepAwakeIsActive())) {
        QToolButton* button = this->button(item.command);
        if (button == nullptr) {
            continue;
        }
        // Stored only for a command that has a button, because paintIcons looks up a button for
        // every entry in m_items and uses it unchecked.
        m_items[item.command] = item;
        setEnabledKeepingFocus(*button, item.enabled);
        button->setAccessibleName(item.title);
        button->setToolTip(item.toolTip);
    }
    const bool wasSpinning = m_spinner.state() == QAbstractAnimation::Running;
    // The spinner turns only while it can be seen.
    if (m_isRefreshing && isVisible()) {
        // Starting a running animation again is avoided, so a second change signal does not
        // disturb the turn.
        if (!wasSpinning) {
            m_spinner.start();
        }
    } else {
        m_spinner.stop();
    }
    // Draws a frame even while hidden and stopped, so the button already has its spinner icon when
    // the toolbar appears.
    if (m_isRefreshing) {
        paintSpinner();
    }
    paintIcons();
}

bool DashboardToolbar::isSpinnerTurning() const
{
    return m_spinner.state() == QAbstractAnimation::Running;
}

void DashboardToolbar::showEvent(QShowEvent* event)
{
    QToolBar::showEvent(event);
    // update leaves the spinner off while the toolbar is hidden, so a refresh that began then gets
    // its animation here.
    if (m_isRefreshing && m_spinner.state() != QAbstractAnimation::Running) {
        m_spinner.start();
    }
}

void DashboardToolbar::hideEvent(QHideEvent* event)
{
    m_spinner.stop();
    QToolBar::hideEvent(event);
}

void DashboardToolbar::paintIcons()
{
    // Symbols are drawn in the text colour of the appearance in force, unless
    // their state gives them a colour of their own.
    const QColor text = palette().color(QPalette::ButtonText);
    for (const auto& [command, item] : m_items) {
        // During a refresh the button belongs to paintSpinner; drawing the plain symbol here would
        // make it flicker between the two.
        if (command == ToolbarCommand::refresh && m_isRefreshing) {
            continue;
        }
        // The primary label colour acts as the mark for "no tint of its own" and is replaced by
        // the palette's button text.
        const QColor color = item.tint == SystemColors::primaryLabel ? text : item.tint.resolved();
        const std::pair<QString, QRgb> drawn{item.symbol, color.rgba()};
        const auto it = m_drawnIcons.find(command);
        if (it != m_drawnIcons.end() && it->second == drawn) {
            continue;
        }
        m_drawnIcons[command] = drawn;
        if (command == ToolbarCommand::refresh) {
            // Forgets the shown frame, so the next refresh draws its first frame even if it has
            // the same number as the last one shown.
            m_spinnerFrame.reset();
        }
        m_buttons[command]->setIcon(symbolIcon(item.symbol, color));
    }
}

void DashboardToolbar::changeEvent(QEvent* event)
{
    QToolBar::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        paintIcons();
    }
}

void DashboardToolbar::paintSpinner()
{
    // Frames 10 degrees apart turn as smoothly as the display shows a spinner
    // this small.
    constexpr std::size_t frameCount = 36;
    const QColor color = palette().color(QPalette::ButtonText);
    // The frames are drawn on first use and again only when the text colour changes. The
    // comparison runs at every step, so a palette change during a refresh is picked up by the next
    // frame.
    if (m_spinnerFrames.empty() || m_spinnerColor != color.rgba()) {
        m_spinnerFrames.clear();
        m_spinnerColor = color.rgba();
        for (std::size_t frame = 0; frame < frameCount; ++frame) {
            const qreal angle = 360.0 * static_cast<qreal>(frame) / frameCount;
            QIcon icon;
            // Drawn at single and double density, so the icon stays sharp on a high-density
            // screen.
            for (const qreal ratio : {1.0, 2.0}) {
                QPixmap pixmap(QSize(18, 18) * ratio);
                pixmap.setDevicePixelRatio(ratio);
                pixmap.fill(Qt::transparent);
                QPainter painter(&pixmap);
                painter.setRenderHint(QPainter::Antialiasing);
                QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap);
                painter.setPen(pen);
                // Angles are in sixteenths of a degree and positive ones run counter-clockwise, so
                // the negated start turns the three-quarter arc clockwise.
                painter.drawArc(QRectF(3, 3, 12, 12), static_cast<int>(-angle * 16), 270 * 16);
                painter.end();
                icon.addPixmap(pixmap);
            }
            m_spinnerFrames.push_back(icon);
        }
        m_spinnerFrame.reset();
    }
    const qreal angle = m_spinner.currentValue().toDouble();
    // Rounds to the nearest frame; the remainder folds the end of the turn onto its start. An
    // angle of 94 gives 9.4 and frame 9, while 356 gives 35.6, rounds to 36 and becomes frame 0.
    const std::size_t frame = static_cast<std::size_t>(std::lround(angle * frameCount / 360.0)) % frameCount;
    if (frame == m_spinnerFrame) {
        return;
    }
    m_spinnerFrame = frame;
    // The refresh button's symbol comes back through paintIcons once it
    // stops.
    m_drawnIcons.erase(ToolbarCommand::refresh);
    m_buttons[ToolbarCommand::refresh]->setIcon(m_spinnerFrames[frame]);
}

}  // namespace tallyglass
