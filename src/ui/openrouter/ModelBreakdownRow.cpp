#include "ui/openrouter/ModelBreakdownRow.hpp"

#include <algorithm>
#include <cmath>

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/design/BrandBadges.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/Gauges.hpp"
#include "ui/design/MiddleElidedText.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"
#include "ui/openrouter/OpenRouterPagePieces.hpp"

namespace tallyglass {

namespace {

QFont headerFont()
{
    return styleFont(TextStyle::caption, FontWeight::semibold);
}

TextView* fixedText(const QString& text, int width, QFont font, AdaptiveColor color = SystemColors::primaryLabel,
                    Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter)
{
    auto* view = new TextView(text, std::move(font), color);
    view->setAlignment(alignment);
    view->setMinimumScaleFactor(0.7);
    view->setFixedWidth(width);
    return view;
}

QFont figureFont()
{
    return styleFont(TextStyle::callout);
}

QFont costFont()
{
    return styleFont(TextStyle::callout, FontWeight::semibold);
}

QFont identifierFont()
{
    return styleFont(TextStyle::callout, FontWeight::semibold);
}

constexpr int rowPaddingX = 10;
constexpr int badgeSize = 26;
constexpr int chevronWidth = 8 + 3;

int textWidth(const QFont& font, const QString& text)
{
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

}  // namespace

ModelColumnWidths fittedModelColumns(const std::vector<ModelRowLook>& rows, ModelSortState sort)
{
    const auto title = [&sort](const QString& text, ModelSortKey key) {
        return textWidth(headerFont(), text) + (sort.key == key ? chevronWidth : 0);
    };
    ModelColumnWidths widths{title(QStringLiteral("Req"), ModelSortKey::requests),
                             title(QStringLiteral("Tokens"), ModelSortKey::tokens),
                             title(QStringLiteral("Cost"), ModelSortKey::cost)};
    for (const ModelRowLook& row : rows) {
        widths.requests = std::max(widths.requests, textWidth(figureFont(), row.requests));
        widths.tokens = std::max(widths.tokens, textWidth(figureFont(), row.tokens));
        widths.cost = std::max(widths.cost, textWidth(costFont(), row.cost));
    }
    widths.requests = std::min(widths.requests, model_columns::requests);
    widths.tokens = std::min(widths.tokens, model_columns::tokens);
    widths.cost = std::min(widths.cost, model_columns::cost);
    return widths;
}

int modelListWidthForWholeIdentifiers(const std::vector<ModelRowLook>& rows)
{
    int identifier = 0;
    for (const ModelRowLook& row : rows) {
        identifier = std::max(identifier, textWidth(identifierFont(), row.identifier));
    }
    using namespace model_columns;
    return 2 * rowPaddingX + badgeSize + spacing + identifier + 5 * spacing + requests + tokens + cost + share + track;
}

ModelColumnWidths modelColumnWidths(const std::vector<ModelRowLook>& rows, ModelSortState sort, int width)
{
    return width >= modelListWidthForWholeIdentifiers(rows) ? ModelColumnWidths{} : fittedModelColumns(rows, sort);
}

ModelSortButton::ModelSortButton(const SortButtonLook& look, int width, QWidget* parent)
    : FocusableButton(parent), m_look(look), m_width(width)
{
    setText(look.title);
    setAccessibleName(look.accessibleName);
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(width);
}

void ModelSortButton::setColumnWidth(int width)
{
    m_width = width;
    setFixedWidth(width);
}

QSize ModelSortButton::sizeHint() const
{
    return {m_width, QFontMetrics(headerFont()).height()};
}

void ModelSortButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = (m_look.isActive ? SystemColors::primaryLabel : SystemColors::secondaryLabel).resolved();
    const QFont font = headerFont();
    const QFontMetricsF metrics(font);
    const qreal chevron = m_look.chevron ? 8 + 3 : 0;
    const qreal textWidth = metrics.horizontalAdvance(m_look.title);
    qreal x = width() - chevron - textWidth;
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_look.title);
    if (m_look.chevron) {
        x += textWidth + 3;
        paintSymbolName(painter, *m_look.chevron, QRectF(x, (height() - 8) / 2.0, 8, 8), 8, color, FontWeight::bold);
    }
}

