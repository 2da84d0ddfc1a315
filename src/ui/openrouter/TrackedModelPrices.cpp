/*
 * Keeps a card of tracked model prices up to date and lets the user add models through a search
 * popover. State comes in through setData, which updates the header, refreshes an open popover and
 * rebuilds the price cards only if what they show differs. User actions go out through the
 * TrackedPricesActions callbacks, and the card does not change its own rows. The typed query lives
 * in the card, not in the popover, whose content is made anew for each opening. A rebuild notes
 * the keyboard focus before the old body goes and restores it afterwards.
 */
#include "ui/openrouter/TrackedModelPrices.hpp"

#include <algorithm>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include "ui/cards/OpenRouterCardParts.hpp"
#include "ui/design/AdaptiveGrid.hpp"
#include "ui/design/BrandBadges.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/ControlStyle.hpp"
#include "ui/design/FocusKeeping.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/Popover.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"
#include "ui/openrouter/ModelPriceCard.hpp"

namespace tallyglass {

namespace {

constexpr int popoverWidth = 340;
constexpr int priceCardMinimumWidth = 250;
constexpr int priceCardSpacing = 14;

// A hairline across the popover.
class Divider : public QWidget {
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), SystemColors::primaryLabel.resolved(0.1));
    }
};

}  // namespace

// ---- Suggestion row

ModelSuggestionRow::ModelSuggestionRow(const OpenRouterModel& model, QWidget* parent)
    : FocusableButton(parent), m_modelID(QString::fromStdString(model.id))
{
    setObjectName(QStringLiteral("modelSuggestion"));
    setCursor(Qt::PointingHandCursor);
    // The row takes the popover's full width, while its height stays at what sizeHint reports.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QString name = QString::fromStdString(model.name);
    // The text is never painted, as paintEvent draws only the highlight and the child views show
    // the name; it gives the button a text of its own.
    setText(name);
    setAccessibleName(name + QStringLiteral(", ") + m_modelID);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(8);
    row->addWidget(new ModelBrandBadge(m_modelID, Brand::violet, 22), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = new TextView(name, styleFont(TextStyle::callout, FontWeight::medium));
    title->setMinimumScaleFactor(0.9);
    texts->addWidget(title);
    texts->addWidget(new TextView(m_modelID, styleFont(TextStyle::caption), SystemColors::secondaryLabel));
    row->addLayout(texts, 1);
    row->addSpacing(4);
    row->addWidget(new SymbolView(QStringLiteral("plus.circle.fill"), pixelSize(TextStyle::body), Brand::accent), 0,
                   Qt::AlignVCenter);
    // Without this the labels and badge would receive the mouse events themselves, and clicks on
    // them could miss the button. It has to run after all the children are in the layout.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

QSize ModelSuggestionRow::sizeHint() const
{
    return layout()->sizeHint();
}

void ModelSuggestionRow::paintEvent(QPaintEvent*)
{
    // At rest nothing is painted, so the popover shows through; hovering gives a faint fill and
    // pressing one twice as strong, 0.1 against 0.05.
    if (!m_hovered && !isDown()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, QRectF(rect()), 6, SystemColors::primaryLabel.resolved(isDown() ? 0.1 : 0.05));
}

void ModelSuggestionRow::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    FocusableButton::enterEvent(event);
}

void ModelSuggestionRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    FocusableButton::leaveEvent(event);
}

// ---- Search field

ModelQueryField::ModelQueryField(QWidget* parent) : QLineEdit(parent)
{
    // The field's own prompt stays unseen; paintEvent draws it to fit. Only this
    // role is set, so the rest of the palette follows the appearance.
    QPalette look = palette();
    // A transparent prompt colour hides the built-in drawing while placeholderText() still returns
    // the words that promptFont and paintEvent need.
    look.setColor(QPalette::PlaceholderText, Qt::transparent);
    setPalette(look);
}

QRect ModelQueryField::promptRect() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // Where the field starts its text: inside its text margins and its own 2-point inset.
    constexpr int inset = 2;
    return contents.marginsRemoved(textMargins()).adjusted(inset, 0, -inset, 0);
}

