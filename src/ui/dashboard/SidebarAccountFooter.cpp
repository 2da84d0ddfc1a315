/*
 * Builds a small card of rows once and then refreshes it as a whole. Signals from the store and
 * the environment lead to update(), which gathers the inputs, has footerModel turn them into a
 * FooterModel, and copies that model into the widgets. No signal carries a value of its own here,
 * so a refresh depends only on what the two sources report at that moment. Painting draws just the
 * card behind the rows.
 */
#include "ui/dashboard/SidebarAccountFooter.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "store/MonitorStore.hpp"
#include "ui/dashboard/DashboardEnvironment.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/Gauges.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

// A thin rule across the card.
class Rule : public QWidget {
public:
    explicit Rule(qreal opacity, QWidget* parent = nullptr) : QWidget(parent), m_opacity(opacity)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        // The given opacity scales the base of 0.12: the footer's rule, made with 0.6, asks for
        // 0.072.
        painter.fillRect(rect(), SystemColors::primaryLabel.resolved(0.12 * m_opacity));
    }

private:
    qreal m_opacity;
};

// The layout has no parent yet; the caller must add it to another layout, which then owns it and
// gives its widgets their parent.
QVBoxLayout* stack(int spacing)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The constructor and update() both make rings here, so a replacement has the same symbol, line
// and fixed 34 by 34 size as the ring it follows. The progress is left for the caller to set.
RingGauge* makeRing(std::vector<AdaptiveColor> colors, QWidget* parent)
{
    auto* card =
        new SymbolView(QStringLiteral("creditcard.fill"), 10, SystemColors::secondaryLabel, FontWeight::semibold);
    auto* ring = new RingGauge(0, 4, std::move(colors), card, parent);
    ring->setFixedSize(34, 34);
    return ring;
}

}  // namespace

