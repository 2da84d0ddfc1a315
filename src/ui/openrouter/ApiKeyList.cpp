#include "ui/openrouter/ApiKeyList.hpp"

#include <algorithm>

#include <QContextMenuEvent>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

#include "ui/design/CardSurface.hpp"
#include "ui/design/Gauges.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/SegmentedControl.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"
#include "ui/openrouter/OpenRouterPagePieces.hpp"

namespace tallyglass {

namespace {

constexpr int chipSize = 34;
constexpr int rowSpacing = 14;
constexpr int trailingGap = 22;  // before the remaining limit: the spacing and a spacer of 8
constexpr int barSpacing = 10;
constexpr int barMaximum = 220;
constexpr int barMinimum = 60;

}  // namespace

ApiKeyRow::ApiKeyRow(const ApiKeyRowLook& look, QWidget* parent)
    : QWidget(parent), m_look(look), m_bar(new CapsuleBar(look.barProgress, look.barColors, 5, 0.08)),
      m_metadata(new TextView(look.metadataLine, styleFont(TextStyle::caption), SystemColors::secondaryLabel)),
      m_remaining(new QWidget)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(0);
    row->addWidget(new IconChip(look.iconSymbol, look.statusColor, chipSize, false), 0, Qt::AlignVCenter);
    row->addSpacing(rowSpacing);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(6);
    // The name's line is as tall as a pill, so rows with and without one match.
    auto* nameRow = new QWidget;
    auto* nameLine = new QHBoxLayout(nameRow);
    nameLine->setContentsMargins(0, 0, 0, 0);
    nameLine->setSpacing(6);
    auto* name = new TextView(look.name, styleFont(TextStyle::callout, FontWeight::semibold));
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    nameLine->addWidget(name, 0, Qt::AlignVCenter);
    if (look.statusText) {
        nameLine->addWidget(new StatusPill(*look.statusText, look.statusColor), 0, Qt::AlignVCenter);
    }
    nameLine->addStretch(1);
    nameRow->setFixedHeight(std::max(name->sizeHint().height(), statusPillHeight()));
    middle->addWidget(nameRow);
    auto* barLine = new QHBoxLayout;
    barLine->setSpacing(barSpacing);
    // The list gives every row's bar one length (shareBarLength); the figures keep their width.
    m_bar->setMaximumWidth(barMaximum);
    m_bar->setMinimumWidth(barMinimum);
    m_bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    barLine->addWidget(m_bar, 1, Qt::AlignVCenter);
    m_metadata->setMinimumScaleFactor(0.85);
    m_metadata->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    barLine->addWidget(m_metadata, 0);
    barLine->addStretch(0);
    middle->addLayout(barLine);
    row->addLayout(middle, 1);
    row->addSpacing(trailingGap);

    auto* right = new QVBoxLayout(m_remaining);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(2);
    auto* remaining = new TextView(look.remaining, styleFont(TextStyle::callout, FontWeight::semibold));
    remaining->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(remaining, 0, Qt::AlignRight);
    auto* caption = new TextView(look.remainingCaption, styleFont(TextStyle::caption2), SystemColors::secondaryLabel);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(caption, 0, Qt::AlignRight);
    m_remaining->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_remaining, 0, Qt::AlignVCenter);

    QStringList spoken{look.name};
    if (look.statusText) {
        spoken << *look.statusText;
    }
    spoken << look.metadataLine << look.remaining + QLatin1Char(' ') + look.remainingCaption;
    setAccessibleName(spoken.join(QStringLiteral(", ")));

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = makeContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(at));
    });
}

int ApiKeyRow::widthBesideBar() const
{
    return chipSize + rowSpacing + barSpacing + m_metadata->sizeHint().width() + trailingGap +
           m_remaining->sizeHint().width();
}

QMenu* ApiKeyRow::makeContextMenu()
{
    auto* menu = new QMenu(this);
    QAction* copy = menu->addAction(symbolIcon(QStringLiteral("doc.on.doc"), palette().color(QPalette::Text)),
                                    QStringLiteral("Copy Key Name"));
    connect(copy, &QAction::triggered, this, [name = m_look.name] { orpages::copyPlainText(name); });
    return menu;
}