// Measures the whole prompt at the field's own type and scales it down to the width of promptRect,
// so the result changes with the field's width and is worked out at each paint.
QFont ModelQueryField::promptFont() const
{
    QFont prompt = font();
    const qreal scale =
        fitScale(QFontMetricsF(prompt).horizontalAdvance(placeholderText()), promptRect().width(), minimumPromptScale);
    // A font sized in points reports a pixel size of -1, so each kind is scaled in its own unit.
    // Pixel sizes are cut to whole numbers, never rounded up past the width: 16 pixels at a scale
    // of 0.9 give 14.4, so 14. The floor of 1 is there because Qt rejects a pixel size of zero.
    if (prompt.pixelSize() > 0) {
        prompt.setPixelSize(std::max(1, static_cast<int>(prompt.pixelSize() * scale)));
    } else {
        prompt.setPointSizeF(prompt.pointSizeF() * scale);
    }
    return prompt;
}

void ModelQueryField::paintEvent(QPaintEvent* event)
{
    // The base class paints the frame, text and cursor first; the prompt then goes on top, and
    // only while the field is empty.
    QLineEdit::paintEvent(event);
    if (!text().isEmpty() || placeholderText().isEmpty()) {
        return;
    }
    QPainter painter(this);
    const QRect box = promptRect();
    const QFont prompt = promptFont();
    painter.setFont(prompt);
    painter.setPen(SystemColors::secondaryLabel.resolved());
    // Eliding changes nothing while the shrunken prompt fits; it matters once the scale has
    // reached its minimum.
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(prompt).elidedText(placeholderText(), Qt::ElideRight, box.width()));
}

// ---- Popover content

AddModelPopoverContent::AddModelPopoverContent(const QString& query, Suggestions suggestions, QWidget* parent)
    : QWidget(parent), m_suggestions(std::move(suggestions)), m_field(new ModelQueryField),
      m_add(new StyledButton(ButtonKind::primary, QStringLiteral("Add")))
{
    setObjectName(QStringLiteral("addModelPopover"));
    // The popover's width less 16 on each side: 340 - 32 = 308.
    setFixedWidth(popoverWidth - 2 * 16);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new TextView(QStringLiteral("Track a Model"), styleFont(TextStyle::headline)));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_field->setPlaceholderText(QStringLiteral("Search models or paste provider/model-id"));
    m_field->setClearButtonEnabled(false);
    // Set before textChanged is connected, so restoring an earlier query does not send it back out
    // as a change; the refresh at the end of the constructor fills in the results instead.
    m_field->setText(query);
    row->addWidget(m_field, 1);
    row->addWidget(m_add);
    takeHeightOf(*m_add, *m_field);
    column->addLayout(row);
    // Focus given to the content goes straight to the field, ready for typing.
    setFocusProxy(m_field);

    // The query is announced before the results are rebuilt, so the card has stored the new text
    // by the time suggestions are asked for.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        emit queryChanged(text);
        refresh();
    });
    // Return works even while "Add" is disabled, so an empty query can be submitted; submitModel
    // drops it.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { emit submitted(trimmedModelQuery(m_field->text())); });
    connect(m_add, &QAbstractButton::clicked, this, [this] { emit submitted(trimmedModelQuery(m_field->text())); });
    refresh();
}

QList<ModelSuggestionRow*> AddModelPopoverContent::suggestionRows() const
{
    return m_results != nullptr ? m_results->findChildren<ModelSuggestionRow*>() : QList<ModelSuggestionRow*>{};
}

QString AddModelPopoverContent::hintText() const
{
    auto* hint = m_results != nullptr ? m_results->findChild<TextView*>(QStringLiteral("popoverHint")) : nullptr;
    return hint != nullptr ? hint->text() : QString{};
}

