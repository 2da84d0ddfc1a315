#pragma once

#include <functional>

#include <QWidget>

#include "ui/openrouter/PriceWatchModel.hpp"

class QAbstractButton;
class QBoxLayout;
class QMenu;

namespace tallyglass {

class TextView;

// The property that marks a menu entry as destructive.
inline constexpr char destructiveActionProperty[] = "destructive";

// One tracked model: badge, name and identifier, input and output price per
// million tokens, context length, cache-read price and expiry. A stop button
// shows while the pointer is over the card; the context menu, from a right
// click or from the keys on the focused card, copies the identifier or stops
// tracking.
class ModelPriceCard : public QWidget {
    Q_OBJECT
public:
    ModelPriceCard(ModelPriceCardModel model, std::function<void()> onRemove, QWidget* parent = nullptr);

    [[nodiscard]] const ModelPriceCardModel& model() const { return m_model; }
    // Present only while the pointer is over the card.
    [[nodiscard]] QAbstractButton* stopButton() const { return m_stopButton; }
    [[nodiscard]] bool isHovering() const { return m_isHovering; }
    void setHovering(bool hovering);
    // The width at which the name shows whole, the stop button of a hover
    // included (the identifier below it may shorten in the middle).
    [[nodiscard]] int wholeNameWidth() const;

    // The context menu's two actions.
    void copyModelID() const;
    void stopTracking() const;
    // "Copy Model ID", then "Stop Tracking", which carries the destructive
    // property and reads in the danger colour. The caller owns the menu.
    [[nodiscard]] QMenu* makeContextMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ModelPriceCardModel m_model;
    std::function<void()> m_onRemove;
    QBoxLayout* m_header;
    QBoxLayout* m_names;
    TextView* m_name;
    QAbstractButton* m_stopButton = nullptr;
    bool m_isHovering = false;
};

}  // namespace tallyglass
