/*
 * Builds the frame around a page's cards and decides when a page redraws after a store change.
 * DashboardPage lays its parts out once; later store changes go through update(), which shows or
 * hides them from a model computed from the store. The signals reach update() through
 * redrawWhenInSight(), whose HeldRedraw runs it at once or, under a parked ancestor, keeps it
 * waiting. A held redraw runs from release(), reached by the ancestor's Show event or by
 * redrawWhileParked(). Parking is a property on the page widget, found by walking up the parents.
 */
#include "ui/dashboard/DashboardPage.hpp"

#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "store/MonitorStore.hpp"
#include "ui/dashboard/DashboardViewModels.hpp"
#include "ui/design/BrandBadges.hpp"
#include "ui/design/BrandMarks.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

// A dynamic property, so any QWidget can be parked; a widget that never had it set reads as false.
constexpr const char* parkedProperty = "tallyglassParkedPage";

// The page `widget` is, or is inside, that the dashboard keeps out of sight.
QWidget* parkedAncestor(const QWidget* widget)
{
    // The walk starts at the widget itself, so a parked page counts as inside itself, and the
    // nearest parked ancestor wins.
    for (; widget != nullptr; widget = widget->parentWidget()) {
        if (widget->property(parkedProperty).toBool()) {
            return const_cast<QWidget*>(widget);
        }
    }
    return nullptr;
}

// Lets heldRedraws() find these objects by name among a page's descendants.
constexpr const char* heldRedrawName = "tallyglassHeldRedraw";

// Holds back one page's redraw while the page is parked and runs it once the
// page is shown again, or earlier when the dashboard brings the parked page
// up to date while it is idle.
class HeldRedraw final : public QObject {
public:
    // Being a child of the page, the object is deleted with it, so the plain page pointer does not
    // outlive its target.
    HeldRedraw(QWidget* page, std::function<void()> redraw) : QObject(page), m_page(page), m_redraw(std::move(redraw))
    {
        setObjectName(QLatin1String(heldRedrawName));
    }

    void request()
    {
        QWidget* parked = parkedAncestor(m_page);
        if (parked == nullptr) {
            m_redraw();
            return;
        }
        // Further requests under the same parked page fall through here: three store changes while
        // parked install one filter, send one event and end in one redraw. If the page has moved
        // under another parked page, the filter moves along.
        if (m_waitingOn != parked) {
            if (m_waitingOn) {
                m_waitingOn->removeEventFilter(this);
            }
            // Set before the event goes out, because sendEvent() delivers it synchronously and a
            // receiver that asks holdsRedraw() must already get true.
            m_waitingOn = parked;
            parked->installEventFilter(this);
            // The page's keeper may bring it up to date before it is shown.
            QEvent held(parkedPageHeldRedrawEvent());
            QCoreApplication::sendEvent(parked, &held);
        }
    }

    [[nodiscard]] bool isHeld() const { return m_waitingOn != nullptr; }

