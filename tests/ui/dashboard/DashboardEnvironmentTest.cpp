#include "ui/dashboard/DashboardEnvironment.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QWidget>

namespace tallyglass {
namespace {

// A window that stays when asked to close, as the dashboard does (it hides
// rather than closes) and as a tray's own icon window may.
class StayingWindow final : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// Quit ends the program whatever its windows answer when asked to close:
// one that stays must not turn the request down.
TEST(DashboardEnvironment, QuitEndsTheLoopWhateverTheWindowsSay)
{
    StayingWindow window;
    window.show();
    DashboardEnvironment environment;
    QTimer::singleShot(0, [&environment] { environment.quit(); });
    // Ends a loop that the quit left running, so that the test fails rather than hangs.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
}

}  // namespace
}  // namespace tallyglass
