/*
 * Builds the about page and the menu action that leads to it. The action writes the page's route
 * into the store before it calls the callback that opens the dashboard. The page stacks a product
 * card, a support card when there are links, and a maker's notice in one centred column inside a
 * scroll area. Each support row is a widget of its own whose mouse and keyboard handlers both end
 * in open(), which announces the destination and then passes it to the desktop. Widgets are
 * created without parents and gain an owner when a layout, card or scroll area takes them in.
 */
#include "app/about/AboutSettings.hpp"

#include <QDesktopServices>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/about/AppMetadata.hpp"
#include "app/shell/ActionIcons.hpp"
#include "store/MonitorStore.hpp"
#include "ui/design/BrandMarks.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

AboutSettingsButton::AboutSettingsButton(MonitorStore& store, bool showsIcon, std::function<void()> openDashboard,
                                         QObject* parent)
    : QAction(parent), m_store(store), m_openDashboard(std::move(openDashboard))
{
    if (showsIcon) {
        // An ampersand in an action's text marks a shortcut letter, so it must be escaped to show
        // as a character. The other label has none and needs no escaping.
        setText(escapeMnemonics(QStringLiteral("About & Support")));
        setIcon(symbolIcon("info.circle"));
    } else {
        setText(QStringLiteral("About Tallyglass"));
    }
    // The section is stored first so that it is already set when the dashboard opens. An empty
    // callback is allowed: the request is then stored and nothing is opened.
    connect(this, &QAction::triggered, this, [this] {
        m_store.setRequestedDashboardSectionRawValue(std::string{aboutSettingsRoute});
        if (m_openDashboard) {
            m_openDashboard();
        }
    });
}

namespace {

// The product card's backdrop: the house colour fading out downwards.
class ProductBackdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The gradient's end follows the current height, so the fade spans the whole card at any size.
    // The radius of 20 is the number productCard also passes to card().
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter{this};
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient{0, 0, 0, static_cast<qreal>(height())};
        gradient.setColorAt(0, Brand::instrument.resolved(0.1));
        gradient.setColorAt(1, Qt::transparent);
        QPainterPath shape;
        shape.addRoundedRect(QRectF{rect()}, 20, 20);
        painter.fillPath(shape, gradient);
    }
};

// The version text on a faint capsule of the house colour.
class VersionCapsule : public QWidget {
public:
    explicit VersionCapsule(QString text, QWidget* parent = nullptr)
        : QWidget(parent), m_text(std::move(text)), m_font(styleFont(TextStyle::caption, FontWeight::semibold))
    {
        // The text is painted by hand rather than held in a child label, so assistive tools learn
        // it from this name.
        setAccessibleName(m_text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    [[nodiscard]] QSize sizeHint() const override
    {
        const QFontMetrics metrics{m_font};
        // Leaves 10 pixels at each side and 4 above and below: a text 60 wide and 16 high gives 80
        // by 24. The fixed size policy holds the widget to this, and painting must use the same
        // m_font or the text may no longer fit.
        return QSize{metrics.horizontalAdvance(m_text) + 20, metrics.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter{this};
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box{rect()};
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::instrument.resolved(0.09));
        // Half the height as radius makes the ends full semicircles, for example 12 for a height
        // of 24.
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setFont(m_font);
        painter.setPen(Brand::instrument.resolved());
        painter.drawText(box, Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QFont m_font;
};

// A hairline in the card border's colour.
class Divider : public QWidget {
public:
    Divider()
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter{this};
        painter.fillRect(rect(), Brand::cardBorder.resolved());
    }
};

TextView* centredText(const QString& text, const QFont& font, AdaptiveColor color)
{
    auto* view = new TextView(text, font, color);
    view->setWrapping(true);
    view->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return view;
}

// The column's own spacing is 0, so the explicit addSpacing calls alone set each gap between the
// parts.
QWidget* productCard()
{
    auto* backdrop = new ProductBackdrop;
    auto* column = new QVBoxLayout(backdrop);
    column->setContentsMargins(24, 25, 24, 25);
    column->setSpacing(0);

    auto* icon = new BrandIcon(80);
    auto* shadow = new QGraphicsDropShadowEffect(icon);
    // 14% opacity: 255 * 0.14 is 35.7, rounded to an alpha of 36.
    shadow->setColor(QColor{0, 0, 0, qRound(255 * 0.14)});
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    // The icon takes ownership of the effect here.
    icon->setGraphicsEffect(shadow);
    column->addWidget(icon, 0, Qt::AlignHCenter);

    column->addSpacing(12);
    QFont nameFont = systemFont(32, FontWeight::bold);
    auto* name = centredText(QStringLiteral("Tallyglass"), nameFont, SystemColors::primaryLabel);
    name->setAccessibleName(QStringLiteral("Tallyglass"));
    name->setAccessibleDescription(QStringLiteral("heading"));
    column->addWidget(name);

    column->addSpacing(6);
    column->addWidget(new VersionCapsule(AppMetadata::versionCapsuleText()), 0, Qt::AlignHCenter);

    column->addSpacing(16);
    column->addWidget(centredText(QStringLiteral("Track AI usage, spend and limits from your desktop tray."),
                                  styleFont(TextStyle::callout), SystemColors::primaryLabel));
    column->addSpacing(5);
    column->addWidget(centredText(QStringLiteral("Developed by ") + AppMetadata::makerDisplayName(),
                                  styleFont(TextStyle::caption), SystemColors::secondaryLabel));
    return card(backdrop, 20, 0);
}

// The content has no side margins, so the links span its full width, focus ring included. Heading
// and dividers are inset by 12 instead, which lines them up with the 12 pixel margin inside each
// SupportLink.
QWidget* supportCard(const std::vector<SupportLinkItem>& links)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);

    auto* heading = new TextView(QStringLiteral("Support"), styleFont(TextStyle::headline));
    heading->setAccessibleName(QStringLiteral("Support"));
    heading->setAccessibleDescription(QStringLiteral("heading"));
    auto* headingRow = new QHBoxLayout;
    headingRow->setContentsMargins(12, 5, 12, 0);
    headingRow->addWidget(heading);
    column->addLayout(headingRow);

    for (std::size_t i = 0; i < links.size(); ++i) {
        // Dividers go only between links: three links get two, a single link none.
        if (i > 0) {
            auto* dividerRow = new QHBoxLayout;
            dividerRow->setContentsMargins(12, 0, 12, 0);
            dividerRow->addWidget(new Divider);
            column->addLayout(dividerRow);
        }
        const SupportLinkItem& link = links[i];
        column->addWidget(new SupportLink(link.title, link.detail, link.systemImage, link.destination));
    }
    return card(content, 16, 10);
}

}  // namespace

