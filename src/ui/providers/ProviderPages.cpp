/*
 * Builds the dashboard pages for provider usage: one with a detail card per active provider, one
 * for a single provider. Each page body copies what it needs from the store into a plain input
 * struct, then makes its widgets from that copy, so the cards of one build agree with each other.
 * Store signals lead back to rebuild(), which replaces the content widget whole and puts the
 * keyboard focus back. The factories at the end create the body first, then the page around it,
 * then call attach() so that later rebuilds can report freshness to the page.
 */
#include "ui/providers/ProviderPages.hpp"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "store/MonitorStore.hpp"
#include "ui/dashboard/DashboardPage.hpp"
#include "ui/design/BrandBadges.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/FocusKeeping.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/Typography.hpp"
#include "ui/providers/InsightCards.hpp"
#include "ui/providers/ProviderCards.hpp"

namespace tallyglass {

namespace {

constexpr const char* providersSettingsRoute = "settings:providers";

// The clock holds a reference to the store, so the store must outlive whatever keeps the returned
// function. It asks for the time at each call; a copied Instant would leave the countdowns
// standing still.
CardClock storeClock(const MonitorStore& store)
{
    return [&store] { return store.now(); };
}

// An override that is not set counts as no key.
bool hasStoredDeepSeekKey(const MonitorStore& store)
{
    return store.state().configuration.hasStoredDeepSeekKeyOverride.value_or(false);
}

// The returned callback keeps a reference to the store and nothing of the page, so it stays usable
// across rebuilds for as long as the store lives.
std::function<void()> openProvidersSettings(MonitorStore& store)
{
    return [&store] { store.setRequestedDashboardSectionRawValue(std::string{providersSettingsRoute}); };
}

// Swaps the old content for a new, empty one in `layout`.
QWidget* freshContent(QVBoxLayout* layout, QPointer<QWidget>& content)
{
    if (content) {
        // deleteLater() keeps the old widgets alive until control is back in the event loop, since
        // a handler of one of them may still be running. Hiding them at once keeps old and new
        // content from showing together, and a hidden widget takes no room in the layout.
        content->hide();
        content->deleteLater();
    }
    // `content` is the caller's member taken by reference, so from here on it points at the new
    // widget. addWidget() then gives that widget its parent and with it its owner.
    content = new QWidget;
    layout->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    return content;
}

}  // namespace

bool ProvidersPageInput::isUnavailable() const
{
    // An empty list is not a failure, so it gives false. With two snapshots, one capture time
    // between them is enough for false; true needs both to lack one.
    return !snapshots.empty() && !latestCapturedAt(snapshots);
}

ProvidersPageInput ProvidersPageInput::from(const MonitorStore& store)
{
    ProvidersPageInput input;
    input.snapshots = store.activeProviderSnapshots();
    input.awaitingReading = store.providersAwaitingReading();
    input.formatter = store.moneyFormatter();
    input.now = store.now();
    input.dataCapturedAt = store.latestProviderDataCapturedAt();
    return input;
}

SingleProviderPageInput SingleProviderPageInput::from(const MonitorStore& store, LLMProviderKind provider)
{
    SingleProviderPageInput input;
    input.provider = provider;
    input.now = store.now();
    input.formatter = store.moneyFormatter();
    input.isRefreshingProviders = store.isRefreshingProviders();
    input.deepSeekHistory = store.state().deepSeekBalanceHistory;
    input.quotaHistory = store.state().providerQuotaHistory;
    input.hasDeepSeekKey = hasStoredDeepSeekKey(store);
    input.awaitsReading = store.awaitsProviderReading(provider);
    // Both conditions matter: a disabled provider gives false, and so does an enabled one whose
    // reading has yet to come. lastUpdatedAt() and isUnavailable() rest on this flag.
    input.isStoredReading = store.isProviderEnabled(provider) && !input.awaitsReading;
    bool found = false;
    for (ProviderUsageSnapshot& snapshot : store.activeProviderSnapshots()) {
        if (snapshot.provider == provider) {
            // The element is moved from, so the loop ends here without looking at it again.
            input.snapshot = std::move(snapshot);
            found = true;
            break;
        }
    }
    // The provider is not among the active ones. The placeholder gets the detection result if
    // there is one, and the same `now` as the rest of the input.
    if (!found) {
        std::optional<ProviderDetectionResult> detection;
        if (const auto it = store.detectedProviders().find(provider); it != store.detectedProviders().end()) {
            detection = it->second;
        }
        input.snapshot = placeholderProviderSnapshot(provider, detection, input.now);
    }
    return input;
}

std::optional<Instant> SingleProviderPageInput::lastUpdatedAt() const
{
    return isStoredReading ? readingTime(snapshot) : std::nullopt;
}

// Read together with lastUpdatedAt() this gives three cases: a placeholder has no time and is not
// unavailable, a stored reading with data has a time, and a stored reading without data has no
// time and is unavailable.
bool SingleProviderPageInput::isUnavailable() const
{
    return isStoredReading && !readingTime(snapshot);
}

// --- All providers ---

ProvidersPageBody::ProvidersPageBody(MonitorStore& store, QWidget* parent)
    : QWidget(parent), m_store(store), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    const auto redraw = redrawWhenInSight(this, [this] { rebuild(); });
    connect(&store, &MonitorStore::stateChanged, this, redraw);
    connect(&store, &MonitorStore::detectedProvidersChanged, this, redraw);
    // Called directly and not through `redraw`, so that input() is filled when the constructor
    // returns; makeProvidersPage() reads it right after.
    rebuild();
}

