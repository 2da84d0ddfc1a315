/*
 * Shows a gateway's usage report as a dashboard page, and the form for its address and client key.
 * On the page, store signals lead to a rebuild that copies the store into an input value, derives
 * a widget-free model from it and lays out new content. The connection section works the other
 * way: its widgets are made once, and later changes only set their text, visibility and enabled
 * state. The page body has to be attached to its page before it can pass on how fresh the data is.
 */
#include "ui/providers/LanternixViews.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include "store/MonitorStore.hpp"
#include "ui/dashboard/DashboardPage.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/FocusKeeping.hpp"
#include "ui/design/Formatting.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

QString grouped(std::int64_t value, const Locale& locale)
{
    return integerText(value, locale);
}

QWidget* smallProgress()
{
    auto* bar = new QProgressBar;
    // An empty range from 0 to 0 puts QProgressBar into its busy state, which moves without
    // claiming a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 6);
    return bar;
}

}  // namespace

// --- Usage page ---

QString lanternixCostText(const LanternixUsage::Metrics& metrics, const MoneyFormatter& formatter,
                          const Locale& locale)
{
    // A missing estimate is reported as such and not as a zero amount, which would read as free
    // use.
    if (!metrics.estimatedCostUsd) {
        return QStringLiteral("Unavailable");
    }
    const bool inPounds = formatter.currency() == DisplayCurrency::gbp;
    const double amount = inPounds ? *metrics.estimatedCostUsd * formatter.usdToGBP() : *metrics.estimatedCostUsd;
    // Amounts below one hundredth would show as 0.00 with two digits, so 0.0042 is given four.
    // Zero itself keeps two. The test follows the conversion: 0.012 dollars at a rate of 0.8 is
    // 0.0096 pounds and gets four digits.
    const int digits = amount > 0 && amount < 0.01 ? 4 : 2;
    QString text = (inPounds ? QStringLiteral("£") : QStringLiteral("$")) +
                   QString::fromStdString(formatDecimal(amount, digits, locale));
    // Marks a total that leaves out requests without a price. An absent count is treated as none.
    if (metrics.unpricedRequests.value_or(0) >= 1) {
        text += QStringLiteral(" (partial)");
    }
    return text;
}

std::vector<LanternixRow> lanternixRows(const std::vector<LanternixUsage::Metrics>& entries, bool showsModel,
                                        const MoneyFormatter& formatter, const Locale& locale)
{
    std::vector<LanternixRow> rows;
    for (const LanternixUsage::Metrics& entry : entries) {
        LanternixRow row;
        // One function serves both tables: the flag chooses which field names the row. The
        // reference is bound to the entry itself, so nothing is copied here.
        const auto& name = showsModel ? entry.model : entry.provider;
        row.name = name ? plainText(*name) : QStringLiteral("Unknown");
        // The provider goes under the name only in the table by model; in the table by provider it
        // would repeat the name.
        if (showsModel && entry.provider) {
            row.provider = plainText(*entry.provider);
        }
        row.requests = grouped(entry.requests, locale);
        row.tokens = grouped(entry.totalTokens, locale);
        row.cost = lanternixCostText(entry, formatter, locale);
        rows.push_back(row);
    }
    return rows;
}

// Gathers all that the page needs in one value, so the model can be derived without the store and
// from a single reading of it.
LanternixPageInput LanternixPageInput::from(const MonitorStore& store)
{
    LanternixPageInput input;
    input.usage = store.lanternixUsage();
    input.updatedAt = store.lanternixUpdatedAt();
    input.error = store.lanternixError();
    input.isRefreshing = store.isRefreshingLanternix();
    input.isConnecting = store.isConnectingLanternix();
    input.origin = store.state().configuration.lanternixOrigin;
    input.formatter = store.moneyFormatter();
    return input;
}

