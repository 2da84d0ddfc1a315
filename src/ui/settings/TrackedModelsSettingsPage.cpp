/*
 * Draws the settings page where a model is tracked by ID or from a suggestion, listed, removed,
 * and its change history cleared. The page keeps no tracked IDs of its own: clicks go to the
 * store, the store's signals come back, and the render methods compare or rebuild rows from its
 * state. Editing the field also asks the store for new suggestions, and a successful add starts a
 * price refresh. Rows are thrown away and remade, so every rebuild sets the Tab order again and
 * keyboard focus is carried over by hand.
 */
#include "ui/settings/TrackedModelsSettingsPage.hpp"

#include <cmath>
#include <optional>
#include <vector>

#include <QHBoxLayout>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoroTask>

#include "store/MonitorStore.hpp"
#include "ui/cards/OpenRouterCardParts.hpp"
#include "ui/dashboard/DashboardPage.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/ControlStyle.hpp"
#include "ui/design/FocusKeeping.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"
#include "ui/settings/KeySections.hpp"
#include "ui/settings/TrackedModelsModel.hpp"

namespace tallyglass {

namespace {

constexpr std::size_t suggestionLimit = 6;

// Shows or hides a form row together with its content.
void showRow(QWidget* content, bool shown)
{
    // Hiding a child leaves its parent standing, so the parent is switched too. That parent must
    // hold nothing else that should stay visible.
    content->setVisible(shown);
    if (QWidget* row = content->parentWidget()) {
        row->setVisible(shown);
    }
}

void clearLayout(QVBoxLayout* layout)
{
    // Taking index 0 moves the later items up, and takeAt returns null once the layout is empty,
    // which ends the loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Taking an item out of the layout does not hide its widget, and deletion waits for
            // the event loop. Without this the old row would stay painted in the meantime.
            widget->hide();
            // A rebuild can start inside the click handler of one of these rows, so deleting the
            // widget at once would destroy the sender of a signal still being delivered.
            widget->deleteLater();
        }
        // After takeAt the caller owns the item; deleting it does not delete the widget.
        delete item;
    }
}

}  // namespace

