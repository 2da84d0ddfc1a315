/*
 * Lays out, paints and handles input for a table of models with their request, token, cost and
 * share figures. measureModelRows finds the widest texts, and modelColumnWidths turns them into
 * column widths that have to be given to both the header and the list so that the two line up. The
 * rows' data sits in ModelRowsModel, which also holds the one expanded row. The delegate paints
 * the rows, and painting, hit testing and tooltips share modelRowGeometry, so what is drawn and
 * what reacts to the mouse agree. Clicks and keys leave the list as toggleRequested and
 * trackRequested signals and do not change the rows themselves.
 */
#include "ui/openrouter/ModelBreakdownRow.hpp"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "ui/design/Appearance.hpp"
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

// The view is created without a parent, so the caller has to hand it to a layout or widget that
// takes ownership. The width is fixed, and a text too long for it may shrink to 70 percent.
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
// The 8 pixel symbol plus the 3 pixel gap before it, as ModelSortButton::paintEvent draws them.
// Change the two places together, or the measured heading and the painted one differ.
constexpr int chevronWidth = 8 + 3;

// Rounds up, because a column cut down to a whole pixel below the real advance would be too
// narrow: 41.2 becomes 42.
int textWidth(const QFont& font, const QString& text)
{
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

}  // namespace

namespace {

// The advances of the texts measured in one font. The page is built anew at
// every visit with the same thousands of identifiers and figures, and
// shaping each takes a while; these are what was found before.
class Advances {
public:
    explicit Advances(const QFont& font) : m_metrics(font), m_known(known(font)) {}
    // Looks the text up first and shapes it only on a miss. The rounding up matches textWidth, so
    // headings and figures compare in the same units.
    int operator()(const QString& text)
    {
        if (const auto found = m_known.constFind(text); found != m_known.cend()) {
            return *found;
        }
        const int advance = static_cast<int>(std::ceil(m_metrics.horizontalAdvance(text)));
        m_known.insert(text, advance);
        return advance;
    }

private:
    static QHash<QString, int>& known(const QFont& font)
    {
        static QHash<QString, QHash<QString, int>> fonts;
        // Keyed by the font's description, so two fonts built alike share one table. The
        // identifier and cost fonts do, being the same style and weight. The size is checked when
        // an Advances is made, not at each insert, so a single pass can go past the bound.
        QHash<QString, int>& texts = fonts[font.key()];
        // Bounded: a few lists' worth.
        if (texts.size() > 50000) {
            texts.clear();
        }
        return texts;
    }

    QFontMetricsF m_metrics;
    QHash<QString, int>& m_known;
};

}  // namespace

// Walks the rows once and keeps the largest advance for each column. Each text is measured in the
// font that paints it, since a semibold cost is wider than a regular one. No rows gives a default
// ModelRowMeasures.
ModelRowMeasures measureModelRows(const std::vector<ModelRowLook>& rows)
{
    Advances identifier(identifierFont());
    Advances figure(figureFont());
    Advances cost(costFont());
    ModelRowMeasures widest;
    for (const ModelRowLook& row : rows) {
        widest.identifier = std::max(widest.identifier, identifier(row.identifier));
        widest.requests = std::max(widest.requests, figure(row.requests));
        widest.tokens = std::max(widest.tokens, figure(row.tokens));
        widest.cost = std::max(widest.cost, cost(row.cost));
    }
    return widest;
}

// Each column becomes as wide as the wider of its heading and its figures, but not wider than its
// fixed width. With a fixed width of 60 and a heading of 40, figures of 52 give 52 and figures of
// 75 give 60. The chevron counts only for the column sorted by, so the result depends on the sort
// as well as the rows.
ModelColumnWidths fittedModelColumns(const ModelRowMeasures& rows, ModelSortState sort)
{
    const auto title = [&sort](const QString& text, ModelSortKey key) {
        return textWidth(headerFont(), text) + (sort.key == key ? chevronWidth : 0);
    };
    const auto fit = [](int heading, int figures, int fixed) { return std::min(std::max(heading, figures), fixed); };
    return {fit(title(QStringLiteral("Req"), ModelSortKey::requests), rows.requests, model_columns::requests),
            fit(title(QStringLiteral("Tokens"), ModelSortKey::tokens), rows.tokens, model_columns::tokens),
            fit(title(QStringLiteral("Cost"), ModelSortKey::cost), rows.cost, model_columns::cost)};
}

