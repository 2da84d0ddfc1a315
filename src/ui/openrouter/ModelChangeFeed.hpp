#pragma once

#include "ui/design/CardSurface.hpp"
#include "ui/openrouter/PriceWatchModel.hpp"

namespace tallyglass {

class TextView;

// One change: the kind's chip on a timeline, the model, when, and what changed.
class ModelChangeRow : public QWidget {
    Q_OBJECT
public:
    explicit ModelChangeRow(const ChangeRowModel& model, QWidget* parent = nullptr);
    [[nodiscard]] const ChangeRowModel& model() const { return m_model; }
    // None on the last row.
    [[nodiscard]] QWidget* connector() const { return m_connector; }

private:
    ChangeRowModel m_model;
    QWidget* m_connector = nullptr;
};

// The feed of catalog changes of the tracked models, newest first.
class ModelChangeFeed : public CardSurface {
    Q_OBJECT
public:
    explicit ModelChangeFeed(QWidget* parent = nullptr);

    void setModel(const ChangeFeedModel& model);
    [[nodiscard]] const ChangeFeedModel& model() const { return m_model; }
    [[nodiscard]] QList<ModelChangeRow*> rows() const;

private:
    QWidget* m_body = nullptr;
    ChangeFeedModel m_model;
};

}  // namespace tallyglass