LanternixPageModel lanternixPageModel(const LanternixPageInput& input, const Locale& locale)
{
    LanternixPageModel model;
    // The error and the report are independent: after a failed refresh, the banner can stand above
    // a report that is still held.
    if (input.error) {
        model.errorBanner = plainText(*input.error);
    }
    if (input.usage) {
        const LanternixUsage& usage = *input.usage;
        model.hasReport = true;
        model.showsIncompleteBanner = usage.isIncomplete();
        model.summary = {{QStringLiteral("Requests"), grouped(usage.summary.requests, locale)},
                         {QStringLiteral("Tokens"), grouped(usage.summary.totalTokens, locale)},
                         {QStringLiteral("Estimated API cost"),
                          lanternixCostText(usage.summary, input.formatter, locale)}};
        // A report with zero requests keeps its summary, but the tables stay empty and the page
        // shows a sentence in their place.
        model.showsTables = usage.summary.requests != 0;
        if (model.showsTables) {
            model.models = lanternixRows(usage.models, true, input.formatter, locale);
            model.providers = lanternixRows(usage.providers, false, input.formatter, locale);
        }
    }
    model.isConnected = input.origin.has_value();
    // Refreshing needs a stored origin and no work in progress. During a refresh of a connected
    // gateway the button is disabled and the progress bar shows; without an origin, neither is
    // offered.
    model.refreshEnabled = model.isConnected && !input.isRefreshing && !input.isConnecting;
    model.showsRefreshProgress = model.isConnected && input.isRefreshing;
    return model;
}

namespace {

QWidget* breakdownCard(const QString& title, const std::vector<LanternixRow>& rows, bool showsModel)
{
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* heading = new TextView(title, styleFont(TextStyle::headline));
    heading->setAccessibleDescription(QStringLiteral("header"));
    column->addWidget(heading);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(10);
    const QFont headerFont = styleFont(TextStyle::caption, FontWeight::semibold);
    const QStringList headers{showsModel ? QStringLiteral("Model") : QStringLiteral("Provider"),
                              QStringLiteral("Requests"), QStringLiteral("Tokens"),
                              QStringLiteral("Estimated API cost")};
    for (int c = 0; c < headers.size(); ++c) {
        auto* text = new TextView(headers[c], headerFont, SystemColors::secondaryLabel);
        // Number headings are right-aligned like the figures beneath them, while the name column
        // keeps the default alignment.
        if (c > 0) {
            text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        grid->addWidget(text, 0, c);
    }
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.25); border: none"));
    // The divider fills row 1 across all four columns, which is why the data rows are counted from
    // 2.
    grid->addWidget(divider, 1, 0, 1, 4);
    int r = 2;
    for (const LanternixRow& row : rows) {
        auto* name = new QWidget;
        auto* names = new QVBoxLayout(name);
        names->setContentsMargins(0, 0, 0, 0);
        names->setSpacing(3);
        auto* label = new QLabel(row.name);
        // QLabel guesses the format of its text by default, so a name that looks like markup would
        // be rendered as such. Plain text shows it literally.
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setFont(styleFont(TextStyle::body));
        names->addWidget(label);
        if (row.provider) {
            names->addWidget(new TextView(*row.provider, styleFont(TextStyle::caption), SystemColors::secondaryLabel));
        }
        grid->addWidget(name, r, 0);
        int c = 1;
        // The order of the three figures must match the headings above, since only the column
        // counter ties them together.
        for (const QString& figure : {row.requests, row.tokens, row.cost}) {
            auto* text = new TextView(figure, styleFont(TextStyle::body));
            text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(text, r, c++);
        }
        ++r;
    }
    // The name column absorbs all spare width, which holds the figures at the right edge.
    grid->setColumnStretch(0, 1);
    column->addLayout(grid);
    return card(holder, 18, 20);
}

}  // namespace

