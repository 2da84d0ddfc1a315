#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "ui/design/FocusRing.hpp"
#include "ui/panel/GlanceModel.hpp"

class QAction;
class QGridLayout;
class QMenu;
class QVBoxLayout;

namespace tallyglass {

class GlanceCircleButton;
class GlanceSettingsGearIcon;
class GlanceSquareTileButton;
class InsightBanner;
class DashboardEnvironment;
class MonitorStore;
class StatusDot;
class StyledButton;
class TextView;

inline constexpr int glancePanelWidth = 364;
inline constexpr int glanceStatusLineTickMs = 30'000;

// The content of the tray panel: a header with the connection state, a grid of
// tiles (the OpenRouter account, each active provider, keep-awake), a notice and
// a footer; or, while nothing is configured, the setup prompt. A second page
// holds the keep-awake controls. The panel keeps no data of its own apart from
// which page shows; the host window shows the dashboard when asked.
class GlanceView : public QWidget {
    Q_OBJECT
public:
    // The environment gives the panel keep-awake, the update check, refresh,
    // activation, quitting and the browser; the defaults of its base class stand
    // for a shell without them.
    GlanceView(MonitorStore& store, DashboardEnvironment& environment, QWidget* parent = nullptr);

    // Asks for a dashboard section (a route string) and, when asked, the setup
    // assistant, then for the dashboard window.
    void openDashboard(const std::optional<QString>& sectionRawValue, bool openSetup);
    void openDashboardSettings();

    using InputReader = std::function<GlanceInput(const MonitorStore&)>;
    // How the panel reads the store: GlanceInput::from unless replaced.
    void setInputReader(InputReader reader);

    [[nodiscard]] bool showsAwakeControls() const { return m_showsAwakeControls; }
    void setShowsAwakeControls(bool shows);

    [[nodiscard]] QAction* openRouterActivityAction() const { return m_openRouterActivityAction; }
    [[nodiscard]] QAction* checkForUpdatesAction() const { return m_checkForUpdatesAction; }

    [[nodiscard]] QSize sizeHint() const override;

    // Recomputes everything from the store and the clock.
    void refreshFromStore();
    // Ages what the clock changes while the panel is open: the status line,
    // and the tiles once a rate window they show has reset.
    void refreshStatusLine();

    // Parts, for tests and for the host.
    [[nodiscard]] const GlanceModel& model() const { return m_model; }
    [[nodiscard]] TextView* statusLineView() const { return m_statusLine; }
    [[nodiscard]] StatusDot* statusDot() const { return m_statusDot; }
    [[nodiscard]] StyledButton* refreshButton() const { return m_refreshButton; }
    [[nodiscard]] GlanceCircleButton* moreButton() const { return m_moreButton; }
    [[nodiscard]] QMenu* moreActionsMenu() const { return m_moreMenu; }
    [[nodiscard]] const std::vector<GlanceSquareTileButton*>& tileButtons() const { return m_tiles; }
    [[nodiscard]] GlanceSquareTileButton* keepAwakeTile() const { return m_keepAwakeTile; }
    [[nodiscard]] InsightBanner* notice() const { return m_notice; }
    [[nodiscard]] QWidget* setupPrompt() const { return m_setupPrompt; }
    [[nodiscard]] StyledButton* setupButton() const { return m_setupButton; }
    [[nodiscard]] StyledButton* openDashboardButton() const { return m_openDashboardButton; }
    [[nodiscard]] GlanceSettingsGearIcon* settingsButton() const { return m_settingsButton; }
    [[nodiscard]] StyledButton* backButton() const { return m_backButton; }
    [[nodiscard]] QWidget* overviewPage() const { return m_overviewPage; }
    [[nodiscard]] QWidget* awakePage() const { return m_awakePage; }
    [[nodiscard]] QTimer& statusLineTimer() { return m_statusLineTimer; }
    [[nodiscard]] bool isRefreshSpinnerTurning() const;

signals:
    // Show the dashboard window; the store's requested section, when set, says
    // which page.
    void dashboardRequested();
    // The page shown changed; its height is the panel's new height.
    void pageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildFooter();
    QWidget* buildSetupPrompt();
    void buildMoreActionsMenu();
    void paintMenuIcons();
    void rebuildBody();
    void showStatusLine();
    void updateKeepAwakeTile();
    void updateRefreshButton();
    void openRoute(const QString& route);
    void orderTabStops();
    void showDashboard();

    MonitorStore& m_store;
    DashboardEnvironment& m_environment;
    bool m_showsAwakeControls = false;
    GlanceModel m_model;
    InputReader m_readInput = &GlanceInput::from;

    QVBoxLayout* m_pageLayout = nullptr;
    QWidget* m_overviewPage = nullptr;
    QWidget* m_awakePage = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    TextView* m_statusLine = nullptr;
    StatusDot* m_statusDot = nullptr;
    StyledButton* m_refreshButton = nullptr;
    QWidget* m_refreshSpinner = nullptr;
    // Refresh turns off under the keys while it runs; the panel keeps the
    // focus for it.
    GlanceCircleButton* m_moreButton = nullptr;
    QMenu* m_moreMenu = nullptr;
    QAction* m_openRouterActivityAction = nullptr;
    QAction* m_checkForUpdatesAction = nullptr;
    std::vector<GlanceSquareTileButton*> m_tiles;
    std::vector<QString> m_tileIDs;
    int m_columns = 0;
    bool m_bodyShowsSetup = false;
    bool m_bodyBuilt = false;
    GlanceSquareTileButton* m_keepAwakeTile = nullptr;
    bool m_keepAwakeIconFilled = false;
    InsightBanner* m_notice = nullptr;
    std::optional<GlanceNotice> m_shownNotice;
    QWidget* m_setupPrompt = nullptr;
    StyledButton* m_setupButton = nullptr;
    StyledButton* m_openDashboardButton = nullptr;
    GlanceSettingsGearIcon* m_settingsButton = nullptr;
    StyledButton* m_backButton = nullptr;
    QTimer m_statusLineTimer;
};

}  // namespace tallyglass
