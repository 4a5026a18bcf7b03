/*
 * Finishes a desktop launch's startup feedback for a window that takes over another start. answer
 * raises the window, and on Wayland first exports the activation token to the environment. On the
 * xcb platform with a non-empty startup id, it also sets _NET_STARTUP_ID on the window, sends
 * _NET_ACTIVE_WINDOW carrying the launch time parsed from the id, and then broadcasts the "remove"
 * message to the root window in 20-byte client messages before flushing. Each helper interns its
 * atoms and looks up the root window on every call.
 */
#include "LaunchFeedback.h"

#include <QGuiApplication>
#include <QWidget>

#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace LaunchFeedback {

namespace {

xcb_connection_t* x11()
{
    auto* app = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Null when Qt is not running on X11.
    return app ? app->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, false, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

xcb_window_t rootOf(xcb_connection_t* c)
{
    // Only the first screen's root is used.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

// A message goes out in pieces of 20 bytes, the first typed BEGIN, ending
// with its terminating zero byte.
void sendStartupMessage(xcb_connection_t* c, const QByteArray& message)
{
    const xcb_window_t root = rootOf(c);
    const xcb_atom_t begin = atom(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(c, "_NET_STARTUP_INFO");
    if (!root || !begin || !more)
        return;
    // The +1 sends the terminating zero from constData. For a 45-byte message, length is 46,
    // giving events at offsets 0, 20 and 40; the last copies 6 bytes, and the memset zeroes the
    // rest.
    const int length = message.size() + 1;
    for (int sent = 0; sent < length; sent += 20) {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = root;
        event.type = sent == 0 ? begin : more;
        std::memcpy(event.data.data8, message.constData() + sent, size_t(qMin(length - sent, 20)));
        xcb_send_event(c, false, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
    }
}

// The window carries the launch's id (window managers read the launch's
// time from it) and asks to be active with that time, as the application.
void activateWithLaunch(xcb_connection_t* c, QWidget* window, const QByteArray& startupId)
{
    const xcb_window_t id = xcb_window_t(window->winId());
    const xcb_window_t root = rootOf(c);
    const xcb_atom_t property = atom(c, "_NET_STARTUP_ID");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW");
    if (property && utf8)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, property, utf8, 8, uint32_t(startupId.size()),
                            startupId.constData());
    if (!root || !active)
        return;
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = active;
    event.data.data32[0] = 1;   // from an application
    // 0 when the id holds no time.
    event.data.data32[1] = launchTime(startupId);
    xcb_send_event(c, false, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

void raise(QWidget* window)
{
    // Only the minimized bit is cleared, so a maximized or fullscreen state survives.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

QByteArray removeMessage(const QByteArray& startupId)
{
    // Ids without a quote, backslash or space go out bare; "a b" becomes remove: ID="a b".
    if (!startupId.contains('"') && !startupId.contains('\\') && !startupId.contains(' '))
        return "remove: ID=" + startupId;
    QByteArray quoted = startupId;
    // Backslashes are escaped first, so the backslashes added before quotes are not doubled.
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return "remove: ID=\"" + quoted + '"';
}

quint32 launchTime(const QByteArray& startupId)
{
    const int at = startupId.lastIndexOf("_TIME");
    bool ok = false;
    // The offset of 5 skips "_TIME", and lastIndexOf takes the final occurrence. For example,
    // "x_TIME1234" gives 1234, while "x_TIMEabc" fails toUInt and gives 0.
    const quint32 time = at >= 0 ? startupId.mid(at + 5).toUInt(&ok) : 0;
    return ok ? time : 0;
}

void answer(QWidget* window, const QByteArray& startupId, const QByteArray& activationToken)
{
    // Qt's Wayland window hands the token to the compositor when it asks to
    // be activated.
    if (!activationToken.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", activationToken);
    raise(window);
    xcb_connection_t* c = QGuiApplication::platformName() == QLatin1String("xcb") ? x11() : nullptr;
    // Without X11 or a startup id, raising is all that happens.
    if (!c || startupId.isEmpty())
        return;
    activateWithLaunch(c, window, startupId);
    sendStartupMessage(c, removeMessage(startupId));
    xcb_flush(c);
}

}  // namespace LaunchFeedback
