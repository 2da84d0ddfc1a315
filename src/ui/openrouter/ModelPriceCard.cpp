/*
 * Shows one tracked model as a card and offers two actions on it: copying its identifier and
 * ending its tracking. The constructor lays everything out once from the model, and what changes
 * afterwards is the stop button, which setHovering adds to the header and takes away again. That
 * button and the context menu both end in stopTracking, which hands the decision to the callback
 * given at construction. The width calculation relies on the same header layout, so a change to
 * the header affects both the hover behaviour and wholeNameWidth.
 */
#include "ui/openrouter/ModelPriceCard.hpp"

#include <memory>

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QVBoxLayout>

#include "ui/cards/OpenRouterCardParts.hpp"
#include "ui/design/BrandBadges.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/MiddleElidedText.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

constexpr qreal cornerRadius = 16;

QWidget* symbolLabel(const QString& symbol, const QString& text, const QFont& font)
{
    auto* label = new QWidget;
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // QFont::pixelSize is -1 for a font sized in points, in which case the symbol falls back to
    // 11.
    row->addWidget(new SymbolView(symbol, font.pixelSize() > 0 ? font.pixelSize() : 11, SystemColors::secondaryLabel),
                   0, Qt::AlignVCenter);
    auto* view = new TextView(text, font, SystemColors::secondaryLabel);
    row->addWidget(view, 1);
    label->setAccessibleName(text);
    return label;
}

QWidget* priceColumn(const QString& title, const PriceTextLook& price, const QString& symbol)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(symbolLabel(symbol, title, styleFont(TextStyle::caption)));
    auto* value = new TextView(price.text, styleFont(TextStyle::title3, FontWeight::semibold), price.color);
    // The title also picks the object name: "Input" gives inputPrice and any other title gives
    // outputPrice. Rewording the title therefore changes how the value is found by name.
    value->setObjectName(title == QStringLiteral("Input") ? QStringLiteral("inputPrice")
                                                          : QStringLiteral("outputPrice"));
    value->setMinimumScaleFactor(0.7);
    layout->addWidget(value);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return column;
}

// The identifier line: selectable, so an identifier can be copied from the
// card, and shortened in the middle when the card is narrow.
class IdentifierLine : public QLabel {
public:
    IdentifierLine(QString text, const QFont& font, AdaptiveColor color) : m_text(std::move(text)), m_color(color)
    {
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The card's own menu serves the whole card, this line included.
        setContextMenuPolicy(Qt::NoContextMenu);
        setFont(font);
        // With an Ignored width the layout disregards the width hint, so a long identifier cannot
        // push the card wider. The line takes whatever the names column gets, and resizeEvent cuts
        // the text to fit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setAccessibleName(m_text);
        setToolTip(m_text);
        applyColor();
        QLabel::setText(m_text);
    }
    // As wide as the whole identifier, as tall as the label draws its line.
    [[nodiscard]] QSize sizeHint() const override
    {
        // Measured on m_text, not on the text shown, so the hint stays the same after the line has
        // been shortened.
        return {QFontMetrics(font()).horizontalAdvance(m_text), QLabel::sizeHint().height()};
    }
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // The cut starts from the full m_text every time. Cutting the text already shown would
        // lose characters for good, and a card made wider again could not bring them back.
        const QString shown = cutName(m_text, QFontMetricsF(font()), width());
        if (shown != text()) {
            QLabel::setText(shown);
        }
    }
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        // Only the application's palette change is answered. applyColor sets this label's own
        // palette, which raises PaletteChange, so reacting to that one as well would make the
        // label answer itself.
        if (event->type() == QEvent::ApplicationPaletteChange) {
            applyColor();
        }
    }

private:
    void applyColor()
    {
        QPalette colors = palette();
        colors.setColor(QPalette::WindowText, m_color.resolved());
        setPalette(colors);
    }

    QString m_text;
    AdaptiveColor m_color;
};

// A menu whose destructive entries read in the danger colour.
class CardMenu : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override
    {
        QMenu::initStyleOption(option, action);
        // An action without the property yields an invalid QVariant, which reads as false, so
        // ordinary entries keep the menu's colours.
        if (action->property(destructiveActionProperty).toBool()) {
            const QColor danger = Brand::danger.resolved();
            // All three text roles are set because styles differ in which one they draw a menu
            // entry with.
            for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
                option->palette.setColor(role, danger);
            }
        }
    }
};