// The first rebuild() ran before there was a page to tell, so its freshness is handed over here.
// `page` must not be null.
void ProvidersPageBody::attach(DashboardPage* page)
{
    m_page = page;
    m_page->setFreshness(m_input.lastUpdatedAt(), m_input.isUnavailable(), !m_input.awaitingReading.empty());
}

void ProvidersPageBody::rebuild()
{
    m_input = ProvidersPageInput::from(m_store);
    if (m_page) {
        m_page->setFreshness(m_input.lastUpdatedAt(), m_input.isUnavailable(), !m_input.awaitingReading.empty());
    }
    // The keys stay at their place in the page as it is built anew, rather
    // than fall to the sidebar with the old content.
    const FocusPlace place = m_content ? FocusPlace::take(*m_content, *this) : FocusPlace{};
    // This hides the old content, which makes Qt move the focus off it, so the focus place has to
    // be taken before this call.
    QWidget* content = freshContent(m_layout, m_content);
    auto* column = static_cast<QVBoxLayout*>(content->layout());
    // The old buttons live on until their deferred deletion, so these pointers would not turn null
    // by themselves yet. With provider cards shown, scanButton() and openSettingsButton() must
    // give null.
    m_scan = nullptr;
    m_openSettings = nullptr;

    if (!m_input.snapshots.empty()) {
        for (const ProviderUsageSnapshot& snapshot : m_input.snapshots) {
            column->addWidget(new ProviderDetailCard(snapshot, m_input.formatter, storeClock(m_store),
                                                     openProvidersSettings(m_store),
                                                     m_input.awaitingReading.contains(snapshot.provider)));
        }
        column->addStretch(1);
        // Restoring comes after the cards are added, as the place is looked up in the new content.
        place.restore(*content);
        return;
    }

    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* scan = new StyledButton(ButtonKind::primary, QStringLiteral("Scan Apps & CLIs"));
    auto* settings = new StyledButton(ButtonKind::secondary, QStringLiteral("Open Settings…"));
    row->addWidget(scan);
    row->addWidget(settings);
    m_scan = scan;
    m_openSettings = settings;
    // A local pointer lets the click handler capture the store without capturing this body.
    MonitorStore* store = &m_store;
    // The scan belongs to the store: it runs to its end even when the page goes.
    connect(scan, &QAbstractButton::clicked, store,
            [store] { QCoro::connect(store->scanInstalledProvidersAndRefresh(), store, [] {}); });
    connect(settings, &QAbstractButton::clicked, this, openProvidersSettings(m_store));

    auto* holder = new QWidget;
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    stack->addWidget(new EmptyStateView(
        QStringLiteral("square.stack.3d.up"), QStringLiteral("No active providers"),
        QStringLiteral("Enable GPT/Codex, Claude, Gemini / Antigravity, or DeepSeek in Settings → Providers, or "
                       "scan for installed Desktop apps and CLIs."),
        Brand::sky, actions));
    column->addWidget(card(holder, 22, 20));
    column->addStretch(1);
    place.restore(*content);
}