// The texts that vary start empty and are filled by the update() at the end, which needs every
// widget below to exist. The store and the environment are held by reference and must be alive
// whenever update() runs.
SidebarAccountFooter::SidebarAccountFooter(MonitorStore& store, DashboardEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_store(store), m_environment(environment)
{
    setObjectName(QStringLiteral("sidebarAccountFooter"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    // Balance row.
    m_balanceRow = new QWidget(this);
    auto* balance = new QHBoxLayout(m_balanceRow);
    balance->setContentsMargins(0, 0, 0, 0);
    balance->setSpacing(10);
    m_ring = makeRing({Brand::instrument, Brand::violet}, m_balanceRow);
    // Must name the same colours as the ring just made: update() compares against this copy and
    // would otherwise keep a ring of the wrong colours or replace one for nothing.
    m_ringColors = {Brand::instrument, Brand::violet};
    balance->addWidget(m_ring);
    auto* balanceTexts = stack(1);
    m_amount = new TextView(QString{}, styleFont(TextStyle::headline));
    m_amount->setMinimumScaleFactor(0.7);
    m_caption = new TextView(QString{}, styleFont(TextStyle::caption), SystemColors::secondaryLabel);
    balanceTexts->addWidget(m_amount);
    balanceTexts->addWidget(m_caption);
    balance->addLayout(balanceTexts, 1);
    layout->addWidget(m_balanceRow);

    // Providers row.
    m_providersRow = new QWidget(this);
    auto* providers = new QHBoxLayout(m_providersRow);
    providers->setContentsMargins(0, 0, 0, 0);
    providers->setSpacing(10);
    providers->addWidget(new IconChip(QStringLiteral("square.stack.3d.up.fill"), Brand::sky, 34, false));
    auto* providerTexts = stack(1);
    m_providersCount = new TextView(QString{}, styleFont(TextStyle::headline));
    providerTexts->addWidget(m_providersCount);
    providerTexts->addWidget(new TextView(QStringLiteral("Local & API providers"), styleFont(TextStyle::caption),
                                          SystemColors::secondaryLabel));
    providers->addLayout(providerTexts, 1);
    layout->addWidget(m_providersRow);

    layout->addWidget(new Rule(0.6, this));

    // Connection row.
    auto* connection = new QHBoxLayout;
    connection->setSpacing(6);
    m_dot = new StatusDot(SystemColors::secondaryLabel, 6, false);
    m_dot->setFixedSize(12, 12);
    connection->addWidget(m_dot);
    m_stateWord = new TextView(QString{}, styleFont(TextStyle::caption, FontWeight::medium));
    connection->addWidget(m_stateWord);
    // The stretch pushes the keep-awake label to the right edge; the fixed spacing after it still
    // separates the two sides when the row is too narrow for the stretch to have any width.
    connection->addStretch(1);
    connection->addSpacing(4);
    m_keepAwake = new QWidget(this);
    m_keepAwake->setToolTip(QStringLiteral("Keep awake is on"));
    auto* awake = new QHBoxLayout(m_keepAwake);
    awake->setContentsMargins(0, 0, 0, 0);
    awake->setSpacing(4);
    awake->addWidget(new SymbolView(QStringLiteral("cup.and.saucer.fill"), 11, Brand::amber, FontWeight::medium));
    m_keepAwakeText = new TextView(QString{}, styleFont(TextStyle::caption, FontWeight::medium), Brand::amber);
    awake->addWidget(m_keepAwakeText);
    connection->addWidget(m_keepAwake);
    // The dot and the state word were made without a parent and become children of the footer
    // here, when its layout takes in the row.
    layout->addLayout(connection);

    // A braced list needs elements of one type, so a signal with other parameters cannot join this
    // loop and needs a connect of its own, as the one below has.
    for (auto signal : {&MonitorStore::stateChanged, &MonitorStore::isRefreshingChanged,
                        &MonitorStore::isRefreshingProvidersChanged}) {
        connect(&store, signal, this, &SidebarAccountFooter::update);
    }
    connect(&environment, &DashboardEnvironment::keepAwakeChanged, this, &SidebarAccountFooter::update);
    update();
}

void SidebarAccountFooter::update()
{
    FooterInputs inputs;
    inputs.openRouterEnabled = m_store.state().configuration.openRouterEnabled();
    const auto& snapshot = m_store.latestSnapshot();
    // Points into the store's optional rather than at a copy; the reference above keeps it valid
    // until footerModel has read it. Null stands for no snapshot.
    inputs.snapshot = snapshot ? &*snapshot : nullptr;
    const auto spend = m_store.latestSpendWindows();
    // Without spend windows this is false, the same as a limit that has not been reset.
    inputs.keyLimitHasReset = spend && spend->keyLimitHasReset;
    inputs.hasActiveAlerts = !m_store.activeAlerts().empty();
    inputs.formatter = m_store.moneyFormatter();
    inputs.activeProviderCount = m_store.activeProviders().size();
    inputs.connectionState = m_store.connectionState();
    inputs.keepAwakeActive = m_environment.keepAwakeIsActive();
    inputs.keepAwakeCountdown = m_environment.keepAwakeCountdownText();
    m_model = footerModel(inputs);

    // The two rows take turns: exactly one of them is meant to show, and the hidden one takes no
    // room in the layout.
    m_balanceRow->setVisible(m_model.showsBalance);
    m_providersRow->setVisible(!m_model.showsBalance);
    // The ring takes its colours at construction; a new pair needs a new ring.
    if (m_model.ringColors != m_ringColors) {
        auto* ring = makeRing(m_model.ringColors, m_balanceRow);
        // replaceWidget hands back the layout item of the old ring, which is now the caller's to
        // delete. The item does not own its widget, so the ring itself is deleted separately.
        delete m_balanceRow->layout()->replaceWidget(m_ring, ring);
        delete m_ring;
        m_ring = ring;
        m_ringColors = m_model.ringColors;
    }
    // Follows the swap above, so that a ring made a moment ago also gets the current progress.
    m_ring->setProgress(m_model.progress);
    m_amount->setText(m_model.amountText);
    m_caption->setText(m_model.captionText);
    m_providersCount->setText(m_model.providersText);
    m_dot->setColor(m_model.dotColor);
    m_dot->setPulses(m_model.pulses);
    m_stateWord->setText(m_model.stateWord);
    // An absent text hides the cup symbol together with the countdown; the empty string set next
    // is then never seen.
    m_keepAwake->setVisible(m_model.keepAwakeText.has_value());
    m_keepAwakeText->setText(m_model.keepAwakeText.value_or(QString{}));
    setAccessibleName(m_model.accessibleName);
    // The state word and the countdown change length with the state; the rows
    // are laid out again now, so a longer word is never drawn in the room of
    // the one before and cut short.
    if (layout() != nullptr) {
        layout()->activate();
    }
    // The class's own update() hides the one of QWidget, so the qualifier is needed: a plain
    // update() would call this method again without end.
    QWidget::update();
}

void SidebarAccountFooter::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset makes the card one pixel smaller each way: in a footer of 200 by 100 it
    // starts at (0.5, 0.5) and measures 199 by 99. Fill and border share this rectangle and the
    // radius of 16, so their corners coincide.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    fillRounded(painter, card, 16, SystemColors::primaryLabel.resolved(0.055));
    strokeInside(painter, card, 16, SystemColors::primaryLabel.resolved(0.08), 1);
}

}  // namespace tallyglass
