#include "ui/dashboard/DashboardSidebar.hpp"

#include <functional>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

#include "store/MonitorStore.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardStoreReadings.hpp"
#include "ui/dashboard/SidebarAccountFooter.hpp"
#include "ui/design/BrandBadges.hpp"
#include "ui/design/BrandMarks.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

constexpr int sectionRole = Qt::UserRole + 1;
constexpr int rowHeight = 34;
constexpr int headerHeight = 28;

// A settings row's symbol on a small tile that follows the row's selection.
class SettingsGlyph : public QWidget {
public:
    SettingsGlyph(QString symbol, QWidget* parent) : QWidget(parent), m_symbol(std::move(symbol))
    {
        setFixedSize(22, 22);
        setAccessibleName(QString{});
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        const QColor background =
            m_selected ? SystemColors::black.resolved(0.14) : SystemColors::primaryLabel.resolved(0.05);
        const QColor glyph =
            m_selected ? palette().color(QPalette::HighlightedText) : SystemColors::primaryLabel.resolved(0.68);
        fillRounded(painter, box, 6, background);
        paintSymbol(painter, m_symbol.toStdString(), box, 13, m_selected ? withOpacity(glyph, 0.9) : glyph);
    }

private:
    QString m_symbol;
    bool m_selected = false;
};

// A number or a word on a small capsule at the end of a row.
class RowBadge : public QWidget {
public:
    RowBadge(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text))
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    [[nodiscard]] QSize sizeHint() const override
    {
        const QFontMetricsF metrics(styleFont(TextStyle::caption, FontWeight::semibold));
        return QSize(static_cast<int>(std::ceil(std::max(metrics.horizontalAdvance(m_text) + 12, 20.0))), 18);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        fillRounded(painter, box, capsuleRadius(box), SystemColors::primaryLabel.resolved(0.1));
        painter.setFont(styleFont(TextStyle::caption, FontWeight::semibold));
        painter.setPen(SystemColors::secondaryLabel.resolved());
        painter.drawText(box, Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// The list without the item views' habit of making the first row current when
// it takes the focus: the window's selection alone decides the current row.
class SidebarList : public QListWidget {
public:
    using QListWidget::QListWidget;
    std::function<void()> restoreSelection;
    [[nodiscard]] bool isTakingFocus() const { return m_takingFocus; }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        m_takingFocus = true;
        QListWidget::focusInEvent(event);
        m_takingFocus = false;
        if (restoreSelection) {
            restoreSelection();
        }
    }

private:
    bool m_takingFocus = false;
};

QWidget* rowWidget(const SidebarRow& row, bool selected)
{
    auto* widget = new QWidget;
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);
    if (row.isSettingsRow) {
        auto* glyph = new SettingsGlyph(row.icon, widget);
        glyph->setSelected(selected);
        layout->addWidget(glyph);
    } else if (row.kind == SidebarRow::Kind::placeholder) {
        auto* symbol = new SymbolView(row.icon, 14, SystemColors::secondaryLabel);
        symbol->setFixedSize(22, 22);
        layout->addWidget(symbol);
    } else if (row.kind == SidebarRow::Kind::provider && row.section && row.section->providerKind()) {
        layout->addWidget(new ProviderIconBadge(*row.section->providerKind(), 22, widget));
    } else {
        layout->addWidget(new IconChip(row.icon, row.tint, 22, true));
    }
    auto* title = new TextView(row.title, styleFont(TextStyle::body),
                               row.enabled ? SystemColors::primaryLabel : SystemColors::secondaryLabel);
    title->setMinimumScaleFactor(0.85);
    layout->addWidget(title, 1);
    if (!row.textBadge.isEmpty()) {
        layout->addWidget(new RowBadge(row.textBadge, widget));
    } else if (row.badge > 0) {
        layout->addWidget(new RowBadge(QString::number(row.badge), widget));
    }
    return widget;
}

// The application's mark and name above the rows.
QWidget* brandHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(14, 8, 14, 6);
    column->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* icon = new BrandIcon(56, header);
    icon->setAccessibleName(QString{});
    row->addWidget(icon);
    row->addWidget(new TextView(QStringLiteral("Tallyglass"), styleFont(TextStyle::headline)), 1);
    column->addLayout(row);
    auto* divider = new QFrame(header);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(127,127,127,0.3); border: none;"));
    column->addWidget(divider);
    return header;
}

}  // namespace

