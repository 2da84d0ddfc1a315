/*
 * Builds the page once in the constructor, then only refreshes it. A click goes to the
 * MonitorStore and changes no widget itself; the store's signals lead back to render(), which
 * reads the current state and sets the switches, pills and texts again. The rows therefore start
 * without a status, and the first render() has to come after all sections exist. The pill and
 * description texts come from the page model's functions, while the layout pieces come from
 * SettingsForm.
 */
#include "ui/settings/ProvidersPage.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <QCoroTask>

#include "store/MonitorStore.hpp"
#include "ui/design/BrandBadges.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"
#include "ui/settings/ProvidersPageModel.hpp"
#include "ui/dashboard/DashboardPage.hpp"

namespace tallyglass {

namespace {

// A string_view need not end in a zero byte, so the length is passed along with the pointer. The
// bytes are read as UTF-8.
QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Lays out one row and leaves its pill empty and its switch unset; ProvidersPage::render() fills
// them in. The row takes over the badge, which the caller makes without a parent and which must
// not be null.
ProviderToggleRow::ProviderToggleRow(BadgeView* badge, const QString& name, const QString& description,
                                     const QString& switchLabel, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);
    badge->setParent(this);
    layout->addWidget(badge, 0, Qt::AlignVCenter);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    m_name = new TextView(name, styleFont(TextStyle::callout, FontWeight::semibold), SystemColors::primaryLabel, this);
    // Short of room the pill gives way, never the name or the switch.
    m_name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    titleLine->addWidget(m_name, 0, Qt::AlignVCenter);
    m_pill = new StatusPill(QString(), SystemColors::secondaryLabel, std::nullopt, this);
    // A detected tool lists its folders: short of room the pill keeps whole
    // paths and counts the rest, rather than cutting one in its middle.
    m_pill->setKeepsPathEnds(true);
    titleLine->addWidget(m_pill, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so the pill stays right after the name instead of
    // drifting to the switch.
    titleLine->addStretch(1);
    text->addLayout(titleLine);
    m_description = new TextView(description, styleFont(TextStyle::caption), SystemColors::secondaryLabel, this);
    m_description->setWrapping(true);
    text->addWidget(m_description);
    // Only the text column has a stretch factor. It gets the width that the badge and the switch
    // leave, which keeps the switches of all rows at the same trailing edge.
    layout->addLayout(text, 1);

    layout->addSpacing(8);
    m_toggle = new ToggleSwitch(switchLabel, this);
    layout->addWidget(m_toggle, 0, Qt::AlignVCenter);
}

ProvidersPage::ProvidersPage(const SettingsPageContext& context, QWidget* parent)
    : ProvidersPage(context, providersPageSections(), parent)
{
}

// Each entry of the given sections may be empty and is tested before it is called, so a page
// without some of them still works. The order of the addSection() calls is the order on the page.
ProvidersPage::ProvidersPage(const SettingsPageContext& context, const ProvidersPageSections& keys, QWidget* parent)
    : SettingsForm(parent), m_context(context)
{
    setObjectName(QStringLiteral("providersPage"));
    MonitorStore& store = context.store;

    // 1. Desktop App & CLI Discovery
    auto* discovery = new SettingsSection(QStringLiteral("Desktop App & CLI Discovery"));
    discovery->setObjectName(QStringLiteral("discoverySection"));
    m_autoDetect = new ToggleRow(QStringLiteral("Auto-activate detected Desktop apps & CLIs"));
    discovery->addRow(m_autoDetect);
    // clicked() comes from a press and not from setChecked(). render() can therefore set this
    // switch, and the others below, without writing the value back to the store and starting a
    // loop.
    connect(m_autoDetect->toggle(), &QAbstractButton::clicked, this, [this](bool on) {
        MonitorStore& s = m_context.store;
        // The choice is written to the state and saved before a scan starts, so it is kept
        // whatever the scan finds.
        s.changeState([on](PersistedMonitorState& state) { state.configuration.autoDetectProvidersOverride = on; });
        s.save();
        // Switching on takes in what is installed now; switching off leaves the
        // providers as they are.
        if (on) {
            // Nothing is left to do when the task ends, hence the empty callback: what the scan
            // changes reaches the page through the store's signals connected at the end of the
            // constructor.
            QCoro::connect(s.scanInstalledProvidersAndRefresh(), this, [] {});
        }
    });
    // The note over its buttons: beside them, a box layout gives the wrapped
    // note the height of a wider column than it gets, and its last line is cut.
    auto* scanLine = new QWidget;
    auto* scanLayout = new QVBoxLayout(scanLine);
    scanLayout->setContentsMargins(0, 0, 0, 0);
    scanLayout->addWidget(makeSettingsNote(QString::fromUtf8(providerDiscoveryNote), scanLine));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_setupAssistant = new SettingsButton(QStringLiteral("Setup Assistant\u2026"), scanLine);
    buttons->addWidget(m_setupAssistant);
    m_scan = new SettingsButton(QStringLiteral("Scan Now"), scanLine);
    buttons->addWidget(m_scan);
    scanLayout->addLayout(buttons);
    discovery->addRow(scanLine);
    connect(m_setupAssistant, &QAbstractButton::clicked, this, [this] { m_context.store.openSetupAssistant(); });
    connect(m_scan, &QAbstractButton::clicked, this,
            [this] { QCoro::connect(m_context.store.scanInstalledProvidersAndRefresh(), this, [] {}); });
    addSection(discovery);

    // 2. Active Providers
    auto* active = new SettingsSection(QStringLiteral("Active Providers"));
    active->setObjectName(QStringLiteral("activeProvidersSection"));
    // OpenRouter has its own store call and its own pill rule, so its row is built apart from the
    // loop below and is not in m_providers.
    ModelBadgeFields openRouterBadge;
    openRouterBadge.brand = ModelBrand::openrouter;
    openRouterBadge.fallbackSymbol = QStringLiteral("cpu");
    openRouterBadge.fallbackTint = Brand::instrument;
    openRouterBadge.size = 28;
    m_openRouter = new ProviderToggleRow(new ModelBrandBadge(openRouterBadge), QStringLiteral("OpenRouter"),
                                         QString::fromUtf8(openRouterRowDescription),
                                         QStringLiteral("Enable OpenRouter"));
    active->addRow(m_openRouter);
    connect(m_openRouter->toggle(), &QAbstractButton::clicked, this,
            [this](bool on) { m_context.store.setOpenRouterEnabled(on); });
    // The rows stand in the order of allProviderKinds. The map only finds a row by its kind; its
    // own order does not show. providerRow() throws for a kind that this loop did not add.
    for (const LLMProviderKind kind : allProviderKinds) {
        // The description follows the stored key (render).
        auto* row = new ProviderToggleRow(new ProviderIconBadge(kind, 28), fromView(displayName(kind)), QString(),
                                          providerSwitchLabel(kind));
        active->addRow(row);
        m_providers.emplace(kind, row);
        // The kind is captured by value because the click comes long after the loop variable is
        // gone.
        connect(row->toggle(), &QAbstractButton::clicked, this,
                [this, kind](bool on) { m_context.store.setProviderEnabled(kind, on); });
    }
    active->setFooter(QString::fromUtf8(activeProvidersFooter));
    addSection(active);

    // 3 to 5: the key sections, each from its own file.
    if (keys.openRouterKey) {
        addSection(keys.openRouterKey(context, this));
    }
    if (keys.openRouterMenuBar) {
        // This section is kept because render() hides it while OpenRouter is off. Without a
        // factory the pointer stays null, which render() checks.
        m_menuBar = keys.openRouterMenuBar(context, this);
        addSection(m_menuBar);
    }
    if (keys.deepSeekKey) {
        addSection(keys.deepSeekKey(context, this));
    }

    // 6. The gateway is a later feature; this version only names it.
    m_gateway = new SettingsSection(QStringLiteral("Lanternix"));
    m_gateway->setObjectName(QStringLiteral("gatewaySection"));
    auto* future = new QWidget;
    auto* futureLayout = new QHBoxLayout(future);
    futureLayout->setContentsMargins(0, 0, 0, 0);
    futureLayout->setSpacing(6);
    futureLayout->addWidget(new SymbolView(QStringLiteral("point.3.connected.trianglepath.dotted"),
                                           pixelSize(TextStyle::body), SystemColors::secondaryLabel,
                                           FontWeight::regular, future));
    futureLayout->addWidget(
        new TextView(QStringLiteral("Future Feature"), styleFont(TextStyle::body), SystemColors::secondaryLabel, future));
    futureLayout->addStretch(1);
    m_gateway->addRow(future);
    addSection(m_gateway);

    connect(&store, &MonitorStore::stateChanged, this, redrawWhenInSight(this, [this] { render(); }));
    connect(&store, &MonitorStore::detectedProvidersChanged, this, &ProvidersPage::render);
    connect(&store, &MonitorStore::isRefreshingProvidersChanged, this, &ProvidersPage::render);
    // Fills in the pills, descriptions and switches that were built without a value. It comes last
    // because it uses m_providers and m_menuBar.
    render();
}

// Sets every value anew from the store, so it can run any number of times and in any order of
// signals. It starts no work and writes nothing back.
void ProvidersPage::render()
{
    const MonitorStore& store = m_context.store;
    const AppConfiguration& configuration = store.state().configuration;
    m_autoDetect->toggle()->setChecked(configuration.autoDetectProviders());

    const bool busy = store.isRefreshingProviders();
    // Several signals can arrive during one scan. The button is touched only when its state really
    // changes, since setBusy() also sets its label, enabled state and geometry.
    if (busy != m_scan->isBusy()) {
        m_scan->setBusy(busy, QStringLiteral("Scanning\u2026"));
    }

    const bool openRouterOn = configuration.openRouterEnabled();
    // The pill tells of the stored key and not of the switch: with a key stored and the switch off
    // it still reads "Keyring API Key".
    const ProviderPill openRouter = openRouterPill(store.state().profile.hasStoredKey);
    m_openRouter->pill()->setStatus(openRouter.text, openRouter.color, openRouter.systemImage);
    m_openRouter->toggle()->setChecked(openRouterOn);
    if (m_menuBar != nullptr) {
        m_menuBar->setVisible(openRouterOn);
    }

    // A value that was never set counts as no stored key.
    const bool hasDeepSeekKey = configuration.hasStoredDeepSeekKeyOverride.value_or(false);
    for (const auto& [kind, row] : m_providers) {
        // A kind missing from the store's results stays an empty optional, which providerPill()
        // treats like a tool that was not found.
        std::optional<ProviderDetectionResult> detection;
        if (const auto it = store.detectedProviders().find(kind); it != store.detectedProviders().end()) {
            detection = it->second;
        }
        // For DeepSeek without a key or a detection this gives "Not detected", and the description
        // asks for a key. Once a key is stored, both change in the same pass, as they share one
        // flag.
        const ProviderPill pill = providerPill(kind, detection, hasDeepSeekKey);
        row->pill()->setStatus(pill.text, pill.color, pill.systemImage);
        row->descriptionView()->setText(providerRowDescription(kind, hasDeepSeekKey));
        // The switch follows the store's setting and not the detection, so a detected tool can be
        // off and an undetected one on.
        row->toggle()->setChecked(store.isProviderEnabled(kind));
    }
}

QWidget* makeProvidersPage(const SettingsPageContext& context, QWidget* parent)
{
    return new ProvidersPage(context, parent);
}

}  // namespace tallyglass
