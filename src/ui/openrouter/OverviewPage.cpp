/*
 * Builds the dashboard's overview page and keeps it in step with the store. The constructor lays
 * out the welcome card, the OpenRouter block and a holder for the provider section once; after
 * that, reload() copies the store into an OverviewInput, derives one OverviewModel from it, and
 * shows, hides and fills the parts. The OpenRouter cards stay and are handed new models, while the
 * provider section is replaced by a new widget. A reload ends with freshnessChanged, which the
 * page factory connects to the surrounding DashboardPage.
 */
#include "ui/openrouter/OverviewPage.hpp"

#include <chrono>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "store/MonitorStore.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardPage.hpp"
#include "ui/dashboard/DashboardSection.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/design/BrandBadges.hpp"
#include "ui/design/BrandMarks.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/FlowRow.hpp"
#include "ui/design/FocusKeeping.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/Typography.hpp"
#include "ui/openrouter/BalanceHeroCard.hpp"
#include "ui/openrouter/SpendForecastCard.hpp"
#include "ui/openrouter/TopModelsCard.hpp"
#include "ui/openrouter/UsageMetricGrid.hpp"

namespace tallyglass {

namespace {

// Holds a card that asks for at least `width` when it sits beside another,
// whatever its content would like.
class WidthHint : public QWidget {
public:
    // The layout makes this widget the child's parent. With no margins, the child gets the full
    // width, so a height worked out for `width` is the child's own.
    WidthHint(QWidget* child, int width) : m_width(width)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    [[nodiscard]] QSize sizeHint() const override
    {
        // Wrapped text grows taller as it narrows, so the height is asked for at the hinted width.
        // The -1 marks a layout without such a dependency and selects its plain size hint instead.
        const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(m_width) : -1;
        return {m_width, height >= 0 ? height : layout()->sizeHint().height()};
    }
    // Without a minimum, the hinted width stays a preference and does not stop the card from being
    // made narrower.
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }

private:
    int m_width;
};

QWidget* openRouterHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(10);
    ModelBadgeFields badge;
    badge.brand = ModelBrand::openrouter;
    badge.fallbackSymbol = QStringLiteral("cpu");
    badge.fallbackTint = Brand::instrument;
    badge.size = 28;
    row->addWidget(new ModelBrandBadge(badge), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(new TextView(QStringLiteral("OpenRouter"), styleFont(TextStyle::headline)));
    auto* subtitle = new TextView(QStringLiteral("Account credits, key spend, forecast & model activity"),
                                  styleFont(TextStyle::caption), SystemColors::secondaryLabel);
    subtitle->setWrapping(true);
    titles->addWidget(subtitle);
    row->addLayout(titles, 1);
    row->addWidget(new OpenRouterSourceBadge, 0, Qt::AlignVCenter);
    return header;
}

}  // namespace

