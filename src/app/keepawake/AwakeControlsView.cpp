/*
 * Builds the keep-awake panel and the toolbar button that opens it in a popover. Clicks call the
 * controller; its change signals come back to render(), which derives a fresh model and writes it
 * into widgets made once in the constructor. The widgets therefore don't decide the state
 * themselves, and a request the controller reverts is shown as it really ended.
 * AwakeToolbarButtonView has its own, narrower model and skips redraws that would change nothing.
 * Both classes hold the controller by reference, so it must outlive them.
 */
#include "app/keepawake/AwakeControlsView.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/keepawake/KeepAwakeController.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/Brand.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/FocusKeeping.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/Popover.hpp"
#include "ui/design/Stepper.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/ToggleSwitch.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

constexpr qreal chipSize = 30;
constexpr int popupPadding = 18;
constexpr int popupWidth = 340;

AdaptiveColor toneColor(AwakeTone tone)
{
    // There is no default case, so a compiler that checks enum switches can point out a tone added
    // later; until handled, it gets the primary label's colour.
    switch (tone) {
    case AwakeTone::amber:
        return Brand::amber;
    case AwakeTone::supportingInk:
        return Brand::supportingInk;
    case AwakeTone::secondary:
        return SystemColors::secondaryLabel;
    case AwakeTone::warning:
        return Brand::warning;
    case AwakeTone::primary:
        break;
    }
    return SystemColors::primaryLabel;
}

// Runs `render` on every listed change. With the receiver as context, Qt drops the connections
// when it is destroyed, so the callback's captured pointer isn't used afterwards. One action can
// fire several of these signals, so the callback must bear being run repeatedly and between two
// related changes.
void connectController(KeepAwakeController& awake, QObject* receiver, const std::function<void()>& render)
{
    // The signals must share one member-pointer type for this list to deduce; one that carries an
    // argument would not compile alongside these.
    for (const auto signal :
         {&KeepAwakeController::isActiveChanged, &KeepAwakeController::remainingSecondsChanged,
          &KeepAwakeController::countdownTextChanged, &KeepAwakeController::statusMessageChanged,
          &KeepAwakeController::errorMessageChanged, &KeepAwakeController::keepDisplayAwakeChanged,
          &KeepAwakeController::batteryCutoffEnabledChanged, &KeepAwakeController::batteryCutoffPercentChanged}) {
        QObject::connect(&awake, signal, receiver, render);
    }
}

}  // namespace