// The list width at which the longest identifier fits beside the full fixed columns. The single
// spacing stands between badge and name, and the five others lie before requests, tokens, cost,
// share and track. It has to follow the horizontal layout in modelRowGeometry.
int modelListWidthForWholeIdentifiers(const ModelRowMeasures& rows)
{
    using namespace model_columns;
    return 2 * rowPaddingX + badgeSize + spacing + rows.identifier + 5 * spacing + requests + tokens + cost + share +
           track;
}

// A list wide enough for whole identifiers keeps the default widths. Below that, the figure
// columns shrink to their contents and the names get the room this frees.
ModelColumnWidths modelColumnWidths(const ModelRowMeasures& rows, ModelSortState sort, int width)
{
    return width >= modelListWidthForWholeIdentifiers(rows) ? ModelColumnWidths{} : fittedModelColumns(rows, sort);
}

// The widget is wider than its column by sortButtonRingRoom on either side, so that the focus ring
// can be drawn around the label. The header takes the same amount off its margins and spacings.
ModelSortButton::ModelSortButton(const SortButtonLook& look, int width, QWidget* parent)
    : FocusableButton(parent), m_look(look), m_width(width)
{
    setText(look.title);
    setAccessibleName(look.accessibleName);
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(width + 2 * sortButtonRingRoom);
}

// The explicit update is needed because a new sort can change the chevron or the active color
// while the title stays the same, and setting an equal text repaints nothing.
void ModelSortButton::setLook(const SortButtonLook& look)
{
    m_look = look;
    setText(look.title);
    setAccessibleName(look.accessibleName);
    update();
}

void ModelSortButton::setColumnWidth(int width)
{
    m_width = width;
    setFixedWidth(width + 2 * sortButtonRingRoom);
}

QSize ModelSortButton::sizeHint() const
{
    return {m_width + 2 * sortButtonRingRoom, QFontMetrics(headerFont()).height() + 2 * sortButtonRingRoom};
}

// The label is set against the right edge of the column, like the figures below it. In a column of
// 60, a title of 30 with a chevron takes 41 and so starts 19 pixels into the column, plus the ring
// room on the left.
QRectF ModelSortButton::labelRect() const
{
    const qreal chevron = m_look.chevron ? chevronWidth : 0;
    const qreal label = QFontMetricsF(headerFont()).horizontalAdvance(m_look.title) + chevron;
    return {width() - sortButtonRingRoom - label, 0, label, static_cast<qreal>(height())};
}

// The ring goes around the label, not the whole column, so a short title in a wide column keeps a
// close outline. It fills the room kept free on the right and over the full height.
FocusShape ModelSortButton::focusShape() const
{
    const QRectF label = labelRect();
    return {QRectF(QPointF(label.left() - sortButtonRingRoom, 0), QPointF(width(), height())), 6};
}

void ModelSortButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = (m_look.isActive ? SystemColors::primaryLabel : SystemColors::secondaryLabel).resolved();
    const QFont font = headerFont();
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(m_look.title);
    qreal x = labelRect().left();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_look.title);
    if (m_look.chevron) {
        // Past the title and the 3 pixel gap, the 8 pixel symbol ends exactly at the right edge of
        // labelRect.
        x += textWidth + 3;
        paintSymbolName(painter, *m_look.chevron, QRectF(x, (height() - 8) / 2.0, 8, 8), 8, color, FontWeight::bold);
    }
}

