/*
 * Carries the panel's window hints to the X server and reads stacking and compositor state back,
 * over a connection the caller owns. Nothing is remembered between calls, so atoms are looked up
 * by name each time. Hints for an unmapped window become properties written straight onto it,
 * while a mapped one is changed through messages to the root window. A caller can watch the
 * property named by stackingAtom, test the order with dockAbove and answer with restackOnTop.
 */
#include "CorvanePro/Marlet/X11PanelHints.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "CorvanePro/Support/X11Requests.h"

namespace corvane::X11PanelHints {
namespace {

constexpr std::uint32_t allDesktops = 0xFFFFFFFF;
constexpr std::uint32_t stateAdd = 1;
constexpr std::uint32_t sourceApplication = 1;

// The order is part of the contract: showOnAllWorkspaces takes index 0 as the desktop property,
// index 1 as the state property and everything from index 2 on as states to set.
constexpr std::array<const char*, 6> atomNames{"_NET_WM_DESKTOP",
                                               "_NET_WM_STATE",
                                               "_NET_WM_STATE_STICKY",
                                               "_NET_WM_STATE_ABOVE",
                                               "_NET_WM_STATE_SKIP_TASKBAR",
                                               "_NET_WM_STATE_SKIP_PAGER"};

bool usable(xcb_connection_t* connection, xcb_window_t window) {
    return connection && !xcb_connection_has_error(connection) && window != XCB_WINDOW_NONE;
}

}  // namespace

void markAsDock(xcb_connection_t* connection, xcb_window_t window) {
    if (!usable(connection, window)) return;
    const xcb_atom_t type = X11Requests::internAtom(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = X11Requests::internAtom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
    if (type == XCB_ATOM_NONE || dock == XCB_ATOM_NONE) return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, type, XCB_ATOM_ATOM, 32, 1,
                        &dock);
    // xcb only buffers requests, so without the flush the change could wait until something else
    // is sent.
    xcb_flush(connection);
}

bool dockAbove(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window) {
    if (!usable(connection, window)) return false;
    const xcb_atom_t type = X11Requests::internAtom(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = X11Requests::internAtom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
    const std::vector<xcb_atom_t> stacking =
        X11Requests::values32(connection, root, stackingAtom(connection), XCB_ATOM_WINDOW);
    // Bottom to top: only the windows after this one are above it.
    const auto self = std::find(stacking.begin(), stacking.end(), window);
    // A window missing from the list has no known position, and stepping past the end iterator
    // below would be undefined.
    if (self == stacking.end()) return false;
    // With a stacking of A, panel, B, C only B and C are asked for their types, and the search
    // stops at the first dock.
    return std::any_of(std::next(self), stacking.end(), [&](xcb_window_t other) {
        const auto types = X11Requests::values32(connection, other, type, XCB_ATOM_ATOM);
        return std::find(types.begin(), types.end(), dock) != types.end();
    });
}

void restackOnTop(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window) {
    if (!usable(connection, window)) return;
    constexpr std::uint32_t sourcePager = 2;
    constexpr std::uint32_t above = XCB_STACK_MODE_ABOVE;
    const xcb_atom_t restack = X11Requests::internAtom(connection, "_NET_RESTACK_WINDOW");
    if (restack != XCB_ATOM_NONE)
        X11Requests::sendToRoot(connection, root, window, restack,
                                {sourcePager, XCB_WINDOW_NONE, above, 0, 0});
    // Sent even when the message above was not, so the request does not depend on that atom. For a
    // managed window the window manager receives it and decides.
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(connection);
}

xcb_atom_t stackingAtom(xcb_connection_t* connection) {
    return X11Requests::internAtom(connection, "_NET_CLIENT_LIST_STACKING");
}

void showOnAllWorkspaces(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
                         bool mapped) {
    if (!connection || xcb_connection_has_error(connection) || window == XCB_WINDOW_NONE) return;
    const std::vector<xcb_atom_t> atoms = X11Requests::internAtoms(connection, atomNames);
    const xcb_atom_t desktop = atoms[0];
    const xcb_atom_t state = atoms[1];
    const std::span<const xcb_atom_t> wanted(atoms.begin() + 2, atoms.end());
    if (desktop == XCB_ATOM_NONE || state == XCB_ATOM_NONE) return;

    if (mapped) {
        using X11Requests::sendToRoot;
        sendToRoot(connection, root, window, desktop, {allDesktops, sourceApplication, 0, 0, 0});
        // One _NET_WM_STATE message has room for two states, so the four go out in pairs: sticky
        // with above, then skip taskbar with skip pager.
        sendToRoot(connection, root, window, state,
                   {stateAdd, wanted[0], wanted[1], sourceApplication, 0});
        sendToRoot(connection, root, window, state,
                   {stateAdd, wanted[2], wanted[3], sourceApplication, 0});
        return;
    }

    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32,
                        1, &allDesktops);
    // Kept with whatever states are already asked for.
    std::vector<xcb_atom_t> states =
        X11Requests::values32(connection, window, state, XCB_ATOM_ATOM);
    for (const xcb_atom_t atom : wanted) {
        // A state already present is not doubled: a window that has ABOVE ends with ABOVE, STICKY,
        // SKIP_TASKBAR, SKIP_PAGER. An atom that could not be interned is left out.
        if (atom != XCB_ATOM_NONE && std::find(states.begin(), states.end(), atom) == states.end())
            states.push_back(atom);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
    xcb_flush(connection);
}

bool compositorRunning(xcb_connection_t* connection, int screen) {
    if (!connection || xcb_connection_has_error(connection)) return false;
    // Each X screen has its own selection, such as _NET_WM_CM_S0 for screen 0. A negative number
    // counts as screen 0.
    const std::string name = "_NET_WM_CM_S" + std::to_string(std::max(0, screen));
    const std::array<const char*, 1> names{name.c_str()};
    const xcb_atom_t selection = X11Requests::internAtoms(connection, names)[0];
    if (selection == XCB_ATOM_NONE) return false;
    // Waits for the server's answer. A failed request gives null, and a reply belongs to the
    // caller, so the owner is read before the memory is freed.
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!reply) return false;
    const bool owned = reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

}  // namespace corvane::X11PanelHints
