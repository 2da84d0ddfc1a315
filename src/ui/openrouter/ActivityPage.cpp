/*
 * Builds the activity page and replaces its cards whenever the store, the range or the metric
 * changes. Each path ends in rebuild, which reads the store into one ActivityPageInput, discards
 * the old cards, lays out new ones from the looks and puts the keyboard focus back. The notice and
 * the row for the BYOK and runway cards outlive these rounds. The range lives in the settings and
 * the metric behind a shared pointer, so both outlast the cards that change them.
 */
#include "ui/openrouter/ActivityPage.hpp"

#include <algorithm>
#include <array>

#include <QApplication>
#include <QBoxLayout>
#include <QSettings>

#include "store/MonitorStore.hpp"
#include "ui/cards/OpenRouterCardParts.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/SegmentedControl.hpp"
#include "ui/design/Typography.hpp"
#include "ui/openrouter/ByokUsageCard.hpp"
#include "ui/openrouter/CreditBurnDownCard.hpp"
#include "ui/openrouter/InferenceProvidersCard.hpp"
#include "ui/openrouter/RequestVolumeChart.hpp"
#include "ui/openrouter/SpendTrendChart.hpp"
#include "ui/dashboard/DashboardPage.hpp"

namespace tallyglass {

namespace {

// Passed to makePageColumn and looked up again in the constructor; with differing names findChild
// would return null and the layout could not be reached.
const QString contentName = QStringLiteral("activityContent");

// Hiding the widget that holds the focus makes Qt hand the focus to the next
// one in the chain, and the scroll area then scrolls that one into view: a
// click on a range button would move the page under the pointer. The focus
// leaves a card quietly before the card goes.
template <typename W> void dispose(W*& slot)
{
    if (slot != nullptr) {
        if (QWidget* focused = QApplication::focusWidget(); focused != nullptr && slot->isAncestorOf(focused)) {
            focused->clearFocus();
        }
        slot->hide();
        // Deleted only once control is back in the event loop, because the rebuild may have been
        // started by a callback of this very card. The slot is nulled at once, so later checks see
        // the card as gone.
        slot->deleteLater();
        slot = nullptr;
    }
}

}  // namespace

ActivityCardRow::ActivityCardRow(QWidget* parent)
    : QWidget(parent), m_layout(new QBoxLayout(QBoxLayout::TopToBottom, this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(activityRowSpacing);
}

void ActivityCardRow::setCards(QWidget* byok, QWidget* burnDown)
{
    // takeAt hands over the layout item but not its widget, so the item is deleted here and the
    // old card separately, after any event still running in it.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    m_layout->addWidget(byok, 1);
    m_layout->addWidget(burnDown, 1);
    m_layout->setDirection(activityRowFitsSideBySide(width()) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

bool ActivityCardRow::isSideBySide() const
{
    return m_layout->direction() == QBoxLayout::LeftToRight;
}

void ActivityCardRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const auto direction = activityRowFitsSideBySide(width()) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (direction != m_layout->direction()) {
        m_layout->setDirection(direction);
    }
}

// Gives the page a metric of its own, starting at requests, which no other page shares.
ActivityPage::ActivityPage(MonitorStore& store, std::shared_ptr<QSettings> settings, QWidget* parent)
    : ActivityPage(store, std::move(settings), std::make_shared<VolumeMetric>(VolumeMetric::requests), parent)
{
}

ActivityPage::ActivityPage(MonitorStore& store, std::shared_ptr<QSettings> settings,
                           std::shared_ptr<VolumeMetric> metric, QWidget* parent)
    : DashboardPage(store, DashboardSection::plain(DashboardSection::Kind::activity), std::nullopt, false,
                    makePageColumn(contentName), parent),
      m_store(store), m_settings(settings ? std::move(settings) : std::make_shared<QSettings>()),
      m_metric(std::move(metric)),
      m_layout(static_cast<QVBoxLayout*>(findChild<QWidget*>(contentName)->layout())),
      m_notice(new InsightBanner(QString{}, QStringLiteral("exclamationmark.triangle.fill"), Brand::warning)),
      m_row(new ActivityCardRow)
{
    // Having the page as context ends the connection when the page is destroyed. The rebuild below
    // runs directly, so the cards exist before the first state change.
    connect(&store, &MonitorStore::stateChanged, this, redrawWhenInSight(this, [this] { rebuild(); }));
    rebuild();
}

TrendRange ActivityPage::range() const
{
    return readTrendRange(*m_settings);
}

void ActivityPage::setRange(TrendRange range)
{
    // Stored first, since rebuild reads the range back from the settings.
    writeTrendRange(*m_settings, range);
    rebuild();
}

void ActivityPage::setMetric(VolumeMetric metric)
{
    *m_metric = metric;
    rebuild();
}

// The order matters: focus is noted while the old cards exist, the cards are then replaced, and
// focus is restored last, when the new pickers are there to take it.
void ActivityPage::rebuild()
{
    const ActivityPageInput input = ActivityPageInput::from(m_store);
    const TrendRange range = readTrendRange(*m_settings);
    setFreshness(input.lastUpdatedAt(), input.isCached(), input.firstReading == FirstReading::syncing);

    // The control the user was working with keeps the focus in the new cards,
    // so the keyboard can go on choosing ranges and metrics; focus elsewhere in
    // the old cards falls back to the page, which the keyboard still scrolls.
    const QWidget* focused = QApplication::focusWidget();
    // Has to come before dispose, which clears the focus and nulls the slots compared here.
    const bool rangeFocused = m_spend != nullptr && focused == m_spend->rangePicker();
    const bool metricFocused = m_volume != nullptr && focused == m_volume->metricPicker();
    const bool cardFocused =
        focused != nullptr &&
        std::ranges::any_of(std::array<const QWidget*, 3>{m_spend, m_volume, m_inferenceProviders},
                            [focused](const QWidget* card) { return card != nullptr && card->isAncestorOf(focused); });

    dispose(m_spend);
    dispose(m_volume);
    dispose(m_inferenceProviders);
    // Deletes the layout items only. The notice and the row stay alive as widgets and are added
    // again below in their fixed order.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item;
    }

    // In the column before it is shown: shown without a parent, the notice
    // would open as a window of its own until the column took it.
    m_layout->addWidget(m_notice);
    const std::optional<QString> notice = activityNotice(input);
    m_notice->textView()->setText(notice.value_or(QString{}));
    m_notice->setAccessibleName(notice.value_or(QString{}));
    m_notice->setVisible(notice.has_value());

    m_spend = new SpendTrendCard(spendTrendLook(input, range), range, input.formatter,
                                 [this](TrendRange next) { setRange(next); });
    m_layout->addWidget(m_spend);

    m_byok = new ByokUsageCard(byokLook(input, range));
    m_burnDown = new CreditBurnDownCard(burnDownLook(input.burnDown(), input.formatter));
    // The members already point to the new cards, so the previous pair is reached, and removed,
    // only through the row's layout.
    m_row->setCards(m_byok, m_burnDown);
    m_layout->addWidget(m_row);

    const RequestVolumeLook volume = requestVolumeLook(input.summary, range, *m_metric);
    // Without volume in the range m_volume stays null from dispose, which is why the focus code
    // below tests it again.
    if (volume.visible) {
        m_volume = new RequestVolumeCard(volume, range, *m_metric, [this](VolumeMetric next) { setMetric(next); });
        m_layout->addWidget(m_volume);
    }

    m_inferenceProviders = makeInferenceProvidersCard(input.inferenceProviders, input.formatter, input.foldedModels);
    if (m_inferenceProviders != nullptr) {
        m_layout->addWidget(m_inferenceProviders);
    }

    if (rangeFocused) {
        m_spend->rangePicker()->setFocus(Qt::OtherFocusReason);
    } else if (metricFocused && m_volume != nullptr) {
        m_volume->metricPicker()->setFocus(Qt::OtherFocusReason);
    } else if (cardFocused) {
        setFocus(Qt::OtherFocusReason);
    }
}

QWidget* makeActivityPage(const DashboardSection&, const DashboardPageContext& context, QWidget* parent)
{
    return new ActivityPage(context.store, nullptr, parent);
}

DashboardPageFactory activityPageFactory()
{
    // Created once per factory and held by the lambda, so a page made later opens with the metric
    // last chosen. The range needs no such holder because it is kept in the settings.
    auto metric = std::make_shared<VolumeMetric>(VolumeMetric::requests);
    return [metric](const DashboardSection&, const DashboardPageContext& context, QWidget* parent) -> QWidget* {
        return new ActivityPage(context.store, nullptr, metric, parent);
    };
}

}  // namespace tallyglass