ModelBreakdownHeader::ModelBreakdownHeader(ModelSortState sort, std::function<void(ModelSortKey)> onSelectSort,
                                           QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    // Each sort button reaches past its column on every side, into the
    // padding above and below and the spacing on either side.
    row->setContentsMargins(rowPaddingX, 8 - sortButtonRingRoom, rowPaddingX, 8 - sortButtonRingRoom);
    row->setSpacing(0);
    auto* model = new TextView(QStringLiteral("Model"), headerFont(), SystemColors::secondaryLabel);
    row->addWidget(model, 1);
    // The button that follows brings its own ring room, so that much is taken off the gap to keep
    // the visible distance at the column spacing.
    row->addSpacing(model_columns::spacing - sortButtonRingRoom);
    // Makes a button for one column and adds it to the layout, which gives it the header as its
    // parent. The callback is copied into each connection, and an empty one makes a click do
    // nothing.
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
    // Two buttons meet here, each with ring room of its own, so it comes off twice. With a spacing
    // of 12 and a ring room of 3, the gap is 6 and the columns still stand 3 + 6 + 3 = 12 apart.
    row->addSpacing(model_columns::spacing - 2 * sortButtonRingRoom);
    m_tokens = make(QStringLiteral("Tokens"), ModelSortKey::tokens, model_columns::tokens);
    row->addSpacing(model_columns::spacing - 2 * sortButtonRingRoom);
    m_cost = make(QStringLiteral("Cost"), ModelSortKey::cost, model_columns::cost);
    row->addSpacing(model_columns::spacing - sortButtonRingRoom);
    row->addWidget(fixedText(QStringLiteral("Share"), model_columns::share, headerFont(), SystemColors::secondaryLabel,
                             Qt::AlignLeft | Qt::AlignVCenter));
    row->addSpacing(model_columns::spacing);
    // An empty widget that holds the place of the rows' track symbol. Without it the heading
    // columns would sit further right than the figures under them.
    auto* trackColumn = new QWidget;
    trackColumn->setFixedSize(model_columns::track, 1);
    row->addWidget(trackColumn);
}

// Changes the looks but not the widths. Fitted widths include the chevron of the sorted column, so
// after a change of sort they have to be computed and set again. The titles must stay the same as
// in the constructor and in fittedModelColumns.
void ModelBreakdownHeader::setSort(ModelSortState sort)
{
    m_requests->setLook(sortButtonLook(QStringLiteral("Req"), ModelSortKey::requests, sort));
    m_tokens->setLook(sortButtonLook(QStringLiteral("Tokens"), ModelSortKey::tokens, sort));
    m_cost->setLook(sortButtonLook(QStringLiteral("Cost"), ModelSortKey::cost, sort));
}

// Only the three sortable columns vary. Share and track keep their fixed widths, here as in
// modelRowGeometry.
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

namespace {

constexpr int rowPaddingY = 9;
constexpr int statsSpacing = 10;
constexpr int statsPadding = 10;
constexpr int statGap = 16;
constexpr int dividerInset = 12;
constexpr int shareTextWidth = 34;
constexpr int shareGap = 6;
constexpr qreal barHeight = 5;
constexpr qreal figureMinimumScale = 0.7;
constexpr qreal statMinimumScale = 0.75;

int lineHeightOf(const QFont& font)
{
    return static_cast<int>(std::ceil(QFontMetricsF(font).height()));
}

// The figures, fonts and heights every row shares, measured once.
struct RowMetrics {
    QFont identifier = identifierFont();
    // Members are initialized in the order they are declared, so each font has to stand above the
    // metrics and heights taken from it, and line and stats below the heights they add up.
    QFontMetricsF identifierMetrics{identifier};
    QFont provider = styleFont(TextStyle::caption);
    QFont figure = figureFont();
    QFont cost = costFont();
    QFont statLabel = styleFont(TextStyle::caption);
    QFont statValue = styleFont(TextStyle::callout, FontWeight::semibold);
    int identifierLine = lineHeightOf(identifier);
    int providerLine = lineHeightOf(provider);
    int figureLine = lineHeightOf(figure);
    // The collapsed content is as tall as its tallest part: badge, the two name lines with 1 pixel
    // between them, track symbol or figures. With name lines of 18 and 15 the stack is 34, which
    // beats the badge's 26.
    int line = std::max({badgeSize, identifierLine + 1 + providerLine, model_columns::track, figureLine});
    int statLabelLine = lineHeightOf(statLabel);
    int statValueLine = lineHeightOf(statValue);
    int stats = statsPadding + statLabelLine + 3 + statValueLine + statsPadding;
};

// Measured at the first call and then kept for the life of the process. Fonts need a running
// QGuiApplication, so nothing may call this during static initialization.
const RowMetrics& rowMetrics()
{
    static const RowMetrics metrics;
    return metrics;
}

QString spokenRow(const ModelRowLook& look)
{
    return look.identifier + QStringLiteral(", ") + look.provider + QStringLiteral(", ") + look.cost;
}

}  // namespace

