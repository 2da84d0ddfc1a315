#include "ui/openrouter/ApiKeyList.hpp"

#include <QContextMenuEvent>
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

ApiKeyRow::ApiKeyRow(const ApiKeyRowLook& look, QWidget* parent) : QWidget(parent), m_look(look)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(14);
    row->addWidget(new IconChip(look.iconSymbol, look.statusColor, 34, false), 0, Qt::AlignVCenter);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(6);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    auto* name = new TextView(look.name, styleFont(TextStyle::callout, FontWeight::semibold));
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    nameLine->addWidget(name, 0);
    if (look.statusText) {
        nameLine->addWidget(new StatusPill(*look.statusText, look.statusColor), 0, Qt::AlignVCenter);
    }
    nameLine->addStretch(1);
    middle->addLayout(nameLine);
    auto* barLine = new QHBoxLayout;
    barLine->setSpacing(10);
    // The bar takes up to 220 when the line has room; the figures keep their width.
    auto* bar = new CapsuleBar(look.barProgress, look.barColors, 5, 0.08);
    bar->setMaximumWidth(220);
    bar->setMinimumWidth(60);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    barLine->addWidget(bar, 1, Qt::AlignVCenter);
    auto* metadata = new TextView(look.metadataLine, styleFont(TextStyle::caption), SystemColors::secondaryLabel);
    metadata->setMinimumScaleFactor(0.85);
    metadata->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    barLine->addWidget(metadata, 0);
    barLine->addStretch(0);
    middle->addLayout(barLine);
    row->addLayout(middle, 1);
    row->addSpacing(8);

    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    auto* remaining = new TextView(look.remaining, styleFont(TextStyle::callout, FontWeight::semibold));
    remaining->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(remaining, 0, Qt::AlignRight);
    auto* caption = new TextView(look.remainingCaption, styleFont(TextStyle::caption2), SystemColors::secondaryLabel);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(caption, 0, Qt::AlignRight);
    row->addLayout(right);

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
            auto* row =
                new ApiKeyRow(apiKeyRowLook(shown[i], scale, input.expiryWarningDays, input.formatter, input.now));
            m_rows.push_back(row);
            rows->addWidget(row);
        }
        column->addWidget(list);
        return;
    }
    EmptyStateView* empty = nullptr;
    if (!input.keys.empty()) {
        empty = new EmptyStateView(QStringLiteral("magnifyingglass"), QStringLiteral("No matching keys"),
                                   keyListNoMatchesMessage(input.query), SystemColors::secondaryLabel);
    } else {
        empty = new EmptyStateView(QStringLiteral("key.horizontal"), QStringLiteral("No key list"),
                                   keyListEmptyMessage(input), Brand::teal);
    }
    m_emptyMessage = empty->messageView();
    column->addWidget(empty);
}

}  // namespace tallyglass