ApiKeyList::ApiKeyList(const ApiKeyListInput& input, APIKeyFilter filter, std::function<void(APIKeyFilter)> onFilter,
                       QWidget* parent)
    : CardSurface(22, 20, parent)
{
    setObjectName(QStringLiteral("apiKeyList"));
    auto* column = contentLayout();
    column->setSpacing(14);

    const std::vector<OpenRouterAPIKey> shown = filteredKeys(input, filter);
    QWidget* trailing = nullptr;
    if (!input.keys.empty()) {
        trailing = new QWidget;
        auto* accessory = new QHBoxLayout(trailing);
        accessory->setContentsMargins(0, 0, 0, 0);
        accessory->setSpacing(10);
        m_count = new TextView(keyCountLabel(shown.size(), input.keys.size()),
                               styleFont(TextStyle::caption, FontWeight::medium), SystemColors::secondaryLabel);
        accessory->addWidget(m_count);
        QStringList titles;
        for (APIKeyFilter each : allAPIKeyFilters) {
            titles << segmentTitle(each);
        }
        m_filter = new SegmentedControl(titles, static_cast<int>(filter));
        m_filter->setAccessibleName(QStringLiteral("Filter API keys"));
        connect(m_filter, &SegmentedControl::currentIndexChanged, this, [onFilter](int index) {
            if (onFilter && index >= 0 && index < static_cast<int>(allAPIKeyFilters.size())) {
                onFilter(allAPIKeyFilters[static_cast<std::size_t>(index)]);
            }
        });
        accessory->addWidget(m_filter);
    }
    column->addWidget(new CardHeader(QStringLiteral("All keys"), QStringLiteral("Sorted by monthly spend"),
                                     new IconChip(QStringLiteral("key.horizontal.fill"), Brand::teal, 28, false),
                                     trailing));

    if (!shown.empty()) {
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        const double scale = maxMonthlySpend(input.keys);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (i > 0) {
                rows->addWidget(new Separator(Qt::Horizontal, 48));
            }
            auto* row = new ApiKeyRow(apiKeyRowLook(shown[i], scale, input.expiryWarningDays, input.formatter,
                                                    input.lastUpdatedAt, input.now));
            m_rows.push_back(row);
            rows->addWidget(row);
        }
        list->installEventFilter(this);
        column->addWidget(list);
    } else {
        EmptyStateView* empty = nullptr;
        if (!input.keys.empty()) {
            empty = new EmptyStateView(QStringLiteral("magnifyingglass"), QStringLiteral("No matching keys"),
                                       keyListNoMatchesMessage(input.query), SystemColors::secondaryLabel);
        } else {
            empty = new EmptyStateView(QStringLiteral("key.horizontal"), keyListEmptyTitle(input),
                                       keyListEmptyMessage(input), Brand::teal);
        }
        m_emptyMessage = empty->messageView();
        column->addWidget(empty);
    }
    if (const auto note = keyListShownNote(input)) {
        m_shownNote = new TextView(*note, styleFont(TextStyle::caption), SystemColors::secondaryLabel);
        m_shownNote->setWrapping(true);
        column->addWidget(m_shownNote);
    }
}

bool ApiKeyList::eventFilter(QObject* watched, QEvent* event)
{
    // The rows are as wide as their list.
    if (event->type() == QEvent::Resize) {
        shareBarLength(static_cast<QResizeEvent*>(event)->size().width());
    }
    return CardSurface::eventFilter(watched, event);
}

void ApiKeyList::shareBarLength(int rowWidth)
{
    int length = barMaximum;
    for (const ApiKeyRow* row : m_rows) {
        length = std::min(length, rowWidth - row->widthBesideBar());
    }
    length = std::max(length, barMinimum);
    for (ApiKeyRow* row : m_rows) {
        row->bar()->setMaximumWidth(length);
    }
}

}  // namespace tallyglass
