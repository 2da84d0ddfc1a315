/*
 * Builds the panel and keeps it in step with the store. Store signals lead to refreshFromStore,
 * which turns the store's state into a model and passes it to the header, the body and the status
 * line; the body is updated in place while its set of tiles stays the same and rebuilt otherwise.
 * The keep-awake tile is fed by the environment instead and opens a second page that takes the
 * overview's place. Clicks on tiles and menu entries set a section in the store first and then ask
 * for the dashboard by signal. A timer that runs only while the panel is shown keeps times fresh
 * in between.
 */
#include "ui/panel/GlanceView.hpp"

#include <iterator>
#include <string_view>
#include <utility>

#include <QAction>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "store/MonitorStore.hpp"
#include "ui/dashboard/DashboardEnvironment.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/BrandBadges.hpp"
#include "ui/design/BrandMarks.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/FocusKeeping.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"
#include "ui/panel/GlanceTiles.hpp"

namespace tallyglass {

namespace {

constexpr int pagePadding = 16;
constexpr int pageSpacing = 14;
constexpr int gridSpacing = 10;
constexpr int setupKeepAwakeTileSide = 106;
// The key under which buildMoreActionsMenu leaves each action's symbol name for paintMenuIcons to
// find.
constexpr const char* symbolProperty = "glanceSymbol";

// A small turning arc that stands in for the refresh symbol while a refresh runs.
class RefreshSpinner : public QWidget {
public:
    explicit RefreshSpinner(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_animation.setStartValue(0.0);
        m_animation.setEndValue(360.0);
        m_animation.setDuration(900);
        // Loops until stopped; 360 degrees looks the same as 0, so the turn has no visible seam.
        m_animation.setLoopCount(-1);
        QObject::connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_angle = value.toReal();
            update();
        });
    }

    // The arc turns only while it can be seen: shown, in a panel that is open.
    void setSpinning(bool spinning) { setVisible(spinning); }
    [[nodiscard]] bool isTurning() const { return m_animation.state() == QAbstractAnimation::Running; }

protected:
    // Qt also sends this when an ancestor is shown, and hideEvent when one is hidden, so the
    // animation rests in a closed panel even though setSpinning was last called with true.
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        m_animation.start();
    }

    void hideEvent(QHideEvent* event) override
    {
        m_animation.stop();
        QWidget::hideEvent(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Cover the button's symbol with the button's own (disabled) fill.
        const QRectF cover(QRectF(rect()).center() - QPointF(9, 9), QSizeF(18, 18));
        fillRounded(painter, cover, 9, Brand::canvasFill.resolved());
        fillRounded(painter, cover, 9, SystemColors::primaryLabel.resolved(0.04));
        const qreal side = 12;
        const QRectF box(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        QPen pen(SystemColors::primaryLabel.resolved(0.7), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Qt counts arcs in sixteenths of a degree, counterclockwise. The minus sign makes the arc
        // turn clockwise, so an angle of 90 starts it at -1440, and the span of 270 degrees leaves
        // a quarter open.
        painter.drawArc(box, static_cast<int>(-m_angle * 16), 270 * 16);
    }

private:
    QVariantAnimation m_animation;
    qreal m_angle = 0;
};

// The prompt that stands in for the grid while nothing is configured: a card
// tinted with the accent.
class SetupPromptCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRounded(painter, QRectF(rect()), 20, Brand::accent.resolved(0.1));
    }
};

QIcon symbolIcon(std::string_view name)
{
    constexpr int side = 16;
    constexpr qreal ratio = 2;
    // Holds 32 by 32 real pixels shown as 16 by 16, which keeps the symbol sharp on dense screens.
    // Once the ratio is set, the painter's coordinates are the logical ones.
    QPixmap pixmap(static_cast<int>(side * ratio), static_cast<int>(side * ratio));
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSymbol(painter, name, QRectF(0, 0, side, side), 14, SystemColors::primaryLabel.resolved());
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

// The badge is made without a parent; the tile it is given to adopts it in setIcon.
QWidget* tileIcon(const GlanceTileItem& item)
{
    ModelBadgeFields fields;
    fields.brand = item.brand;
    fields.fallbackText = std::nullopt;
    fields.fallbackSymbol = QStringLiteral("cpu");
    fields.fallbackTint = item.tint;
    fields.size = 34;
    return new ModelBrandBadge(fields);
}

// Empties a layout, nested ones included. Widgets belong to their parent widget and not to the
// layout, so they are deleted apart from the items. That is put off with deleteLater, as one of
// them may be sending the signal that led here, and they are hidden so they aren't drawn
// meanwhile.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        // For a nested layout the item is the layout itself, so this deletes it too, emptied by
        // then.
        delete item;
    }
}

}  // namespace