// Rebuilds everything below the field from its current text, leaving the field and its cursor
// alone. It runs on each edit and on each setData call while the content exists.
void AddModelPopoverContent::refresh()
{
    const QString query = m_field->text();
    const auto suggestions = m_suggestions ? m_suggestions(query) : std::vector<OpenRouterModel>{};
    const auto model = addModelPopoverModel(query, suggestions.size());
    m_add->setEnabled(model.addEnabled);

    auto* results = new QWidget;
    auto* column = new QVBoxLayout(results);
    column->setContentsMargins(0, 0, 0, 0);
    // Suggestions win over a hint; with neither, an empty widget still takes the place of the old
    // results.
    if (!suggestions.empty()) {
        column->setSpacing(4);
        column->addWidget(new Divider);
        for (const auto& suggestion : suggestions) {
            auto* row = new ModelSuggestionRow(suggestion);
            // The identifier is copied into the handler, which therefore needs no access to the
            // row.
            connect(row, &QAbstractButton::clicked, this, [this, id = row->modelID()] { emit submitted(id); });
            column->addWidget(row);
        }
    } else if (model.hint) {
        auto* hint = new TextView(*model.hint, styleFont(TextStyle::caption), SystemColors::secondaryLabel);
        hint->setObjectName(QStringLiteral("popoverHint"));
        hint->setWrapping(true);
        column->addWidget(hint);
    }
    // The local variable hides the member function of the same name, hence this->. The cast holds
    // because the constructor installs a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    replaceInLayout(layout, m_results, results);
    // Resized only after the new results are in, so the popover grows or shrinks to them. During
    // construction the content is not yet in a visible popover, and there is nothing to resize.
    if (QWidget* frame = window(); frame != this && frame->isVisible()) {
        frame->adjustSize();
    }
}

// ---- The card