// The store and the navigator are kept by reference and must outlive the page. `providers` may be
// empty; the page then has no provider section.
OverviewPage::OverviewPage(MonitorStore& store, DashboardNavigator& selection, ActiveProvidersSectionFactory providers,
                           QWidget* parent)
    : QWidget(parent), m_store(store), m_selection(selection), m_providersFactory(std::move(providers))
{
    setObjectName(QStringLiteral("overviewPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    auto* actions = new QWidget;
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    // This stretch and its twin after the button share the spare width equally, which centres the
    // button.
    actionRow->addStretch(1);
    auto* setup = new StyledButton(ButtonKind::primary, QStringLiteral("Run Setup Assistant"));
    m_setupButton = setup;
    connect(setup, &QAbstractButton::clicked, this, [this] { m_store.openSetupAssistant(); });
    actionRow->addWidget(setup);
    actionRow->addStretch(1);
    m_welcome = card(new EmptyStateView(QStringLiteral("square.stack.3d.up"), QStringLiteral("Welcome to Tallyglass"),
                                        QStringLiteral("Choose which providers and models you want to monitor in the "
                                                       "tray and Dashboard."),
                                        Brand::accent, actions),
                     22, 20);
    m_welcome->setObjectName(QStringLiteral("welcomeCard"));
    column->addWidget(m_welcome);

    m_openRouter = new QWidget;
    m_openRouter->setObjectName(QStringLiteral("openRouterBlock"));
    auto* block = new QVBoxLayout(m_openRouter);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(20);
    block->addWidget(openRouterHeader());
    // The hero gets a clock rather than a fixed time, so it can ask for the current time between
    // two models.
    m_hero = new BalanceHeroCard([&store] { return store.now(); });
    block->addWidget(m_hero);
    m_metrics = new UsageMetricGrid;
    block->addWidget(m_metrics);
    m_forecast = new SpendForecastCard;
    m_topModels =
        new TopModelsCard([this] { m_selection.select(DashboardSection::plain(DashboardSection::Kind::models)); });
    auto* pair = new QWidget;
    m_forecastRow = new FlowRow(20, pair);
    m_forecastRow->addWidget(new WidthHint(m_forecast, 400), 1);
    m_forecastRow->addWidget(new WidthHint(m_topModels, 320), 1);
    block->addWidget(pair);
    column->addWidget(m_openRouter);

    // The holder keeps the section's place in the column, so a replacement lands there and not
    // below the closing stretch.
    m_providersHolder = new QWidget;
    auto* providersLayout = new QVBoxLayout(m_providersHolder);
    providersLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_providersHolder);
    column->addStretch(1);

    const auto redraw = redrawWhenInSight(this, [this] { reload(); });
    // The four signals must share one signature, or the list has no common element type; a signal
    // with other arguments needs its own connect.
    for (const auto signal : {&MonitorStore::stateChanged, &MonitorStore::isRefreshingChanged,
                              &MonitorStore::isRefreshingProvidersChanged, &MonitorStore::detectedProvidersChanged}) {
        connect(&store, signal, this, redraw);
    }
    // Called directly so that the model is filled when the constructor returns; the page factory
    // reads it right away.
    reload();
}

void OverviewPage::reload()
{
    const OverviewInput input = OverviewInput::from(m_store);
    // Stored before anything else is updated, because rebuildProviders() and awaitsReading() both
    // read it.
    m_model = overviewModel(input);
    m_welcome->setVisible(m_model.showsWelcome);
    m_openRouter->setVisible(m_model.showsOpenRouter);
    if (m_model.showsOpenRouter) {
        m_hero->setModel(balanceHeroModel(m_model.hero));
        m_metrics->setModel(usageMetricGridModel(m_model.metrics));
        // The month-end date follows the machine's calendar, not the store's clock.
        m_forecast->setModel(spendForecastModel(
            m_model.forecast, input.formatter,
            std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()),
            input.isManagementKey, input.activityLoadFailed));
        m_topModels->setModel(topModelsModel(input.modelSummaries, input.totalModelUsage, input.isManagementKey,
                                             input.activityLoadFailed, m_model.firstReading, m_model.pastActivityDays,
                                             input.formatter));
    }
    // Outside the condition above, since the providers have their own switch and can show without
    // the OpenRouter block.
    rebuildProviders(input);
    emit freshnessChanged(m_model.lastUpdatedAt, m_model.isCached, awaitsReading());
}

void OverviewPage::rebuildProviders(const OverviewInput& input)
{
    // A refresh builds the providers anew; the keys on one stay at its place.
    const FocusPlace place = m_providers != nullptr ? FocusPlace::take(*m_providers, *m_providersHolder) : FocusPlace{};
    // deleteLater() frees the old section only once control is back in the event loop, so it is
    // hidden now to keep it from showing beside its successor. Clearing the pointer matters for
    // the early return below: the next reload would otherwise touch a deleted widget.
    if (m_providers != nullptr) {
        m_providersHolder->layout()->removeWidget(m_providers);
        m_providers->hide();
        m_providers->deleteLater();
        m_providers = nullptr;
    }
    m_providersHolder->setVisible(m_model.showsProviders);
    // Calling an empty std::function throws, hence the second test.
    if (!m_model.showsProviders || !m_providersFactory) {
        return;
    }
    m_providers = m_providersFactory(
        input.activeProviderSnapshots, input.formatter,
        [this] { m_selection.select(DashboardSection::plain(DashboardSection::Kind::providers)); },
        [this](LLMProviderKind kind) { m_selection.select(DashboardSection::provider(kind)); });
    // The factory may return null; the holder then stays empty and the next reload has nothing to
    // remove.
    if (m_providers != nullptr) {
        m_providersHolder->layout()->addWidget(m_providers);
        place.restore(*m_providers);
    }
}

bool OverviewPage::awaitsReading() const
{
    // The first half dates from the last reload, the second is asked of the store at each call.
    return m_model.firstReading == FirstReading::syncing || !m_store.providersAwaitingReading().empty();
}

DashboardPageFactory overviewPageFactory(ActiveProvidersSectionFactory providers)
{
    return [providers = std::move(providers)](const DashboardSection& section, const DashboardPageContext& context,
                                              QWidget* parent) -> QWidget* {
        auto* content = new OverviewPage(context.store, context.selection, providers);
        const auto& model = content->model();
        auto* page = new DashboardPage(context.store, section, model.lastUpdatedAt, model.isCached, content, parent);
        // The reload in the constructor emitted before the connection below existed, so the first
        // state, including the awaiting flag the page's constructor does not take, is handed over
        // here.
        page->setFreshness(model.lastUpdatedAt, model.isCached, content->awaitsReading());
        QObject::connect(content, &OverviewPage::freshnessChanged, page, &DashboardPage::setFreshness);
        return page;
    };
}

QWidget* makeOverviewPage(const DashboardSection& section, const DashboardPageContext& context, QWidget* parent)
{
    // The empty factory gives a page without a provider section, whatever the model says.
    return overviewPageFactory({})(section, context, parent);
}

}  // namespace tallyglass