GlanceView::GlanceView(MonitorStore& store, DashboardEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_store(store), m_environment(environment)
{
    setFixedWidth(glancePanelWidth);
    // The panel holds the focus when it opens, so that the keys reach it, but
    // it is no stop of its own on the way round its controls.
    setFocusPolicy(Qt::ClickFocus);
    // paintEvent fills the whole background itself.
    setAutoFillBackground(false);

    m_pageLayout = new QVBoxLayout(this);
    m_pageLayout->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
    m_pageLayout->setSpacing(0);

    m_overviewPage = new QWidget(this);
    auto* overview = new QVBoxLayout(m_overviewPage);
    overview->setContentsMargins(0, 0, 0, 0);
    overview->setSpacing(pageSpacing);
    overview->addWidget(buildHeader());
    m_body = new QWidget(m_overviewPage);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(pageSpacing);
    overview->addWidget(m_body);
    overview->addWidget(buildFooter());
    m_pageLayout->addWidget(m_overviewPage);

    m_awakePage = new QWidget(this);
    auto* awake = new QVBoxLayout(m_awakePage);
    awake->setContentsMargins(0, 0, 0, 0);
    awake->setSpacing(pageSpacing);
    m_backButton = new StyledButton(ButtonKind::secondary, QStringLiteral("Overview"), QStringLiteral("chevron.left"),
                                    m_awakePage);
    m_backButton->setAccessibleName(QStringLiteral("Back to overview"));
    connect(m_backButton, &QAbstractButton::clicked, this, [this] { setShowsAwakeControls(false); });
    awake->addWidget(m_backButton, 0, Qt::AlignLeft);
    // The environment may return no controls; the page then holds only the back button.
    if (QWidget* controls = m_environment.makeKeepAwakeControls(m_awakePage)) {
        awake->addWidget(controls);
    }
    m_pageLayout->addWidget(m_awakePage);
    m_awakePage->hide();

    // Each of the three signals runs the full refresh. That stays cheap as long as the tiles keep
    // their shape, since rebuildBody then only renews their looks.
    connect(&m_store, &MonitorStore::stateChanged, this, &GlanceView::refreshFromStore);
    connect(&m_store, &MonitorStore::isRefreshingChanged, this, &GlanceView::refreshFromStore);
    connect(&m_store, &MonitorStore::isRefreshingProvidersChanged, this, &GlanceView::refreshFromStore);
    // Keep-awake changes touch a single tile, so they bypass the model and the rest of the body.
    connect(&m_environment, &DashboardEnvironment::keepAwakeChanged, this, &GlanceView::updateKeepAwakeTile);
    connect(&m_environment, &DashboardEnvironment::updatesChanged, this,
            [this] { m_checkForUpdatesAction->setEnabled(m_environment.canCheckForUpdates()); });

    // The relative time in the status line ages while the panel stays open, and
    // a rate window's tile turns to reset; the timer runs only then (see
    // showEvent and hideEvent).
    m_statusLineTimer.setInterval(glanceStatusLineTickMs);
    connect(&m_statusLineTimer, &QTimer::timeout, this, &GlanceView::refreshStatusLine);

    // Comes last because it writes to the status dot, the status line, the refresh button and the
    // menu action, which have to exist by then.
    refreshFromStore();
}

// Also sets the status, refresh and menu members that refreshFromStore and orderTabStops use
// later.
QWidget* GlanceView::buildHeader()
{
    auto* header = new QWidget(m_overviewPage);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    auto* icon = new BrandIcon(28, header);
    auto* shadow = new QGraphicsDropShadowEffect(icon);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.18f));
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 1);
    icon->setGraphicsEffect(shadow);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(
        new TextView(QStringLiteral("Tallyglass"), styleFont(TextStyle::headline), SystemColors::primaryLabel, header));
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(5);
    m_statusDot = new StatusDot(SystemColors::secondaryLabel, 6, false, header);
    m_statusDot->setFixedSize(10, 10);
    statusRow->addWidget(m_statusDot, 0, Qt::AlignVCenter);
    m_statusLine = new TextView({}, styleFont(TextStyle::caption), SystemColors::secondaryLabel, header);
    // Ignoring the text's own width keeps a long status from claiming more room than the row has
    // left.
    m_statusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    statusRow->addWidget(m_statusLine, 1, Qt::AlignVCenter);
    titles->addLayout(statusRow);
    row->addLayout(titles, 1);
    row->addSpacing(4);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    m_refreshButton = StyledButton::icon(QStringLiteral("arrow.clockwise"), 30, header);
    m_refreshButton->setToolTip(QStringLiteral("Refresh now"));
    m_refreshButton->setAccessibleName(QStringLiteral("Refresh provider data"));
    // The click only asks for a refresh. The button is disabled and the spinner shown later, when
    // updateRefreshButton finds the model busy.
    connect(m_refreshButton, &QAbstractButton::clicked, this, [this] { m_environment.refresh(); });
    m_refreshSpinner = new RefreshSpinner(m_refreshButton);
    // The spinner lies over the button outside any layout, so it needs its size set by hand; the
    // button has not been laid out yet, which leaves its size hint to go by.
    m_refreshSpinner->setGeometry(QRect(QPoint(0, 0), m_refreshButton->sizeHint()));
    actions->addWidget(m_refreshButton);

    auto* more = new GlanceCircleButton(QStringLiteral("ellipsis"), 30, 13, header);
    m_moreButton = more;
    more->setToolTip(QStringLiteral("More actions"));
    more->setAccessibleName(QStringLiteral("More actions"));
    m_moreMenu = new QMenu(this);
    // Needs m_moreMenu to be set already, as it adds to that menu.
    buildMoreActionsMenu();
    // popup returns at once instead of waiting for a choice. The menu opens 4 pixels below the
    // button, level with its left edge.
    connect(more, &QAbstractButton::clicked, this,
            [this, more] { m_moreMenu->popup(more->mapToGlobal(QPoint(0, more->height() + 4))); });
    actions->addWidget(more);
    row->addLayout(actions);
    return header;
}