TrackedModelPrices::TrackedModelPrices(TrackedPricesActions actions, QWidget* parent)
    : CardSurface(22, 20, parent), m_actions(std::move(actions)),
      m_addButton(new StyledButton(ButtonKind::secondary, QStringLiteral("Add Model"), QStringLiteral("plus"))),
      m_refreshButton(
          new StyledButton(ButtonKind::secondary, QStringLiteral("Refresh"), QStringLiteral("arrow.clockwise")))
{
    setObjectName(QStringLiteral("trackedModelPrices"));
    auto* actionsRow = new QWidget;
    auto* row = new QHBoxLayout(actionsRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_addButton->setToolTip(QStringLiteral("Track a new OpenRouter model"));
    row->addWidget(m_addButton);
    row->addWidget(m_refreshButton);
    m_header = new CardHeader(QStringLiteral("Tracked prices"), QStringLiteral("USD per million tokens"),
                              new IconChip(QStringLiteral("tag.fill"), Brand::amber, 28, false), actionsRow);
    contentLayout()->setSpacing(16);
    contentLayout()->addWidget(m_header);

    // Runs for each opening and starts the field with m_modelQuery, so a query left unsubmitted is
    // there again next time.
    attachPopover(m_addButton, [this]() -> QWidget* {
        auto* content = new AddModelPopoverContent(m_modelQuery, m_actions.modelSuggestions);
        connect(content, &AddModelPopoverContent::queryChanged, this, [this](const QString& q) { m_modelQuery = q; });
        connect(content, &AddModelPopoverContent::submitted, this, &TrackedModelPrices::submitModel);
        // Stored before onOpenAddModel runs: if the page answers with setData at once, the refresh
        // there already reaches this content. The QPointer turns null by itself when the popover's
        // content is destroyed.
        m_popoverContent = content;
        if (m_actions.onOpenAddModel) {
            m_actions.onOpenAddModel();
        }
        return content;
    });
    connect(m_refreshButton, &QAbstractButton::clicked, this, [this] {
        if (m_actions.refresh) {
            m_actions.refresh();
        }
    });
    // Gives the card a body and its header texts before the page has any data; the header and both
    // buttons must exist by now.
    setData({}, std::nullopt, false, MoneyFormatter{DisplayCurrency::usd, MoneyFormatter::kFallbackUSDToGBP},
            Instant{});
}

bool TrackedModelPrices::isAddPopoverPresented() const
{
    return openPopover(m_addButton) != nullptr;
}

void TrackedModelPrices::presentAddPopover()
{
    // Clicking the button takes the same path as the user does, and the test keeps a second
    // request from clicking it while the popover is open.
    if (!isAddPopoverPresented()) {
        m_addButton->click();
    }
}

void TrackedModelPrices::submitModel(const QString& modelID)
{
    if (modelID.isEmpty()) {
        return;
    }
    if (m_actions.onAddModel) {
        m_actions.onAddModel(modelID);
    }
    // Clears the stored query, not the field, so the next opening starts empty.
    m_modelQuery.clear();
    if (Popover* popover = openPopover(m_addButton)) {
        popover->close();
    }
}

QList<ModelPriceCard*> TrackedModelPrices::priceCards() const
{
    // Searching from the current body leaves out cards of a body that has been replaced.
    return m_body != nullptr ? m_body->findChildren<ModelPriceCard*>() : QList<ModelPriceCard*>{};
}

void TrackedModelPrices::setData(std::vector<TrackedModelPricingRow> rows, std::optional<std::string> error,
                                 bool isRefreshing, MoneyFormatter formatter, Instant now)
{
    // The header and refresh button are updated on every call, before the test for unchanged
    // cards, because neither is part of the body that may be kept.
    const auto model = trackedPricesModel(rows, error, isRefreshing, formatter);
    m_header->subtitleView()->setText(model.subtitle);
    m_refreshButton->setLabel(model.refreshTitle);
    // Disabling a focused button normally makes Qt pass the focus on, so a plain setEnabled could
    // lose the user's place during a refresh.
    setEnabledKeepingFocus(*m_refreshButton, model.refreshEnabled);
    m_refreshButton->updateGeometry();
    // The catalog may have changed even when the prices have not, so this too comes before the
    // early return.
    if (m_popoverContent) {
        m_popoverContent->refresh();
    }

    // Every state change comes here; the cards are built again only when
    // what they show has changed.
    std::vector<ModelPriceCardModel> cards;
    cards.reserve(rows.size());
    for (const auto& row : rows) {
        cards.push_back(modelPriceCardModel(row, formatter, now));
    }
    // Compares the derived models rather than the raw rows, so a change that leaves the displayed
    // content equal costs no rebuild.
    if (m_body != nullptr && m_shown && m_shown->first == model && m_shown->second == cards) {
        return;
    }
    m_shown = std::make_pair(model, cards);
    // Must be read while m_cards and m_body still describe the old body; below, the list is
    // cleared and the body replaced.
    const std::optional<BodyFocus> focus = bodyFocus();

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_banner = nullptr;
    // The banner goes above either state, so an error does not hide the cards already there.
    if (model.errorText) {
        m_banner = new InsightBanner(*model.errorText, QStringLiteral("exclamationmark.triangle.fill"), Brand::warning);
        m_banner->setObjectName(QStringLiteral("pricingError"));
        column->addWidget(m_banner);
    }
    m_emptyAddButton = nullptr;
    m_cards.clear();
    if (model.showsEmptyState) {
        auto* actions = new QWidget;
        auto* actionRow = new QHBoxLayout(actions);
        actionRow->setContentsMargins(0, 0, 0, 0);
        actionRow->addStretch(1);
        auto* add = new StyledButton(ButtonKind::primary, QStringLiteral("Add Model…"));
        connect(add, &QAbstractButton::clicked, this, &TrackedModelPrices::presentAddPopover);
        actionRow->addWidget(add);
        actionRow->addStretch(1);
        m_emptyAddButton = add;
        column->addWidget(new EmptyStateView(
            QStringLiteral("tag"), QStringLiteral("No tracked models yet"),
            QStringLiteral("Track models from the Models page, or add OpenRouter model IDs right here."), Brand::amber,
            actions));
    } else {
        auto* gridHolder = new QWidget;
        auto* grid = new AdaptiveGrid(priceCardMinimumWidth, priceCardSpacing, gridHolder);
        grid->setVerticalSpacing(priceCardSpacing);
        int nameWidth = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QString requested = QString::fromStdString(rows[i].requestedID);
            // Removal reports the identifier as requested, in its own spelling; only the copy kept
            // in m_cards for matching is lower-cased.
            auto* card = new ModelPriceCard(cards[i], [this, requested] {
                if (m_actions.onRemoveModel) {
                    m_actions.onRemoveModel(requested);
                }
            });
            nameWidth = std::max(nameWidth, card->wholeNameWidth());
            grid->addWidget(card);
            m_cards.emplace_back(requested.toLower(), card);
        }
        // Columns wide enough for every name while the card has the room, evened
        // out over the rows (two by two rather than three and one); a last row
        // still short, five where three fit, shares the whole width.
        grid->setColumnRule([nameWidth](int width) {
            return adaptiveGridColumns(width, std::max(priceCardMinimumWidth, nameWidth), priceCardSpacing).columns;
        });
        grid->setFillsRows(true);
        column->addWidget(gridHolder);
    }

    if (focus) {
        // The tracker holds the keys while its body is swapped, so that they
        // do not wander off to the window's next stop as the old body goes.
        setFocus(Qt::OtherFocusReason);
    }
    replaceInLayout(contentLayout(), m_body, body);
    if (focus) {
        // Children added to a visible parent stay hidden until shown, and a hidden widget cannot
        // take the keyboard focus, so the body is shown before the focus moves into it.
        body->show();
        focusAfterRebuild(*focus);
    }
}

