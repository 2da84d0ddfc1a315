/*
 * Shows the account's API keys as a card of painted rows. setInput drives it: the keys are
 * filtered, each one becomes a row look, and the model takes the looks together with the widest
 * width they need beside their bars. The delegate reads both back from the model when it paints.
 * Model, delegate and view share the measuring functions at the top, so the bar length, the row
 * height and the painted positions agree only while these match what paint does. A segment chosen
 * in the filter is reported through the callback, and the rows follow once setInput is called with
 * it.
 */
#include "ui/openrouter/ApiKeyList.hpp"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/design/Appearance.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/FocusRing.hpp"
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
constexpr int rowSpacing = 14;     // after the chip
constexpr int trailingGap = 22;    // before the remaining limit: the spacing and a spacer of 8
constexpr int barSpacing = 10;     // between the bar and its figures
constexpr int barHeight = 5;
constexpr int barMaximum = 220;
constexpr int barMinimum = 60;
constexpr int rowPadding = 10;     // above and below a row's content
constexpr int lineSpacing = 6;     // between the name's line and the bar's
constexpr int dividerInset = 48;   // the divider starts under the name
constexpr int pillSpacing = 6;     // between the name and its pill
constexpr int remainingSpacing = 2;
constexpr qreal metadataMinimumScale = 0.85;
// The rows reach this far beyond the card's content on either side, room for
// the focus mark around a row; the card's other parts keep to the content.
constexpr int rowGutter = 8;

// The row's fonts and their metrics, built once: a list measures every row's
// figures whenever they change.
struct RowText {
    // The order of these members matters: the metrics are made from the font, and the line height
    // from the metrics.
    QFont font;
    QFontMetricsF metrics;
    int lineHeight;

    explicit RowText(QFont f)
        : font(std::move(f)), metrics(font), lineHeight(static_cast<int>(std::ceil(metrics.height())))
    {
    }
    [[nodiscard]] int advance(const QString& text) const
    {
        // Rounded up, so that a width summed from several of these is not a fraction of a pixel
        // short of its text.
        return static_cast<int>(std::ceil(metrics.horizontalAdvance(text)));
    }
};

const RowText& nameText()
{
    // Made on the first call and not at program start, since fonts and their metrics need the
    // application object. The text then keeps this font for the rest of the run.
    static const RowText text{styleFont(TextStyle::callout, FontWeight::semibold)};
    return text;
}

const RowText& metadataText()
{
    static const RowText text{styleFont(TextStyle::caption)};
    return text;
}

const RowText& remainingText()
{
    static const RowText text{styleFont(TextStyle::callout, FontWeight::semibold)};
    return text;
}

const RowText& remainingCaptionText()
{
    static const RowText text{styleFont(TextStyle::caption2)};
    return text;
}

// The name's line is as tall as a pill, so rows with and without one match.
int nameLineHeight()
{
    return std::max(nameText().lineHeight, statusPillHeight());
}

int barLineHeight()
{
    return std::max(barHeight, metadataText().lineHeight);
}

int remainingColumnWidth(const ApiKeyRowLook& look)
{
    // The wider of the amount and its caption, as both end on the same right edge. It differs from
    // row to row, and the name and bar get what it leaves.
    return std::max(remainingText().advance(look.remaining), remainingCaptionText().advance(look.remainingCaption));
}

int remainingColumnHeight()
{
    return remainingText().lineHeight + remainingSpacing + remainingCaptionText().lineHeight;
}

int contentHeight()
{
    // The tallest of three parts standing side by side. With a name line of 20 and figures of 15,
    // the middle part takes 20 + 6 + 15 = 41 and outdoes the chip's 34. Nothing here depends on a
    // key, which is what lets every row have one height.
    return std::max({nameLineHeight() + lineSpacing + barLineHeight(), chipSize, remainingColumnHeight()});
}