// Has to add up the same parts that modelRowGeometry places. With a line of 34 and a stats box of
// 54, the first row is 9 + 34 + 9 = 52, a divided row 53, and a divided, expanded row 53 + 10 + 54
// = 117.
int modelRowHeight(bool divided, bool expanded)
{
    const RowMetrics& m = rowMetrics();
    return (divided ? 1 : 0) + rowPaddingY + m.line + (expanded ? statsSpacing + m.stats : 0) + rowPaddingY;
}

// Places the columns from the right edge leftwards and the badge from the left, and gives the
// names whatever remains between. The rectangles are in the coordinates of the row passed in, so
// the caller decides whether they suit a painter or a mouse position.
ModelRowGeometry modelRowGeometry(const QRectF& row, bool divided, bool expanded, const ModelColumnWidths& widths)
{
    const RowMetrics& m = rowMetrics();
    ModelRowGeometry g;
    // The divider's pixel belongs to the row's height but not to its body, so the hover fill and
    // the content start below it.
    g.body = row.adjusted(0, divided ? 1 : 0, 0, 0);
    const QRectF content = g.body.adjusted(rowPaddingX, rowPaddingY, -rowPaddingX, -rowPaddingY);
    const QRectF line(content.left(), content.top(), content.width(), m.line);
    const qreal middle = line.center().y();
    // Takes the right edge, because each column is placed from the one to its right. All are
    // centered on the middle of the first line, which does not move when the row expands.
    const auto column = [&](qreal right, qreal width, qreal height) {
        return QRectF(right - width, middle - height / 2, width, height);
    };
    using namespace model_columns;
    g.track = column(line.right(), track, track);
    g.share = column(g.track.left() - spacing, share, m.figureLine);
    g.cost = column(g.share.left() - spacing, widths.cost, m.figureLine);
    g.tokens = column(g.cost.left() - spacing, widths.tokens, m.figureLine);
    g.requests = column(g.tokens.left() - spacing, widths.requests, m.figureLine);
    // The bar shares its column with the percentage: the 34 pixels of text and the 6 pixel gap
    // come off first, and the width stops at zero.
    g.bar = QRectF(g.share.left(), middle - barHeight / 2, std::max<qreal>(0, share - shareGap - shareTextWidth),
                   barHeight);
    g.badge = QRectF(line.left(), middle - badgeSize / 2.0, badgeSize, badgeSize);
    const qreal namesLeft = g.badge.right() + 10;
    // In a very narrow row the columns can reach past the badge, and the width would turn negative
    // without this limit.
    const qreal namesWidth = std::max<qreal>(0, g.requests.left() - spacing - namesLeft);
    const qreal namesTop = middle - (m.identifierLine + 1 + m.providerLine) / 2.0;
    g.identifier = QRectF(namesLeft, namesTop, namesWidth, m.identifierLine);
    g.provider = QRectF(namesLeft, namesTop + m.identifierLine + 1, namesWidth, m.providerLine);
    // A collapsed row leaves stats unset, and paint reads that as having no box to draw.
    if (expanded) {
        g.stats = QRectF(content.left(), line.bottom() + statsSpacing, content.width(), m.stats);
    }
    return g;
}

// Tells a change of figures from a change of models. The list counts as the same only if the
// identifiers match in number and order, so a new sort that moves rows takes the other path. An
// expanded row past the end of the new rows is dropped.
void ModelRowsModel::setRows(std::vector<ModelRowLook> looks, std::optional<std::size_t> expanded)
{
    if (expanded && *expanded >= looks.size()) {
        expanded.reset();
    }
    const bool sameModels =
        std::equal(looks.begin(), looks.end(), this->looks().begin(), this->looks().end(),
                   [](const ModelRowLook& a, const ModelRowLook& b) { return a.identifier == b.identifier; });
    if (!sameModels) {
        // Stored before the rows are swapped, so that heights asked for during the swap already go
        // with the new rows.
        m_expanded = expanded;
        takeLooks(std::move(looks), false);
        return;
    }
    takeLooks(std::move(looks), true);
    // Has to come after takeLooks, because it checks the row against the looks now held. It
    // signals a layout change only if the expansion differs.
    setExpandedRow(expanded);
}

void ModelRowsModel::setExpandedRow(std::optional<std::size_t> expanded)
{
    if (expanded && *expanded >= looks().size()) {
        expanded.reset();
    }
    // Without this, setting the same row again would make the view lay out everything anew.
    if (expanded == m_expanded) {
        return;
    }
    // Rows change height: the view lays them out again.
    emit layoutAboutToBeChanged();
    m_expanded = expanded;
    emit layoutChanged();
}