AwakeControlsView::AwakeControlsView(KeepAwakeController& awake, bool showsPreferences, QWidget* parent)
    : QWidget(parent), m_awake(awake), m_showsPreferences(showsPreferences)
{
    // Built before any widget, because the constructor takes the fixed texts and the list of
    // durations from it. render() fills in what varies.
    m_model = awakeControlsModel(AwakeControlsInput::from(m_awake, m_showsPreferences));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The state's row: a widget of its own, where the keys rest once "Stop"
    // has done its work and gone.
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("keepAwakeState"));
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(10);
    // Both chips are made here and render() shows one of them, so a change of state swaps
    // visibility and not widgets.
    m_chipOff = new IconChip(QStringLiteral("cup.and.saucer"), Brand::amber, chipSize, false, m_header);
    m_chipOn = new IconChip(QStringLiteral("cup.and.saucer.fill"), Brand::amber, chipSize, true, m_header);
    header->addWidget(m_chipOff, 0, Qt::AlignVCenter);
    header->addWidget(m_chipOn, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    m_title = new TextView(m_model.title, styleFont(TextStyle::callout, FontWeight::semibold),
                           SystemColors::primaryLabel, m_header);
    m_session = new TextView(QString(), styleFont(TextStyle::caption), Brand::supportingInk, m_header);
    titles->addWidget(m_title);
    titles->addWidget(m_session);
    header->addLayout(titles, 1);
    header->addSpacing(4);
    m_stop = new QPushButton(escapeMnemonics(m_model.stopText), m_header);
    m_stop->setCursor(Qt::PointingHandCursor);
    // The ring follows its capsule.
    ringOnFocus(m_stop, [stop = m_stop] {
        const QRectF shape(stop->rect());
        return FocusShape{shape, capsuleRadius(shape)};
    });
    // "Stopped" becomes the status message once both assertions are given back. If a release
    // fails, the controller stays active and this button stays visible.
    connect(m_stop, &QPushButton::clicked, this, [this] { m_awake.finish(QStringLiteral("Stopped")); });
    header->addWidget(m_stop, 0, Qt::AlignVCenter);
    column->addWidget(m_header);

    m_durationRow = new QWidget(this);
    auto* durations = new QHBoxLayout(m_durationRow);
    durations->setContentsMargins(0, 0, 0, 0);
    durations->setSpacing(6);
    for (const auto& button : m_model.durations) {
        auto* styled = new StyledButton(ButtonKind::secondary, button.text, m_durationRow);
        // Copied, because `button` refers into m_model, which render() replaces; a captured
        // reference would dangle.
        const auto duration = button.duration;
        connect(styled, &StyledButton::clicked, this, [this, duration] { m_awake.start(duration); });
        durations->addWidget(styled);
        m_durationButtons.push_back(styled);
    }
    durations->addStretch(1);
    column->addWidget(m_durationRow);

    m_errorRow = new QWidget(this);
    auto* errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(4);
    errorLayout->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"),
                                          pixelSize(TextStyle::caption), Brand::warning, FontWeight::regular,
                                          m_errorRow),
                           0, Qt::AlignTop);
    m_errorText = new TextView(QString(), styleFont(TextStyle::caption), Brand::warning, m_errorRow);
    m_errorText->setWrapping(true);
    errorLayout->addWidget(m_errorText, 1);
    column->addWidget(m_errorRow);
    m_statusText = new TextView(QString(), styleFont(TextStyle::caption), SystemColors::secondaryLabel, this);
    m_statusText->setWrapping(true);
    column->addWidget(m_statusText);

    m_preferences = new QWidget(this);
    auto* preferences = new QVBoxLayout(m_preferences);
    preferences->setContentsMargins(0, 0, 0, 0);
    preferences->setSpacing(12);
    preferences->addSpacing(2);
    preferences->addWidget(new Separator(Qt::Horizontal, 0, m_preferences));
    preferences->addSpacing(2);
    m_displayToggle = new ToggleRow(m_model.displayToggleText, m_preferences);
    m_displayToggle->toggle()->setObjectName(QStringLiteral("keepDisplayAwakeSwitch"));
    // If the display assertion can't be taken during a session, the controller sets the option
    // back and signals again, and render() returns the switch to off.
    connect(m_displayToggle->toggle(), &ToggleSwitch::clicked, this,
            [this](bool on) { m_awake.setKeepDisplayAwake(on); });
    preferences->addWidget(m_displayToggle);
    m_cutoffToggle = new ToggleRow(m_model.cutoffToggleText, m_preferences);
    m_cutoffToggle->toggle()->setObjectName(QStringLiteral("batteryCutoffSwitch"));
    connect(m_cutoffToggle->toggle(), &ToggleSwitch::clicked, this,
            [this](bool on) { m_awake.setBatteryCutoffEnabled(on); });
    preferences->addWidget(m_cutoffToggle);
    m_stepperRow = new QWidget(m_preferences);
    auto* stepper = new QHBoxLayout(m_stepperRow);
    stepper->setContentsMargins(0, 0, 0, 0);
    m_stepperLabel = new TextView(QString(), styleFont(TextStyle::body), SystemColors::primaryLabel, m_stepperRow);
    // The same bounds, 1 and 100, to which the controller clamps a percentage.
    m_stepper = new Stepper(awakeCutoffMinimum, awakeCutoffMaximum, 1, m_stepperRow);
    m_stepper->setObjectName(QStringLiteral("batteryCutoffStepper"));
    connect(m_stepper, &Stepper::stepped, this,
            [this](double value) { m_awake.setBatteryCutoffPercent(static_cast<int>(value)); });
    stepper->addWidget(m_stepperLabel, 1);
    stepper->addWidget(m_stepper);
    preferences->addWidget(m_stepperRow);
    m_footnote = new TextView(m_model.footnote, styleFont(TextStyle::caption), Brand::supportingInk, m_preferences);
    m_footnote->setWrapping(true);
    preferences->addWidget(m_footnote);
    column->addWidget(m_preferences);

    connectController(m_awake, this, [this] { render(); });
    // The stop button's colour is written into its style sheet as text, so it has to be built anew
    // when the appearance changes.
    connect(&Appearance::instance(), &Appearance::changed, this, [this] { styleStopButton(); });
    styleStopButton();
    // The session, message and stepper texts were created empty; this first pass fills in those
    // the present state shows.
    render();
}