    void release()
    {
        if (m_waitingOn) {
            m_waitingOn->removeEventFilter(this);
            // Cleared before the redraw runs, so that a request made during the redraw counts as a
            // new one and can be held again.
            m_waitingOn = nullptr;
            m_redraw();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The parked flag must be cleared before the page is shown. If it is still set when the
        // Show event arrives, the redraw stays held until a later Show or redrawWhileParked(). The
        // filter runs ahead of the page's own handling, so the redraw comes before its
        // showEvent(), and the event is passed on.
        if (watched == m_waitingOn && event->type() == QEvent::Show && !isInParkedPage(m_page)) {
            release();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_page;
    std::function<void()> m_redraw;
    QPointer<QWidget> m_waitingOn;
};

// The redraws inside `page` that wait for it to be shown.
std::vector<QPointer<HeldRedraw>> heldRedraws(const QWidget* page)
{
    // Guarded pointers, since running one redraw may delete widgets that own others in the list.
    // The search is recursive and so covers cards nested inside the page as well.
    std::vector<QPointer<HeldRedraw>> held;
    for (QObject* child : page->findChildren<QObject*>(QLatin1String(heldRedrawName))) {
        if (auto* redraw = dynamic_cast<HeldRedraw*>(child); redraw != nullptr && redraw->isHeld()) {
            held.emplace_back(redraw);
        }
    }
    return held;
}

PageScaffoldInputs scaffoldInputs(const MonitorStore& store)
{
    PageScaffoldInputs inputs;
    inputs.openRouterEnabled = store.state().configuration.openRouterEnabled();
    inputs.hasStoredKey = store.state().profile.hasStoredKey;
    if (const auto& snapshot = store.latestSnapshot()) {
        inputs.latestKeyLabel = snapshot->keyLabel;
    }
    inputs.persistenceMessage = store.persistenceMessage();
    inputs.settingsMessage = store.settingsMessage();
    return inputs;
}

}  // namespace

SetupCallout::SetupCallout(MonitorStore& store, QWidget* parent) : CardSurface(22, 20, parent)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    ModelBadgeFields badge;
    badge.brand = ModelBrand::openrouter;
    badge.fallbackSymbol = QStringLiteral("cpu");
    badge.fallbackTint = Brand::instrument;
    badge.size = 44;
    layout->addWidget(new ModelBrandBadge(badge, row), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* title = new TextView(QStringLiteral("Connect your OpenRouter account"), styleFont(TextStyle::headline));
    title->setMinimumScaleFactor(0.75);
    titleRow->addWidget(title);
    titleRow->addWidget(new OpenRouterSourceBadge);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto* message = new TextView(QStringLiteral("Add an API key to see your balance, spend and model activity. Keys "
                                                "are validated, then stored in your system keyring."),
                                 styleFont(TextStyle::callout), SystemColors::secondaryLabel);
    message->setWrapping(true);
    texts->addWidget(message);
    layout->addLayout(texts, 1);
    layout->addSpacing(12);

    auto* button = new StyledButton(ButtonKind::primary, QStringLiteral("Add API Key"), row);
    layout->addWidget(button, 0, Qt::AlignVCenter);
    m_button = button;
    // The button leaves a route in the store instead of navigating itself; the window's navigator
    // picks it up. The store is captured by reference and must outlive the callout.
    connect(button, &QAbstractButton::clicked, this,
            [&store] { store.setRequestedDashboardSectionRawValue(std::string{"settings:providers"}); });
    setContent(row);
}

DashboardPage::DashboardPage(MonitorStore& store, DashboardSection section, std::optional<Instant> lastUpdatedAt,
                             bool isCached, QWidget* content, QWidget* parent)
    : QScrollArea(parent), m_store(store), m_section(std::move(section))
{
    setObjectName(QStringLiteral("dashboardPage"));
    ringInsideOnFocus(this);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);

    auto* canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->setSpacing(0);
    m_column = new QWidget(canvas);
    m_column->setMaximumWidth(pageColumnMaximumWidth);
    // The column has the only stretch factor, so it takes the full width up to its maximum, and
    // the two spacers share what is left. In a canvas 1400 wide the column gets 1120 and each side
    // 140.
    centring->addStretch(0);
    centring->addWidget(m_column, 1);
    centring->addStretch(0);

    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(28, 12, 28, 32);
    m_columnLayout->setSpacing(20);

    // Title and subtitle are taken from this model once; update() computes the model again but
    // leaves both texts alone.
    const auto model = pageScaffoldModel(m_section, scaffoldInputs(store));

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->setContentsMargins(0, 0, 0, 4);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = new TextView(model.title, systemFont(30, FontWeight::bold));
    m_title->setAccessibleDescription(QStringLiteral("header"));
    m_title->setMinimumScaleFactor(0.7);
    m_subtitle = new TextView(model.subtitle, styleFont(TextStyle::title3), SystemColors::secondaryLabel);
    m_subtitle->setWrapping(true);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    header->addSpacing(12);
    m_sourceBadge = new OpenRouterSourceBadge;
    m_samplePill = new StatusPill(QStringLiteral("Sample data"), Brand::violet, QStringLiteral("sparkles"));
    m_chip = new FreshnessChip(lastUpdatedAt, isCached, [&store] { return store.now(); });
    for (QWidget* trailing :
         {static_cast<QWidget*>(m_sourceBadge), static_cast<QWidget*>(m_samplePill), static_cast<QWidget*>(m_chip)}) {
        header->addWidget(trailing, 0, Qt::AlignTop);
    }
    m_columnLayout->addLayout(header);

    m_banner = new InsightBanner(QString{}, QStringLiteral("externaldrive.badge.exclamationmark"), Brand::warning);
    m_columnLayout->addWidget(m_banner);
    m_callout = new SetupCallout(store);
    m_columnLayout->addWidget(m_callout);
    // Without content the page is the bare scaffold.
    if (content != nullptr) {
        m_columnLayout->addWidget(content);
    }
    // Takes up the spare height, so that a short page keeps its cards at the top.
    m_columnLayout->addStretch(1);
    setWidget(canvas);

    // Both signals share one held redraw, so a state change and a new persistence message while
    // parked cost a single update().
    const auto redraw = redrawWhenInSight(this, [this] { update(); });
    connect(&store, &MonitorStore::stateChanged, this, redraw);
    connect(&store, &MonitorStore::persistenceMessageChanged, this, redraw);
    // Called directly and not through the wrapper, so the parts have the right visibility even
    // when the page is built inside a parked parent.
    update();
}

void DashboardPage::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // A kept page shown again tells the data's age as of now, not as of its
    // chip's last half-minute tick.
    m_chip->tick();
    // Before the page is first shown its column is sized from unpolished
    // minimum heights, taller than the column turns out; nothing asks the scroll
    // area again afterwards, so the page would keep a scroll bar over content
    // that fits. Sizing the column once more from the shown state settles it.
    setWidgetResizable(true);
}

