/*
 * Decides from Qt's platform name whether translucency shows: Wayland counts as composited, xcb is
 * asked over its connection, and other platforms give false. The X11 query takes two steps, first
 * the atom for the name, then the owner of that selection, and a failure in either reads as no
 * compositor.
 */
#include "platform/WindowSystem.h"

#include <QGuiApplication>
#include <QString>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace mk {

namespace {

// The compositing manager of screen 0 owns the selection "_NET_WM_CM_S0"
// (EWMH); the app's windows are on that screen on every usual X setup.
bool x11HasCompositingManager()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    static constexpr char kSelection[] = "_NET_WM_CM_S0";
    // The 1 is only_if_exists: a name nobody has interned comes back as XCB_ATOM_NONE instead of
    // being created. The length leaves out the terminating zero.
    const xcb_intern_atom_cookie_t atomCookie = xcb_intern_atom(connection, 1, sizeof kSelection - 1, kSelection);
    // xcb replies belong to the caller and are released with free, not delete.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(connection, atomCookie, nullptr), &free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr), &free);
    return owner && owner->owner != XCB_NONE;
}

} // namespace

bool windowSystemShowsTranslucency()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == u"xcb")
        return x11HasCompositingManager();
    return platform.startsWith(u"wayland");
}

} // namespace mk
