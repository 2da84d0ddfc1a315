/*
 * Lays out settings pages: a form scrolls a column of sections, and each section stacks its rows
 * in a card. A section owns the list of its rows, and the card reads that same list when it paints
 * the rules between them. The form keeps a stretch as the last item of its column, and new
 * sections go in before it. After scrollToTop() the form remembers its target and works out the
 * room below it again on each resize. Most row classes only arrange widgets and leave reactions to
 * the page that uses them.
 */
#include "ui/settings/SettingsForm.hpp"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/design/ActivitySpinner.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/FocusKeeping.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

constexpr int sectionCornerRadius = 10;
constexpr AdaptiveColor rowRule{0x1FFFFFFF, 0x17000000};

// The card of a section: it draws a hairline between each pair of visible rows.
class SectionCard : public CardSurface {
public:
    SectionCard(const std::vector<QWidget*>& rows, QWidget* parent)
        : CardSurface(sectionCornerRadius, 0, parent), m_rows(rows)
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        CardSurface::paintEvent(event);
        QPainter painter(this);
        const QRectF card = cardRect();
        const QWidget* previous = nullptr;
        for (const QWidget* row : m_rows) {
            // A hidden row is passed over without becoming the previous one, so it leaves no rule
            // behind. With A and C shown and B hidden between them, one rule is drawn, at the top
            // of C; the first visible row gets none.
            if (row->isHidden()) {
                continue;
            }
            if (previous != nullptr) {
                const qreal y = row->geometry().top();
                // The rule starts at the row padding and runs to the card's trailing edge, hence
                // the width less one padding. It is centred on the row's top edge: for y = 40 it
                // covers 39.5 to 40.5.
                painter.fillRect(QRectF(card.left() + settingsRowHorizontalPadding, y - 0.5,
                                        card.width() - settingsRowHorizontalPadding, 1),
                                 rowRule.resolved());
            }
            previous = row;
        }
    }

private:
    // A reference to the section's own list and not a copy: the card is made while the list is
    // empty and must see the rows added later.
    const std::vector<QWidget*>& m_rows;
};

// Wraps the content in a widget that carries the insets, so that hiding this one widget removes
// the content and its padding together.
QWidget* hostRow(QWidget* content, QMargins insets, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(insets);
    layout->setSpacing(0);
    layout->addWidget(content);
    return row;
}

}  // namespace

// --- SpinnerCaption ---

SpinnerCaption::SpinnerCaption(const QString& caption, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new ActivitySpinner(12, this), 0, Qt::AlignVCenter);
    m_caption = new TextView(caption, styleFont(TextStyle::body), SystemColors::primaryLabel, this);
    layout->addWidget(m_caption, 0, Qt::AlignVCenter);
    // The caption lies on top of a button in SettingsButton. Mouse events pass through it to what
    // is below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// --- SettingsButton ---

SettingsButton::SettingsButton(const QString& title, QWidget* parent)
    : StyledButton(ButtonKind::secondary, title, parent), m_title(title)
{
}

// Can be called again while busy to change the caption. m_busy is set first because shownText()
// and labelSize() read it. The title stays in m_title the whole time, so leaving the busy state
// can bring it back.
void SettingsButton::setBusy(bool busy, const QString& caption)
{
    m_busy = busy;
    if (busy) {
        // The spinner and the layout are made on the first busy call and then reused. A widget can
        // have only one layout, so this must not run twice.
        if (m_busyLabel == nullptr) {
            m_busyLabel = new SpinnerCaption(caption, this);
            auto* layout = new QHBoxLayout(this);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(m_busyLabel, 0, Qt::AlignCenter);
        }
        m_busyLabel->captionView()->setText(caption);
        m_busyLabel->show();
        // The button's own label is emptied, or the title would be drawn beneath the spinner and
        // its caption.
        setLabel(QString());
    } else {
        if (m_busyLabel != nullptr) {
            m_busyLabel->hide();
        }
        setLabel(m_title);
    }
    // While busy the button's own label is empty, so a screen reader is given the text that is
    // really shown.
    setAccessibleName(shownText());
    // Disabled while busy, so a second press cannot start the same work again.
    setEnabledKeepingFocus(*this, !busy);
    // labelSize() now answers for the other content, so the surrounding layout is told to ask for
    // the size again.
    updateGeometry();
}

QString SettingsButton::shownText() const
{
    return m_busy && m_busyLabel != nullptr ? m_busyLabel->captionView()->text() : m_title;
}

QSizeF SettingsButton::labelSize() const
{
    // The capsule holds the spinner and its caption while they stand in for the title.
    if (m_busy && m_busyLabel != nullptr) {
        return QSizeF(m_busyLabel->sizeHint());
    }
    return StyledButton::labelSize();
}

// --- SettingsSection ---

