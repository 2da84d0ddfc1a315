/*
 * A pair of buttons that move a number up or down by a fixed step, held between a minimum and a
 * maximum. Each click changes the value, refreshes which buttons are enabled and then emits the
 * new value, so a listener finds the control already up to date. The number itself is not shown
 * here.
 */
#include "ui/design/Stepper.hpp"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QToolButton>

#include "ui/design/FocusKeeping.hpp"
#include "ui/design/FocusRing.hpp"

namespace tallyglass {

Stepper::Stepper(double minimum, double maximum, double step, QWidget* parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(maximum), m_step(step), m_value(minimum)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Room for the ring round either button, clear of the other.
    layout->setSpacing(static_cast<int>(2 * focusRingReach));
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
    // The value starts at the minimum, so the decrement button starts out disabled.
    updateButtons();
}

void Stepper::setValue(double value)
{
    // Stored as given, without clamping and without a signal. A value above the maximum leaves
    // only the decrement button enabled, and NaN or infinity disables both.
    m_value = value;
    updateButtons();
}

void Stepper::stepUp()
{
    if (!std::isfinite(m_value) || m_value >= m_maximum) {
        return;
    }
    // The last step may be a short one: from 9.5 with a step of 1 and a maximum of 10 it lands on
    // 10.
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
    // A button that reaches its limit under the keys keeps them, ringed, so
    // that the next Return steps nothing back the other way.
    const bool finite = std::isfinite(m_value);
    // Comparisons alone would not do, since an infinite value still lies beyond one of the limits.
    setEnabledKeepingFocus(*m_up, finite && m_value < m_maximum);
    setEnabledKeepingFocus(*m_down, finite && m_value > m_minimum);
}

}  // namespace tallyglass