QString spokenName(const ApiKeyRowLook& look)
{
    // A status is spoken right after the name and left out when there is none. The infinity sign
    // of a key without a limit is followed by its caption, "no limit".
    QStringList spoken{look.name};
    if (look.statusText) {
        spoken << *look.statusText;
    }
    spoken << look.metadataLine << look.remaining + QLatin1Char(' ') + look.remainingCaption;
    return spoken.join(QStringLiteral(", "));
}

}  // namespace

int apiKeyRowWidthBesideBar(const ApiKeyRowLook& look)
{
    // The fixed parts add up to 34 + 14 + 10 + 22 = 80, so figures of 180 and a remaining column
    // of 70 give 330. A gap or column added in paint has to be added here too, or the figures lose
    // that much room.
    return chipSize + rowSpacing + barSpacing + metadataText().advance(look.metadataLine) + trailingGap +
           remainingColumnWidth(look);
}

int apiKeyBarLength(int rowWidth, int widestBesideBar)
{
    // The gutters on both sides come off first. With 300 needed beside the bar, a row of 600
    // leaves 284 and gets 220, one of 500 gets 184, and one of 350 leaves 34 and gets 60. In that
    // last case the figures no longer have their full width.
    return std::max(std::min(barMaximum, rowWidth - 2 * rowGutter - widestBesideBar), barMinimum);
}

int apiKeyRowHeight()
{
    // A divider's pixel above every row but the first.
    return 1 + rowPadding + contentHeight() + rowPadding;
}

void ApiKeyRowsModel::setRows(std::vector<QString> ids, std::vector<ApiKeyRowLook> looks)
{
    // Measured before the looks are moved away below. An empty list gives 0.
    int widest = 0;
    for (const ApiKeyRowLook& look : looks) {
        widest = std::max(widest, apiKeyRowWidthBesideBar(look));
    }
    // Every row repaints when the bar length they share moved.
    const bool barMoved = widest != m_widestBesideBar;
    // Compared before the new ids replace the old ones; a changed order counts as another list.
    const bool sameKeys = ids == m_ids;
    m_ids = std::move(ids);
    // Stored before the looks are handed on, so that a repaint they cause already finds the new
    // width.
    m_widestBesideBar = widest;
    takeLooks(std::move(looks), sameKeys, barMoved);
}

QString ApiKeyRowsModel::spokenText(const ApiKeyRowLook& look) const
{
    return spokenName(look);
}

void ApiKeyRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* rows = qobject_cast<const ApiKeyRowsModel*>(index.model());
    // With any other model there are no looks to read, and the row stays blank. This return comes
    // before save, so save and restore stay paired.
    if (rows == nullptr) {
        return;
    }
    // The index has to name a row of the model's current looks; the position is not checked here.
    const ApiKeyRowLook& look = rows->looks()[static_cast<std::size_t>(index.row())];
    const QRectF row = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);

    const QRectF inner = row.adjusted(rowGutter, 0, -rowGutter, 0);
    if (index.row() > 0) {
        painter->fillRect(QRectF(inner.left() + dividerInset, row.top(), inner.width() - dividerInset, 1),
                          Separator::color());
    }
    // The divider's pixel is left free in the first row too, so the content sits at the same
    // height in every row.
    const QRectF content(inner.left(), row.top() + 1 + rowPadding, inner.width(), contentHeight());
    const qreal middleY = content.center().y();

    paintIconChip(*painter, QRectF(content.left(), middleY - chipSize / 2.0, chipSize, chipSize), look.iconSymbol,
                  look.statusColor, false);

    // What is left of the limit, on the trailing edge.
    const int remainingWidth = remainingColumnWidth(look);
    // Placed from the right edge inwards; what lies between the chip and this column goes to the
    // name and the bar.
    const qreal remainingLeft = content.right() - remainingWidth;
    const qreal remainingTop = middleY - remainingColumnHeight() / 2.0;
    const int remainingLine = remainingText().lineHeight;
    paintLine(*painter, QRectF(remainingLeft, remainingTop, remainingWidth, remainingLine), look.remaining,
              remainingText().font, SystemColors::primaryLabel.resolved(), Qt::AlignRight | Qt::AlignVCenter);
    paintLine(*painter,
              QRectF(remainingLeft, remainingTop + remainingLine + remainingSpacing, remainingWidth,
                     remainingCaptionText().lineHeight),
              look.remainingCaption, remainingCaptionText().font, SystemColors::secondaryLabel.resolved(),
              Qt::AlignRight | Qt::AlignVCenter);

    // The name and its pill; short of room both give way, the name first.
    const qreal left = content.left() + chipSize + rowSpacing;
    // Held at 0 in a very narrow row, where the chip and the remaining column would otherwise
    // leave a negative width.
    const qreal middleWidth = std::max<qreal>(0, remainingLeft - trailingGap - left);
    const QRectF nameLine(left, content.top(), middleWidth, nameLineHeight());
    const qreal pillWidth = look.statusText ? std::ceil(statusPillWidth(*look.statusText)) : 0;
    // The pill's room is set aside first. With 200 to share and a pill of 60, the name gets at
    // most 200 - 60 - 6 = 134, so a longer name is held to that and the pill stays whole.
    const qreal nameRoom = look.statusText ? std::max<qreal>(0, middleWidth - pillWidth - pillSpacing) : middleWidth;
    const qreal nameWidth = std::min<qreal>(nameText().advance(look.name), nameRoom);
    paintLine(*painter, QRectF(nameLine.left(), nameLine.top(), nameWidth, nameLine.height()), look.name,
              nameText().font, SystemColors::primaryLabel.resolved());
    if (look.statusText) {
        const qreal pillLeft = nameLine.left() + nameWidth + pillSpacing;
        // The pill shrinks only once the name has no room left. With 50 to share and a pill of 60,
        // the name gets 0, the pill starts at 6 and is 44 wide.
        const qreal shownPill = std::min(pillWidth, std::max<qreal>(0, nameLine.right() - pillLeft));
        const qreal pillTop = nameLine.center().y() - statusPillHeight() / 2.0;
        paintStatusPill(*painter, QRectF(pillLeft, pillTop, shownPill, statusPillHeight()), *look.statusText,
                        look.statusColor);
    }

    // The bar, one length for every row, and its figures.
    const QRectF barLine(left, nameLine.bottom() + lineSpacing, middleWidth, barLineHeight());
    // Worked out from the whole row's width, as apiKeyBarLength takes the gutters off itself, and
    // from the list's widest figures, not this row's, so the bars of all rows end at the same
    // place.
    const int barLength = apiKeyBarLength(static_cast<int>(row.width()), rows->widestBesideBar());
    // The bar's minimum of 60 can be more than a narrow row has, so it is also held to the room
    // between chip and remaining column.
    const qreal shownBar = std::min<qreal>(barLength, middleWidth);
    paintCapsuleBar(*painter, QRectF(barLine.left(), barLine.center().y() - barHeight / 2.0, shownBar, barHeight),
                    look.barProgress, look.barProgress, look.barColors, 0.08);
    // The figures start after the bar as drawn, so they line up from row to row wherever the bars
    // have their shared length. In a narrow row they may have less than their natural width, hence
    // the minimum scale passed below.
    const qreal metadataLeft = barLine.left() + shownBar + barSpacing;
    paintLine(*painter, QRectF(metadataLeft, barLine.top(), std::max<qreal>(0, barLine.right() - metadataLeft),
                               barLine.height()),
              look.metadataLine, metadataText().font, SystemColors::secondaryLabel.resolved(),
              Qt::AlignLeft | Qt::AlignVCenter, metadataMinimumScale);

    // Where the keyboard is.
    if (option.state.testFlag(QStyle::State_HasFocus) && option.widget != nullptr && showsFocusRing(*option.widget)) {
        // Uses the row and not its inner part, so the ring reaches into the gutters and clears the
        // text; the 3 taken off the top keep it below the divider.
        paintFocusRing(*painter, row.adjusted(0, 3, 0, -2), 10, Appearance::current());
    }
    painter->restore();
}

