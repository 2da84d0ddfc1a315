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

#include "ui/design/Appearance.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

constexpr QSize switchSize{34, 20};
constexpr int sectionCornerRadius = 10;
// Dark enough that an off switch stands out from its card by 3:1 in both appearances.
constexpr AdaptiveColor switchTrackOff{0x66FFFFFF, 0x73000000};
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
            if (row->isHidden()) {
                continue;
            }
            if (previous != nullptr) {
                const qreal y = row->geometry().top();
                painter.fillRect(QRectF(card.left() + settingsRowHorizontalPadding, y - 0.5,
                                        card.width() - settingsRowHorizontalPadding, 1),
                                 rowRule.resolved());
            }
            previous = row;
        }
    }

private:
    const std::vector<QWidget*>& m_rows;
};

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

// --- ToggleSwitch ---

ToggleSwitch::ToggleSwitch(const QString& accessibleName, QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(accessibleName);
    m_slide.setDuration(120);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_position = value.toReal();
        update();
    });
}

QSize ToggleSwitch::sizeHint() const
{
    return switchSize;
}

bool ToggleSwitch::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void ToggleSwitch::checkStateSet()
{
    // A value set from the code lands at once; only the user's flip slides.
    m_slide.stop();
    m_position = isChecked() ? 1 : 0;
    update();
}

void ToggleSwitch::nextCheckState()
{
    QAbstractButton::nextCheckState();
    m_slide.stop();
    m_slide.setStartValue(m_position);
    m_slide.setEndValue(isChecked() ? 1.0 : 0.0);
    m_slide.start();
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(QPointF(0, 0), QSizeF(switchSize)).translated(
        (width() - switchSize.width()) / 2.0, (height() - switchSize.height()) / 2.0);
    const qreal opacity = isEnabled() ? 1.0 : 0.45;
    const QColor off = switchTrackOff.resolved(opacity);
    const QColor on = Brand::accent.resolved(opacity);
    const auto mix = [](const QColor& a, const QColor& b, qreal t) {
        return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                                static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                                static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                                static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    };
    fillRounded(painter, track, capsuleRadius(track), mix(off, on, m_position));
    const qreal inset = 2;
    const qreal knob = track.height() - 2 * inset;
    const qreal x = track.left() + inset + (track.width() - 2 * inset - knob) * m_position;
    const QRectF knobRect(x, track.top() + inset, knob, knob);
    paintShadow(painter, knobRect, knob / 2, QColor::fromRgbF(0, 0, 0, 0.25f), 2, QPointF(0, 1));
    const QColor knobColor = Appearance::current() == ColorScheme::dark && !isChecked() ? QColor(0xE6, 0xE6, 0xE6)
                                                                                         : QColor(Qt::white);
    fillRounded(painter, knobRect, knob / 2, knobColor);
    if (hasFocus()) {
        QPen ring(Brand::accent.resolved(0.5), 2);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedPath(track.adjusted(-1, -1, 1, 1), capsuleRadius(track) + 1));
    }
}

// --- ActivitySpinner ---

ActivitySpinner::ActivitySpinner(int diameter, QWidget* parent) : QWidget(parent), m_diameter(diameter)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn.setStartValue(0.0);
    m_turn.setEndValue(360.0);
    m_turn.setDuration(900);
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toReal();
        update();
    });
}

void ActivitySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_turn.start();
}

void ActivitySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_turn.stop();
}

void ActivitySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(1.5, m_diameter / 7.0);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(SystemColors::secondaryLabel.resolved(0.35), pen));
    painter.drawEllipse(box);
    QPen arc(SystemColors::secondaryLabel.resolved(), pen);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    painter.drawArc(box, static_cast<int>(std::lround((90 - m_angle) * 16)), -100 * 16);
}

// --- SpinnerCaption ---