void GlanceView::buildMoreActionsMenu()
{
    m_moreMenu->addAction(QIcon(), QStringLiteral("Settings…"), this, &GlanceView::openDashboardSettings);
    m_moreMenu->addAction(QIcon(), QStringLiteral("Setup Assistant…"), this,
                          [this] { openDashboard(QString::fromLatin1(glance_routes::overview), true); });
    m_openRouterActivityAction =
        m_moreMenu->addAction(QIcon(), QStringLiteral("Open OpenRouter Activity"), this, [this] {
            // An invalid address is dropped without a message.
            const QUrl url = openRouterWebPage(QStringLiteral("/activity"));
            if (url.isValid()) {
                m_environment.openURL(url);
            }
        });
    m_moreMenu->addSeparator();
    m_moreMenu->addAction(QIcon(), escapeMnemonics(QStringLiteral("About & Support")), this,
                          [this] { openRoute(QString::fromLatin1(glance_routes::aboutSettings)); });
    m_checkForUpdatesAction = m_moreMenu->addAction(QIcon(), QStringLiteral("Check for Updates…"), this,
                                                    [this] { m_environment.checkForUpdates(); });
    m_checkForUpdatesAction->setEnabled(m_environment.canCheckForUpdates());
    m_moreMenu->addAction(QIcon(), QStringLiteral("Quit Tallyglass"), this, [this] { m_environment.quit(); });

    // Matched to the actions by position, with the null standing for the separator at index 3. An
    // action added or moved above needs the same change here, or the symbols after it shift to the
    // wrong entries.
    const char* symbols[] = {"gearshape",   "slider.horizontal.3", "globe", nullptr,
                             "info.circle", "arrow.down.circle",   "power"};
    const QList<QAction*> actions = m_moreMenu->actions();
    for (qsizetype i = 0; i < actions.size() && i < qsizetype(std::size(symbols)); ++i) {
        if (symbols[i] != nullptr) {
            actions[i]->setProperty(symbolProperty, QString::fromLatin1(symbols[i]));
        }
    }
    paintMenuIcons();
    // The icons are drawn in the text colour of the appearance in force.
    connect(&Appearance::instance(), &Appearance::changed, this, &GlanceView::paintMenuIcons);
}