QSize ApiKeyRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), apiKeyRowHeight()};
}

ApiKeyListView::ApiKeyListView(QWidget* parent) : RowListView(parent), m_rows(new ApiKeyRowsModel(this))
{
    setObjectName(QStringLiteral("apiKeyRows"));
    setAccessibleName(QStringLiteral("API keys"));
    setModel(m_rows);
    setItemDelegate(new ApiKeyRowDelegate(this));
    // Holds because sizeHint gives every row the same height; a row of its own height would break
    // this and rowsHeight as well.
    setUniformItemSizes(true);
    // A reset can bring another number of rows, and with it another height. The call below covers
    // the time before the first one.
    connect(m_rows, &QAbstractItemModel::modelReset, this, &ApiKeyListView::fitRows);
    fitRows();
}

int ApiKeyListView::rowsHeight() const
{
    return m_rows->rowCount() * apiKeyRowHeight();
}

QMenu* ApiKeyListView::makeContextMenu(int row)
{
    auto* menu = new QMenu(this);
    if (row < 0 || row >= m_rows->rowCount()) {
        // A row outside the list gets an empty menu, not a null one. In both cases the view is the
        // menu's parent.
        return menu;
    }
    QAction* copy = menu->addAction(symbolIcon(QStringLiteral("doc.on.doc"), palette().color(QPalette::Text)),
                                    QStringLiteral("Copy Key Name"));
    // The name is copied into the action, so a list that changes while the menu is open does not
    // change what is copied.
    connect(copy, &QAction::triggered, this,
            [name = m_rows->looks()[static_cast<std::size_t>(row)].name] { orpages::copyPlainText(name); });
    return menu;
}

ApiKeyList::ApiKeyList(std::function<void(APIKeyFilter)> onFilter, QWidget* parent)
    : CardSurface(22, 20, parent), m_accessory(new QWidget),
      m_count(new TextView({}, styleFont(TextStyle::caption, FontWeight::medium), SystemColors::secondaryLabel)),
      m_filter(new SegmentedControl({}, 0)),
      m_shownNote(new TextView({}, styleFont(TextStyle::caption), SystemColors::secondaryLabel)),
      m_view(new ApiKeyListView)
{
    setObjectName(QStringLiteral("apiKeyList"));
    auto* column = contentLayout();
    column->setSpacing(14);

    auto* accessory = new QHBoxLayout(m_accessory);
    accessory->setContentsMargins(0, 0, 0, 0);
    accessory->setSpacing(10);
    accessory->addWidget(m_count);
    QStringList titles;
    for (APIKeyFilter each : allAPIKeyFilters) {
        titles << segmentTitle(each);
    }
    m_filter->setTitles(titles);
    m_filter->setAccessibleName(QStringLiteral("Filter API keys"));
    // Connected after the titles are set, so setting them reports nothing. The segments stand in
    // the order of allAPIKeyFilters, which is how an index is turned back into a filter; an index
    // outside it is ignored.
    connect(m_filter, &SegmentedControl::currentIndexChanged, this, [onFilter = std::move(onFilter)](int index) {
        if (onFilter && index >= 0 && index < static_cast<int>(allAPIKeyFilters.size())) {
            onFilter(allAPIKeyFilters[static_cast<std::size_t>(index)]);
        }
    });
    accessory->addWidget(m_filter);
    // The rows reach into the gutters; the rest keeps to the card's padding.
    layout()->setContentsMargins(layout()->contentsMargins() - QMargins(rowGutter, 0, rowGutter, 0));
    const auto inset = [](QWidget* widget) {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(rowGutter, 0, rowGutter, 0);
        layout->addWidget(widget);
        return box;
    };
    column->addWidget(inset(new CardHeader(QStringLiteral("All keys"), QStringLiteral("Sorted by monthly spend"),
                                           new IconChip(QStringLiteral("key.horizontal.fill"), Brand::teal, 28, false),
                                           m_accessory)));

    // Above the rows, where it is seen before the thousandth row.
    m_shownNote->setWrapping(true);
    m_noteBox = inset(m_shownNote);
    column->addWidget(m_noteBox);
    column->addWidget(m_view);
    m_emptyBox = new QWidget;
    m_emptyLayout = new QVBoxLayout(m_emptyBox);
    m_emptyLayout->setContentsMargins(rowGutter, 0, rowGutter, 0);
    column->addWidget(m_emptyBox);
}

