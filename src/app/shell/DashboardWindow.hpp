#pragma once

#include <functional>

#include <QMainWindow>
#include <QPointer>

namespace tallyglass {

// The one dashboard window, 1180 × 860 at first and titled after its section. It is made on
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

private:
    std::function<QMainWindow*()> m_makeWindow;
    QPointer<QMainWindow> m_window;
    int m_creations = 0;
};

}  // namespace tallyglass
