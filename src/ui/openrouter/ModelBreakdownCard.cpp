/*
 * Shows spend by model as two stacked cards: an overview with donut and legend, and a list that
 * can be sorted and expanded. setInput feeds both and rebuilds the overview only when its content
 * changes. Pointing at the donut goes through setSelectedAngle to showSelection, which alters the
 * existing widgets; sorting and expanding go through showRows. The input, sort order, expanded
 * name and selected angle are kept as state, and the views are derived from them each time.
 */
#include "ui/openrouter/ModelBreakdownCard.hpp"

#include <QGraphicsOpacityEffect>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/model/ActivityRowsKept.hpp"
#include "ui/cards/OpenRouterCardParts.hpp"
#include "ui/charts/DonutChart.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/MiddleElidedText.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/Typography.hpp"
#include "ui/openrouter/ModelBreakdownRow.hpp"
#include "ui/openrouter/OpenRouterPagePieces.hpp"

namespace tallyglass {

namespace {

// Keeps the order of the overview's slices, because `selected` is an index into them. The selected
// slice reaches the full radius of 1.0 and the others stop at 0.94; with no selection all stop
// there.
std::vector<DonutSlice> sectors(const BreakdownOverview& overview)
{
    std::vector<DonutSlice> out;
    for (std::size_t i = 0; i < overview.slices.size(); ++i) {
        const qreal outer = overview.selected && *overview.selected == i ? 1.0 : 0.94;
        out.push_back({overview.slices[i].usage, sliceColor(overview.slices[i]), 1.0, outer});
    }
    return out;
}

// The header and the rows, whose sorting columns follow the list's width.
class ModelList : public QWidget {
public:
    ModelList(ModelBreakdownHeader* header, ModelListView* view) : m_header(header), m_view(view)
    {
        auto* rows = new QVBoxLayout(this);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        rows->addWidget(header);
        rows->addWidget(new Separator);
        rows->addWidget(view);
    }
    // Stores the measures and sort order so that a later resize can work out the columns again
    // without the card.
    void fit(const ModelRowMeasures& measures, ModelSortState sort)
    {
        m_measures = measures;
        m_sort = sort;
        fitColumns();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // A row that expands makes the list taller, not wider.
        if (event->size().width() != event->oldSize().width()) {
            fitColumns();
        }
    }

private:
    // The header and the rows get the same widths, which keeps the titles over their columns.
    void fitColumns()
    {
        const ModelColumnWidths widths = modelColumnWidths(m_measures, m_sort, width());
        m_header->setColumnWidths(widths);
        m_view->setColumnWidths(widths);
    }