SegmentedControl* ApiKeyList::filterControl() const
{
    // Asks isHidden and not isVisible, which would also be false while the whole page is out of
    // sight.
    return m_accessory->isHidden() ? nullptr : m_filter;
}

TextView* ApiKeyList::shownNoteView() const
{
    return m_noteBox->isHidden() ? nullptr : m_shownNote;
}

TextView* ApiKeyList::emptyMessageView() const
{
    return m_empty != nullptr ? m_empty->messageView() : nullptr;
}

void ApiKeyList::setInput(const ApiKeyListInput& input, APIKeyFilter filter)
{
    const std::vector<OpenRouterAPIKey> shown = filteredKeys(input, filter);
    // Depends on all the keys and not on those shown: a filter that matches nothing must stay in
    // reach to be changed back.
    m_accessory->setVisible(!input.keys.empty());
    m_count->setText(keyCountLabel(shown.size(), input, filter));
    {
        // The index is set here to follow the page; without the blocker this would call onFilter
        // as if a person had chosen. Using the filter's value as the index requires the enum to
        // count in the order of allAPIKeyFilters.
        const QSignalBlocker quiet(m_filter);
        m_filter->setCurrentIndex(static_cast<int>(filter));
    }

    const std::optional<QString> note = keyListShownNote(input, filter);
    m_shownNote->setText(note.value_or(QString{}));
    m_noteBox->setVisible(note.has_value());

    std::vector<QString> ids;
    std::vector<ApiKeyRowLook> looks;
    ids.reserve(shown.size());
    looks.reserve(shown.size());
    // Taken over all the keys, so a bar keeps its meaning and length when the filter or the search
    // narrows the list.
    const double scale = maxMonthlySpend(input.keys);
    for (const OpenRouterAPIKey& key : shown) {
        // Ids and looks are filled in step: the same position in both stands for the same key.
        ids.push_back(QString::fromStdString(key.hash));
        looks.push_back(
            apiKeyRowLook(key, scale, input.expiryWarningDays, input.formatter, input.lastUpdatedAt, input.now));
    }
    m_view->rows().setRows(std::move(ids), std::move(looks));
    m_view->setVisible(!shown.empty());

    // Nothing to list: why, in place of the rows.
    if (m_empty != nullptr) {
        // Hidden at once, because deleteLater waits for the event loop and the old message would
        // otherwise stand beside the new one until then.
        m_empty->hide();
        m_empty->deleteLater();
        m_empty = nullptr;
    }
    if (shown.empty()) {
        // Keys exist but the filter or search left none, as against no keys to begin with; only
        // the second needs the reasons of an absent list.
        if (!input.keys.empty()) {
            m_empty = new EmptyStateView(QStringLiteral("magnifyingglass"), QStringLiteral("No matching keys"),
                                         keyListNoMatchesMessage(input), SystemColors::secondaryLabel);
        } else {
            m_empty = new EmptyStateView(QStringLiteral("key.horizontal"), keyListEmptyTitle(input),
                                         keyListEmptyMessage(input), Brand::teal);
        }
        m_emptyLayout->addWidget(m_empty);
    }
    m_emptyBox->setVisible(m_empty != nullptr);
}

}  // namespace tallyglass