SpinnerCaption::SpinnerCaption(const QString& caption, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new ActivitySpinner(12, this), 0, Qt::AlignVCenter);
    m_caption = new TextView(caption, styleFont(TextStyle::body), SystemColors::primaryLabel, this);
    layout->addWidget(m_caption, 0, Qt::AlignVCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// --- SettingsButton ---

SettingsButton::SettingsButton(const QString& title, QWidget* parent)
    : StyledButton(ButtonKind::secondary, title, parent), m_title(title)
{
}

void SettingsButton::setBusy(bool busy, const QString& caption)
{
    m_busy = busy;
    if (busy) {
        if (m_busyLabel == nullptr) {
            m_busyLabel = new SpinnerCaption(caption, this);
            auto* layout = new QHBoxLayout(this);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(m_busyLabel, 0, Qt::AlignCenter);
        }
        m_busyLabel->captionView()->setText(caption);
        m_busyLabel->show();
        setLabel(QString());
    } else {
        if (m_busyLabel != nullptr) {
            m_busyLabel->hide();
        }
        setLabel(m_title);
    }
    setAccessibleName(shownText());
    setEnabled(!busy);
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

// --- Stepper ---

Stepper::Stepper(double minimum, double maximum, double step, QWidget* parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(maximum), m_step(step), m_value(minimum)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    const auto makeButton = [this](const QString& symbol, const QString& name) {
        auto* button = new QToolButton(this);
        button->setText(symbol);
        button->setAccessibleName(name);
        button->setAutoRaise(false);
        button->setFixedSize(22, 20);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    m_down = makeButton(QStringLiteral("\u2212"), QStringLiteral("Decrement"));
    m_up = makeButton(QStringLiteral("+"), QStringLiteral("Increment"));
    layout->addWidget(m_down);
    layout->addWidget(m_up);
    connect(m_up, &QAbstractButton::clicked, this, &Stepper::stepUp);
    connect(m_down, &QAbstractButton::clicked, this, &Stepper::stepDown);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateButtons();
}

void Stepper::setValue(double value)
{
    m_value = value;
    updateButtons();
}

void Stepper::stepUp()
{
    if (!std::isfinite(m_value) || m_value >= m_maximum) {
        return;
    }
    m_value = std::min(m_value + m_step, m_maximum);
    updateButtons();
    emit stepped(m_value);
}

void Stepper::stepDown()
{
    if (!std::isfinite(m_value) || m_value <= m_minimum) {
        return;
    }
    m_value = std::max(m_value - m_step, m_minimum);
    updateButtons();
    emit stepped(m_value);
}

void Stepper::updateButtons()
{
    const bool finite = std::isfinite(m_value);
    m_up->setEnabled(finite && m_value < m_maximum);
    m_down->setEnabled(finite && m_value > m_minimum);
}

// --- SettingsSection ---

SettingsSection::SettingsSection(const QString& header, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!header.isEmpty()) {
        m_header = new TextView(header, styleFont(TextStyle::headline, FontWeight::semibold),
                                SystemColors::primaryLabel, this);
        auto* headerRow = new QHBoxLayout;
        headerRow->setContentsMargins(4, 0, 4, 0);
        headerRow->addWidget(m_header);
        layout->addLayout(headerRow);
    }
    m_card = new SectionCard(m_rows, this);
    layout->addWidget(m_card);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

QWidget* SettingsSection::addRow(QWidget* content)
{
    return addRow(content, QMargins(settingsRowHorizontalPadding, settingsRowVerticalPadding,
                                    settingsRowHorizontalPadding, settingsRowVerticalPadding));
}

QWidget* SettingsSection::addRow(QWidget* content, QMargins insets)
{
    QWidget* row = hostRow(content, insets, m_card);
    m_card->contentLayout()->addWidget(row);
    m_rows.push_back(row);
    return row;
}

void SettingsSection::setFooter(const QString& footer)
{
    if (m_footer == nullptr) {
        m_footer = new TextView(QString(), styleFont(TextStyle::caption), SystemColors::secondaryLabel, this);
        m_footer->setWrapping(true);
        auto* footerRow = new QHBoxLayout;
        footerRow->setContentsMargins(4, 0, 4, 0);
        footerRow->addWidget(m_footer);
        static_cast<QVBoxLayout*>(layout())->addLayout(footerRow);
    }
    m_footer->setText(footer);
}

// --- SettingsForm ---

SettingsForm::SettingsForm(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("settingsFormColumn"));
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(settingsPageMargin, 12, settingsPageMargin, 28);
    m_columnLayout->setSpacing(22);
    m_columnLayout->addStretch(1);
    setWidget(m_column);
    // The canvas shows through, as under every other page.
    viewport()->setAutoFillBackground(false);
    m_column->setAutoFillBackground(false);
}

void SettingsForm::addSection(QWidget* section)
{
    // Before the trailing stretch, so that spare height stays at the bottom.
    m_columnLayout->insertWidget(m_columnLayout->count() - 1, section);
    m_sections.push_back(section);
}

void SettingsForm::scrollToTop(QWidget* target)
{
    if (target == nullptr || !m_column->isAncestorOf(target)) {
        return;
    }
    m_column->layout()->activate();
    const int top = target->mapTo(m_column, QPoint(0, 0)).y();
    verticalScrollBar()->setValue(std::min(top, verticalScrollBar()->maximum()));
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
    if (content != nullptr) {
        content->setParent(this);
        layout->addWidget(content, 0, Qt::AlignVCenter);
    }
}

ToggleRow::ToggleRow(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_title = new TextView(title, styleFont(TextStyle::body), SystemColors::primaryLabel, this);
    m_title->setWrapping(true);
    layout->addWidget(m_title, 1, Qt::AlignVCenter);
    m_toggle = new ToggleSwitch(title, this);
    layout->addWidget(m_toggle, 0, Qt::AlignVCenter);
}

void ToggleRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        m_title->setColor(isEnabled() ? SystemColors::primaryLabel : SystemColors::secondaryLabel);
    }
}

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
    m_stepper->setAccessibleName(spokenLabel);
}

namespace {

TextView* statusValueView(const QString& value)
{
    auto* view = new TextView(value, styleFont(TextStyle::body), SystemColors::secondaryLabel);
    view->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return view;
}

}  // namespace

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
    layout->addWidget(new SymbolView(systemImage, pixelSize(TextStyle::caption), color, FontWeight::regular, this), 0,
                      Qt::AlignTop);
    m_text = new TextView(text, styleFont(TextStyle::caption), color, this);
    m_text->setWrapping(true);
    layout->addWidget(m_text, 1);
}

void SettingsNoticeLabel::setText(const QString& text)
{
    m_text->setText(text);
}

}  // namespace tallyglass
