/*
 * Runs the setup assistant as a fixed-size sheet with a header, a scrolling step and a footer, and
 * saves typed keys before it completes onboarding. Store signals lead to render(), which updates
 * the widgets in place; showStep() replaces the step's content when the step or its set of key
 * cards changes. Footer presses pass through perform(), which lets setupTransition decide. "Finish
 * Setup" opens a round in m_finishing, and advanceFinish() is called again on each change or
 * answer of a key entry until the round is settled.
 */
#include "ui/settings/SetupAssistantView.hpp"

#include <algorithm>

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <QCoroTask>

#include "store/MonitorStore.hpp"
#include "ui/design/ActivitySpinner.hpp"
#include "ui/design/BrandBadges.hpp"
#include "ui/design/BrandMarks.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/FocusKeeping.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/SegmentedControl.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"
#include "ui/settings/KeyEntry.hpp"
#include "ui/settings/KeySections.hpp"
#include "ui/settings/SettingsForm.hpp"

namespace tallyglass {

namespace {

// Around a step's content: 24 at the sides, a little less above and below, so
// that the five provider cards fit the fixed sheet without scrolling in the
// wider desktop fonts.
constexpr QMargins stepPadding{24, 20, 24, 20};

// A plain HLine is drawn in the widget's foreground colour, which the style sheet sets to a
// translucent grey, so the background shows through the line.
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
    return line;
}

// Stacks the children top to bottom in a new box and hands them over to it. Each child is given
// the box as its parent, so callers can create the children without one and still have them
// deleted with the page.
QWidget* column(QWidget* parent, int spacing, std::initializer_list<QWidget*> children)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : children) {
        child->setParent(box);
        layout->addWidget(child);
    }
    return box;
}

// A faint capsule behind its content: the step badge.
class Capsule : public QWidget {
public:
    // The layout makes this widget the parent of the content, so a label created without a parent
    // is owned from here on.
    explicit Capsule(QWidget* content, QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 4, 10, 4);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::primaryLabel.resolved(0.07));
        const QRectF r = QRectF(rect());
        // The radius is half the height, which makes the ends full half circles: a capsule 24 high
        // gets a radius of 12.
        painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
};

// The quiet rounded block that explains the two kinds of OpenRouter key.
class TintedBlock : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::primaryLabel.resolved(0.045));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

}  // namespace

QuietTextButton::QuietTextButton(const QString& text, QWidget* parent) : FocusableButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFont(styleFont(TextStyle::body));
}

// Measured from the current text with 4 pixels to spare on each side, so a text 90 wide asks for
// 98. The layout has to be told when the text changes; render() does so with updateGeometry()
// after setting the title.
QSize QuietTextButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 8, metrics.height() + 8};
}