ModelBreakdownHeader::ModelBreakdownHeader(ModelSortState sort, std::function<void(ModelSortKey)> onSelectSort,
                                           QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(rowPaddingX, 8, rowPaddingX, 8);
    row->setSpacing(model_columns::spacing);
    auto* model = new TextView(QStringLiteral("Model"), headerFont(), SystemColors::secondaryLabel);
    row->addWidget(model, 1);
    const auto make = [&](const QString& title, ModelSortKey key, int width) {
        auto* button = new ModelSortButton(sortButtonLook(title, key, sort), width);
        connect(button, &QAbstractButton::clicked, this, [onSelectSort, key] {
            if (onSelectSort) {
                onSelectSort(key);
            }
        });
        row->addWidget(button);
        return button;
    };
    m_requests = make(QStringLiteral("Req"), ModelSortKey::requests, model_columns::requests);
    m_tokens = make(QStringLiteral("Tokens"), ModelSortKey::tokens, model_columns::tokens);
    m_cost = make(QStringLiteral("Cost"), ModelSortKey::cost, model_columns::cost);
    row->addWidget(fixedText(QStringLiteral("Share"), model_columns::share, headerFont(), SystemColors::secondaryLabel,
                             Qt::AlignLeft | Qt::AlignVCenter));
    // A widget, not a spacer: a box layout puts no spacing before a spacer,
    // and the rows' track button gets it.
    auto* trackColumn = new QWidget;
    trackColumn->setFixedSize(model_columns::track, 1);
    row->addWidget(trackColumn);
}

void ModelBreakdownHeader::setColumnWidths(const ModelColumnWidths& widths)
{
    m_requests->setColumnWidth(widths.requests);
    m_tokens->setColumnWidth(widths.tokens);
    m_cost->setColumnWidth(widths.cost);
}

ModelSortButton* ModelBreakdownHeader::button(ModelSortKey key) const
{
    switch (key) {
    case ModelSortKey::requests:
        return m_requests;
    case ModelSortKey::tokens:
        return m_tokens;
    case ModelSortKey::cost:
        return m_cost;
    }
    return nullptr;
}

