#pragma once

#include <functional>

#include <QObject>

namespace tallyglass {

// The application-level events: finished launching, about to terminate.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Set by the startup hook; a later hook replaces it.
    void setShutdownHandler(std::function<void()> handler) { m_shutdownHandler = std::move(handler); }
    [[nodiscard]] bool hasShutdownHandler() const { return static_cast<bool>(m_shutdownHandler); }

    // Gives the application its icon when the brand icon is at hand.
    void applicationDidFinishLaunching();
    // Runs the shutdown handler when one is installed; else nothing.
    void applicationWillTerminate();

private:
    std::function<void()> m_shutdownHandler;
};

}  // namespace tallyglass