    ModelBreakdownHeader* m_header;
    ModelListView* m_view;
    ModelRowMeasures m_measures;
    ModelSortState m_sort;
};

}  // namespace

// The order of the calls matters. The overview goes in first to stand above the list, and
// buildList must run before updateList, which uses the widgets it creates.
ModelBreakdownCard::ModelBreakdownCard(ModelBreakdownInput input, std::function<void(const QString&)> trackModel,
                                       ModelSortState sort, QWidget* parent)
    : QWidget(parent), m_input(std::move(input)), m_trackModel(std::move(trackModel)), m_sort(sort),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("modelBreakdownCard"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(20);
    rebuildOverview();
    buildList();
    updateList();
    // Extra height goes below the cards, never into them.
    m_layout->addStretch(1);
}

void ModelBreakdownCard::setInput(ModelBreakdownInput input)
{
    // Every state change comes here; the cards are built again only when
    // what they show has changed.
    if (input == m_input) {
        return;
    }
    m_input = std::move(input);
    rebuildOverview();
    updateList();
}

// The order is stored and announced even while the list is empty. Only the rows are skipped then;
// updateList applies the stored order once there are models again.
void ModelBreakdownCard::selectSort(ModelSortKey key)
{
    m_sort = selectingSort(m_sort, key);
    m_header->setSort(m_sort);
    if (m_empty == nullptr) {
        showRows();
    }
    emit sortChanged(m_sort);
}

// At most one row is open: toggling "b" while "a" is open closes "a", and toggling "b" again
// closes all. The row is remembered by name, not position, so it stays open through sorting and
// new input.
void ModelBreakdownCard::toggleExpanded(const std::string& identifier)
{
    if (m_expanded == identifier) {
        m_expanded.reset();
    } else {
        m_expanded = identifier;
    }
    if (m_empty == nullptr) {
        showRows();
    }
}

void ModelBreakdownCard::setSelectedAngle(std::optional<double> angle)
{
    m_selectedAngle = angle;
    showSelection();
}

// Compares overviews made without a selection, so a moving pointer never counts as a change. When
// something did change, the new card is built with the current angle and keeps its highlight.
void ModelBreakdownCard::rebuildOverview()
{
    // The overview shows the full list: a search or a tracked model leaves it as it is.
    BreakdownOverview resting = breakdownOverview(m_input, std::nullopt);
    if (m_overview != nullptr && m_overviewShown == resting) {
        return;
    }
    m_overviewShown = std::move(resting);
    const BreakdownOverview overview = breakdownOverview(m_input, m_selectedAngle);
    // Cleared because they point into the card being replaced. A hidden overview leaves them null,
    // which showSelection and the accessors' callers rely on.
    m_donut = nullptr;
    m_centerAmount = nullptr;
    m_centerCaption = nullptr;
    m_legendRows.clear();
    auto* card = new CardSurface(22, 20);
    card->setObjectName(QStringLiteral("modelSpendOverview"));
    if (!overview.visible) {
        card->hide();
        // Keeps its place in the column, so the list below stays second.
        replaceInLayout(m_layout, m_overview, card);
        return;
    }
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(28);

    // Donut with the amount and caption over its centre.
    auto* centre = new QWidget;
    centre->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* centreColumn = new QVBoxLayout(centre);
    centreColumn->setContentsMargins(0, 0, 0, 0);
    centreColumn->setSpacing(1);
    m_centerAmount = new TextView(overview.centerAmount, styleFont(TextStyle::title2, FontWeight::semibold));
    m_centerAmount->setAlignment(Qt::AlignCenter);
    m_centerAmount->setMinimumScaleFactor(0.6);
    // The fixed width keeps the amount inside the donut's hole; a longer one shrinks to at most
    // 0.6 of its size.
    m_centerAmount->setFixedWidth(110);
    centreColumn->addWidget(m_centerAmount, 0, Qt::AlignHCenter);
    m_centerCaption = new TextView(overview.centerCaption, styleFont(TextStyle::caption), SystemColors::secondaryLabel);
    m_centerCaption->setAlignment(Qt::AlignCenter);
    m_centerCaption->setFixedWidth(100);
    centreColumn->addWidget(m_centerCaption, 0, Qt::AlignHCenter);
    m_donut = new DonutChart(sectors(overview), DonutStyle{0.64, 1.5, 5});
    m_donut->setDiameter(180);
    m_donut->setCentre(centre);
    m_donut->setAccessibleName(QStringLiteral("Spend by model"));
    connect(m_donut, &DonutChart::angleValueChanged, this,
            [this](std::optional<double> value) { setSelectedAngle(value); });
    auto* donutBlock = m_donut;
    line->addWidget(donutBlock, 0, Qt::AlignVCenter);

    auto* side = new QVBoxLayout;
    side->setSpacing(14);
    auto* stats = new QHBoxLayout;
    stats->setSpacing(24);
    stats->addWidget(new MiniStat(QStringLiteral("Models used"), overview.modelsUsed));
    stats->addWidget(new MiniStat(QStringLiteral("Requests"), overview.requests));
    stats->addWidget(new MiniStat(QStringLiteral("Tokens"), overview.tokens));
    side->addLayout(stats);
    side->addWidget(new Separator);
    auto* legend = new QVBoxLayout;
    legend->setSpacing(8);
    for (const LegendRow& entry : overview.legend) {
        auto* legendRow = new QWidget;
        auto* entryLine = new QHBoxLayout(legendRow);
        entryLine->setContentsMargins(0, 0, 0, 0);
        entryLine->setSpacing(8);
        entryLine->addWidget(new Dot(entry.color, 8), 0, Qt::AlignVCenter);
        auto* name = new MiddleElidedText(entry.name, styleFont(TextStyle::callout), SystemColors::primaryLabel);
        // Ignoring the name's own width lets it take just what the share leaves, so a long name is
        // elided instead of widening the card.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        entryLine->addWidget(name, 1);
        entryLine->addSpacing(8);
        entryLine->addWidget(new TextView(entry.share, styleFont(TextStyle::callout, FontWeight::semibold),
                                          SystemColors::secondaryLabel));
        // Attached once here, so that showSelection has only to set its opacity.
        legendRow->setGraphicsEffect(new QGraphicsOpacityEffect(legendRow));
        m_legendRows.push_back(legendRow);
        legend->addWidget(legendRow);
    }
    side->addLayout(legend);
    line->addLayout(side, 1);
    card->setContent(row);
    replaceInLayout(m_layout, m_overview, card);
    // The slices and texts are already right; this call sets the opacities of the new legend rows.
    showSelection();
}

// Changes the widgets in place. The call can come from the donut's own signal, so the donut must
// not be replaced during it.
void ModelBreakdownCard::showSelection()
{
    if (m_donut == nullptr) {
        return;
    }
    const BreakdownOverview overview = breakdownOverview(m_input, m_selectedAngle);
    m_donut->setSlices(sectors(overview));
    m_centerAmount->setText(overview.centerAmount);
    m_centerCaption->setText(overview.centerCaption);
    for (std::size_t i = 0; i < m_legendRows.size() && i < overview.legend.size(); ++i) {
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_legendRows[i]->graphicsEffect())) {
            effect->setOpacity(overview.legend[i].opacity);
            // At full opacity the effect is switched off, so the row is painted directly and not
            // through an offscreen image.
            effect->setEnabled(overview.legend[i].opacity < 1.0);
        }
    }
}

ModelBreakdownHeader* ModelBreakdownCard::header() const
{
    // isHidden reflects the show and hide calls in updateList, even while the card itself is not
    // on screen; isVisible would not.
    return m_listBox->isHidden() ? nullptr : m_header;
}