SettingsSection::SettingsSection(const QString& header, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // An empty header adds no view and no gap, and headerView() stays null.
    if (!header.isEmpty()) {
        m_header = new TextView(header, styleFont(TextStyle::headline, FontWeight::semibold),
                                SystemColors::primaryLabel, this);
        auto* headerRow = new QHBoxLayout;
        headerRow->setContentsMargins(4, 0, 4, 0);
        headerRow->addWidget(m_header);
        layout->addLayout(headerRow);
    }
    // The card may refer to m_rows here although that member is declared after m_card: all members
    // are constructed before this body runs.
    m_card = new SectionCard(m_rows, this);
    layout->addWidget(m_card);
    // With the Maximum policy a section does not grow past its size hint. Spare height goes to the
    // form's trailing stretch and not into the cards.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

QWidget* SettingsSection::addRow(QWidget* content)
{
    return addRow(content, QMargins(settingsRowHorizontalPadding, settingsRowVerticalPadding,
                                    settingsRowHorizontalPadding, settingsRowVerticalPadding));
}

// Returns the wrapper and not the content. Hiding only the content would leave the insets and the
// rule in place. The row enters the layout and m_rows in the same order, which the card needs to
// draw each rule between true neighbours.
QWidget* SettingsSection::addRow(QWidget* content, QMargins insets)
{
    QWidget* row = hostRow(content, insets, m_card);
    m_card->contentLayout()->addWidget(row);
    m_rows.push_back(row);
    return row;
}

void SettingsSection::setFooter(const QString& footer)
{
    // The footer is made on the first call and added at the end of the layout, below the card.
    // Later calls only replace its text.
    if (m_footer == nullptr) {
        m_footer = new TextView(QString(), styleFont(TextStyle::caption), SystemColors::secondaryLabel, this);
        m_footer->setWrapping(true);
        auto* footerRow = new QHBoxLayout;
        footerRow->setContentsMargins(4, 0, 4, 0);
        footerRow->addWidget(m_footer);
        // The cast holds because the constructor installs a QVBoxLayout.
        static_cast<QVBoxLayout*>(layout())->addLayout(footerRow);
    }
    m_footer->setText(footer);
}

// --- SettingsForm ---

SettingsForm::SettingsForm(QWidget* parent) : QScrollArea(parent)
{
    ringInsideOnFocus(this);
    // The column takes the width of the viewport, so captions wrap to it and no horizontal
    // scrolling is needed. It also grows with the viewport, but not below its own minimum height,
    // on which keepRoomBelowScrollTarget() relies.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("settingsFormColumn"));
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(settingsPageMargin, 12, settingsPageMargin, 28);
    m_columnLayout->setSpacing(22);
    // This stretch has to stay the last item, as addSection() counts on it.
    m_columnLayout->addStretch(1);
    setWidget(m_column);
    // The canvas shows through, as under every other page.
    viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which turns the background filling of its widget on.
    m_column->setAutoFillBackground(false);
}

// With two sections and the stretch the count is 3, so the new section goes in at index 2 and the
// stretch moves to 3.
void SettingsForm::addSection(QWidget* section)
{
    // Before the trailing stretch, so that spare height stays at the bottom.
    m_columnLayout->insertWidget(m_columnLayout->count() - 1, section);
    m_sections.push_back(section);
}

// A target that is null or outside the column is ignored, and the page stays where it is.
// Otherwise the room is made before the scroll bar is set, because the bar cuts a value down to
// its current maximum.
void SettingsForm::scrollToTop(QWidget* target)
{
    if (target == nullptr || !m_column->isAncestorOf(target)) {
        return;
    }
    // Kept for later resizes. The QPointer turns null when the widget is deleted, and the extra
    // steps for a target then stop.
    m_scrollTarget = target;
    keepRoomBelowScrollTarget();
    verticalScrollBar()->setValue(scrollTargetOffset());
}

int SettingsForm::scrollTargetOffset() const
{
    // The section's heading stands where the first heading of an unscrolled
    // page stands: the column's top margin below the edge.
    const int top = m_scrollTarget->mapTo(m_column, QPoint(0, 0)).y();
    // With a top margin of 12, a target at 500 gives 488, and a first section at 12 gives 0. A
    // target higher than the margin would give a negative value, so 0 is the floor.
    return std::max(0, top - m_columnLayout->contentsMargins().top());
}

void SettingsForm::keepRoomBelowScrollTarget()
{
    if (m_scrollTarget == nullptr) {
        return;
    }
    // A section near the end of a short page could not reach the top, and the
    // page would open on the end of the section before it, cut under the
    // title: the column gets the room below that lets it.
    m_column->setMinimumHeight(0);
    // Lays the column out at once, without the room of an earlier call, so that the position read
    // for the next line is current and not left from before the change.
    m_column->layout()->activate();
    // The greatest scroll value is the column's height less the viewport's. With an offset of 488
    // and a viewport of 600 the minimum is 1088, and 1088 - 600 lets the bar reach exactly 488. A
    // column that is already taller is not shortened.
    m_column->setMinimumHeight(scrollTargetOffset() + viewport()->height());
    m_column->layout()->activate();
}

void SettingsForm::resizeEvent(QResizeEvent* event)
{
    // The room first, so that a taller window does not pull the page back
    // from where it stands.
    const int value = verticalScrollBar()->value();
    keepRoomBelowScrollTarget();
    QScrollArea::resizeEvent(event);
    // Dropping the minimum height for a moment can pull the bar back, so the value read at the
    // start is restored. Without a target no room was changed, and the scroll area's own handling
    // stands.
    if (m_scrollTarget != nullptr) {
        verticalScrollBar()->setValue(value);
    }
}

// --- rows ---

LabeledRow::LabeledRow(const QString& label, QWidget* content, QWidget* parent) : QWidget(parent), m_content(content)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_label = new TextView(label, styleFont(TextStyle::body), SystemColors::primaryLabel, this);
    layout->addWidget(m_label, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    // The content may be null, which leaves a row with only its label. Otherwise the row takes it
    // over.
    if (content != nullptr) {
        content->setParent(this);
        layout->addWidget(content, 0, Qt::AlignVCenter);
    }
}

// The value text and the stepper share one widget, since LabeledRow takes a single content.
// Nothing here links the two: a step does not change the text by itself, so whoever handles it has
// to call setDisplayedValue().
StepperRow::StepperRow(const QString& title, double minimum, double maximum, double step, QWidget* parent)
    : QWidget(parent)
{
    auto* trailing = new QWidget(this);
    auto* trailingLayout = new QHBoxLayout(trailing);
    trailingLayout->setContentsMargins(0, 0, 0, 0);
    trailingLayout->setSpacing(8);
    QFont digits = styleFont(TextStyle::body);
    m_value = new TextView(QString(), digits, SystemColors::secondaryLabel, trailing);
    trailingLayout->addWidget(m_value, 0, Qt::AlignVCenter);
    m_stepper = new Stepper(minimum, maximum, step, trailing);
    trailingLayout->addWidget(m_stepper, 0, Qt::AlignVCenter);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LabeledRow(title, trailing, this));
}