DashboardSidebar::DashboardSidebar(MonitorStore& store, DashboardNavigator& navigator,
                                   DashboardEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_store(store), m_navigator(navigator)
{
    setObjectName(QStringLiteral("dashboardSidebar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(brandHeader(this));

    auto* list = new SidebarList(this);
    list->restoreSelection = [this] { rebuild(); };
    m_list = list;
    m_list->setObjectName(QStringLiteral("sidebarList"));
    m_list->setAccessibleName(QStringLiteral("Sections"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_list->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_list, 1);

    auto* footerHolder = new QWidget(this);
    auto* footerLayout = new QVBoxLayout(footerHolder);
    footerLayout->setContentsMargins(10, 6, 10, 10);
    m_footer = new SidebarAccountFooter(store, environment, footerHolder);
    footerLayout->addWidget(m_footer);
    layout->addWidget(footerHolder);

    connect(m_list, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current, QListWidgetItem* /*previous*/) { rowActivated(current); });
    connect(&store, &MonitorStore::stateChanged, this, &DashboardSidebar::rebuild);
    connect(&navigator, &DashboardNavigator::selectionChanged, this, &DashboardSidebar::rebuild);
    rebuild();
}

void DashboardSidebar::rebuild()
{
    SidebarInputs inputs;
    inputs.activeProviders = dashboard_store::activeProviders(m_store);
    inputs.openRouterEnabled = dashboard_store::isOpenRouterEnabled(m_store);
    for (const auto& change : dashboard_store::recentModelCatalogChanges(m_store)) {
        inputs.catalogChangeDates.push_back(change.detectedAt);
    }
    inputs.keyHealthIssueCount = dashboard_store::keyHealthSummary(m_store).issues.size();
    inputs.now = m_store.now();
    m_groups = sidebarGroups(inputs);

    const DashboardSection highlight = sidebarHighlight(m_navigator.section());
    m_rebuilding = true;
    // The selected row's fill follows the appearance in force.
    const QColor selectedFill = Brand::accent.resolved(0.22);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; outline: 0; }"
                                         "QListWidget::item { border-radius: 6px; margin: 0 8px; }"
                                         "QListWidget::item:selected { background: rgba(%1,%2,%3,%4); border: none; }"
                                         "QScrollBar:vertical { width: 8px; background: transparent; margin: 0; }"
                                         "QScrollBar::handle:vertical { background: rgba(127,127,127,0.35);"
                                         " border-radius: 4px; min-height: 24px; }"
                                         "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                                         "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                                         " { background: transparent; }")
                              .arg(selectedFill.red())
                              .arg(selectedFill.green())
                              .arg(selectedFill.blue())
                              .arg(selectedFill.alphaF()));
    m_list->clear();
    QListWidgetItem* selected = nullptr;
    for (const auto& group : m_groups) {
        if (!group.header.isEmpty()) {
            auto* header = new QListWidgetItem(m_list);
            header->setFlags(Qt::NoItemFlags);
            header->setSizeHint(QSize(0, headerHeight));
            auto* label = new TextView(group.header, styleFont(TextStyle::subheadline, FontWeight::semibold),
                                       SystemColors::secondaryLabel);
            label->setContentsMargins(16, 8, 8, 0);
            label->setAccessibleName(group.header);
            m_list->setItemWidget(header, label);
            header->setData(Qt::AccessibleTextRole, group.header);
        }
        for (const auto& row : group.rows) {
            auto* item = new QListWidgetItem(m_list);
            item->setSizeHint(QSize(0, rowHeight));
            item->setData(Qt::AccessibleTextRole,
                          row.badge > 0 ? row.title + QStringLiteral(", ") + QString::number(row.badge) : row.title);
            item->setToolTip(row.help);
            const bool isSelected = row.section && *row.section == highlight;
            if (row.section && row.enabled) {
                item->setData(sectionRole, QString::fromStdString(row.section->rawValue()));
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            } else {
                item->setFlags(Qt::NoItemFlags);
            }
            m_list->setItemWidget(item, rowWidget(row, isSelected));
            if (isSelected) {
                selected = item;
            }
        }
    }
    m_list->setCurrentItem(selected);
    if (selected == nullptr) {
        m_list->clearSelection();
    }
    m_rebuilding = false;
}

void DashboardSidebar::rowActivated(QListWidgetItem* item)
{
    // The list deselecting, or a row that is not a page, leaves the selection alone.
    if (m_rebuilding || item == nullptr || static_cast<SidebarList*>(m_list)->isTakingFocus()) {
        return;
    }
    const QString raw = item->data(sectionRole).toString();
    if (raw.isEmpty()) {
        return;
    }
    const auto section = DashboardSection::fromRawValue(raw.toStdString());
    if (!section) {
        return;
    }
    // The General row stands for the data page too; picking it while there stays put.
    if (sidebarHighlight(m_navigator.section()) == *section) {
        return;
    }
    // Rebuilding from inside the list's own signal would delete the item under it.
    QMetaObject::invokeMethod(
        this, [this, section = *section] { m_navigator.select(section); }, Qt::QueuedConnection);
}

}  // namespace tallyglass
