#pragma once

#include <cstdint>
#include <vector>

#include <QProcess>
#include <QString>

struct xcb_connection_t;

namespace tallyglass::test {

// An Xvfb of its own on a free display, with no window manager and so no
// tray: what a desktop without a tray host looks like to a program.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // False when Xvfb is not installed.
    [[nodiscard]] static bool isInstalled();
    [[nodiscard]] bool isRunning() const { return !m_display.isEmpty(); }
    [[nodiscard]] const QString& errorText() const { return m_error; }
    // ":N", for DISPLAY.
    [[nodiscard]] const QString& display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
    QString m_error;
};

// A client of the X server that looks at the other clients' windows and can
// play the tray: it owns the tray selection of screen 0 as a tray does, and
// hears the icons that ask to dock.
class XClient {
public:
    struct Window {
        std::uint32_t id = 0;
        QString name;
        int width = 0;
        // Popups and menus: windows no window manager would frame.
        bool overrideRedirect = false;
    };

    explicit XClient(const QString& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    [[nodiscard]] bool isConnected() const { return m_connection != nullptr; }

    // The mapped top-level windows, bottom first.
    [[nodiscard]] std::vector<Window> mappedWindows() const;
    // Asks a window to close, as a window manager's close button does.
    void close(std::uint32_t window) const;

    // Starts playing the tray: takes the selection and tells the clients.
    bool startTray();
    // Stops playing it, as a tray that quits does.
    void stopTray();
    // How many dock requests reached the tray so far.
    [[nodiscard]] int dockRequests();

private:
    [[nodiscard]] std::uint32_t atom(const char* name) const;

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_tray = 0;
    int m_dockRequests = 0;
};

}  // namespace tallyglass::test