// Runs once when the menu is built and again at each change of appearance. The separator carries
// no symbol property, which reads as an empty string, and is passed over.
void GlanceView::paintMenuIcons()
{
    for (QAction* action : m_moreMenu->actions()) {
        const QByteArray symbol = action->property(symbolProperty).toString().toUtf8();
        if (!symbol.isEmpty()) {
            action->setIcon(symbolIcon(std::string_view(symbol.constData(), static_cast<std::size_t>(symbol.size()))));
        }
    }
}

QWidget* GlanceView::buildFooter()
{
    auto* footer = new QWidget(m_overviewPage);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_openDashboardButton = new StyledButton(ButtonKind::primary, QStringLiteral("Open Dashboard"),
                                             QStringLiteral("rectangle.grid.2x2.fill"), footer);
    m_openDashboardButton->setFullWidth(true);
    // Ctrl+D acts as a click on this button, so both take the same path.
    m_openDashboardButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    // The dashboard keeps the section it showed last.
    connect(m_openDashboardButton, &QAbstractButton::clicked, this, &GlanceView::showDashboard);
    row->addWidget(m_openDashboardButton, 1);
    m_settingsButton = new GlanceSettingsGearIcon(36, footer);
    m_settingsButton->setAccessibleName(QStringLiteral("Open Settings"));
    m_settingsButton->setToolTip(QStringLiteral("Settings"));
    connect(m_settingsButton, &QAbstractButton::clicked, this, &GlanceView::openDashboardSettings);
    row->addWidget(m_settingsButton, 0, Qt::AlignVCenter);
    return footer;
}

// Sets m_setupButton, which orderTabStops reads. The caller puts the card into the layout and
// clears both pointers before the next rebuild.
QWidget* GlanceView::buildSetupPrompt()
{
    auto* prompt = new SetupPromptCard(m_body);
    auto* column = new QVBoxLayout(prompt);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(new IconChip(QStringLiteral("square.stack.3d.up.fill"), Brand::accent, 38, true, prompt), 0,
                      Qt::AlignLeft);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(new TextView(QStringLiteral("Choose your providers"), styleFont(TextStyle::headline),
                                  SystemColors::primaryLabel, prompt));
    auto* message = new TextView(
        QStringLiteral("Select OpenRouter, GPT/Codex, Claude, Gemini / Antigravity, or DeepSeek to display here."),
        styleFont(TextStyle::callout), SystemColors::secondaryLabel, prompt);
    // Wrapped text makes the card's height depend on its width, a case sizeHint asks the page
    // layout about.
    message->setWrapping(true);
    texts->addWidget(message);
    column->addLayout(texts);
    m_setupButton = new StyledButton(ButtonKind::primary, QStringLiteral("Set Up Tallyglass"), prompt);
    connect(m_setupButton, &QAbstractButton::clicked, this,
            [this] { openDashboard(QString::fromLatin1(glance_routes::overview), true); });
    column->addWidget(m_setupButton, 0, Qt::AlignLeft);
    return prompt;
}

// Takes effect at once: the panel is filled again from what the new reader returns.
void GlanceView::setInputReader(InputReader reader)
{
    m_readInput = std::move(reader);
    refreshFromStore();
}