SupportLink::SupportLink(const QString& title, const QString& detail, const QString& systemImage, QUrl destination,
                         QWidget* parent)
    : QWidget(parent), m_destination(std::move(destination))
{
    setCursor(Qt::PointingHandCursor);
    // As the other links: Tab reaches it and marks it, a click only opens it.
    setFocusPolicy(Qt::TabFocus);
    // The shape is worked out from rect() on each call, so it follows the row's size after a
    // resize.
    ringOnFocus(this, [this] { return FocusShape{QRectF(rect()), 10}; });
    setToolTip(detail);
    setAccessibleName(title);
    setAccessibleDescription(detail);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(11);
    row->addWidget(new IconChip(systemImage, Brand::instrument, 32, false));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TextView(title, styleFont(TextStyle::callout, FontWeight::semibold)));
    texts->addWidget(new TextView(detail, styleFont(TextStyle::caption), SystemColors::secondaryLabel));
    row->addLayout(texts);
    // The stretch pushes the arrow to the right edge, and the fixed 8 pixels keep it off the texts
    // when the row is narrow.
    row->addStretch(1);
    row->addSpacing(8);
    auto* arrow = new SymbolView(QStringLiteral("arrow.up.right"), pixelSize(TextStyle::caption),
                                 SystemColors::secondaryLabel, FontWeight::semibold);
    row->addWidget(arrow);
}

// Listeners of opened() hear of the destination before the desktop is asked, whatever comes of
// that request.
void SupportLink::open()
{
    emit opened(m_destination);
    QDesktopServices::openUrl(m_destination);
}

// Acts on release inside the row, so dragging off before letting go cancels the click. Other
// buttons go to the base class.
void SupportLink::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        open();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Key_Return is the main key and Key_Enter the keypad's. Other keys go to the base class, which
// leaves them unaccepted, so the surrounding scroll area can still scroll with them.
void SupportLink::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        open();
        return;
    }
    QWidget::keyPressEvent(event);
}

AboutSettingsPage::AboutSettingsPage(QWidget* parent) : AboutSettingsPage(AppMetadata::supportLinks(), parent) {}

AboutSettingsPage::AboutSettingsPage(const std::vector<SupportLinkItem>& links, QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // As every page: Tab reaches the page, whose keys scroll it, and marks it.
    ringInsideOnFocus(scroll);
    // Lets the canvas follow the viewport's width, which the centring and the wrapped texts depend
    // on.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto* canvas = new QWidget;
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* stackHolder = new QWidget;
    // 580 pixels of content plus the two side margins of 28 set below, 636 in all; change the
    // margins in both places.
    stackHolder->setMaximumWidth(580 + 2 * 28);
    auto* stack = new QVBoxLayout(stackHolder);
    stack->setContentsMargins(28, 20, 28, 24);
    stack->setSpacing(20);
    stack->addWidget(productCard());
    // A build without contacts has no support card at all rather than an empty one.
    if (!links.empty()) {
        stack->addWidget(supportCard(links));
    }
    auto* footer =
        new TextView(AppMetadata::makerNotice(), styleFont(TextStyle::caption), SystemColors::secondaryLabel);
    footer->setWrapping(true);
    footer->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    stack->addWidget(footer);
    stack->addStretch(1);
    centring->addStretch(1);
    // The weight of 100 against 1 gives the column nearly all the width until it reaches its
    // maximum; the side stretches then share the rest. A viewport 836 wide leaves 100 at each
    // side.
    centring->addWidget(stackHolder, 100);
    centring->addStretch(1);
    // The scroll area takes ownership of the canvas. Qt needs the canvas's layout to be set before
    // this call, or the content stays invisible.
    scroll->setWidget(canvas);
}

}  // namespace tallyglass