// The first row has no divider, so three collapsed rows with a line of 34 come to 52 + 53 + 53 =
// 158. With no row expanded, the comparison with m_expanded is false for each i.
int ModelRowsModel::height() const
{
    int total = 0;
    for (std::size_t i = 0; i < looks().size(); ++i) {
        total += modelRowHeight(i > 0, m_expanded == i);
    }
    return total;
}

QString ModelRowsModel::spokenText(const ModelRowLook& look) const
{
    return spokenRow(look);
}

// Needs both the model and the view, since expansion comes from one and hover, column widths and
// track opacity from the other. With any other model or widget it paints nothing.
void ModelRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* rows = qobject_cast<const ModelRowsModel*>(index.model());
    const auto* view = qobject_cast<const ModelListView*>(option.widget);
    if (rows == nullptr || view == nullptr) {
        return;
    }
    const auto at = static_cast<std::size_t>(index.row());
    const ModelRowLook& look = rows->looks()[at];
    const bool expanded = rows->expandedRow() == at;
    const bool hovered = view->hoveredRow() == index.row();
    const RowMetrics& m = rowMetrics();
    const ModelRowGeometry g = modelRowGeometry(QRectF(option.rect), index.row() > 0, expanded, view->columnWidths());

    // The view paints its rows with one painter, so the font, pen and hints set here must be
    // undone by the restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    if (index.row() > 0) {
        // Inset on the left only: the line starts 12 pixels in and runs to the right edge.
        painter->fillRect(
            QRectF(option.rect.left() + dividerInset, option.rect.top(), option.rect.width() - dividerInset, 1),
            Separator::color());
    }
    if (hovered || expanded) {
        fillRounded(*painter, g.body, 10, SystemColors::primaryLabel.resolved(0.05));
    }

    paintBadge(*painter, g.badge, badge(look));
    painter->setFont(m.identifier);
    painter->setPen(SystemColors::primaryLabel.resolved());
    painter->drawText(g.identifier, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      cutName(look.identifier, m.identifierMetrics, g.identifier.width()));
    paintLine(*painter, g.provider, look.provider, m.provider, SystemColors::secondaryLabel.resolved());

    const QColor primary = SystemColors::primaryLabel.resolved();
    const Qt::Alignment trailing = Qt::AlignRight | Qt::AlignVCenter;
    paintLine(*painter, g.requests, look.requests, m.figure, primary, trailing, figureMinimumScale);
    paintLine(*painter, g.tokens, look.tokens, m.figure, primary, trailing, figureMinimumScale);
    paintLine(*painter, g.cost, look.cost, m.cost, primary, trailing, figureMinimumScale);
    paintCapsuleBar(*painter, g.bar, look.barProgress, look.barProgress, look.barColors, 0.08);
    // The percentage takes the right 34 pixels of the share column, the part that modelRowGeometry
    // leaves free beside the bar.
    paintLine(*painter, QRectF(g.share.right() - shareTextWidth, g.share.top(), shareTextWidth, g.share.height()),
              look.shareText, m.figure, SystemColors::secondaryLabel.resolved(), trailing, figureMinimumScale);
    if (!look.trackSymbol.isEmpty()) {
        paintSymbolName(*painter, look.trackSymbol, g.track, 15,
                        look.trackColor.resolved(view->trackOpacity(index.row())), FontWeight::medium);
    }

    if (g.stats) {
        fillRounded(*painter, *g.stats, 10, SystemColors::primaryLabel.resolved(0.035));
        const QRectF inner = g.stats->adjusted(statsPadding, statsPadding, -statsPadding, -statsPadding);
        const auto count = static_cast<qreal>(look.stats.size());
        // Equal columns with a gap between neighbours. An inner width of 400 with four stats gives
        // (400 - 3 * 16) / 4 = 88 each. With no stats the test avoids a division by zero.
        const qreal width = count > 0 ? (inner.width() - statGap * (count - 1)) / count : 0;
        qreal x = inner.left();
        for (const ModelStat& stat : look.stats) {
            paintLine(*painter, QRectF(x, inner.top(), width, m.statLabelLine), stat.label, m.statLabel,
                      SystemColors::secondaryLabel.resolved());
            paintLine(*painter, QRectF(x, inner.top() + m.statLabelLine + 3, width, m.statValueLine), stat.value,
                      m.statValue, primary, Qt::AlignLeft | Qt::AlignVCenter, statMinimumScale);
            x += width + statGap;
        }
    }

    // Where the keyboard is.
    if (option.state.testFlag(QStyle::State_HasFocus) && showsFocusRing(*view)) {
        paintFocusRing(*painter, g.body.adjusted(0, 1, 0, -1), 10, Appearance::current());
    }
    painter->restore();
}