void DashboardPage::setFreshness(std::optional<Instant> lastUpdatedAt, bool isCached, bool awaitsReading)
{
    // Waiting counts only without a date: with a date the chip gets false here even if a reading
    // is on its way.
    m_chip->setState(lastUpdatedAt, isCached, awaitsReading && !lastUpdatedAt);
}

void DashboardPage::update()
{
    const auto model = pageScaffoldModel(m_section, scaffoldInputs(m_store));
    m_sourceBadge->setVisible(model.showsSourceBadge);
    m_samplePill->setVisible(model.showsSamplePill);
    m_banner->setVisible(model.banner.has_value());
    // Without a banner the old text stays in the hidden view and is replaced before the banner
    // shows again.
    if (model.banner) {
        m_banner->textView()->setText(*model.banner);
        m_banner->setAccessibleName(*model.banner);
    }
    m_callout->setVisible(model.showsSetupCallout);
}

void setPageParked(QWidget* page, bool parked)
{
    // Sets the flag and nothing more: hiding, showing and running held redraws are left to the
    // caller.
    page->setProperty(parkedProperty, parked);
}

bool isInParkedPage(const QWidget* widget)
{
    return parkedAncestor(widget) != nullptr;
}

QEvent::Type parkedPageHeldRedrawEvent()
{
    // Registered on the first call and kept, so that sender and receiver compare against the same
    // number.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool holdsRedraw(const QWidget* page)
{
    return !heldRedraws(page).empty();
}

void redrawWhileParked(QWidget* page)
{
    // Each runs as it would when the page is shown; one may take widgets
    // with later ones away.
    for (const QPointer<HeldRedraw>& redraw : heldRedraws(page)) {
        // A released redraw is no longer held, but its page is still parked, so the next store
        // change holds it anew and sends the event again.
        if (redraw) {
            redraw->release();
        }
    }
}

std::function<void()> redrawWhenInSight(QWidget* page, std::function<void()> redraw)
{
    auto* held = new HeldRedraw(page, std::move(redraw));
    // The closure may outlive the page, for example inside a signal connection; the guarded
    // pointer turns such a late call into nothing.
    return [held = QPointer<HeldRedraw>(held)] {
        if (held) {
            held->request();
        }
    };
}

QWidget* makeEmptyPage(MonitorStore& store, const DashboardSection& section, QWidget* parent)
{
    if (section.isSettings()) {
        return new QWidget(parent);
    }
    // No date is known here, and the cached flag reflects the connection at the time of building;
    // it changes later only through setFreshness().
    return new DashboardPage(store, section, std::nullopt,
                             dataIsCachedState(store.connectionState(), store.lastRefreshFailed()), new QWidget,
                             parent);
}

}  // namespace tallyglass