// Shared by the button shown on hover and the probe in wholeNameWidth, so the width measured is
// that of the real button.
SymbolButton* makeStopButton()
{
    return new SymbolButton(QStringLiteral("xmark.circle.fill"), pixelSize(TextStyle::callout),
                            SystemColors::secondaryLabel);
}

// The thin rule between the two prices.
class PriceDivider : public QWidget {
public:
    PriceDivider() { setFixedSize(1, 34); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), SystemColors::primaryLabel.resolved(0.1));
    }
};

}  // namespace

ModelPriceCard::ModelPriceCard(ModelPriceCardModel model, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)), m_onRemove(std::move(onRemove))
{
    setObjectName(QStringLiteral("modelPriceCard"));
    setAttribute(Qt::WA_Hover);
    // Tab reaches the card, so that the keys reach its menu (the Menu key or
    // Shift+F10): what the pointer finds on hover and with a right click.
    setFocusPolicy(Qt::TabFocus);
    // The shape is worked out when asked for, from the rect at that moment, so the ring follows
    // the card as it is resized.
    ringOnFocus(this, [this] { return FocusShape{QRectF(rect()), cornerRadius}; });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    m_header = new QHBoxLayout;
    m_header->setSpacing(10);
    m_header->addWidget(new ModelBrandBadge(m_model.displayID, Brand::amber, 28), 0, Qt::AlignTop);
    m_names = new QVBoxLayout;
    m_names->setSpacing(2);
    m_name = new TextView(m_model.displayName, styleFont(TextStyle::headline));
    m_name->setObjectName(QStringLiteral("modelName"));
    m_name->setToolTip(m_model.displayName);
    m_names->addWidget(m_name);
    QFont mono = styleFont(TextStyle::caption);
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    auto* second = new IdentifierLine(m_model.secondLine, mono, m_model.secondLineColor);
    second->setObjectName(QStringLiteral("modelSecondLine"));
    m_names->addWidget(second);
    m_header->addLayout(m_names, 1);
    m_header->addSpacing(4);
    if (m_model.contextText) {
        auto* context =
            new CapsuleText(*m_model.contextText, styleFont(TextStyle::caption, FontWeight::semibold), 0.07, 7, 3);
        context->setObjectName(QStringLiteral("contextCapsule"));
        context->setToolTip(QStringLiteral("Context length"));
        m_header->addWidget(context, 0, Qt::AlignTop);
    }
    column->addLayout(m_header);

    auto* prices = new QHBoxLayout;
    prices->setSpacing(0);
    // Both price columns have stretch 1 and an Expanding policy, so they share the free width and
    // neither price crowds the other out. The divider stands between them with 12 on each side.
    prices->addWidget(priceColumn(QStringLiteral("Input"), m_model.input, QStringLiteral("arrow.down.to.line")), 1);
    prices->addSpacing(12);
    prices->addWidget(new PriceDivider, 0, Qt::AlignVCenter);
    prices->addSpacing(12);
    prices->addWidget(priceColumn(QStringLiteral("Output"), m_model.output, QStringLiteral("arrow.up.to.line")), 1);
    column->addLayout(prices);

    if (m_model.showsFooter) {
        auto* footer = new QHBoxLayout;
        footer->setSpacing(8);
        if (m_model.cacheReadText) {
            auto* cache = symbolLabel(QStringLiteral("bolt.horizontal.fill"), *m_model.cacheReadText,
                                      styleFont(TextStyle::caption));
            cache->setObjectName(QStringLiteral("cacheRead"));
            footer->addWidget(cache);
        }
        // The stretch is added whether or not there is a cache price, so the expiry pill stays at
        // the right end even when it is alone.
        footer->addStretch(1);
        if (m_model.expiry) {
            auto* pill = new StatusPill(m_model.expiry->text, m_model.expiry->color,
                                        QStringLiteral("calendar.badge.exclamationmark"));
            pill->setObjectName(QStringLiteral("expiryPill"));
            footer->addWidget(pill);
        }
        column->addLayout(footer);
    }
    // Height beyond what the content needs collects at the bottom, keeping header and prices at
    // the top when the card is stretched.
    column->addStretch(1);
    setAccessibleName(m_model.accessibleName);
}