void AwakeControlsView::styleStopButton()
{
    // HexArgb writes the colour as #AARRGGBB, a form Qt style sheets read, so its alpha is kept.
    // The single arg() fills both places marked %1.
    const QString danger = Brand::danger.resolved().name(QColor::HexArgb);
    m_stop->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 11px;"
                                         " padding: 3px 12px; background: transparent; }")
                              .arg(danger));
}

// Rewrites the variable parts of the panel from the controller's present state, without comparing
// it with what was shown. It needs all the widgets, so the constructor calls it last.
void AwakeControlsView::render()
{
    m_model = awakeControlsModel(AwakeControlsInput::from(m_awake, m_showsPreferences));

    m_chipOff->setVisible(!m_model.iconFilled);
    m_chipOn->setVisible(m_model.iconFilled);
    m_title->setText(m_model.title);
    m_session->setText(m_model.sessionLine);
    m_session->setColor(toneColor(m_model.sessionTone));
    m_session->setAccessibleName(m_model.sessionAccessibleName);
    // Names the row as one phrase, for example "Keep Computer Awake, Until stopped".
    m_header->setAccessibleName(m_model.title + QStringLiteral(", ") + m_model.sessionAccessibleName);
    // Stopped from the keys, "Stop" goes and leaves them on the state's row,
    // ringed, never on the first length, where the next Return would start
    // keep-awake again.
    setVisibleKeepingFocus(*m_stop, m_model.showsStopButton, m_header);
    m_stop->setAccessibleName(m_model.stopAccessibleName);

    m_durationRow->setAccessibleName(m_model.durationGroupAccessibleName);
    // Button i belongs to duration i, as the constructor added them in the model's order; the two
    // limits guard the index should the lists differ in length.
    for (std::size_t i = 0; i < m_durationButtons.size() && i < m_model.durations.size(); ++i) {
        m_durationButtons[i]->setToolTip(m_model.durations[i].toolTip);
        m_durationButtons[i]->setAccessibleName(m_model.durations[i].accessibleName);
    }

    m_errorRow->setVisible(m_model.messageKind == AwakeMessageKind::error);
    m_statusText->setVisible(m_model.messageKind == AwakeMessageKind::status);
    // With no message both rows are hidden and keep their old text, which is replaced in the same
    // pass that shows a row again.
    if (m_model.messageKind == AwakeMessageKind::error) {
        m_errorText->setText(m_model.messageText);
        m_errorRow->setAccessibleName(m_model.messageAccessibleName);
    } else if (m_model.messageKind == AwakeMessageKind::status) {
        m_statusText->setText(m_model.messageText);
        m_statusText->setAccessibleName(m_model.messageAccessibleName);
    }

    m_preferences->setVisible(m_model.showsPreferences);
    {
        // Blocking keeps whatever the switches emit while being set from reaching the click
        // handlers, which would send the value back as a user's request. The display option is
        // read from the controller because the model doesn't carry it.
        const QSignalBlocker blockDisplay(m_displayToggle->toggle());
        const QSignalBlocker blockCutoff(m_cutoffToggle->toggle());
        m_displayToggle->toggle()->setChecked(m_awake.keepDisplayAwake());
        m_cutoffToggle->toggle()->setChecked(m_awake.batteryCutoffEnabled());
        m_stepper->setValue(m_awake.batteryCutoffPercent());
    }
    // The cutoff turned off in another of these views (the toolbar's popover
    // over the Keep Awake page) takes the stepper away: the keys the page
    // left on it stay at its row.
    setVisibleKeepingFocus(*m_stepperRow, m_model.showsCutoffStepper);
    m_stepperLabel->setText(m_model.cutoffStepperText);
    m_stepper->setAccessibleName(m_model.cutoffStepperAccessibleName);
}