// Builds a badge's content once for each identifier and keeps it, because paint asks for it at
// every repaint. An entry whose tint no longer matches the look is built again and replaces the
// old one.
const BadgeContent& ModelRowDelegate::badge(const ModelRowLook& look) const
{
    auto known = m_badges.find(look.identifier);
    if (known == m_badges.end() || !(known->tint == look.badgeTint)) {
        // The models folded together have no brand or vendor: a stack of them.
        const ModelBadgeFields fields =
            look.isFolded ? ModelBadgeFields{.brand = std::nullopt,
                                             .fallbackText = std::nullopt,
                                             .fallbackSymbol = QStringLiteral("square.stack.3d.up"),
                                             .fallbackTint = look.badgeTint,
                                             .size = badgeSize}
                          : modelBadgeFields(look.identifier, look.badgeTint, badgeSize);
        known = m_badges.insert(look.identifier, Badge{look.badgeTint, modelBadgeContent(fields)});
    }
    return known->content;
}

// Takes the height from modelRowHeight, as ModelRowsModel::height does, so the rows add up to the
// height the model reports.
QSize ModelRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* rows = qobject_cast<const ModelRowsModel*>(index.model());
    const bool expanded = rows != nullptr && rows->expandedRow() == static_cast<std::size_t>(index.row());
    return {option.rect.width(), modelRowHeight(index.row() > 0, expanded)};
}

ModelListView::ModelListView(QWidget* parent) : RowListView(parent), m_rows(new ModelRowsModel(this))
{
    setObjectName(QStringLiteral("modelRows"));
    setAccessibleName(QStringLiteral("All models"));
    setModel(m_rows);
    setItemDelegate(new ModelRowDelegate(this));
    // Move events have to arrive without a button held, or hovering would not be noticed.
    setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    connect(m_rows, &QAbstractItemModel::modelReset, this, &ModelListView::takeNewRows);
    // Expanding a row changes the total height without a model reset, so this signal has to fit
    // the view too.
    connect(m_rows, &QAbstractItemModel::layoutChanged, this, &ModelListView::fitRows);
    fitRows();
}

int ModelListView::rowsHeight() const
{
    return m_rows->height();
}

// After a reset the mouse may have been over a row that is gone. The hover is dropped if its row
// lies past the new end, and otherwise stays until the mouse moves.
void ModelListView::takeNewRows()
{
    fitRows();
    if (m_hovered && *m_hovered >= m_rows->rowCount()) {
        m_hovered.reset();
    }
}

// A repaint is enough, since the widths move things within a row and do not affect its height.
void ModelListView::setColumnWidths(const ModelColumnWidths& widths)
{
    if (widths == m_widths) {
        return;
    }
    m_widths = widths;
    viewport()->update();
}

// In viewport coordinates, from the same widths and expansion that paint uses, so it can be
// compared directly with mouse and tooltip positions.
ModelRowGeometry ModelListView::rowGeometry(int row) const
{
    const QModelIndex index = m_rows->index(row);
    return modelRowGeometry(QRectF(visualRect(index)), row > 0, m_rows->expandedRow() == static_cast<std::size_t>(row),
                            m_widths);
}

void ModelListView::setHoveredRow(std::optional<int> row)
{
    if (row == m_hovered) {
        return;
    }
    m_hovered = row;
    viewport()->update();
}

// The hovered row uses its own opacity, which lets the look show the symbol more or less strongly
// under the mouse. A row out of range gives 0.
qreal ModelListView::trackOpacity(int row) const
{
    if (row < 0 || row >= m_rows->rowCount()) {
        return 0;
    }
    const ModelRowLook& look = m_rows->looks()[static_cast<std::size_t>(row)];
    return m_hovered == row ? look.trackHoverOpacity : look.trackOpacity;
}

