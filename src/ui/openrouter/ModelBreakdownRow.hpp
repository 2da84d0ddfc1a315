#pragma once

#include <functional>
#include <vector>

#include <QAbstractButton>
#include <QWidget>

#include "ui/design/FocusRing.hpp"
#include "ui/openrouter/ModelBreakdownModel.hpp"

class QMenu;

namespace tallyglass {

class TextView;

// Fixed widths of the list's numeric columns, shared by the header and the rows.
namespace model_columns {
inline constexpr int requests = 54;
inline constexpr int tokens = 52;
inline constexpr int cost = 66;
inline constexpr int share = 92;
inline constexpr int track = 26;
inline constexpr int spacing = 10;
}  // namespace model_columns

// The widths of the three columns that sort. The fixed ones above while the
// identifiers fit beside them; where they do not, each column gives up what
// its texts leave free.
struct ModelColumnWidths {
    int requests = model_columns::requests;
    int tokens = model_columns::tokens;
    int cost = model_columns::cost;

    friend bool operator==(const ModelColumnWidths&, const ModelColumnWidths&) = default;
};
// Each column as wide as the widest of its title (with the chevron on the
// active one) and its figures, never wider than the fixed width.
[[nodiscard]] ModelColumnWidths fittedModelColumns(const std::vector<ModelRowLook>& rows, ModelSortState sort);
// The list's width at which every identifier shows whole beside the fixed columns.
[[nodiscard]] int modelListWidthForWholeIdentifiers(const std::vector<ModelRowLook>& rows);
// The widths for a list `width` wide.
[[nodiscard]] ModelColumnWidths modelColumnWidths(const std::vector<ModelRowLook>& rows, ModelSortState sort,
                                                  int width);

// A column title that sorts by its key; the active one carries a chevron.
class ModelSortButton : public FocusableButton {
    Q_OBJECT
public:
    ModelSortButton(const SortButtonLook& look, int width, QWidget* parent = nullptr);
    [[nodiscard]] const SortButtonLook& look() const { return m_look; }
    void setColumnWidth(int width);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SortButtonLook m_look;
    int m_width;
};

// The list's column header: "Model", three sort buttons and "Share".
class ModelBreakdownHeader : public QWidget {
    Q_OBJECT
public:
    ModelBreakdownHeader(ModelSortState sort, std::function<void(ModelSortKey)> onSelectSort,
                         QWidget* parent = nullptr);
    [[nodiscard]] ModelSortButton* button(ModelSortKey key) const;
    void setColumnWidths(const ModelColumnWidths& widths);

private:
    ModelSortButton* m_requests;
    ModelSortButton* m_tokens;
    ModelSortButton* m_cost;
};

// The round button at the end of a row that tracks the model's price.
class TrackPriceButton : public FocusableButton {
    Q_OBJECT
public:
    explicit TrackPriceButton(const ModelRowLook& look, QWidget* parent = nullptr);
    void setRowHovered(bool hovered);
    [[nodiscard]] qreal drawnOpacity() const;
    [[nodiscard]] QSize sizeHint() const override { return {model_columns::track, model_columns::track}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    AdaptiveColor m_color;
    qreal m_restOpacity;
    qreal m_hoverOpacity;
    bool m_rowHovered = false;
};

// One model: badge, identifier and provider, figures, share bar and the track
// button; a click expands it to its token and cost statistics.
class ModelUsageRow : public QWidget {
    Q_OBJECT
public:
    ModelUsageRow(const ModelRowLook& look, bool isExpanded, std::function<void()> onToggleExpand,
                  std::function<void(const QString&)> trackModel, QWidget* parent = nullptr);

    [[nodiscard]] const ModelRowLook& look() const { return m_look; }
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    [[nodiscard]] bool isExpanded() const { return m_expanded; }
    [[nodiscard]] TrackPriceButton* trackButton() const { return m_track; }
    [[nodiscard]] QWidget* statsPanel() const { return m_stats; }
    [[nodiscard]] QMenu* makeContextMenu();
    void setHovering(bool hovering);
    void setColumnWidths(const ModelColumnWidths& widths);
    // The figures under "Req", "Tokens" and "Cost".
    [[nodiscard]] TextView* requestsView() const { return m_requests; }
    [[nodiscard]] TextView* tokensView() const { return m_tokens; }
    [[nodiscard]] TextView* costView() const { return m_cost; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ModelRowLook m_look;
    bool m_expanded;
    bool m_hovering = false;
    std::function<void()> m_onToggleExpand;
    std::function<void(const QString&)> m_trackModel;
    TrackPriceButton* m_track;
    TextView* m_requests = nullptr;
    TextView* m_tokens = nullptr;
    TextView* m_cost = nullptr;
    QWidget* m_stats = nullptr;
};

}  // namespace tallyglass
