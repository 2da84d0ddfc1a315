#pragma once

#include "ui/design/CardSurface.hpp"
#include "ui/openrouter/ActivityModel.hpp"

namespace tallyglass {

class CapsuleBar;
class TextView;

// "Credit runway": how long the credits last at the recent pace, or why that
// cannot be told yet.
class CreditBurnDownCard : public CardSurface {
    Q_OBJECT
public:
    explicit CreditBurnDownCard(const BurnDownLook& look, QWidget* parent = nullptr);

    [[nodiscard]] TextView* daysView() const { return m_days; }
    [[nodiscard]] TextView* unitView() const { return m_unit; }
    [[nodiscard]] TextView* runsOutView() const { return m_runsOut; }
    [[nodiscard]] CapsuleBar* bar() const { return m_bar; }

private:
    TextView* m_days = nullptr;
    TextView* m_unit = nullptr;
    TextView* m_runsOut = nullptr;
    CapsuleBar* m_bar = nullptr;
};

}  // namespace tallyglass