// The range is checked before the look is read. A symbol whose look does not enable tracking does
// not count, so a click on it toggles the row like a click elsewhere.
bool ModelListView::isOnTrack(int row, QPointF at) const
{
    return row >= 0 && row < m_rows->rowCount() && m_rows->looks()[static_cast<std::size_t>(row)].trackEnabled &&
           rowGeometry(row).track.contains(at);
}

// Callers have to deal with three results: an empty menu for a row out of range, null for the
// folded row, and otherwise a filled menu. A menu has this view as its parent and lives as long as
// the view unless it is deleted earlier.
QMenu* ModelListView::makeContextMenu(int row)
{
    if (row < 0 || row >= m_rows->rowCount()) {
        return new QMenu(this);
    }
    const ModelRowLook& look = m_rows->looks()[static_cast<std::size_t>(row)];
    // Both entries need a model, which the folded models' row is not.
    if (look.isFolded) {
        return nullptr;
    }
    auto* menu = new QMenu(this);
    const QColor ink = palette().color(QPalette::Text);
    QAction* copy = menu->addAction(symbolIcon(QStringLiteral("doc.on.doc"), ink), QStringLiteral("Copy Model ID"));
    // Captures a copy of the identifier, because the look it comes from can be replaced while the
    // menu is open.
    connect(copy, &QAction::triggered, this, [id = look.identifier] { orpages::copyPlainText(id); });
    if (look.offersTrackMenuEntry) {
        QAction* track = menu->addAction(symbolIcon(QStringLiteral("tag"), ink), QStringLiteral("Track Price"));
        connect(track, &QAction::triggered, this, [this, row] { emit trackRequested(row); });
    }
    return menu;
}

// Remembers where a click began. Another button, or a press outside the rows, stores -1, which no
// release can match.
void ModelListView::mousePressEvent(QMouseEvent* event)
{
    m_pressedRow = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()).row() : -1;
    QListView::mousePressEvent(event);
}

void ModelListView::mouseReleaseEvent(QMouseEvent* event)
{
    const int row = indexAt(event->position().toPoint()).row();
    // A click needs the left button pressed and released on the same row, so dragging to another
    // row does nothing. The test for row >= 0 matters because a press and a release on empty space
    // would both give -1 and look equal.
    const bool clicked = event->button() == Qt::LeftButton && row >= 0 && row == m_pressedRow;
    m_pressedRow = -1;
    // The base class finishes with the event before the signals go out, since a slot may change
    // the rows or their heights.
    QListView::mouseReleaseEvent(event);
    if (!clicked) {
        return;
    }
    if (isOnTrack(row, event->position())) {
        emit trackRequested(row);
    } else {
        emit toggleRequested(row);
    }
}

void ModelListView::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    setHoveredRow(index.isValid() ? std::optional<int>(index.row()) : std::nullopt);
    QListView::mouseMoveEvent(event);
}

void ModelListView::keyPressEvent(QKeyEvent* event)
{
    // Return and the keypad's Enter act as Space does.
    const bool space = event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier;
    const QModelIndex current = currentIndex();
    // A handled key ends here and does not reach QListView. With no current row, even Space and
    // Return go on to the base class.
    if (current.isValid() && (space || isReturnKey(*event))) {
        emit toggleRequested(current.row());
        return;
    }
    QListView::keyPressEvent(event);
}

// Answers tooltips itself, because a row has different texts for its parts: the track symbol gives
// its help and the name gives the whole identifier, which may be painted cut. Elsewhere an open
// tip is hidden. Returning true keeps the base class from handling the event as well.
bool ModelListView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Leave:
        // Once the mouse is outside the viewport no move event comes to clear the hover, so it is
        // done here. The event still goes on to the base class.
        setHoveredRow(std::nullopt);
        break;
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = indexAt(help->pos()).row();
        if (row < 0) {
            QToolTip::hideText();
            return true;
        }
        const ModelRowLook& look = m_rows->looks()[static_cast<std::size_t>(row)];
        const ModelRowGeometry g = rowGeometry(row);
        QString tip;
        if (g.track.contains(help->pos())) {
            tip = look.trackHelp;
        } else if (g.identifier.contains(help->pos())) {
            tip = look.identifier;
        }
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, viewport());
        }
        return true;
    }
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

}  // namespace tallyglass
