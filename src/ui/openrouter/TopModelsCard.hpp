#pragma once

#include <functional>

#include "ui/design/CardSurface.hpp"
#include "ui/openrouter/OverviewModel.hpp"

class QAbstractButton;

namespace tallyglass {

// The five models with the most spend, each with its share of the total, and a
// way to the full list.
class TopModelsCard : public CardSurface {
    Q_OBJECT
public:
    explicit TopModelsCard(std::function<void()> showAll, QWidget* parent = nullptr);

    void setModel(const TopModelsModel& model);
    [[nodiscard]] const TopModelsModel& model() const { return m_model; }
    // None while there is nothing to see.
    [[nodiscard]] QAbstractButton* seeAllButton() const { return m_seeAll; }

private:
    QWidget* m_body = nullptr;
    std::function<void()> m_showAll;
    TopModelsModel m_model;
    QAbstractButton* m_seeAll = nullptr;
};

}  // namespace tallyglass
