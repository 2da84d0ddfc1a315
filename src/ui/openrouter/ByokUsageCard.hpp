#pragma once

#include "ui/design/CardSurface.hpp"
#include "ui/openrouter/ActivityModel.hpp"

namespace tallyglass {

class TextView;

class DonutChart;

// "BYOK split": the range's spend billed by OpenRouter against the spend on the
// user's own provider keys.
class ByokUsageCard : public CardSurface {
    Q_OBJECT
public:
    explicit ByokUsageCard(const ByokLook& look, QWidget* parent = nullptr);

    [[nodiscard]] TextView* shareView() const { return m_share; }
    [[nodiscard]] TextView* subtitleView() const { return m_subtitle; }
    [[nodiscard]] DonutChart* donut() const { return m_donut; }
    [[nodiscard]] TextView* emptyMessageView() const { return m_emptyMessage; }

private:
    TextView* m_share = nullptr;
    TextView* m_subtitle = nullptr;
    DonutChart* m_donut = nullptr;
    TextView* m_emptyMessage = nullptr;
};

}  // namespace tallyglass