void GlanceView::refreshFromStore()
{
    // The model is replaced before anything else, since every step below reads it.
    m_model = glanceModel(m_readInput(m_store));
    m_statusDot->setColor(m_model.dotColor);
    m_statusDot->setPulses(m_model.dotPulses);
    m_openRouterActivityAction->setVisible(m_model.showsOpenRouterActivity);
    updateRefreshButton();
    rebuildBody();
    showStatusLine();
}

// Called by the timer and when the panel is shown. While no rate window has ended only the text is
// renewed, so a tick leaves the tiles alone.
void GlanceView::refreshStatusLine()
{
    // The store changes only at a refresh; a window that ends in between is
    // caught here, at the status line's own tick, so no timer of its own runs.
    if (m_model.hasRateWindowEnded(m_store.now())) {
        refreshFromStore();
    } else {
        showStatusLine();
    }
}

void GlanceView::showStatusLine()
{
    // The text is worked out from the model and the present time, so its age moves on without a
    // new model.
    m_statusLine->setText(m_model.statusLine(m_store.now()));
}

void GlanceView::updateRefreshButton()
{
    // Qt moves the focus away from a widget that is disabled while it has it, so a keyboard user
    // would lose their place at each refresh.
    setEnabledKeepingFocus(*m_refreshButton, !m_model.isRefreshBusy);
    // RefreshSpinner is declared in this file alone, so the member is held as a base pointer and
    // cast back here.
    static_cast<RefreshSpinner*>(m_refreshSpinner)->setSpinning(m_model.isRefreshBusy);
}

// Brings the body in line with the model in three steps: tiles and prompt, then the notice, then
// the keep-awake tile. Tiles are kept where possible, which spares their focus and a hover fade
// under way.
void GlanceView::rebuildBody()
{
    std::vector<QString> ids;
    ids.reserve(m_model.tiles.size());
    for (const GlanceTileItem& item : m_model.tiles) {
        ids.push_back(item.id);
    }
    // The ids are compared in order, so the same providers in another order count as a new shape.
    // The flag makes the first call build.
    const bool sameShape =
        m_bodyBuilt && m_bodyShowsSetup == m_model.showsSetupPrompt && ids == m_tileIDs && m_columns == m_model.columns;
    FocusPlace place;
    if (sameShape) {
        // Equal ids mean that index i is the same item in both lists. m_tiles sets the bound
        // because it stays empty while the setup prompt is up. Icon and click target stay as
        // built, so an item that changes either needs a new id to show it.
        for (std::size_t i = 0; i < m_tiles.size(); ++i) {
            m_tiles[i]->setLook(glanceTileLook(m_model.tiles[i]));
        }
    } else {
        // A tile set changed under the keys (a provider found or gone) keeps
        // them at their place among the tiles, rather than let them fall to
        // the footer's next button with the old tiles.
        place = FocusPlace::take(*m_body, *this);
        clearLayout(m_bodyLayout);
        // clearLayout has queued these widgets for deletion, so no pointer to them may remain.
        // Resetting m_shownNotice makes the notice step below build its banner again.
        m_tiles.clear();
        m_notice = nullptr;
        m_shownNotice.reset();
        m_setupPrompt = nullptr;
        m_setupButton = nullptr;
        m_keepAwakeTile = nullptr;

        // Starts in the inactive look; the call at the end of this method puts in the real state
        // before the panel is painted.
        const KeepAwakeTileModel awake = keepAwakeTileModel(false, {});
        m_keepAwakeTile = new GlanceSquareTileButton(
            awake.look, new IconChip(awake.iconSymbol, Brand::amber, 34, awake.iconFilled), m_body);
        m_keepAwakeIconFilled = awake.iconFilled;
        connect(m_keepAwakeTile, &QAbstractButton::clicked, this, [this] { setShowsAwakeControls(true); });

        if (m_model.showsSetupPrompt) {
            m_setupPrompt = buildSetupPrompt();
            m_bodyLayout->addWidget(m_setupPrompt);
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            // Overrides the height of 108 from the tile's constructor and fixes the width too, as
            // no grid column sets it here.
            m_keepAwakeTile->setFixedSize(setupKeepAwakeTileSide, setupKeepAwakeTileSide);
            row->addWidget(m_keepAwakeTile);
            row->addStretch(1);
            m_bodyLayout->addLayout(row);
        } else {
            auto* grid = new QGridLayout;
            grid->setHorizontalSpacing(gridSpacing);
            grid->setVerticalSpacing(gridSpacing);
            // Equal stretch gives the columns equal shares of the width.
            for (int column = 0; column < m_model.columns; ++column) {
                grid->setColumnStretch(column, 1);
                grid->setColumnMinimumWidth(column, 10);
            }
            int cell = 0;
            for (const GlanceTileItem& item : m_model.tiles) {
                auto* tile = new GlanceSquareTileButton(glanceTileLook(item), tileIcon(item), m_body);
                // Copied because item refers into m_model, which the next refresh replaces while
                // the tile lives on.
                const QString route = item.targetSection;
                connect(tile, &QAbstractButton::clicked, this, [this, route] { openRoute(route); });
                // Cells fill row by row: with 2 columns, cell 3 lands in row 1, column 1.
                grid->addWidget(tile, cell / m_model.columns, cell % m_model.columns);
                m_tiles.push_back(tile);
                ++cell;
            }
            // The keep-awake tile takes the cell after the last item; after 4 items in 2 columns
            // that is row 2, column 0.
            grid->addWidget(m_keepAwakeTile, cell / m_model.columns, cell % m_model.columns);
            m_bodyLayout->addLayout(grid);
        }
        m_bodyShowsSetup = m_model.showsSetupPrompt;
        m_tileIDs = std::move(ids);
        m_columns = m_model.columns;
        m_bodyBuilt = true;
        // Needs the new tiles and the setup button in their members, so it comes after both
        // branches.
        orderTabStops();
        place.restore(*m_body);
    }

    // The notice is compared apart from the tiles, so that a new message doesn't rebuild the grid.
    // It is added last to the body and thus sits below the tiles or the prompt.
    if (m_model.notice != m_shownNotice) {
        if (m_notice != nullptr) {
            m_bodyLayout->removeWidget(m_notice);
            // Until the event loop deletes it, a banner left visible would be
            // drawn over its replacement.
            m_notice->hide();
            m_notice->deleteLater();
            m_notice = nullptr;
        }
        if (m_model.notice) {
            m_notice =
                new InsightBanner(m_model.notice->text, m_model.notice->systemImage, m_model.notice->color, m_body);
            m_bodyLayout->addWidget(m_notice);
        }
        m_shownNotice = m_model.notice;
    }
    // Both paths end here, so a newly made tile gets its live state in the same pass.
    updateKeepAwakeTile();
}