// --- One provider ---

SingleProviderPageBody::SingleProviderPageBody(MonitorStore& store, LLMProviderKind provider, QWidget* parent)
    : QWidget(parent), m_store(store), m_provider(provider), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    const auto redraw = redrawWhenInSight(this, [this] { rebuild(); });
    connect(&store, &MonitorStore::stateChanged, this, redraw);
    connect(&store, &MonitorStore::detectedProvidersChanged, this, redraw);
    // A change of the refreshing state touches one button, so it skips the full rebuild.
    connect(&store, &MonitorStore::isRefreshingProvidersChanged, this, &SingleProviderPageBody::updateRefreshButton);
    rebuild();
}

void SingleProviderPageBody::attach(DashboardPage* page)
{
    m_page = page;
    showFreshness();
}

// Uses m_page unchecked: attach() sets it just before the call, and rebuild() tests it first.
void SingleProviderPageBody::showFreshness()
{
    // A stored reading that holds no data reads as unavailable, not as updated
    // at the time it was taken; a placeholder dates nothing either.
    m_page->setFreshness(m_input.lastUpdatedAt(), m_input.isUnavailable(), m_input.awaitsReading);
}

void SingleProviderPageBody::updateRefreshButton()
{
    // The stored input is updated as well, so input() agrees with the button between rebuilds.
    m_input.isRefreshingProviders = m_store.isRefreshingProviders();
    if (m_refresh) {
        // Qt takes the focus away from a widget that gets disabled, hence the helper in place of a
        // plain setEnabled().
        setEnabledKeepingFocus(*m_refresh, !m_input.isRefreshingProviders);
    }
}