// Replaces the button's painting with the bare text, without frame or background. A press shows
// only in the colour, which is resolved with 0.6 instead of 1.0.
void QuietTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(SystemColors::secondaryLabel.resolved(isDown() ? 0.6 : 1.0));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// Icon, title and subtitle are set here for good, while badge, mark and selection are left to
// setCard(), called at the end. A button must therefore stay with the same provider for its whole
// life; the assistant keeps to this by matching buttons and cards by index.
SetupProviderCardButton::SetupProviderCardButton(const SetupProviderCard& card, QWidget* parent)
    : FocusableButton(parent), m_card(card)
{
    setObjectName(QStringLiteral("setupProviderCard"));
    // The selection is not the button's own checked state. A click changes the store, and the new
    // state comes back through setCard(), so the mark shows what the store holds.
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(104);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    QWidget* icon = nullptr;
    if (card.provider) {
        icon = new ProviderIconBadge(*card.provider, 32, this);
    } else {
        ModelBadgeFields fields;
        fields.brand = ModelBrand::openrouter;
        fields.fallbackSymbol = QStringLiteral("cpu");
        fields.fallbackTint = Brand::instrument;
        fields.size = 32;
        icon = new ModelBrandBadge(fields, this);
    }
    auto* title =
        new TextView(card.title, styleFont(TextStyle::callout, FontWeight::semibold), SystemColors::primaryLabel, this);
    m_pill = new StatusPill(card.badgeText, card.badgeColor, std::nullopt, this);
    // A detected source is often a folder: short of room it keeps the folder's name.
    m_pill->setKeepsPathEnds(true);
    m_mark = new SymbolView(QStringLiteral("circle"), pixelSize(TextStyle::title3), Brand::accent, FontWeight::regular,
                            this);
    auto* subtitle = new TextView(card.subtitle, styleFont(TextStyle::caption), SystemColors::secondaryLabel, this);
    subtitle->setWrapping(true);
    subtitle->setMaximumLines(2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(icon, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(title);
    names->addWidget(m_pill, 0, Qt::AlignLeft);
    top->addLayout(names, 1);
    top->addSpacing(4);
    top->addWidget(m_mark, 0, Qt::AlignVCenter);
    layout->addLayout(top);
    layout->addWidget(subtitle);
    layout->addStretch(1);
    // Lets clicks on the labels and icons fall through to the button, so that the whole card can
    // be pressed. This has to follow the creation of the children, since findChildren() returns
    // only those that exist by now.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setCard(card);
}

void SetupProviderCardButton::setCard(const SetupProviderCard& card)
{
    m_card = card;
    m_pill->setStatus(card.badgeText, card.badgeColor);
    m_mark->setSymbol(card.isSelected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
    m_mark->setColor(card.isSelected ? Brand::accent : AdaptiveColor{0x3FFFFFFF, 0x3A000000});
    // Puts into words what the mark and border show, for a screen reader: a chosen OpenRouter card
    // without a key reads "OpenRouter, API key, selected".
    setAccessibleName(card.title + QStringLiteral(", ") + card.badgeText +
                      (card.isSelected ? QStringLiteral(", selected") : QString()));
    // Background and border are painted from m_card by the button itself, so it needs a repaint
    // besides its children.
    update();
}

// The radius of 16 is the one paintEvent() draws the card with; change both together, or the focus
// ring leaves the card's corners.
FocusShape SetupProviderCardButton::focusShape() const
{
    return {QRectF(rect()), 16};
}

void SetupProviderCardButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the path is drawn in by half of the widest border, 1.5. A
    // card 200 wide gets a path 198.5 wide, and with the pen it fills the 200 without being cut at
    // the edge.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(r, 16, 16);
    painter.fillPath(shape,
                     m_card.isSelected ? m_card.tint.resolved(0.09) : SystemColors::primaryLabel.resolved(0.035));
    QPen border(m_card.isSelected ? Brand::accent.resolved() : SystemColors::primaryLabel.resolved(0.08),
                m_card.isSelected ? 1.5 : 1.0);
    painter.setPen(border);
    painter.drawPath(shape);
}

// Shows the key entry of one account and keeps no typed text or progress of its own. The entry is
// held by reference and must outlive the card, which is rebuilt with its step while the entry
// stays. The constructor lays out the fixed parts for the account and leaves what changes to
// render(), which it calls last.
SetupKeyCard::SetupKeyCard(KeyEntryController& entry, QWidget* parent) : QWidget(parent), m_entry(entry)
{
    const bool openRouter = entry.account() == KeyAccount::openRouter;
    setObjectName(openRouter ? QStringLiteral("setupOpenRouterKeyCard") : QStringLiteral("setupDeepSeekKeyCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    QWidget* badge = nullptr;
    if (openRouter) {
        ModelBadgeFields fields;
        fields.brand = ModelBrand::openrouter;
        fields.fallbackSymbol = QStringLiteral("cpu");
        fields.fallbackTint = Brand::instrument;
        fields.size = 28;
        badge = new ModelBrandBadge(fields, this);
    } else {
        badge = new ProviderIconBadge(LLMProviderKind::deepseek, 28, this);
    }
    header->addWidget(badge, 0, Qt::AlignVCenter);
    // The texts are created without a parent because column() takes them into its own box.
    header->addWidget(
        column(this, 1,
               {new TextView(openRouter ? QStringLiteral("OpenRouter API Key") : QStringLiteral("DeepSeek API Key"),
                             styleFont(TextStyle::headline)),
                new TextView(openRouter ? QStringLiteral("Stored in system keyring · validated before saving")
                                        : QStringLiteral("Read-only balance check · stored in system keyring"),
                             styleFont(TextStyle::caption), SystemColors::secondaryLabel)}),
        1);
    m_pill = new StatusPill({}, Brand::positive, std::nullopt, this);
    header->addWidget(m_pill, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    if (openRouter) {
        auto* block = new TintedBlock(this);
        auto* blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(12, 12, 12, 12);
        blockLayout->setSpacing(10);
        auto* kinds = new QHBoxLayout;
        kinds->setSpacing(20);
        // Makes one of the two explanations, a bold title over wrapped text, as a column inside
        // the block; the two then share the width equally, aligned at the top.
        const auto kind = [block](const QString& title, const QString& text) {
            auto* detail = new TextView(text, styleFont(TextStyle::callout), SystemColors::secondaryLabel);
            detail->setWrapping(true);
            return column(block, 4, {new TextView(title, styleFont(TextStyle::callout, FontWeight::semibold)), detail});
        };
        kinds->addWidget(kind(QStringLiteral("Management API key"),
                              QStringLiteral("Account-wide analytics, including credit balance, spend across API keys "
                                             "and model activity.")),
                         1, Qt::AlignTop);
        kinds->addWidget(kind(QStringLiteral("Standard API key"),
                              QStringLiteral("Usage, spend and limits for the connected key only.")),
                         1, Qt::AlignTop);
        blockLayout->addLayout(kinds);
        auto* link = new SymbolLinkButton(QStringLiteral("Create a Management API key"), QStringLiteral("arrow.up.right"),
                                          styleFont(TextStyle::callout, FontWeight::semibold), block);
        link->setObjectName(QStringLiteral("managementKeysLink"));
        auto* linkNote = new TextView(QStringLiteral("For full analytics, choose an organisation-wide key with Read "
                                                     "only access. Workspace-scoped keys can\u2019t read the account "
                                                     "balance."),
                                      styleFont(TextStyle::caption), SystemColors::secondaryLabel);
        linkNote->setWrapping(true);
        blockLayout->addWidget(column(block, 4, {link, linkNote}));
        // The card only reports the press; opening the page is left to whoever created the card.
        connect(link, &QAbstractButton::clicked, this, [this] { emit linkActivated(); });
        layout->addWidget(block);
    }

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_field = makeKeyField(
        entry, openRouter ? QStringLiteral("OpenRouter API key") : QStringLiteral("DeepSeek API key"), this);
    m_validate = new StyledButton(ButtonKind::primary, QStringLiteral("Validate & Save"), this);
    m_validate->setObjectName(QStringLiteral("validateKey"));
    m_spinner = new ActivitySpinner(12, this);
    m_spinner->hide();
    row->addWidget(m_field, 1);
    row->addWidget(m_spinner);
    row->addWidget(m_validate);
    layout->addLayout(row);
    m_status = new KeyStatusView(this);
    layout->addWidget(m_status);

    connect(m_validate, &QAbstractButton::clicked, &entry, &KeyEntryController::submit);
    // The outcome of a submit comes back through this signal rather than from the click. Qt
    // removes the connection when the card is deleted, so the entry can go on signalling after the
    // card is gone.
    connect(&entry, &KeyEntryController::changed, this, &SetupKeyCard::render);
    render();
}

// Reads the entry anew and sets each changing part from it, so it can run at any moment and as
// often as the entry signals.
void SetupKeyCard::render()
{
    const KeyEntryInput input = m_entry.input();
    m_field->setPlaceholderText(setupKeyPrompt(input));
    if (input.account == KeyAccount::openRouter) {
        m_pill->setStatus(openRouterAccessLabel(input), openRouterAccessColor(input));
    } else {
        m_pill->setStatus(QStringLiteral("Connected"), Brand::positive);
    }
    // The label was set above in either case, but it is true only of a stored key, so the pill
    // hides without one.
    m_pill->setVisible(input.hasStoredKey);
    m_spinner->setVisible(input.isValidating);
    m_validate->setLabel(validateButtonTitle(input));
    // This must come before the focus test below, which looks for a button that was just disabled
    // and still holds the focus.
    setEnabledKeepingFocus(*m_validate, canSubmitKey(input, m_entry.typedKey()));
    // During a check the focus stays where it is, since only the outcome settles whether the
    // button can be pressed again.
    if (!input.isValidating && !m_validate->isEnabled() && holdsFocus(*m_validate)) {
        // Done, the key taken and the field emptied: the keys go back to the
        // field that made it rather than wait on a button with nothing to do.
        m_field->setFocus(Qt::OtherFocusReason);
    }
    // The new title may need another width, so the row is laid out again.
    m_validate->updateGeometry();
    m_status->setLine(keyStatusLine(input));
}

SetupAssistantView::SetupAssistantView(MonitorStore& store, Options options, QWidget* parent)
    : QWidget(parent), m_store(store), m_options(std::move(options)),
      m_openRouterEntry(new KeyEntryController(store, KeyAccount::openRouter, this)),
      m_deepSeekEntry(new KeyEntryController(store, KeyAccount::deepSeek, this))
{
    setObjectName(QStringLiteral("setupAssistant"));
    setFixedSize(setupSheetWidth, setupSheetHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    layout->addWidget(divider(this));
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // No stop of its own: Tab goes straight to the step's controls, and the
    // area scrolls to show the one it reaches.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(divider(this));
    layout->addWidget(makeFooter());

    for (KeyEntryController* entry : {m_openRouterEntry, m_deepSeekEntry}) {
        // A change of an entry may be the end of a check that "Finish Setup" is waiting for. With
        // no finish under way the call returns at once.
        connect(entry, &KeyEntryController::changed, this, &SetupAssistantView::advanceFinish);
    }
    // One slot serves all three signals, since render() reads the whole store state afresh and
    // does not care which of them came. toggleCard() draws nothing itself and relies on them.
    const auto update = [this] { render(); };
    connect(&store, &MonitorStore::stateChanged, this, update);
    connect(&store, &MonitorStore::detectedProvidersChanged, this, update);
    connect(&store, &MonitorStore::isRefreshingProvidersChanged, this, update);
    // Has to come last: it ends in render(), which writes to the header, the scroll area and the
    // footer created above.
    showStep();
}

// Has to agree with setupFooter(), whose leading action is skip on the first step and back on the
// second. render() picks the visible button by that action, then updates the geometry of the one
// returned here.
QAbstractButton* SetupAssistantView::leadingButton() const
{
    if (m_step == SetupStep::chooseProviders) {
        return m_skip;
    }
    return m_back;
}

QUrl SetupAssistantView::managementKeysURL()
{
    return QUrl(QStringLiteral("https://openrouter.ai/settings/management-keys"));
}

// Only the title gets its text here. The badge and the subtitle stay empty until render() fills
// them for the current step.
QWidget* SetupAssistantView::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 18, 24, 18);
    row->setSpacing(14);
    row->addWidget(new BrandIcon(40, header), 0, Qt::AlignVCenter);
    // The step badge keeps to the title's line, so that the subtitle has the
    // header's whole width: beside the badge it wraps onto a second line, and
    // the taller header leaves the first step too little room to show whole.
    auto* titleLine = new QWidget(header);
    auto* titleRow = new QHBoxLayout(titleLine);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(8);
    titleRow->addWidget(new TextView(QStringLiteral("Set up Tallyglass"),
                                     styleFont(TextStyle::title2, FontWeight::bold), SystemColors::primaryLabel,
                                     titleLine),
                        1);
    m_badge = new TextView({}, styleFont(TextStyle::caption, FontWeight::semibold), SystemColors::secondaryLabel);
    m_badgeCapsule = new Capsule(m_badge, titleLine);
    // The head of each step, where the keys rest as the step comes: ringed as
    // the capsule it is.
    ringOnFocus(m_badgeCapsule, [capsule = m_badgeCapsule] {
        // The rectangle is read when the ring is asked for, not when this is set up, so the ring
        // fits the badge at whatever size the layout gives it later.
        const QRectF shape(capsule->rect());
        return FocusShape{shape, shape.height() / 2};
    });
    titleRow->addWidget(m_badgeCapsule, 0, Qt::AlignVCenter);
    m_subtitle = new TextView({}, styleFont(TextStyle::callout), SystemColors::secondaryLabel);
    m_subtitle->setWrapping(true);
    row->addWidget(column(header, 2, {titleLine, m_subtitle}), 1);
    return header;
}

QWidget* SetupAssistantView::makeFooter()
{
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(24, 14, 24, 14);
    // "Skip for now" is a quiet text button; "Back" the secondary capsule.
    m_skip = new QuietTextButton(QString(), footer);
    m_skip->setObjectName(QStringLiteral("setupSkip"));
    m_back = new StyledButton(ButtonKind::secondary, QString(), footer);
    m_back->setObjectName(QStringLiteral("setupBack"));
    m_trailing = new StyledButton(ButtonKind::primary, QString(), footer);
    m_trailing->setObjectName(QStringLiteral("setupTrailing"));
    row->addWidget(m_skip);
    row->addWidget(m_back);
    row->addStretch(1);
    row->addWidget(m_trailing);
    for (QAbstractButton* leading : {static_cast<QAbstractButton*>(m_skip), static_cast<QAbstractButton*>(m_back)}) {
        // The action is looked up at the press and not fixed here, so it belongs to the step then
        // on show. Both leading buttons can share the handler because only one of them is visible
        // at a time.
        connect(leading, &QAbstractButton::clicked, this,
                [this] { perform(setupFooter(m_step, SetupInput::from(m_store)).leading); });
    }
    connect(m_trailing, &QAbstractButton::clicked, this,
            [this] { perform(setupFooter(m_step, SetupInput::from(m_store)).trailing); });
    return footer;
}

QWidget* SetupAssistantView::makeChooseProvidersStep()
{
    // Created without a parent, because the scroll area takes ownership when showStep() calls
    // setWidget().
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(stepPadding);
    layout->setSpacing(14);
    auto* top = new QHBoxLayout;
    top->addWidget(
        new TextView(QStringLiteral("Providers"), styleFont(TextStyle::headline), SystemColors::primaryLabel, content),
        1);
    m_scan = new StyledButton(ButtonKind::secondary, QStringLiteral("Scan Apps & CLIs"),
                              QStringLiteral("magnifyingglass"), content);
    m_scan->setObjectName(QStringLiteral("setupScan"));
    // The continuation is empty because nothing is needed from the result here: the label and the
    // spinner follow isRefreshingProviders in render().
    connect(m_scan, &QAbstractButton::clicked, this,
            [this] { QCoro::connect(m_store.scanInstalledProvidersAndRefresh(), this, [] {}); });
    m_scanSpinner = new ActivitySpinner(12, content);
    m_scanSpinner->hide();
    top->addWidget(m_scanSpinner);
    top->addWidget(m_scan);
    layout->addLayout(top);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    m_cards.clear();
    int index = 0;
    for (const SetupProviderCard& card : setupProviderCards(SetupInput::from(m_store))) {
        auto* button = new SetupProviderCardButton(card, content);
        // The button is asked for its card at the click. A copy of `card` captured here would keep
        // the selection from the time of building, and each press would ask for the same state
        // again.
        connect(button, &QAbstractButton::clicked, this, [this, button] { toggleCard(button->card()); });
        // Two columns filled row by row: index 3 goes to row 1, column 1, and index 4 starts row
        // 2.
        grid->addWidget(button, index / 2, index % 2);
        // The order is that of setupProviderCards(), on which render() relies to give button i the
        // card i.
        m_cards.push_back(button);
        ++index;
    }
    layout->addLayout(grid);
    layout->addStretch(1);
    return content;
}

QWidget* SetupAssistantView::makeCredentialsStep()
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(stepPadding);
    layout->setSpacing(16);
    // Remembered so that render() can tell when the cards on show no longer match the providers
    // chosen.
    m_blocks = setupCredentialBlocks(SetupInput::from(m_store));
    if (m_blocks.openRouterKeyCard) {
        auto* card = new SetupKeyCard(*m_openRouterEntry);
        connect(card, &SetupKeyCard::linkActivated, this, [this] {
            if (m_options.openURL) {
                m_options.openURL(managementKeysURL());
            }
        });
        // advanceFinish() and revealRefusal() reach the card through this pointer; without it the
        // account's key would be left out when finishing.
        m_openRouterCard = card;
        // The qualified name is needed because the local variable `card` hides the function of
        // that name.
        layout->addWidget(tallyglass::card(card, 16, 16, content));
    }
    if (m_blocks.deepSeekKeyCard) {
        m_deepSeekCard = new SetupKeyCard(*m_deepSeekEntry);
        layout->addWidget(tallyglass::card(m_deepSeekCard, 16, 16, content));
    }
    if (m_blocks.noKeysBanner) {
        m_banner = new InsightBanner(QStringLiteral("No API keys needed for your selected local providers. Tallyglass "
                                                    "reads local CLI & Desktop session logs and quotas automatically."),
                                     QStringLiteral("checkmark.seal.fill"), Brand::positive, content);
        layout->addWidget(m_banner);
    }
    auto* preferences = new QWidget;
    makePreferencesCard(preferences);
    layout->addWidget(tallyglass::card(preferences, 16, 16, content));
    layout->addStretch(1);
    return content;
}

QWidget* SetupAssistantView::makePreferencesCard(QWidget* card)
{
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new TextView(QStringLiteral("Initial Preferences"), styleFont(TextStyle::headline),
                                   SystemColors::primaryLabel, card));
    auto* row = new QHBoxLayout;
    row->addWidget(new TextView(QStringLiteral("Display currency"), styleFont(TextStyle::callout),
                                SystemColors::primaryLabel, card),
                   1);
    QStringList titles;
    // The segments follow the order of allCases(), and the handler below turns an index back into
    // a currency through the same list.
    for (const DisplayCurrency currency : allCases<DisplayCurrency>()) {
        titles << QString::fromUtf8(code(currency));
    }
    m_currency = new SegmentedControl(titles, 0, card);
    m_currency->setAccessibleName(QStringLiteral("Display currency"));
    connect(m_currency, &SegmentedControl::currentIndexChanged, this, [this](int index) {
        const auto cases = allCases<DisplayCurrency>();
        // An index of -1 stands for no segment. It is turned away before the cast, which would
        // make a huge unsigned number of it.
        if (index < 0 || static_cast<std::size_t>(index) >= cases.size()) {
            return;
        }
        const std::string raw{EnumRaw<DisplayCurrency>::toRaw(cases[static_cast<std::size_t>(index)])};
        // Picking the currency already stored neither changes the state nor saves it.
        if (m_store.state().configuration.selectedCurrencyRawValue == raw) {
            return;
        }
        m_store.changeState([&raw](PersistedMonitorState& s) { s.configuration.selectedCurrencyRawValue = raw; });
        m_store.save();
    });
    row->addWidget(m_currency);
    layout->addLayout(row);
    if (m_options.launchAtLoginToggle) {
        // The option may be empty or its builder may return null; in both cases the card ends with
        // the currency row.
        if (QWidget* toggle = m_options.launchAtLoginToggle(card)) {
            layout->addWidget(toggle);
        }
    }
    return card;
}

// Builds the current step's content from nothing and swaps it into the scroll area. It is called
// for a new step, and by render() when the set of key cards changed. It ends in render() itself,
// yet the two do not go round in circles: makeCredentialsStep() has just stored the blocks that
// render() compares.
void SetupAssistantView::showStep()
{
    // The same step built anew (its key cards follow the providers chosen)
    // keeps the keys at their place among its stops.
    const bool sameStep = m_shownStep == m_step && m_scroll->widget() != nullptr;
    // Taken while the old content is still in place, and applied to its replacement at the end.
    // For a new step it stays empty.
    const FocusPlace place = sameStep ? FocusPlace::take(*m_scroll->widget(), *this) : FocusPlace{};
    m_shownStep = m_step;
    // These point into the content about to be replaced. The step's builder sets them again where
    // the step has such widgets, and render() tests m_scan for null.
    m_cards.clear();
    m_scan = nullptr;
    m_scanSpinner = nullptr;
    QWidget* content = m_step == SetupStep::chooseProviders ? makeChooseProvidersStep() : makeCredentialsStep();
    // takeWidget() gives the old content back, so setWidget() does not delete it on the spot.
    // deleteLater() waits for the event loop, which allows for a signal handler of one of its
    // widgets still being on the stack.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->deleteLater();
    }
    content->setAutoFillBackground(false);
    m_scroll->setWidget(content);
    if (!sameStep) {
        // A new step starts the keys at its head, the step's badge, where
        // Return does nothing: the button that brought it goes ("Back") or
        // means something else ("Continue" is "Finish Setup"), and the
        // step's first control acts ("Scan Apps & CLIs"), so a second Return
        // must find neither. Tab goes on into the step.
        m_badgeCapsule->setAccessibleName(setupStepBadge(m_step));
        holdFocusAt(*m_badgeCapsule);
    }
    render();
    // Comes after render(), which settles what is enabled: a disabled widget cannot take the
    // focus.
    place.restore(*content);
}

// Brings header, footer and the current step in line with the store. Widgets are updated in place,
// so focus and scroll position are kept; only a change in the set of key cards leads to a rebuild
// through showStep().
void SetupAssistantView::render()
{
    const SetupInput input = SetupInput::from(m_store);
    m_subtitle->setText(setupStepSubtitle(m_step));
    m_badge->setText(setupStepBadge(m_step));
    m_badgeCapsule->setAccessibleName(setupStepBadge(m_step));
    const SetupFooter footer = setupFooter(m_step, input);
    const bool skips = footer.leading == SetupAction::skip;
    m_skip->setVisible(skips);
    m_back->setVisible(!skips);
    // Both buttons take the title though only one is visible; the hidden one gets its own again
    // when its step comes.
    m_skip->setText(footer.leadingTitle);
    m_back->setLabel(footer.leadingTitle);
    m_trailing->setLabel(footer.trailingTitle);
    setEnabledKeepingFocus(*m_trailing, footer.trailingEnabled);
    leadingButton()->updateGeometry();
    m_trailing->updateGeometry();

    if (m_step == SetupStep::chooseProviders) {
        const auto cards = setupProviderCards(input);
        // Both lists come from setupProviderCards(), so equal indexes mean the same provider.
        for (std::size_t i = 0; i < cards.size() && i < m_cards.size(); ++i) {
            m_cards[i]->setCard(cards[i]);
        }
        if (m_scan != nullptr) {
            m_scan->setLabel(input.isRefreshingProviders ? QStringLiteral("Scanning…")
                                                         : QStringLiteral("Scan Apps & CLIs"));
            m_scan->setSymbol(input.isRefreshingProviders ? QString() : QStringLiteral("magnifyingglass"));
            // Disabled while a scan runs, so that the button cannot start a second one.
            setEnabledKeepingFocus(*m_scan, !input.isRefreshingProviders);
            m_scanSpinner->setVisible(input.isRefreshingProviders);
            m_scan->updateGeometry();
        }
        // What follows concerns the second step only: m_blocks and m_currency describe its
        // content.
        return;
    }
    if (setupCredentialBlocks(input) != m_blocks) {
        // Typed text lives in the key entries, so rebuilding the cards keeps it.
        showStep();
        // showStep() has already rendered the new content, so going on here would only repeat it.
        return;
    }
    // An unknown stored currency selects no segment.
    const auto selected = EnumRaw<DisplayCurrency>::fromRaw(m_store.state().configuration.selectedCurrencyRawValue);
    if (m_currency) {
        // The index is set from the store here, not chosen by the user, so the signal that leads
        // to changing and saving the currency is held back.
        const QSignalBlocker quiet(m_currency.data());
        // Uses the enum's number as the segment index, so the values of DisplayCurrency must run
        // from 0 in the order of allCases().
        m_currency->setCurrentIndex(selected ? static_cast<int>(*selected) : -1);
    }
}

void SetupAssistantView::perform(SetupAction action)
{
    // The action is checked once more against the store as it is now, so one that no longer
    // applies is dropped without effect.
    const auto transition = setupTransition(m_step, action, SetupInput::from(m_store));
    if (!transition) {
        return;
    }
    // Finish is caught before the test below, which it would pass as well: onboarding would then
    // be completed with typed keys still unsaved.
    if (action == SetupAction::finish) {
        finish();
        return;
    }
    if (transition->completesOnboarding) {
        // Only skip gets here, and it ends the assistant without looking at typed keys.
        m_store.completeOnboarding();
        return;
    }
    if (transition->step != m_step) {
        // Keys still being checked stay the store's; they no longer close the sheet.
        m_finishing.reset();
        m_step = transition->step;
        showStep();
    }
}

// Opens a round of finishing and lets advanceFinish() take its first step. The round lasts until
// its keys are settled or "Back" drops it, and holds what was submitted, how many answers are
// pending and which keys were refused.
void SetupAssistantView::finish()
{
    if (m_finishing) {
        return;  // the press before is still on its way
    }
    m_finishing.emplace();
    // Each round gets a number of its own, by which late answers are told from those of the
    // current round.
    m_finishing->id = ++m_finishRounds;
    advanceFinish();
}

// A key typed and not saved must not vanish with the sheet: "Finish Setup"
// checks and saves each one as its "Validate & Save" would, and closes the
// sheet only when every one was saved. A refused key keeps the sheet open on
// the store's message under its field.
void SetupAssistantView::advanceFinish()
{
    // May be called at any time, by the press, by an entry's change or by an answer. It goes on
    // only when a round is open and no answer is pending; otherwise a later call picks up the
    // work.
    if (!m_finishing || m_finishing->pending > 0) {
        return;
    }
    if (m_finishing->submitted) {
        // The list is moved out before the reset destroys it. The round is closed before the calls
        // below, so if their signals lead back here there is nothing left to do, and "Finish
        // Setup" can open a new round after a refusal.
        const std::vector<KeyEntryController*> refused = std::move(m_finishing->refused);
        m_finishing.reset();
        if (refused.empty()) {
            m_store.completeOnboarding();
        } else {
            revealRefusal(refused);
        }
        return;
    }
    // Starts from the accounts that have a card, so no key is submitted for one whose card was not
    // built.
    std::vector<KeyEntryController*> shown;
    if (m_openRouterCard) {
        shown.push_back(m_openRouterEntry);
    }
    if (m_deepSeekCard) {
        shown.push_back(m_deepSeekEntry);
    }
    // The store checks one key per account at a time: a check under way, from
    // a card or from the settings, ends first, and its outcome shows in the field.
    if (std::any_of(shown.begin(), shown.end(), [](const KeyEntryController* e) { return e->isChecking(); })) {
        // The round stays open; when the check ends, the entry's changed signal leads back here.
        return;
    }
    // An empty field is no obstacle: its entry is dropped, and when none is left the assistant
    // completes without submitting anything.
    std::erase_if(shown, [](const KeyEntryController* e) { return !hasTypedKey(e->typedKey()); });
    if (shown.empty()) {
        m_finishing.reset();
        m_store.completeOnboarding();
        return;
    }
    m_finishing->submitted = true;
    // Set to the full count before the first submitThen(), since an entry may signal or answer
    // during the call. With two keys it goes 2, 1, 0, and the round is settled only at 0; counting
    // up inside the loop could end it after the first key.
    m_finishing->pending = static_cast<int>(shown.size());
    const unsigned round = m_finishing->id;
    for (KeyEntryController* entry : shown) {
        entry->submitThen([this, round, entry](bool saved) {
            // Turns away an answer whose round is over: if "Back" dropped round 1 and a later
            // press opened round 2, an answer carrying 1 must not lower the new count.
            if (!m_finishing || m_finishing->id != round) {
                return;
            }
            --m_finishing->pending;
            if (!saved) {
                m_finishing->refused.push_back(entry);
            }
            advanceFinish();
        });
    }
}

// The press came from the footer, perhaps with the step scrolled away from the
// field: the first refused key's message is brought into sight.
void SetupAssistantView::revealRefusal(const std::vector<KeyEntryController*>& refused)
{
    // Goes through the cards from top to bottom rather than through `refused`, which is in the
    // order the answers came, so the topmost refused card is the one shown.
    for (SetupKeyCard* card : {m_openRouterCard.data(), m_deepSeekCard.data()}) {
        if (card == nullptr || std::find(refused.begin(), refused.end(), &card->entry()) == refused.end()) {
            continue;
        }
        // The message may just have changed the heights in the step. Laying it out now gives the
        // scroll area current positions instead of those from before the message.
        m_scroll->widget()->layout()->activate();
        m_scroll->ensureWidgetVisible(card->statusView());
        // The field comes second so that it wins where both do not fit: the last call decides the
        // final scroll position.
        m_scroll->ensureWidgetVisible(card->field());
        return;
    }
}

void SetupAssistantView::toggleCard(const SetupProviderCard& card)
{
    // The card carries the state that was on show at the click, so the press asks for its
    // opposite. A card without a provider is the OpenRouter one and has a switch of its own in the
    // store.
    if (card.provider) {
        m_store.setProviderEnabled(*card.provider, !card.isSelected);
    } else {
        m_store.setOpenRouterEnabled(!card.isSelected);
    }
}

// Tab goes through the step first, as the eye reads, and then to the footer's
// buttons: the step is built anew at each change, after the footer, so the
// order the widgets were made in would put it last.
std::vector<QWidget*> SetupAssistantView::tabStops() const
{
    std::vector<QWidget*> stops;
    // A stop must accept Tab, be enabled and not be hidden. isVisibleTo() asks about visibility
    // within the sheet, which leaves out the hidden one of "Skip for now" and "Back" and also
    // works before the sheet itself is on screen.
    const auto reachable = [this](const QWidget* w) {
        return (w->focusPolicy() & Qt::TabFocus) != 0 && w->isVisibleTo(this) && w->isEnabled();
    };
    if (QWidget* content = m_scroll->widget(); content != nullptr) {
        // Qt's focus chain is a ring through the whole window. The walk starts behind the content
        // widget and ends at the first widget outside it, so it counts on the step's widgets
        // standing together in the chain.
        for (QWidget* w = content->nextInFocusChain(); content->isAncestorOf(w); w = w->nextInFocusChain()) {
            if (reachable(w)) {
                stops.push_back(w);
            }
        }
    }
    for (QWidget* w :
         {static_cast<QWidget*>(m_skip), static_cast<QWidget*>(m_back), static_cast<QWidget*>(m_trailing)}) {
        if (reachable(w)) {
            stops.push_back(w);
        }
    }
    return stops;
}

// Qt calls this for Tab and Shift+Tab. The order comes from tabStops(), collected anew at each
// press, so it follows rebuilt steps and buttons that were enabled or disabled in between.
bool SetupAssistantView::focusNextPrevChild(bool next)
{
    const std::vector<QWidget*> stops = tabStops();
    if (stops.empty()) {
        return QWidget::focusNextPrevChild(next);
    }
    const auto at = std::find(stops.begin(), stops.end(), QApplication::focusWidget());
    const auto count = static_cast<std::ptrdiff_t>(stops.size());
    // Used when the focus is on none of the stops, as on the step's badge: Tab then goes to the
    // first and Shift+Tab to the last.
    std::ptrdiff_t index = next ? 0 : count - 1;
    if (at != stops.end()) {
        // Adding count keeps the sum from going negative before the remainder is taken. With 5
        // stops, Shift+Tab from the first gives (0 - 1 + 5) % 5 = 4, and Tab from the last gives
        // (4 + 1 + 5) % 5 = 0.
        index = ((at - stops.begin()) + (next ? 1 : -1) + count) % count;
    }
    QWidget* target = stops[static_cast<std::size_t>(index)];
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // The footer's buttons are outside the scroll area, which can only scroll to widgets inside
    // it.
    if (m_scroll->widget() != nullptr && m_scroll->widget()->isAncestorOf(target)) {
        m_scroll->ensureWidgetVisible(target);
    }
    return true;
}

void SetupAssistantView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimised window is restored,
    // and starts no scan. Nor does opening the sheet again once the store holds a detection entry.
    if (!event->spontaneous() && setupScansOnAppear(SetupInput::from(m_store))) {
        QCoro::connect(m_store.scanInstalledProvidersAndRefresh(), this, [] {});
    }
}

}  // namespace tallyglass
