/*
 * Runs a private X server for tests and talks to it over xcb as an ordinary client. The server's
 * constructor blocks until Xvfb has printed its display number, so once isRunning() is true the
 * display can go straight to an XClient. The client holds one connection for its lifetime and asks
 * the server for the window list afresh at each call. The tray calls share one unmapped window
 * that owns the tray selection, and dock requests are counted from the connection's event queue
 * only when a caller asks for the count.
 */
#include "app/shell/XDisplay.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>

#include <QDeadlineTimer>
#include <QStandardPaths>

namespace tallyglass::test {

namespace {

// xcb hands out replies and events allocated with malloc and leaves them to the caller, so the
// deleter has to be free and not delete.
template <typename Reply> using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// A failed request gives a null reply, which is fine here: unique_ptr skips the deleter for null,
// and callers test the pointer.
template <typename Reply> ReplyPointer<Reply> own(Reply* reply)
{
    return ReplyPointer<Reply>{reply, &std::free};
}

// The tray's opcode for an icon asking to dock.
constexpr std::uint32_t systemTrayRequestDock = 0;

}  // namespace

XvfbServer::XvfbServer()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("Xvfb is not installed");
        return;
    }
    // The server picks a free display and writes its number to the given
    // descriptor once it accepts clients.
    m_server.start(program,
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    // The number may come in pieces, so the output is gathered up to the newline. Without that,
    // the "1" of "12\n" could be taken for display 1.
    QByteArray printed;
    const QDeadlineTimer deadline{20000};
    // Ends on the newline, on the server's exit or after 20 s. A single wait lasts at most 100 ms,
    // so an exit is noticed soon.
    while (!deadline.hasExpired() && m_server.state() != QProcess::NotRunning && !printed.contains('\n')) {
        m_server.waitForReadyRead(100);
        printed += m_server.readAllStandardOutput();
    }
    // Both a timeout and an early exit end here. After a timeout the server may still be running;
    // the destructor ends it.
    if (!printed.contains('\n')) {
        m_error = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
        return;
    }
    // "99\n" becomes ":99".
    m_display = QLatin1Char(':') + QString::fromLatin1(printed.trimmed());
}

XvfbServer::~XvfbServer()
{
    // The constructor may have returned before starting anything. A running server is first asked
    // to end and is killed only if it is still there after 5 s.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
}

bool XvfbServer::isInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

XClient::XClient(const QString& display)
{
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.toLatin1().constData(), &screen);
    // xcb_connect does not return null on failure but a connection in an error state, which must
    // be disconnected as well.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    // The iterator starts at the first screen, the one whose tray selection startTray() takes.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
}

XClient::~XClient()
{
    if (m_connection != nullptr) {
        xcb_disconnect(m_connection);
    }
}

std::uint32_t XClient::atom(const char* name) const
{
    // The 0 lets the server create an unknown atom, so XCB_ATOM_NONE comes back only when the
    // request itself failed. Needs an open connection.
    const auto reply = own(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : std::uint32_t{XCB_ATOM_NONE};
}

std::vector<XClient::Window> XClient::mappedWindows() const
{
    std::vector<Window> windows;
    if (m_connection == nullptr) {
        return windows;
    }
    // The tree lists the root's direct children from bottom to top. With no window manager to put
    // frames around them, these are the clients' own top-level windows.
    const auto tree = own(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree) {
        return windows;
    }
    // Looked up once before the loop, since a lookup costs a round trip to the server.
    const std::uint32_t utf8 = atom("UTF8_STRING");
    const std::uint32_t netName = atom("_NET_WM_NAME");
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index) {
        const xcb_window_t child = children[index];
        const auto attributes =
            own(xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, child), nullptr));
        // A window can be destroyed after the tree was read. Its reply is then null, and it is
        // skipped like an unmapped one.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            continue;
        }
        // The length counts 32-bit units, so up to 4096 bytes of the title are read. A window
        // without the property gives an empty name.
        const auto name = own(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, child, netName, utf8, 0, 1024), nullptr));
        const auto geometry = own(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, child), nullptr));
        Window window;
        window.id = child;
        // A window that vanished since the attributes were read is still listed, with width 0.
        window.width = geometry ? geometry->width : 0;
        window.overrideRedirect = attributes->override_redirect != 0;
        if (name) {
            window.name = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                                            xcb_get_property_value_length(name.get()));
        }
        windows.push_back(window);
    }
    return windows;
}

void XClient::close(std::uint32_t window) const
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // xcb buffers requests, so without the flush the message could stay in this process.
    xcb_flush(m_connection);
}

bool XClient::startTray()
{
    // Starting again needs a stopTray() first, because m_tray marks a tray as already created.
    if (m_connection == nullptr || m_tray != 0) {
        return false;
    }
    m_tray = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_tray, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::uint32_t selection = atom("_NET_SYSTEM_TRAY_S0");
    xcb_set_selection_owner(m_connection, m_tray, selection, XCB_CURRENT_TIME);
    // Taking a selection has no reply of its own, so the owner is read back to learn whether it
    // worked.
    const auto owner =
        own(xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr));
    if (!owner || owner->owner != m_tray) {
        return false;
    }
    // The tray's announcement, which clients waiting for a tray listen for.
    xcb_client_message_event_t announcement{};
    announcement.response_type = XCB_CLIENT_MESSAGE;
    announcement.format = 32;
    announcement.window = m_root;
    announcement.type = atom("MANAGER");
    announcement.data.data32[0] = XCB_CURRENT_TIME;
    announcement.data.data32[1] = selection;
    announcement.data.data32[2] = m_tray;
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&announcement));
    xcb_flush(m_connection);
    return true;
}

void XClient::stopTray()
{
    if (m_tray == 0) {
        return;
    }
    // Destroying the owner's window also makes the server clear the selection, so no separate
    // release is needed.
    xcb_destroy_window(m_connection, m_tray);
    xcb_flush(m_connection);
    m_tray = 0;
}

// Takes what has arrived without waiting, so a caller that expects a request has to poll. Events
// of other kinds are dropped, and the count adds up over calls.
int XClient::dockRequests()
{
    const std::uint32_t opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        const auto owned = own(event);
        // The top bit marks an event sent by another client, as dock requests are: a client
        // message is 33 but arrives as 161, and the mask gives 33 again.
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (message->type == opcode && message->data.data32[1] == systemTrayRequestDock) {
                ++m_dockRequests;
            }
        }
    }
    return m_dockRequests;
}

}  // namespace tallyglass::test