// Keeps the ID for the click handler, which puts it in the field, while the display name is only
// shown and spoken.
CatalogSuggestionRow::CatalogSuggestionRow(const QString& modelID, const QString& name, QWidget* parent)
    : FocusableButton(parent), m_modelID(modelID)
{
    setObjectName(QStringLiteral("modelSuggestion"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(name + QStringLiteral(", ") + modelID);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(10);
    auto* chip = new IconChip(QStringLiteral("cpu"), Brand::violet, 24, false, this);
    auto* texts = new QWidget(this);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto* title = new TextView(name, styleFont(TextStyle::body), SystemColors::primaryLabel, texts);
    auto* id = new TextView(modelID, styleFont(TextStyle::caption), SystemColors::secondaryLabel, texts);
    column->addWidget(title);
    column->addWidget(id);
    auto* plus = new SymbolView(QStringLiteral("plus.circle.fill"), 18, Brand::accent, FontWeight::regular, this);
    layout->addWidget(chip, 0, Qt::AlignVCenter);
    layout->addWidget(texts, 1);
    layout->addWidget(plus, 0, Qt::AlignVCenter);
    // The whole row is the button.
    for (QWidget* child : {static_cast<QWidget*>(chip), texts, static_cast<QWidget*>(title), static_cast<QWidget*>(id),
                           static_cast<QWidget*>(plus)}) {
        // A press over the icon or the texts then reaches the row itself, so it is clicked there
        // like anywhere else.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

QSize CatalogSuggestionRow::sizeHint() const
{
    // The button has no text set on itself, so its size has to come from the layout of its
    // children.
    return layout()->sizeHint();
}

void CatalogSuggestionRow::paintEvent(QPaintEvent*)
{
    // At rest the row paints no background. The pressed state is tested as well because a key can
    // press the row while the pointer is elsewhere.
    if (!underMouse() && !isDown()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Pressed wins over hovered: 0.08 while down, 0.04 under the pointer. Children paint after
    // their parent, so the tint lies behind the texts.
    painter.setBrush(SystemColors::primaryLabel.resolved(isDown() ? 0.08 : 0.04));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

// The callback must hold a target, since the click calls it without a check.
TrackedModelIDRow::TrackedModelIDRow(const QString& modelID, std::function<void()> remove, QWidget* parent)
    : QWidget(parent), m_remove(new SymbolButton(QStringLiteral("minus.circle.fill"), 20, Brand::danger, this))
{
    setObjectName(QStringLiteral("trackedModelRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* chip = new IconChip(QStringLiteral("tag.fill"), Brand::amber, 22, true, this);
    auto* id = new QLabel(this);
    // Set before the text so that an ID containing markup characters is shown literally instead of
    // being detected as rich text.
    id->setTextFormat(Qt::PlainText);
    id->setText(modelID);
    id->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(qRound(pixelSize(TextStyle::callout)));
    id->setFont(mono);
    // The whole 24-point square is the hit area.
    m_remove->setFixedSize(24, 24);
    m_remove->setToolTip(QStringLiteral("Stop tracking"));
    m_remove->setAccessibleName(removeTrackedModelAccessibleName(modelID));
    // The connection owns the callback and ends with the row. Calling it may lead to a rebuild
    // that discards this row, which the deferred deletion in clearLayout allows for.
    connect(m_remove, &QAbstractButton::clicked, this, [remove = std::move(remove)] { remove(); });
    layout->addWidget(chip, 0, Qt::AlignVCenter);
    layout->addWidget(id, 1);
    layout->addWidget(m_remove, 0, Qt::AlignVCenter);
}

// All widgets are made before the first render, because both render methods reach orderTabStops,
// which uses the field and the buttons of all three sections.
TrackedModelsSettingsPage::TrackedModelsSettingsPage(MonitorStore& store, QWidget* parent)
    : SettingsForm(parent), m_store(store)
{
    setObjectName(QStringLiteral("trackedModelsSettingsPage"));

    auto* track = new SettingsSection(QStringLiteral("Track a Model"));
    auto* entry = new QWidget;
    auto* entryLayout = new QHBoxLayout(entry);
    entryLayout->setContentsMargins(0, 0, 0, 0);
    entryLayout->setSpacing(8);
    m_field = new QLineEdit(entry);
    m_field->setPlaceholderText(QStringLiteral("Search models or paste provider/model-id"));
    m_field->setAccessibleName(QStringLiteral("Model"));
    m_add = new StyledButton(ButtonKind::secondary, QStringLiteral("Add"), QStringLiteral("plus"), entry);
    m_add->setObjectName(QStringLiteral("addTrackedModel"));
    entryLayout->addWidget(m_field, 1);
    entryLayout->addWidget(m_add);
    takeHeightOf(*m_add, *m_field);
    track->addRow(entry);
    m_suggestions = new QWidget;
    m_suggestionsLayout = new QVBoxLayout(m_suggestions);
    m_suggestionsLayout->setContentsMargins(0, 0, 0, 0);
    m_suggestionsLayout->setSpacing(4);
    track->addRow(m_suggestions);
    track->setFooter(QStringLiteral("Search the current OpenRouter catalog or enter an exact provider/model ID. You "
                                    "can also track models from the dashboard's Models page."));
    addSection(track);

    // The header carries the price refresh at its trailing end.
    auto* tracked = new SettingsSection();
    // Kept as the place where focus goes when renderTracked hides the history section.
    m_trackedSection = tracked;
    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 4, 0);
    auto* title = new TextView(QStringLiteral("Tracked Models"), styleFont(TextStyle::headline, FontWeight::semibold),
                               SystemColors::primaryLabel, tracked);
    title->setAccessibleDescription(QStringLiteral("heading"));
    // A borderless button: the header's quiet action, not a capsule.
    m_refresh = new QPushButton(refreshPricesTitle(false), tracked);
    m_refresh->setCursor(Qt::PointingHandCursor);
    // In a dialog, Return can press an auto-default push button; switched off, Return in the model
    // field does not also land on this one.
    m_refresh->setAutoDefault(false);
    m_refresh->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_refresh->setObjectName(QStringLiteral("refreshPrices"));
    m_refresh->setFlat(true);
    m_refresh->setFont(styleFont(TextStyle::caption));
    m_refresh->setIcon(symbolIcon(QStringLiteral("arrow.clockwise"), SystemColors::primaryLabel));
    // The icon is a quarter larger than the caption text: a caption of 12 pixels would give an
    // icon side of 15.
    const int symbolSide = static_cast<int>(std::round(pixelSize(TextStyle::caption) * 1.25));
    m_refresh->setIconSize(QSize(symbolSide, symbolSide));
    header->addWidget(title, 1);
    header->addWidget(m_refresh);
    // Index 0 puts the header above the rows. The cast is unchecked, so the section's layout has
    // to be a QVBoxLayout.
    static_cast<QVBoxLayout*>(tracked->layout())->insertLayout(0, header);
    m_trackedList = new QWidget;
    m_trackedLayout = new QVBoxLayout(m_trackedList);
    m_trackedLayout->setContentsMargins(0, 0, 0, 0);
    m_trackedLayout->setSpacing(8);
    tracked->addRow(m_trackedList);
    m_empty = new TextView(QStringLiteral("No models tracked yet."), styleFont(TextStyle::body),
                           SystemColors::secondaryLabel);
    tracked->addRow(m_empty);
    m_error = new KeyStatusView;
    tracked->addRow(m_error);
    addSection(tracked);

    m_history = new SettingsSection(QStringLiteral("Change History"));
    auto* historyRow = new QWidget;
    auto* historyLayout = new QHBoxLayout(historyRow);
    historyLayout->setContentsMargins(0, 0, 0, 0);
    m_historyText = new TextView({}, styleFont(TextStyle::body), SystemColors::primaryLabel, historyRow);
    auto* clear = new SettingsButton(QStringLiteral("Clear History"), historyRow);
    clear->setObjectName(QStringLiteral("clearHistory"));
    clear->setDestructive(true);
    m_clear = clear;
    historyLayout->addWidget(m_historyText, 1);
    historyLayout->addWidget(clear);
    m_history->addRow(historyRow);
    addSection(m_history);

    // This fires for setText and clear as well as for typing, so filling or emptying the field
    // from code also updates "Add" and the suggestions. Text of spaces alone keeps "Add" disabled.
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        m_add->setEnabled(!m_field->text().trimmed().isEmpty());
        renderSuggestions();
    });
    // Return does not depend on "Add" being enabled, so here the store's answer decides whether
    // the text is accepted.
    connect(m_field, &QLineEdit::returnPressed, this, &TrackedModelsSettingsPage::addTrackedModel);
    connect(m_add, &QAbstractButton::clicked, this, &TrackedModelsSettingsPage::addTrackedModel);
    // Nothing is done when the task ends, because the title, the enabled state and any error are
    // redrawn from the store's signals.
    connect(m_refresh, &QAbstractButton::clicked, this,
            [this] { QCoro::connect(m_store.refreshModelPricing(), this, [] {}); });
    connect(clear, &QAbstractButton::clicked, this, [this] { m_store.clearModelChangeHistory(); });
    connect(&store, &MonitorStore::stateChanged, this, redrawWhenInSight(this, [this] { renderTracked(); }));
    connect(&store, &MonitorStore::isRefreshingModelPricesChanged, this, &TrackedModelsSettingsPage::renderTracked);
    connect(&store, &MonitorStore::modelCatalogChanged, this, &TrackedModelsSettingsPage::renderSuggestions);
    // The empty field has not emitted textChanged yet, so the starting state is set by hand.
    m_add->setEnabled(false);
    renderSuggestions();
    renderTracked();
}

QList<CatalogSuggestionRow*> TrackedModelsSettingsPage::suggestionRows() const
{
    // The rows are read from the layout, not from the child widgets: cleared rows remain children
    // until their deferred deletion runs and would be counted too.
    QList<CatalogSuggestionRow*> rows;
    for (int i = 0; i < m_suggestionsLayout->count(); ++i) {
        if (auto* row = qobject_cast<CatalogSuggestionRow*>(m_suggestionsLayout->itemAt(i)->widget())) {
            rows.append(row);
        }
    }
    return rows;
}

QList<TrackedModelIDRow*> TrackedModelsSettingsPage::trackedRows() const
{
    QList<TrackedModelIDRow*> rows;
    for (int i = 0; i < m_trackedLayout->count(); ++i) {
        if (auto* row = qobject_cast<TrackedModelIDRow*>(m_trackedLayout->itemAt(i)->widget())) {
            rows.append(row);
        }
    }
    return rows;
}

void TrackedModelsSettingsPage::addTrackedModel()
{
    // The keys were on "Add" or on a result, which go off or away with the
    // text: they go back to the field that made it, for the next model.
    const QWidget* focus = window()->focusWidget();
    const bool fromTheKeys = focus == m_add || (focus != nullptr && m_suggestions->isAncestorOf(focus));
    // On refusal the text, the suggestions and the focus stay as they are and no refresh starts,
    // so the entry can be corrected.
    if (!m_store.addTrackedModelID(m_field->text().toStdString())) {
        return;
    }
    // Focus moves before the field is cleared, because clearing disables "Add" and discards the
    // suggestion rows, and Qt would then choose the next focus itself.
    if (fromTheKeys) {
        m_field->setFocus(Qt::OtherFocusReason);
    }
    // Emits textChanged if there was text, which runs renderSuggestions with an empty query before
    // the refresh below starts.
    m_field->clear();
    QCoro::connect(m_store.refreshModelPricing(), this, [] {});
}

// Rebuilds all suggestions on each text or catalog change, without comparing them with the rows
// already shown.
void TrackedModelsSettingsPage::renderSuggestions()
{
    clearLayout(m_suggestionsLayout);
    for (const OpenRouterModel& model : m_store.modelSuggestions(m_field->text().toStdString(), suggestionLimit)) {
        auto* row = new CatalogSuggestionRow(QString::fromStdString(model.id), QString::fromStdString(model.name),
                                             m_suggestions);
        // The ID is copied into the handler. Setting it as text normally runs renderSuggestions at
        // once, which hides this row and schedules its deletion while the handler is still
        // running; addTrackedModel then reads the same ID back from the field.
        connect(row, &QAbstractButton::clicked, this, [this, row, id = row->modelID()] {
            // The results go with the new text: the keys move to the field first.
            if (window()->focusWidget() == row) {
                m_field->setFocus(Qt::OtherFocusReason);
            }
            m_field->setText(id);
            addTrackedModel();
        });
        m_suggestionsLayout->addWidget(row);
    }
    // Without results the whole row goes, leaving no blank line under the field.
    showRow(m_suggestions, m_suggestionsLayout->count() > 0);
    orderTabStops();
}

// Brings the refresh button, the tracked list, the error line and the history in line with the
// store; it can be called at any time and repeated without effect on unchanged rows.
void TrackedModelsSettingsPage::renderTracked()
{
    const AppConfiguration& configuration = m_store.state().configuration;
    const bool refreshing = m_store.isRefreshingModelPrices();
    m_refresh->setText(refreshPricesTitle(refreshing));
    const bool canRefresh = canRefreshPrices(refreshing, configuration.trackedModelIDs.size());
    // A click on this button starts the refresh that disables it, so it may well hold the focus at
    // this moment.
    setEnabledKeepingFocus(*m_refresh, canRefresh);

    std::vector<QString> shown;
    for (const TrackedModelIDRow* row : trackedRows()) {
        // Reads back the property set on each row below, which makes the drawn rows the record of
        // what was last shown.
        shown.push_back(row->property("modelID").toString());
    }
    std::vector<QString> wanted;
    for (const std::string& id : configuration.trackedModelIDs) {
        wanted.push_back(QString::fromStdString(id));
    }
    // Order counts: shown a, b against wanted b, a rebuilds the list. When both match, the rows
    // survive, and with them any focus or text selection.
    if (shown != wanted) {
        // A model removed from the keys passes them to the next model's
        // button, at the end to the one before, with none left to the field.
        const FocusPlace place = FocusPlace::take(*m_trackedList, *m_trackedList);
        clearLayout(m_trackedLayout);
        for (const QString& id : wanted) {
            // Captures the ID by value, since the list it comes from is gone when the button is
            // clicked.
            auto* row = new TrackedModelIDRow(
                id, [this, id] { m_store.removeTrackedModelID(id.toStdString()); }, m_trackedList);
            row->setProperty("modelID", id);
            m_trackedLayout->addWidget(row);
        }
        orderTabStops();
        // The place was taken while the old rows still stood and can be restored only now that the
        // new buttons exist.
        place.restore(*m_trackedList);
        // Checked before the list is hidden below, because hiding a focused widget makes Qt move
        // the focus on its own.
        if (m_trackedList->hasFocus()) {
            m_field->setFocus(Qt::OtherFocusReason);
        }
    }
    // The same test drives both calls, so either the list or the "No models tracked yet." text is
    // shown, not both.
    showRow(m_trackedList, !wanted.empty());
    showRow(m_empty, wanted.empty());
    // Passing no line when there is no error removes the text of an earlier failure.
    m_error->setLine(configuration.modelPricingError
                         ? std::optional<KeyStatusLine>{KeyStatusLine{
                               QString::fromStdString(*configuration.modelPricingError),
                               QStringLiteral("exclamationmark.triangle.fill"), Brand::warning}}
                         : std::nullopt);
    showRow(m_error, configuration.modelPricingError.has_value());

    const std::size_t changes = m_store.state().modelCatalogChanges.size();
    // The history cleared from the keys goes, "Clear History" with it: the
    // keys rest on the section above, in its place, where a second Return
    // removes no model and refreshes nothing; Tab goes on from there.
    setVisibleKeepingFocus(*m_history, changes > 0, m_trackedSection);
    // With no changes this text is set too, but its section is hidden.
    m_historyText->setText(changeHistoryText(changes));
}

void TrackedModelsSettingsPage::orderTabStops()
{
    // Rows made after the page would come last in Tab order, after Clear
    // History; the keys go down the page as it is drawn.
    std::vector<QWidget*> stops{m_field, m_add};
    for (CatalogSuggestionRow* row : suggestionRows()) {
        stops.push_back(row);
    }
    stops.push_back(m_refresh);
    for (const TrackedModelIDRow* row : trackedRows()) {
        stops.push_back(row->removeButton());
    }
    stops.push_back(m_clear);
    // Each call places one widget after the one before it, so the chain must be built from the
    // front. One suggestion and one tracked model give field, "Add", suggestion, refresh, remove,
    // "Clear History".
    for (std::size_t i = 1; i < stops.size(); ++i) {
        QWidget::setTabOrder(stops[i - 1], stops[i]);
    }
}

QWidget* makeTrackedModelsPage(const SettingsPageContext& context, QWidget* parent)
{
    // A given parent owns the page. The page works on the context's store directly, so the store
    // must outlive it.
    return new TrackedModelsSettingsPage(context.store, parent);
}

}  // namespace tallyglass