TrackPriceButton::TrackPriceButton(const ModelRowLook& look, QWidget* parent)
    : FocusableButton(parent), m_symbol(look.trackSymbol), m_color(look.trackColor), m_restOpacity(look.trackOpacity),
      m_hoverOpacity(look.trackHoverOpacity)
{
    setFixedSize(model_columns::track, model_columns::track);
    setEnabled(look.trackEnabled);
    setAccessibleName(look.trackAccessibleName);
    setToolTip(look.trackHelp);
    setCursor(look.trackEnabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TrackPriceButton::setRowHovered(bool hovered)
{
    m_rowHovered = hovered;
    update();
}

qreal TrackPriceButton::drawnOpacity() const
{
    return m_rowHovered ? m_hoverOpacity : m_restOpacity;
}

void TrackPriceButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSymbolName(painter, m_symbol, QRectF(rect()), 15, m_color.resolved(drawnOpacity()), FontWeight::medium);
}

ModelUsageRow::ModelUsageRow(const ModelRowLook& look, bool isExpanded, std::function<void()> onToggleExpand,
                             std::function<void(const QString&)> trackModel, QWidget* parent)
    : QWidget(parent), m_look(look), m_expanded(isExpanded), m_onToggleExpand(std::move(onToggleExpand)),
      m_trackModel(std::move(trackModel)), m_track(new TrackPriceButton(look))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(rowPaddingX, 9, rowPaddingX, 9);
    column->setSpacing(10);

    auto* line = new QHBoxLayout;
    line->setSpacing(model_columns::spacing);
    auto* identity = new QHBoxLayout;
    identity->setSpacing(10);
    identity->addWidget(new ModelBrandBadge(look.identifier, look.badgeTint, badgeSize), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    auto* id = new MiddleElidedText(look.identifier, identifierFont(), SystemColors::primaryLabel);
    id->setToolTip(look.identifier);
    id->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    names->addWidget(id);
    auto* provider = new TextView(look.provider, styleFont(TextStyle::caption), SystemColors::secondaryLabel);
    provider->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    names->addWidget(provider);
    identity->addLayout(names, 1);
    line->addLayout(identity, 1);

    const QFont callout = figureFont();
    m_requests = fixedText(look.requests, model_columns::requests, callout);
    m_tokens = fixedText(look.tokens, model_columns::tokens, callout);
    m_cost = fixedText(look.cost, model_columns::cost, costFont());
    line->addWidget(m_requests);
    line->addWidget(m_tokens);
    line->addWidget(m_cost);

    auto* share = new QWidget;
    share->setFixedWidth(model_columns::share);
    auto* shareRow = new QHBoxLayout(share);
    shareRow->setContentsMargins(0, 0, 0, 0);
    shareRow->setSpacing(6);
    auto* bar = new CapsuleBar(look.barProgress, look.barColors, 5, 0.08);
    bar->setMinimumWidth(20);
    shareRow->addWidget(bar, 1, Qt::AlignVCenter);
    shareRow->addWidget(fixedText(look.shareText, 34, callout, SystemColors::secondaryLabel));
    line->addWidget(share);

    connect(m_track, &QAbstractButton::clicked, this, [this] {
        if (m_trackModel) {
            m_trackModel(m_look.identifier);
        }
    });
    line->addWidget(m_track, 0, Qt::AlignVCenter);
    column->addLayout(line);

    if (isExpanded) {
        auto* panel = new orpages::TintedPanel(SystemColors::primaryLabel, 0.035, 10);
        auto* stats = new QHBoxLayout(panel);
        stats->setContentsMargins(10, 10, 10, 10);
        stats->setSpacing(16);
        for (const ModelStat& stat : look.stats) {
            stats->addWidget(new MiniStat(stat.label, stat.value));
        }
        m_stats = panel;
        column->addWidget(panel);
    }

    setAccessibleName(look.identifier + QStringLiteral(", ") + look.provider + QStringLiteral(", ") + look.cost);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = makeContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(at));
    });
}

QMenu* ModelUsageRow::makeContextMenu()
{
    auto* menu = new QMenu(this);
    const QColor ink = palette().color(QPalette::Text);
    QAction* copy = menu->addAction(symbolIcon(QStringLiteral("doc.on.doc"), ink), QStringLiteral("Copy Model ID"));
    connect(copy, &QAction::triggered, this, [id = m_look.identifier] { orpages::copyPlainText(id); });
    if (m_look.offersTrackMenuEntry) {
        QAction* track = menu->addAction(symbolIcon(QStringLiteral("tag"), ink), QStringLiteral("Track Price"));
        connect(track, &QAction::triggered, this, [this] {
            if (m_trackModel) {
                m_trackModel(m_look.identifier);
            }
        });
    }
    return menu;
}

void ModelUsageRow::setColumnWidths(const ModelColumnWidths& widths)
{
    m_requests->setFixedWidth(widths.requests);
    m_tokens->setFixedWidth(widths.tokens);
    m_cost->setFixedWidth(widths.cost);
}

void ModelUsageRow::setHovering(bool hovering)
{
    m_hovering = hovering;
    m_track->setRowHovered(hovering);
    update();
}

void ModelUsageRow::paintEvent(QPaintEvent*)
{
    if (!m_hovering && !m_expanded) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, QRectF(rect()), 10, SystemColors::primaryLabel.resolved(0.05));
}

void ModelUsageRow::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void ModelUsageRow::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void ModelUsageRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onToggleExpand) {
        m_onToggleExpand();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace tallyglass