// Takes the header's preferred width and swaps the share of the names column for that of the name
// alone, then adds the button and the margins. Say the header asks for 200 with both the column
// and the name at 120, and the button is 18 wide: 200 - 120 + 120 = 200, plus 18 and the spacing
// of 10, plus margins of 16 + 16, gives 260.
int ModelPriceCard::wholeNameWidth() const
{
    const QMargins margins = layout()->contentsMargins();
    const int header = m_header->sizeHint().width() - m_names->sizeHint().width() + m_name->sizeHint().width();
    // Hovering adds the stop button beside the name; the width already counts one on show.
    int stopButton = 0;
    if (m_stopButton == nullptr) {
        // The probe never joins a layout and has no parent, so the unique_ptr is what destroys it.
        const std::unique_ptr<QWidget> probe(makeStopButton());
        stopButton = probe->sizeHint().width() + m_header->spacing();
    }
    return margins.left() + header + stopButton + margins.right();
}

void ModelPriceCard::setHovering(bool hovering)
{
    // Repeated calls with the same state must stop here: a second true would add another button to
    // the header and lose the pointer to the first.
    if (hovering == m_isHovering) {
        return;
    }
    m_isHovering = hovering;
    if (hovering) {
        auto* button = makeStopButton();
        button->setToolTip(QStringLiteral("Stop tracking"));
        button->setAccessibleName(m_model.stopAccessibleName);
        connect(button, &QAbstractButton::clicked, this, [this] { stopTracking(); });
        m_header->addWidget(button, 0, Qt::AlignTop);
        m_stopButton = button;
    } else if (m_stopButton != nullptr) {
        // Tab may have reached it while the pointer rested on the card: the
        // pointer moving off leaves the keys on the card, whose Return does
        // nothing, never on the next card or page control.
        if (window()->focusWidget() == m_stopButton) {
            setFocus(Qt::OtherFocusReason);
        }
        // Leaving the layout does not hide a widget, so without hide the button would stay visible
        // at its old place until it is deleted. deleteLater waits for the event loop, because the
        // call may come while the button is still handling an event of its own.
        m_header->removeWidget(m_stopButton);
        m_stopButton->hide();
        m_stopButton->deleteLater();
        m_stopButton = nullptr;
    }
}

void ModelPriceCard::copyModelID() const
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        // What is copied is displayID, not the second line of the card, which is a separate text
        // in the model.
        clipboard->setText(m_model.displayID);
    }
}

void ModelPriceCard::stopTracking() const
{
    // Calling an empty std::function throws std::bad_function_call, so a card made without a
    // callback ignores the request. The card does not remove itself; that is up to the callback.
    if (m_onRemove) {
        m_onRemove();
    }
}

void ModelPriceCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    fillRounded(painter, box, cornerRadius, SystemColors::primaryLabel.resolved(0.04));
    // The outline is drawn after the fill, so that its faint colour lies on top of it. Child
    // widgets paint later still, above both.
    strokeInside(painter, box, cornerRadius, SystemColors::primaryLabel.resolved(0.07), 1);
}

void ModelPriceCard::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void ModelPriceCard::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

QMenu* ModelPriceCard::makeContextMenu()
{
    auto* menu = new CardMenu(this);
    // The icon colours are resolved once, as the menu is built. contextMenuEvent makes a new menu
    // for every request, so each one picks up the palette of its moment.
    const QColor ink = palette().color(QPalette::Text);
    QAction* copy = menu->addAction(symbolIcon(QStringLiteral("doc.on.doc"), ink), QStringLiteral("Copy Model ID"));
    connect(copy, &QAction::triggered, this, [this] { copyModelID(); });
    QAction* stop = menu->addAction(symbolIcon(QStringLiteral("trash"), Brand::danger.resolved()),
                                    QStringLiteral("Stop Tracking"));
    // CardMenu reads this property whenever it prepares an entry for drawing; the red of the icon
    // is set separately above.
    stop->setProperty(destructiveActionProperty, true);
    connect(stop, &QAction::triggered, this, [this] { stopTracking(); });
    return menu;
}

void ModelPriceCard::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu();
    // popup returns at once, so the menu has to outlive this function and deletes itself on
    // closing. Without the attribute each menu opened would remain a child of the card for as long
    // as the card exists.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace tallyglass