void SingleProviderPageBody::rebuild()
{
    m_input = SingleProviderPageInput::from(m_store, m_provider);
    if (m_page) {
        showFreshness();
    }
    const FocusPlace place = m_content ? FocusPlace::take(*m_content, *this) : FocusPlace{};
    QWidget* content = freshContent(m_layout, m_content);
    auto* column = static_cast<QVBoxLayout*>(content->layout());
    // A reference into m_input, valid for this whole build because m_input is replaced only at the
    // start of the next one.
    const ProviderUsageSnapshot& snapshot = m_input.snapshot;
    const CardClock clock = storeClock(m_store);

    column->addWidget(new ProviderDetailCard(snapshot, m_input.formatter, clock, openProvidersSettings(m_store),
                                             m_input.awaitsReading));

    for (const ProviderPageCard kind : providerPageCards(snapshot)) {
        QWidget* extra = nullptr;
        // A kind without a case here leaves `extra` null and adds no card.
        switch (kind) {
        case ProviderPageCard::efficiency: extra = makeProviderEfficiencyCard(snapshot, m_input.formatter); break;
        case ProviderPageCard::projects:
            // `insights` is dereferenced without a test, so providerPageCards() must list this
            // kind only for a snapshot that has them.
            extra = makeProviderProjectsCard(snapshot.insights->topProjects, tint(snapshot.provider),
                                             m_input.formatter);
            break;
        case ProviderPageCard::quotaPace:
            // Gets the fixed instant of this rebuild, whereas the DeepSeek card below gets the
            // running clock.
            extra = makeAntigravityQuotaPaceCard(snapshot, m_input.quotaHistory, m_input.now);
            break;
        case ProviderPageCard::deepSeek:
            extra = new DeepSeekInsightsCard(snapshot, m_input.deepSeekHistory, m_input.formatter, clock);
            break;
        }
        // A card without data draws nothing, so it takes no place in the column.
        if (extra != nullptr) {
            column->addWidget(extra);
        }
    }

    auto* source = new QWidget;
    auto* row = new QHBoxLayout(source);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new ProviderIconBadge(m_provider, 28), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TextView(QStringLiteral("Data source"), styleFont(TextStyle::callout, FontWeight::semibold)));
    auto* note = new TextView(providerNote(m_provider, m_input.hasDeepSeekKey), styleFont(TextStyle::caption),
                              SystemColors::secondaryLabel);
    note->setWrapping(true);
    texts->addWidget(note);
    // The stretch factor gives the texts the spare width, so the note wraps in what the icon and
    // the buttons leave.
    row->addLayout(texts, 1);
    row->addSpacing(8);
    auto* refresh = new StyledButton(ButtonKind::secondary, QStringLiteral("Refresh Now"));
    auto* configure = new StyledButton(ButtonKind::secondary, QStringLiteral("Configure…"));
    row->addWidget(refresh, 0, Qt::AlignVCenter);
    row->addWidget(configure, 0, Qt::AlignVCenter);
    m_refresh = refresh;
    m_configure = configure;
    MonitorStore* store = &m_store;
    connect(refresh, &QAbstractButton::clicked, store,
            [store] { QCoro::connect(store->refreshProviders(), store, [] {}); });
    connect(configure, &QAbstractButton::clicked, this, openProvidersSettings(m_store));
    column->addWidget(card(source, 18, 16));
    column->addStretch(1);
    // A new button starts out enabled, so a rebuild in the middle of a refresh has to disable it
    // again. This needs m_refresh set, and comes before the focus is restored so that the restore
    // meets the button in its final state.
    updateRefreshButton();
    place.restore(*content);
}

// --- Factories ---

ActiveProvidersSectionFactory activeProvidersSectionFactory(MonitorStore& store)
{
    // The store is captured by reference and must outlive the factory. The key flag and the
    // awaited providers are read afresh at each call, then stay fixed for the section made; its
    // clock keeps running.
    return [&store](const std::vector<ProviderUsageSnapshot>& snapshots, const MoneyFormatter& formatter,
                    std::function<void()> selectProviders,
                    std::function<void(LLMProviderKind)> onSelectProvider) -> QWidget* {
        return new ActiveProvidersOverviewSection(snapshots, formatter, std::move(selectProviders),
                                                  std::move(onSelectProvider), storeClock(store),
                                                  hasStoredDeepSeekKey(store), providerTileMinimumWidth,
                                                  store.providersAwaitingReading());
    };
}

QWidget* makeProvidersPage(const DashboardSection& section, const DashboardPageContext& context, QWidget* parent)
{
    auto* body = new ProvidersPageBody(context.store);
    // The page takes its first freshness from the input the body has already read, so the body
    // must be built first.
    auto* page = new DashboardPage(context.store, section, body->input().lastUpdatedAt(), body->input().isUnavailable(),
                                   body, parent);
    body->attach(page);
    return page;
}

QWidget* makeSingleProviderPage(const DashboardSection& section, const DashboardPageContext& context, QWidget* parent)
{
    // A section that names no provider falls back to Codex.
    const LLMProviderKind provider = section.providerKind().value_or(LLMProviderKind::codex);
    auto* body = new SingleProviderPageBody(context.store, provider);
    auto* page = new DashboardPage(context.store, section, body->input().lastUpdatedAt(), body->input().isUnavailable(),
                                   body, parent);
    // Without this call m_page stays null, and later rebuilds would leave the page's freshness as
    // it was at creation.
    body->attach(page);
    return page;
}

}  // namespace tallyglass
