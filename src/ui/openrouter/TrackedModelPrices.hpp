#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>

#include "core/model/OpenRouterRecords.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/openrouter/PriceWatchModel.hpp"

namespace tallyglass {

class AdaptiveGrid;
class CardHeader;
class ModelPriceCard;

// What the tracked-price card asks of its page; it never reaches the store.
struct TrackedPricesActions {
    // Catalog models for the query as typed.
    std::function<std::vector<OpenRouterModel>(const QString& query)> modelSuggestions;
    // Runs each time the add-model popover opens.
    std::function<void()> onOpenAddModel;
    std::function<void(const QString& modelID)> onAddModel;
    std::function<void(const QString& modelID)> onRemoveModel;
    std::function<void()> refresh;
};

// One catalog model offered while typing: badge, name and identifier.
class ModelSuggestionRow : public FocusableButton {
    Q_OBJECT
public:
    explicit ModelSuggestionRow(const OpenRouterModel& model, QWidget* parent = nullptr);
    [[nodiscard]] const QString& modelID() const { return m_modelID; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_modelID;
    bool m_hovered = false;
};

// The popover's search field. Its prompt can be wider than the field in a wide
// font; rather than being cut, the prompt's type shrinks until it fits (to no
// less than `minimumPromptScale` of the field's type, and is cut only past that).
class ModelQueryField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr qreal minimumPromptScale = 0.8;

    explicit ModelQueryField(QWidget* parent = nullptr);
    // Where the prompt goes and its type, at the field's current width.
    [[nodiscard]] QRect promptRect() const;
    [[nodiscard]] QFont promptFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The search popover's content: a field, "Add", and suggestions or a hint.
class AddModelPopoverContent : public QWidget {
    Q_OBJECT
public:
    using Suggestions = std::function<std::vector<OpenRouterModel>(const QString& query)>;
    AddModelPopoverContent(const QString& query, Suggestions suggestions, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* field() const { return m_field; }
    [[nodiscard]] QAbstractButton* addButton() const { return m_add; }
    [[nodiscard]] QList<ModelSuggestionRow*> suggestionRows() const;
    // The hint shown without suggestions; empty while there are some.
    [[nodiscard]] QString hintText() const;
    // Asks for suggestions again, for instance once the catalog has loaded.
    void refresh();

signals:
    void queryChanged(const QString& query);
    // A trimmed query or a catalog identifier.
    void submitted(const QString& modelID);

private:
    Suggestions m_suggestions;
    ModelQueryField* m_field;
    StyledButton* m_add;
    QWidget* m_results = nullptr;
};

// The tracked models' price cards, with adding through a search popover and a
// price refresh.
class TrackedModelPrices : public CardSurface {
    Q_OBJECT
public:
    explicit TrackedModelPrices(TrackedPricesActions actions, QWidget* parent = nullptr);

    void setData(std::vector<TrackedModelPricingRow> rows, std::optional<std::string> error, bool isRefreshing,
                 MoneyFormatter formatter, Instant now);

    [[nodiscard]] QAbstractButton* addModelButton() const { return m_addButton; }
    [[nodiscard]] QAbstractButton* refreshButton() const { return m_refreshButton; }
    // The empty state's "Add Model…", while no model is tracked.
    [[nodiscard]] QAbstractButton* emptyAddButton() const { return m_emptyAddButton; }
    [[nodiscard]] QWidget* errorBanner() const { return m_banner; }
    [[nodiscard]] QList<ModelPriceCard*> priceCards() const;
    [[nodiscard]] CardHeader* header() const { return m_header; }

    [[nodiscard]] bool isAddPopoverPresented() const;
    [[nodiscard]] AddModelPopoverContent* popoverContent() const { return m_popoverContent; }
    [[nodiscard]] const QString& modelQuery() const { return m_modelQuery; }
    // Opens the popover from the header's "Add Model" button.
    void presentAddPopover();
    // Hands a non-empty identifier to the page, then clears the query and
    // closes the popover, whether or not the page takes it.
    void submitModel(const QString& modelID);

private:
    // Where the keys were in the body: on a card (its row's identifier,
    // lower-cased, and its place), or on another of its controls.
    struct BodyFocus {
        std::optional<QString> cardID;
        int cardIndex = 0;
    };
    [[nodiscard]] std::optional<BodyFocus> bodyFocus() const;
    // The body built anew takes the keys where they were: the same card, the
    // one now in its place, or the way to add one when no card is left.
    void focusAfterRebuild(const BodyFocus& place);

    TrackedPricesActions m_actions;
    CardHeader* m_header;
    StyledButton* m_addButton;
    StyledButton* m_refreshButton;
    QWidget* m_body = nullptr;
    // What the body shows now.
    std::optional<std::pair<TrackedPricesModel, std::vector<ModelPriceCardModel>>> m_shown;
    QWidget* m_banner = nullptr;
    QAbstractButton* m_emptyAddButton = nullptr;
    // The cards in the order shown, by their row's lower-cased identifier.
    std::vector<std::pair<QString, QPointer<ModelPriceCard>>> m_cards;
    QPointer<AddModelPopoverContent> m_popoverContent;
    QString m_modelQuery;
    bool m_rowsEmpty = true;
    bool m_isRefreshing = false;
};

}  // namespace tallyglass
