#pragma once

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QColor>
#include <QIcon>
#include <QToolBar>
#include <QVariantAnimation>

#include "ui/dashboard/DashboardViewModels.hpp"
#include "ui/design/FocusRing.hpp"

class QToolButton;

namespace tallyglass {

class DashboardEnvironment;
class MonitorStore;

// The dashboard's toolbar: refresh and keep-awake, then Settings, About and the
// update check, then Quit; every button shows its symbol only.
class DashboardToolbar : public QToolBar {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> refresh;
        std::function<void()> openSettings;
        std::function<void()> openAbout;
    };

    DashboardToolbar(MonitorStore& store, DashboardEnvironment& environment, Actions actions,
                     QWidget* parent = nullptr);

    [[nodiscard]] QToolButton* button(ToolbarCommand command) const;
    // A page's own item, such as its filter field, goes in the room before the
    // symbols, so that they keep their place from page to page, and Tab
    // reaches it there, just before them. Removing the returned action (or
    // deleting it) takes the item out again.
    QAction* addPageItem(QWidget* item);
    [[nodiscard]] bool isRefreshing() const { return m_isRefreshing; }
    [[nodiscard]] bool isSpinnerTurning() const;
    void update();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void paintSpinner();
    void paintIcons();

    MonitorStore& m_store;
    DashboardEnvironment& m_environment;
    std::map<ToolbarCommand, QToolButton*> m_buttons;
    std::map<ToolbarCommand, ToolbarItem> m_items;
    QAction* m_firstSymbol = nullptr;
    // Refresh turns off under the keys while it runs; the toolbar keeps the
    // focus for it.
    bool m_isRefreshing = false;
    QVariantAnimation m_spinner;
    // A button's icon is kept as long as its symbol and colour are: the
    // style caches every icon it draws by the icon's pixmaps, so an icon made
    // anew for each state change or frame fills that cache with copies.
    std::map<ToolbarCommand, std::pair<QString, QRgb>> m_drawnIcons;
    // A turn of the spinner, drawn once in `m_spinnerColor`, and the frame
    // the refresh button shows, if it shows one.
    std::vector<QIcon> m_spinnerFrames;
    QRgb m_spinnerColor = 0;
    std::optional<std::size_t> m_spinnerFrame;
};

}  // namespace tallyglass