LanternixUsagePageBody::LanternixUsagePageBody(MonitorStore& store, QWidget* parent)
    : QWidget(parent), m_store(store), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The loop works because the six signals share one member pointer type; a signal with other
    // parameters needs its own connect. A store change that emits several of them causes a rebuild
    // for each.
    for (auto signal : {&MonitorStore::stateChanged, &MonitorStore::lanternixUsageChanged,
                        &MonitorStore::lanternixUpdatedAtChanged, &MonitorStore::lanternixErrorChanged,
                        &MonitorStore::isRefreshingLanternixChanged, &MonitorStore::isConnectingLanternixChanged}) {
        connect(&store, signal, this, &LanternixUsagePageBody::rebuild);
    }
    // This first build runs before a page is attached, so it fills the content but reports no
    // freshness.
    rebuild();
}

// Needed as a separate step because the page takes the body in its constructor and so cannot exist
// first. The freshness is sent at once to make up for builds made before this call. The page must
// not be null.
void LanternixUsagePageBody::attach(DashboardPage* page)
{
    m_page = page;
    m_page->setFreshness(m_input.updatedAt, m_input.isCached());
}

void LanternixUsagePageBody::rebuild()
{
    showInput(LanternixPageInput::from(m_store));
}

void LanternixUsagePageBody::showInput(const LanternixPageInput& input)
{
    // The input is kept because attach() reads the freshness from it later.
    m_input = input;
    m_model = lanternixPageModel(m_input);
    if (m_page) {
        m_page->setFreshness(m_input.updatedAt, m_input.isCached());
    }
    if (m_content) {
        // Deletion waits for the event loop, so a rebuild set off by a click inside the old
        // content does not destroy the button while its signal is still being delivered. Hiding
        // keeps the old content from showing beside the new until then.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget;
    m_layout->addWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    const QString warningSymbol = QStringLiteral("exclamationmark.triangle");
    if (m_model.errorBanner) {
        column->addWidget(new InsightBanner(*m_model.errorBanner, warningSymbol, Brand::warning));
    }
    // Without a report, the summary, tables and cost note are all left out, and the actions card
    // below is what remains besides a possible error.
    if (m_model.hasReport) {
        if (m_model.showsIncompleteBanner) {
            column->addWidget(new InsightBanner(QStringLiteral("The gateway reported incomplete usage history."),
                                                warningSymbol, Brand::warning));
        }
        auto* summary = new QWidget;
        auto* row = new QHBoxLayout(summary);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(32);
        for (const auto& [label, value] : m_model.summary) {
            auto* stat = new MiniStat(label, value);
            stat->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            row->addWidget(stat, 0, Qt::AlignTop);
        }
        row->addStretch(1);
        column->addWidget(card(summary, 18, 20));
        if (m_model.showsTables) {
            column->addWidget(breakdownCard(QStringLiteral("By model"), m_model.models, true));
            column->addWidget(breakdownCard(QStringLiteral("By provider"), m_model.providers, false));
        } else {
            column->addWidget(new TextView(QStringLiteral("No requests were recorded under this key in the last 30 "
                                                          "days."),
                                           styleFont(TextStyle::body), SystemColors::secondaryLabel));
        }
        auto* note = new TextView(QStringLiteral("Cost uses API list prices. Gateway totals are reported separately "
                                                 "from Codex session totals because both may include the same "
                                                 "requests."),
                                  styleFont(TextStyle::caption), SystemColors::secondaryLabel);
        note->setWrapping(true);
        column->addWidget(note);
    }

    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    // The previous button goes away with the old content. Clearing the pointer matters when the
    // gateway is no longer connected, since no new button then replaces it.
    m_refresh = nullptr;
    if (m_model.isConnected) {
        // No store operation fetches the gateway's report in this version.
        auto* refresh = new StyledButton(ButtonKind::secondary, QStringLiteral("Refresh Now"));
        refresh->setEnabled(m_model.refreshEnabled);
        m_refresh = refresh;
        row->addWidget(refresh);
        if (m_model.showsRefreshProgress) {
            row->addWidget(smallProgress(), 0, Qt::AlignVCenter);
        }
    } else {
        row->addWidget(new TextView(QStringLiteral("Connect a Lanternix Hub client key to view usage."),
                                    styleFont(TextStyle::body), SystemColors::secondaryLabel));
    }
    row->addStretch(1);
    auto* configure = new StyledButton(ButtonKind::secondary, QStringLiteral("Configure…"));
    m_configure = configure;
    // The page does not navigate by itself; it leaves a request in the store. The text has to
    // match the raw value of the settings section exactly.
    connect(configure, &QAbstractButton::clicked, this,
            [this] { m_store.setRequestedDashboardSectionRawValue(std::string{"settings:providers"}); });
    row->addWidget(configure);
    column->addWidget(card(actions, 18, 16));
    // Takes up the spare height, so the cards stay at the top of a tall page instead of spreading
    // out.
    column->addStretch(1);
}

// The order is fixed: the body first, then the page around it, then the link back from body to
// page. The body starts without a parent and is handed to the page.
QWidget* makeLanternixUsagePage(const DashboardSection& section, const DashboardPageContext& context,
                                QWidget* parent)
{
    auto* body = new LanternixUsagePageBody(context.store);
    const LanternixPageInput input = LanternixPageInput::from(context.store);
    auto* page = new DashboardPage(context.store, section, input.updatedAt, input.isCached(), body, parent);
    body->attach(page);
    return page;
}

// --- Connection section ---

LanternixConnectionModel lanternixConnectionModel(const std::optional<std::string>& origin,
                                                  const std::optional<std::string>& error, bool isConnecting,
                                                  const QString& clientKey)
{
    LanternixConnectionModel model;
    if (origin) {
        model.connectedOrigin = plainText(*origin);
    }
    // This does not ask whether a gateway is connected; update() hides the button when there is no
    // origin.
    model.disconnectEnabled = !isConnecting;
    model.showsProgress = isConnecting;
    // The key is trimmed for this test, so a field holding only spaces counts as empty and leaves
    // the button disabled.
    model.validateEnabled = !isConnecting && !clientKey.trimmed().isEmpty();
    if (error) {
        model.error = plainText(*error);
    }
    return model;
}

// Without a stored origin the field starts with the client's default address, ready to be edited,
// instead of being blank.
QString lanternixOriginFieldText(const std::optional<std::string>& origin)
{
    return origin ? plainText(*origin) : plainText(LanternixClient::defaultOrigin);
}

// Creates every widget once and leaves the changing parts to update(). The two fields have no
// parent at first; they gain one when the form layout joins the column.
LanternixConnectionSection::LanternixConnectionSection(MonitorStore& store, QWidget* parent)
    : QWidget(parent), m_store(store), m_origin(new QLineEdit), m_clientKey(new QLineEdit)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new TextView(QStringLiteral("Lanternix"), styleFont(TextStyle::headline)));

    // The row is a widget and not just a layout, because only a widget can be hidden as a whole.
    // The error row below is built the same way.
    m_connectedRow = new QWidget;
    auto* connected = new QHBoxLayout(m_connectedRow);
    connected->setContentsMargins(0, 0, 0, 0);
    connected->addWidget(new TextView(QStringLiteral("Connected gateway"), styleFont(TextStyle::body)));
    connected->addStretch(1);
    m_connectedValue = new TextView({}, styleFont(TextStyle::body), SystemColors::secondaryLabel);
    connected->addWidget(m_connectedValue);
    column->addWidget(m_connectedRow);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    form->addWidget(new TextView(QStringLiteral("Gateway URL"), styleFont(TextStyle::body)), 0, 0);
    form->addWidget(m_origin, 0, 1);
    form->addWidget(new TextView(QStringLiteral("Client key"), styleFont(TextStyle::body)), 1, 0);
    // Masks the key on screen; text() still returns what was typed, which update() uses to decide
    // whether validation is possible.
    m_clientKey->setEchoMode(QLineEdit::Password);
    m_clientKey->setAccessibleName(QStringLiteral("Client key"));
    m_origin->setAccessibleName(QStringLiteral("Gateway URL"));
    form->addWidget(m_clientKey, 1, 1);
    form->setColumnStretch(1, 1);
    column->addLayout(form);

    m_errorRow = new QWidget;
    auto* errorRow = new QHBoxLayout(m_errorRow);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(6);
    errorRow->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), pixelSize(TextStyle::body),
                                       Brand::warning),
                        0, Qt::AlignTop);
    m_errorText = new TextView({}, styleFont(TextStyle::body), Brand::warning);
    m_errorText->setWrapping(true);
    errorRow->addWidget(m_errorText, 1);
    column->addWidget(m_errorRow);

    auto* buttons = new QHBoxLayout;
    auto* disconnect = new StyledButton(ButtonKind::secondary, QStringLiteral("Disconnect"));
    disconnect->setDestructive(true);
    m_disconnect = disconnect;
    buttons->addWidget(disconnect);
    buttons->addStretch(1);
    m_progress = smallProgress();
    buttons->addWidget(m_progress, 0, Qt::AlignVCenter);
    // The store offers no gateway connection in this version: the buttons start no work.
    auto* validate = new StyledButton(ButtonKind::secondary, QStringLiteral("Validate & Save"));
    m_validate = validate;
    buttons->addWidget(validate);
    column->addLayout(buttons);

    auto* footer = new TextView(lanternixFooter, styleFont(TextStyle::caption), SystemColors::secondaryLabel);
    footer->setWrapping(true);
    column->addWidget(footer);

    m_origin->setText(lanternixOriginFieldText(store.state().configuration.lanternixOrigin));
    // Each edit of the key runs update() again, so the button follows the typing. The URL field
    // has no such connection, as its text plays no part in the model.
    connect(m_clientKey, &QLineEdit::textChanged, this, &LanternixConnectionSection::update);
    for (auto signal : {&MonitorStore::stateChanged, &MonitorStore::lanternixErrorChanged,
                        &MonitorStore::isConnectingLanternixChanged}) {
        connect(&store, signal, this, &LanternixConnectionSection::update);
    }
    update();
}