void StepperRow::setDisplayedValue(double value, const QString& valueText, const QString& spokenLabel)
{
    m_stepper->setValue(value);
    m_value->setText(valueText);
    // The name is set with each value because the spoken sentence contains the value and would
    // otherwise be out of date.
    m_stepper->setAccessibleName(spokenLabel);
}

namespace {

// Made without a parent; the LabeledRow that receives it becomes its owner.
TextView* statusValueView(const QString& value)
{
    auto* view = new TextView(value, styleFont(TextStyle::body), SystemColors::secondaryLabel);
    view->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return view;
}

}  // namespace

// The base class is built first, so content() already returns the view made in this same list.
// That is why the cast to TextView holds.
SettingsStatusRow::SettingsStatusRow(const QString& label, const QString& value, QWidget* parent)
    : LabeledRow(label, statusValueView(value), parent), m_value(static_cast<TextView*>(content()))
{
}

void SettingsStatusRow::setValue(const QString& value)
{
    m_value->setText(value);
}

ActionRow::ActionRow(const QString& title, const QString& description, SettingsButton* button, QWidget* parent)
    : QWidget(parent), m_button(button)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* block = new QVBoxLayout;
    block->setSpacing(2);
    m_title = new TextView(title, styleFont(TextStyle::body), SystemColors::primaryLabel, this);
    m_description = new TextView(description, styleFont(TextStyle::caption), SystemColors::secondaryLabel, this);
    m_description->setWrapping(true);
    block->addWidget(m_title);
    block->addWidget(m_description);
    layout->addLayout(block, 1);
    // The button comes from the caller and must not be null. The row becomes its parent and
    // deletes it along with itself.
    button->setParent(this);
    layout->addWidget(button, 0, Qt::AlignVCenter);
}

void ActionRow::setDescription(const QString& description)
{
    m_description->setText(description);
}

TextView* makeSettingsNote(const QString& text, QWidget* parent)
{
    auto* note = new TextView(text, styleFont(TextStyle::caption), SystemColors::secondaryLabel, parent);
    note->setWrapping(true);
    return note;
}

SettingsNoticeLabel::SettingsNoticeLabel(const QString& systemImage, const QString& text, AdaptiveColor color,
                                         QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Aligned to the top, so the symbol stays beside the first line when the text wraps to
    // several.
    layout->addWidget(new SymbolView(systemImage, pixelSize(TextStyle::caption), color, FontWeight::regular, this), 0,
                      Qt::AlignTop);
    m_text = new TextView(text, styleFont(TextStyle::caption), color, this);
    m_text->setWrapping(true);
    layout->addWidget(m_text, 1);
}

// Replaces the words only; the symbol and the colour stay as given at construction.
void SettingsNoticeLabel::setText(const QString& text)
{
    m_text->setText(text);
}

}  // namespace tallyglass
