#include "ui/dashboard/DashboardSidebar.hpp"

#include <algorithm>
#include <functional>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "store/MonitorStore.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/SidebarAccountFooter.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/BrandBadges.hpp"
#include "ui/design/BrandMarks.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/Formatting.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

constexpr int sectionRole = Qt::UserRole + 1;
constexpr int headingRole = Qt::UserRole + 2;
constexpr int roomyRowHeight = 34;
// Still clear of the 22-point icons and badges; below it the list scrolls.
constexpr int tightRowHeight = 28;
constexpr int headerHeight = 28;
// A row's fill keeps this far from the list's sides, and rounds its corners so.
constexpr int rowMargin = 8;
constexpr int rowRadius = 6;

// The tallest rows, up to the roomy height, with which every row and heading
// fits in `available`; rows that would not fit even when tight stay tight and
// the list scrolls.
int fittingRowHeight(int available, int rows, int headings)
{
    if (rows <= 0) {
        return roomyRowHeight;
    }
    return std::clamp((available - headings * headerHeight) / rows, tightRowHeight, roomyRowHeight);
}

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
        setObjectName(QStringLiteral("sidebarBadge"));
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
    std::function<void()> viewportResized;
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

    void updateGeometries() override
    {
        QListWidget::updateGeometries();
        showWholeRowsOnly();
    }

    // While the list has the focus, the ring goes round the current row's
    // fill, just outside it at the sides, inside the row above and below,
    // where the row's icon and title leave room.
    void paintEvent(QPaintEvent* event) override
    {
        QListWidget::paintEvent(event);
        QListWidgetItem* current = currentItem();
        if (current == nullptr || !showsFocusRing(*this)) {
            return;
        }
        const qreal side = rowMargin - focusRingReach;
        const QRectF row = QRectF(visualItemRect(current)).adjusted(side, 0, -side, 0);
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        paintFocusRing(painter, row, rowRadius + focusRingReach, Appearance::current());
    }

    // Resizes of the viewport come here too, a scroll bar coming or going included.
    void resizeEvent(QResizeEvent* event) override
    {
        QListWidget::resizeEvent(event);
        // A list that keeps its layout when only its width changes leaves the
        // row widgets at the width they were laid out at, past a narrower
        // viewport's edge.
        updateEditorGeometries();
        if (viewportResized) {
            viewportResized();
        }
    }

    void scrollContentsBy(int dx, int dy) override
    {
        QListWidget::scrollContentsBy(dx, dy);
        showWholeRowsOnly();
    }

private:
    // A list taller than the window shows only whole rows and headings: it
    // ends above one that would be cut at its edge, and the scroll bar tells
    // there is more.
    void showWholeRowsOnly()
    {
        const int height = viewport()->height();
        int top = 0;
        int bottom = height;
        for (int i = 0; i < count(); ++i) {
            const QRect row = visualItemRect(item(i));
            if (row.top() < 0 && row.top() + row.height() > 0) {
                top = row.top() + row.height();
            }
            if (row.top() < height && row.top() + row.height() > height) {
                bottom = row.top();
            }
        }
        if (top == 0 && bottom == height) {
            viewport()->clearMask();
        } else {
            viewport()->setMask(QRegion(0, top, viewport()->width(), std::max(0, bottom - top)));
        }
    }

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
    // The title gives way to the badge: it shrinks and then elides in a
    // narrow sidebar, while the badge stays whole.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(title, 1);
    if (!row.textBadge.isEmpty()) {
        layout->addWidget(new RowBadge(row.textBadge, widget));
    } else if (row.badge > 0) {
        layout->addWidget(new RowBadge(sidebarBadgeText(row), widget));
    }
    return widget;
}

// The list lets go of a replaced row widget without hiding it and deletes it
// only once the event loop comes round, so until then it would be drawn over
// the rows at wherever it last stood.
void replaceRowWidget(QListWidget* list, QListWidgetItem* item, QWidget* widget)
{
    const QPointer<QWidget> old = list->itemWidget(item);
    list->setItemWidget(item, widget);
    if (old != nullptr && old != widget) {
        old->hide();
        old->deleteLater();
    }
}

bool sameRow(const SidebarRow& a, const SidebarRow& b)
{
    return a.kind == b.kind && a.section == b.section && a.title == b.title && a.icon == b.icon && a.tint == b.tint &&
           a.isSettingsRow == b.isSettingsRow && a.badge == b.badge && a.badgeIsLowerBound == b.badgeIsLowerBound &&
           a.textBadge == b.textBadge && a.help == b.help && a.enabled == b.enabled;
}

// The same headers and, in each group, rows for the same pages in the same order.
bool sameShape(const std::vector<SidebarGroup>& a, const std::vector<SidebarGroup>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const SidebarGroup& x, const SidebarGroup& y) {
        return x.header == y.header && std::equal(x.rows.begin(), x.rows.end(), y.rows.begin(), y.rows.end(),
                                                  [](const SidebarRow& r, const SidebarRow& s) {
                                                      return r.kind == s.kind && r.section == s.section;
                                                  });
    });
}

QString accessibleRowText(const SidebarRow& row)
{
    return row.badge > 0 ? row.title + QStringLiteral(", ") + sidebarBadgeSpokenText(row) : row.title;
}