// Gives nothing when the focus is outside the body, so a rebuild does not pull the keys away from
// elsewhere. A result without a card identifier means the focus was on something else in the body,
// such as the empty state's button.
std::optional<TrackedModelPrices::BodyFocus> TrackedModelPrices::bodyFocus() const
{
    // The window's, not the application's: while a card's menu is open the
    // menu has the keys, and gives them back to the card when it closes.
    QWidget* focus = window()->focusWidget();
    if (m_body == nullptr || focus == nullptr || !m_body->isAncestorOf(focus)) {
        return std::nullopt;
    }
    BodyFocus place;
    for (std::size_t i = 0; i < m_cards.size(); ++i) {
        // isAncestorOf does not count the widget itself, so a card that holds the focus directly
        // is tested separately from one with a focused child.
        if (const auto& [id, card] = m_cards[i]; card != nullptr && (card == focus || card->isAncestorOf(focus))) {
            place.cardID = id;
            place.cardIndex = static_cast<int>(i);
        }
    }
    return place;
}

void TrackedModelPrices::focusAfterRebuild(const BodyFocus& place)
{
    QWidget* target = nullptr;
    if (place.cardID) {
        for (const auto& [id, card] : m_cards) {
            // Matched by identifier, so the focus follows a card that has moved to another
            // position.
            if (id == *place.cardID) {
                target = card;
            }
        }
        // A card that went leaves its place to the next, or at the end to
        // the one before.
        if (target == nullptr && !m_cards.empty()) {
            // With A, B and C shown, losing B at index 1 gives min(1, 1) = 1, which is now C;
            // losing C at index 2 gives min(2, 1) = 1, which is B. The list is known not to be
            // empty here, so the subtraction cannot wrap.
            const auto index = std::min(static_cast<std::size_t>(place.cardIndex), m_cards.size() - 1);
            target = m_cards[index].second;
        }
    }
    // Reached with cards present when the focus was not on a card, for instance on the empty
    // state's button just before the first model arrived.
    if (target == nullptr && !m_cards.empty()) {
        target = m_cards.front().second;
    }
    if (target == nullptr) {
        // With no cards left, the empty state's button is preferred, and the header's button
        // serves if there is none, so the focus always has somewhere to go.
        target = m_emptyAddButton != nullptr ? m_emptyAddButton : m_addButton;
    }
    target->setFocus(Qt::OtherFocusReason);
}

}  // namespace tallyglass