TextView* ModelBreakdownCard::countView() const
{
    return m_count->isHidden() ? nullptr : m_count;
}

TextView* ModelBreakdownCard::emptyMessageView() const
{
    return m_empty != nullptr ? m_empty->messageView() : nullptr;
}

// Runs once. It creates the empty list parts and their connections, and updateList fills them.
void ModelBreakdownCard::buildList()
{
    m_list = new CardSurface(22, 20);
    m_list->setObjectName(QStringLiteral("modelList"));
    auto* column = m_list->contentLayout();
    column->setSpacing(12);
    m_count = new TextView({}, styleFont(TextStyle::caption, FontWeight::medium), SystemColors::secondaryLabel);
    column->addWidget(
        new CardHeader(QStringLiteral("All models"), std::nullopt,
                       new IconChip(QStringLiteral("list.bullet.rectangle.fill"), Brand::violet, 28, false), m_count));
    // The notice has a box of its own, so it can come and go without disturbing the header or the
    // list.
    auto* emptyBox = new QWidget;
    m_emptyLayout = new QVBoxLayout(emptyBox);
    m_emptyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(emptyBox);
    m_header = new ModelBreakdownHeader(m_sort, [this](ModelSortKey key) { selectSort(key); });
    m_view = new ModelListView;
    connect(m_view, &ModelListView::toggleRequested, this, [this](int row) {
        // `row` is a position in the rows as shown, after sorting, so it is looked up in the view
        // and not in m_input.models.
        const ModelRowLook& look = m_view->rows().looks()[static_cast<std::size_t>(row)];
        // The folded models' title carries their count, which a refresh may change.
        toggleExpanded(look.isFolded ? std::string{otherModelsName} : look.identifier.toStdString());
    });
    connect(m_view, &ModelListView::trackRequested, this, [this](int row) {
        const ModelRowLook& look = m_view->rows().looks()[static_cast<std::size_t>(row)];
        // The folded row stands for several models and has none to track. The callback may also be
        // empty.
        if (m_trackModel && !look.isFolded) {
            m_trackModel(look.identifier);
        }
    });
    m_listBox = new ModelList(m_header, m_view);
    column->addWidget(m_listBox);
    m_layout->addWidget(m_list);
}

// Switches between the notice and the list. m_empty is non-null exactly while the notice shows,
// and the other methods test it before they touch the rows.
void ModelBreakdownCard::updateList()
{
    const std::optional<QString> count = breakdownCountText(m_input);
    m_count->setText(count.value_or(QString{}));
    m_count->setVisible(count.has_value());

    if (m_empty != nullptr) {
        // Deletion waits for the event loop, so the old notice is hidden at once to take no space
        // beside a new one.
        m_empty->hide();
        m_empty->deleteLater();
        m_empty = nullptr;
    }
    if (const auto empty = breakdownEmptyState(m_input)) {
        m_empty = new EmptyStateView(empty->systemImage, empty->title, empty->message, empty->tint);
        m_emptyLayout->addWidget(m_empty);
        m_view->rows().setRows({}, std::nullopt);
        m_listBox->hide();
        m_emptyLayout->parentWidget()->show();
        return;
    }
    // Hidden, so the column sets no spacing around it.
    m_emptyLayout->parentWidget()->hide();
    // The measures depend on the looks alone, so they are taken again only when update reports a
    // change.
    if (m_looks.update(m_input)) {
        m_measures = measureModelRows(m_looks.looks());
    }
    m_header->setSort(m_sort);
    showRows();
    m_listBox->show();
}

// Puts the looks in sorted order and marks the expanded row. An order of 2, 0, 1 with model 0
// expanded gives position 1 in the view. The indices are used for both the models and m_looks, so
// the two must stay in step.
void ModelBreakdownCard::showRows()
{
    const auto& looks = m_looks.looks();
    std::vector<ModelRowLook> rows;
    rows.reserve(looks.size());
    std::optional<std::size_t> expanded;
    for (const std::size_t at : sortedModelOrder(m_input.models, m_sort)) {
        rows.push_back(looks[at]);
        if (m_expanded == m_input.models[at].model) {
            // Only the expanded row shows its statistics, so only its are made.
            expanded = rows.size() - 1;
            rows.back().stats = modelRowStats(m_input.models[at], m_input.formatter);
        }
    }
    // The models folded together are no one model to rank: their row stays
    // last whatever the order.
    if (looks.size() > m_input.models.size() && m_input.folded) {
        rows.push_back(looks.back());
        if (m_expanded == otherModelsName) {
            expanded = rows.size() - 1;
            rows.back().stats = modelRowStats(*m_input.folded, m_input.formatter);
        }
    }
    m_view->rows().setRows(std::move(rows), expanded);
    // The cast holds because buildList always creates m_listBox as a ModelList. The columns are
    // fitted again here since their widths also depend on the sort order.
    static_cast<ModelList*>(m_listBox)->fit(m_measures, m_sort);
}

}  // namespace tallyglass