void describeItem(QListWidgetItem* item, const SidebarRow& row)
{
    item->setData(Qt::AccessibleTextRole, accessibleRowText(row));
    item->setToolTip(row.help);
    if (row.section && row.enabled) {
        item->setData(sectionRole, QString::fromStdString(row.section->rawValue()));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    } else {
        item->setData(sectionRole, QVariant());
        item->setFlags(Qt::NoItemFlags);
    }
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
    list->viewportResized = [this] { fitRowHeights(); };
    m_list = list;
    m_list->setObjectName(QStringLiteral("sidebarList"));
    m_list->setAccessibleName(QStringLiteral("Sections"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setAttribute(Qt::WA_MacShowFocusRect, false);
    followFocus(m_list, [list] { list->viewport()->update(); });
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
    // The selected row's fill follows the appearance in force.
    connect(&Appearance::instance(), &Appearance::changed, this, &DashboardSidebar::styleList);
    styleList();
    rebuild();
}

void DashboardSidebar::styleList()
{
    const QColor selectedFill = Brand::accent.resolved(0.22);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; outline: 0; }"
                                         "QListWidget::item { border-radius: %5px; margin: 0 %6px; }"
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
                              .arg(selectedFill.alphaF())
                              .arg(rowRadius)
                              .arg(rowMargin));
}

void DashboardSidebar::rebuild()
{
    SidebarInputs inputs;
    inputs.activeProviders = m_store.activeProviders();
    inputs.openRouterEnabled = m_store.state().configuration.openRouterEnabled();
    for (const auto& change : m_store.recentModelCatalogChanges()) {
        inputs.catalogChangeDates.push_back(change.detectedAt);
    }
    const KeyHealthSummary keyHealth = m_store.keyHealthSummary();
    inputs.keyHealthIssueCount = static_cast<std::size_t>(keyHealth.issueCount());
    inputs.keyHealthIssueCountIsLowerBound = keyHealth.issueCountIsLowerBound();
    inputs.now = m_store.now();
    std::vector<SidebarGroup> groups = sidebarGroups(inputs);
    const DashboardSection highlight = sidebarHighlight(m_navigator.section());

    m_rebuilding = true;
    if (m_layoutCount > 0 && sameShape(groups, m_groups)) {
        updateRows(groups, highlight);
    } else {
        layOutRows(groups, highlight);
    }
    m_groups = std::move(groups);
    m_shownHighlight = highlight;
    m_rebuilding = false;
}

void DashboardSidebar::updateRows(const std::vector<SidebarGroup>& groups, const DashboardSection& highlight)
{
    int index = 0;
    QListWidgetItem* selected = nullptr;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (!groups[g].header.isEmpty()) {
            ++index;
        }
        for (std::size_t r = 0; r < groups[g].rows.size(); ++r, ++index) {
            const SidebarRow& row = groups[g].rows[r];
            const SidebarRow& shown = m_groups[g].rows[r];
            QListWidgetItem* item = m_list->item(index);
            const bool isSelected = row.section && *row.section == highlight;
            const bool wasSelected = shown.section && m_shownHighlight && *shown.section == *m_shownHighlight;
            if (!sameRow(row, shown)) {
                describeItem(item, row);
            }
            if (!sameRow(row, shown) || isSelected != wasSelected) {
                replaceRowWidget(m_list, item, rowWidget(row, isSelected));
            }
            if (isSelected) {
                selected = item;
            }
        }
    }
    if (m_list->currentItem() != selected) {
        m_list->setCurrentItem(selected);
    }
    if (selected == nullptr) {
        m_list->clearSelection();
    }
}

void DashboardSidebar::layOutRows(const std::vector<SidebarGroup>& groups, const DashboardSection& highlight)
{
    ++m_layoutCount;
    m_list->clear();
    QListWidgetItem* selected = nullptr;
    for (const auto& group : groups) {
        if (!group.header.isEmpty()) {
            auto* header = new QListWidgetItem(m_list);
            header->setFlags(Qt::NoItemFlags);
            header->setSizeHint(QSize(0, headerHeight));
            header->setData(headingRole, true);
            auto* label = new TextView(group.header, styleFont(TextStyle::subheadline, FontWeight::semibold),
                                       SystemColors::secondaryLabel);
            label->setContentsMargins(16, 8, 8, 0);
            label->setAccessibleName(group.header);
            m_list->setItemWidget(header, label);
            header->setData(Qt::AccessibleTextRole, group.header);
        }
        for (const auto& row : group.rows) {
            auto* item = new QListWidgetItem(m_list);
            item->setSizeHint(QSize(0, m_rowHeight));
            describeItem(item, row);
            const bool isSelected = row.section && *row.section == highlight;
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
    fitRowHeights();
}

void DashboardSidebar::fitRowHeights()
{
    int headings = 0;
    for (int i = 0; i < m_list->count(); ++i) {
        headings += m_list->item(i)->data(headingRole).toBool() ? 1 : 0;
    }
    const int rows = m_list->count() - headings;
    const int height = fittingRowHeight(m_list->viewport()->height(), rows, headings);
    if (height == m_rowHeight) {
        return;
    }
    m_rowHeight = height;
    for (int i = 0; i < m_list->count(); ++i) {
        if (QListWidgetItem* item = m_list->item(i); !item->data(headingRole).toBool()) {
            item->setSizeHint(QSize(0, height));
        }
    }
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
