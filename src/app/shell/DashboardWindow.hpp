#pragma once

#include <functional>

#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QRect>

namespace tallyglass {

// Where the window goes in a screen's available area: `size` cut down so that
// the window with its `frame` fits (never below `minimum`), centred there. A
// window too large even at its minimum keeps its top-left corner, and with it
// the title bar, inside. The result is the client area, without the frame.
[[nodiscard]] QRect dashboardPlacement(const QRect& available, QSize size, QSize minimum, const QMargins& frame);

// The one dashboard window, 1180 × 860 at first (less where the screen is
// smaller), centred on its screen and titled after its section. It is made on
// the first request and kept: closing hides it, and the next request shows the
// same window again where it was.
class DashboardWindowHost : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultWidth = 1180;
    static constexpr int defaultHeight = 860;

    // `makeWindow` builds the window on first use; none or a null result
    // gives an empty window.
    explicit DashboardWindowHost(std::function<QMainWindow*()> makeWindow, QObject* parent = nullptr);
    ~DashboardWindowHost() override;

    DashboardWindowHost(const DashboardWindowHost&) = delete;
    DashboardWindowHost& operator=(const DashboardWindowHost&) = delete;

    // Shows the window and brings the application to the front.
    void open();

    [[nodiscard]] QMainWindow* window() const { return m_window; }
    // How many times the window was made.
    [[nodiscard]] int creations() const { return m_creations; }

signals:
    void opened();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts the window inside its screen's available area with this frame around it.
    static void placeOnScreen(QMainWindow& window, const QMargins& frame);

    std::function<QMainWindow*()> m_makeWindow;
    QPointer<QMainWindow> m_window;
    int m_creations = 0;
};

}  // namespace tallyglass