AwakeToolbarButtonView::AwakeToolbarButtonView(KeepAwakeController& awake, QWidget* parent)
    : QWidget(parent), m_awake(awake)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(this);
    m_button->setFlat(true);
    m_button->setIconSize(QSize(18, 18));
    layout->addWidget(m_button);

    // A fresh popover each time: the controls read the controller when made.
    attachPopover(m_button, [this] {
        // The popover pads its content a little less than these controls want.
        auto* holder = new QWidget;
        auto* holderLayout = new QVBoxLayout(holder);
        // This extra and the popover's own padding add up to popupPadding, and the holder's width
        // leaves room for that padding within 340: the controls get 340 - 2 * 18 = 304.
        const int extra = popupPadding - Popover::padding;
        holderLayout->setContentsMargins(extra, extra, extra, extra);
        holderLayout->addWidget(new AwakeControlsView(m_awake, true, holder));
        holder->setFixedWidth(popupWidth - 2 * Popover::padding);
        return holder;
    });

    connectController(m_awake, this, [this] { render(); });
    connect(&Appearance::instance(), &Appearance::changed, this, [this] { render(); });
    render();
}

// Asks for the open popover each time and keeps no flag, so the answer still holds when the
// popover was closed in some other way.
bool AwakeToolbarButtonView::isPresented() const
{
    return popup() != nullptr;
}

Popover* AwakeToolbarButtonView::popup() const
{
    return openPopover(m_button);
}

// Goes through the button's click, so code and user open the popover the same way. As a click
// toggles, it is sent only when the wanted state differs; asking for the present state does
// nothing.
void AwakeToolbarButtonView::setPresented(bool presented)
{
    if (presented != isPresented()) {
        // The button opens a closed popover and closes an open one.
        m_button->click();
    }
}

void AwakeToolbarButtonView::render()
{
    // The controller publishes every second while a session runs; the button
    // changes only with the session's state or the appearance.
    const AwakeToolbarButtonModel next = awakeToolbarButtonModel(m_awake.isActive());
    const ColorScheme scheme = Appearance::current();
    // The first pass is let through by the zero count. The scheme is compared too, because the
    // icon and the style sheet carry a resolved colour: the same model needs a new icon after a
    // change from light to dark.
    if (m_renderCount > 0 && next.text == m_model.text && next.iconSymbol == m_model.iconSymbol &&
        next.toolTip == m_model.toolTip && next.tone == m_model.tone && scheme == m_renderedScheme) {
        return;
    }
    m_model = next;
    m_renderedScheme = scheme;
    ++m_renderCount;
    const QColor color = toneColor(m_model.tone).resolved();
    // Like every toolbar button it shows its symbol only; the title is what
    // assistive technology reads.
    m_button->setIcon(symbolIcon(m_model.iconSymbol, color));
    m_button->setToolTip(m_model.toolTip);
    m_button->setAccessibleName(m_model.text);
    m_button->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(color.name(QColor::HexArgb)));
}

}  // namespace tallyglass