// Tab goes as the eye reads: the header's buttons, the prompt or the tiles,
// then the footer; the body is built after the footer, so left alone its
// controls would come last.
void GlanceView::orderTabStops()
{
    // The back button is left out, as it belongs to the other page.
    std::vector<QWidget*> order{m_refreshButton, m_moreButton};
    if (m_setupButton != nullptr) {
        order.push_back(m_setupButton);
    }
    order.insert(order.end(), m_tiles.begin(), m_tiles.end());
    order.push_back(m_keepAwakeTile);
    order.push_back(m_openDashboardButton);
    order.push_back(m_settingsButton);
    // Each call places the second widget right after the first, so the pairs have to be set from
    // front to back for the chain to hold.
    for (std::size_t i = 1; i < order.size(); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

// The null check covers a call that comes before rebuildBody has made the tile.
void GlanceView::updateKeepAwakeTile()
{
    if (m_keepAwakeTile == nullptr) {
        return;
    }
    const std::optional<QString> countdown = m_environment.keepAwakeCountdownText();
    const KeepAwakeTileModel awake =
        keepAwakeTileModel(m_environment.keepAwakeIsActive(), countdown.value_or(QString()));
    // The icon widget is replaced only when its filled state flips; a new countdown text alone
    // leaves it in place.
    if (awake.iconFilled != m_keepAwakeIconFilled) {
        m_keepAwakeTile->setIcon(new IconChip(awake.iconSymbol, Brand::amber, 34, awake.iconFilled));
        m_keepAwakeIconFilled = awake.iconFilled;
    }
    m_keepAwakeTile->setLook(awake.look);
}

// Swaps the two pages, moves the focus if the leaving page held it, and tells the host. Asking for
// the page already shown does nothing, so pageChanged is sent only for a real switch.
void GlanceView::setShowsAwakeControls(bool shows)
{
    if (shows == m_showsAwakeControls) {
        return;
    }
    m_showsAwakeControls = shows;
    QWidget* leaving = shows ? m_overviewPage : m_awakePage;
    // Read before the page is hidden, because hiding a focused widget makes Qt move the focus
    // elsewhere.
    const QWidget* focused = focusWidget();
    const bool focusLeaves = focused != nullptr && leaving->isAncestorOf(focused);
    // Hide before showing, so that the layout never holds both pages at once.
    leaving->hide();
    (shows ? m_awakePage : m_overviewPage)->show();
    // Whoever went by the keyboard lands on the control that leads back: the
    // back button, or the keep-awake tile that opened the page. Otherwise the
    // panel keeps the focus, so that Escape still reaches it.
    if (isVisible()) {
        QWidget* next = shows ? static_cast<QWidget*>(m_backButton) : m_keepAwakeTile;
        // If the panel itself has the focus, neither branch applies and it keeps it.
        if (focusLeaves && next != nullptr) {
            next->setFocus(Qt::TabFocusReason);
        } else if (focused == nullptr || focusLeaves) {
            setFocus(Qt::OtherFocusReason);
        }
    }
    // The host fits the window to the new page's height.
    updateGeometry();
    emit pageChanged();
}

// Leaves its wishes in the store before the dashboard is asked for, so that they are there when it
// is shown. Without a section the store's request is left as it was; the setup prompt and the
// Setup Assistant entry pass a section and ask for the assistant too.
void GlanceView::openDashboard(const std::optional<QString>& sectionRawValue, bool openSetup)
{
    if (sectionRawValue) {
        m_store.setRequestedDashboardSectionRawValue(sectionRawValue->toStdString());
    }
    if (openSetup) {
        m_store.openSetupAssistant();
    }
    showDashboard();
}

void GlanceView::openDashboardSettings()
{
    openRoute(QString::fromLatin1(glance_routes::generalSettings));
}

// Tiles, the gear and two menu entries go through here, none of which opens the assistant.
void GlanceView::openRoute(const QString& route)
{
    openDashboard(route, false);
}

// The signal goes first, so that a directly connected receiver has done its part by the time the
// application is activated.
void GlanceView::showDashboard()
{
    emit dashboardRequested();
    m_environment.activateApplication();
}

// Layouts skip hidden widgets, so this measures whichever page is up; that is why a page switch
// has to be followed by a new look at the size.
QSize GlanceView::sizeHint() const
{
    // The width is fixed; the height follows the page's content at that width.
    const int height = m_pageLayout->hasHeightForWidth() ? m_pageLayout->totalHeightForWidth(glancePanelWidth)
                                                         : m_pageLayout->totalSizeHint().height();
    return {glancePanelWidth, height};
}

void GlanceView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Brand::canvasFill.resolved());
}

void GlanceView::keyPressEvent(QKeyEvent* event)
{
    // Escape leaves the keep-awake page; on the overview it goes on to the
    // window holding the panel, which closes as a popup does.
    if (event->key() == Qt::Key_Escape && m_showsAwakeControls) {
        setShowsAwakeControls(false);
        // An accepted key goes no further, so one press of Escape leaves the page without also
        // closing the window.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GlanceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The timer stood still while the panel was hidden, so the text is brought up to date at once
    // instead of at the first tick.
    refreshStatusLine();
    m_statusLineTimer.start();
}

void GlanceView::hideEvent(QHideEvent* event)
{
    // A hidden panel needs no ticks; the store's signals still reach it and keep its model
    // current.
    m_statusLineTimer.stop();
    QWidget::hideEvent(event);
}

// Tells whether the arc is moving, not whether a refresh runs: in a closed panel it is false even
// during one.
bool GlanceView::isRefreshSpinnerTurning() const
{
    return static_cast<const RefreshSpinner*>(m_refreshSpinner)->isTurning();
}

}  // namespace tallyglass