// This hides QWidget::update(), so a call on this type refreshes the form and does not just
// schedule a repaint. It leaves the URL field alone, which means that a store signal arriving
// while the user types does not overwrite the edit.
void LanternixConnectionSection::update()
{
    const auto model =
        lanternixConnectionModel(m_store.state().configuration.lanternixOrigin, m_store.lanternixError(),
                                 m_store.isConnectingLanternix(), m_clientKey->text());
    m_connectedRow->setVisible(model.connectedOrigin.has_value());
    m_connectedValue->setText(model.connectedOrigin.value_or(QString{}));
    m_disconnect->setVisible(model.connectedOrigin.has_value());
    // Qt moves the focus away from a focused widget when it is disabled, so both buttons change
    // state through a helper instead of a plain setEnabled.
    setEnabledKeepingFocus(*m_disconnect, model.disconnectEnabled);
    m_progress->setVisible(model.showsProgress);
    setEnabledKeepingFocus(*m_validate, model.validateEnabled);
    m_errorRow->setVisible(model.error.has_value());
    // The text is cleared along with hiding the row, so an old message cannot linger in the view.
    m_errorText->setText(model.error.value_or(QString{}));
}

// Only the URL is reset here. A client key that was typed but not saved stays in its field when
// the section is hidden and shown again.
void LanternixConnectionSection::showEvent(QShowEvent* event)
{
    // Every showing starts from the stored origin, dropping an unsaved edit.
    m_origin->setText(lanternixOriginFieldText(m_store.state().configuration.lanternixOrigin));
    QWidget::showEvent(event);
}

}  // namespace tallyglass
