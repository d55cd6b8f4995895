#include "CorvanePro/Marlet/X11PanelHints.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace corvane::X11PanelHints {
namespace {

constexpr std::uint32_t allDesktops = 0xFFFFFFFF;
constexpr std::uint32_t stateAdd = 1;
constexpr std::uint32_t sourceApplication = 1;

xcb_atom_t intern(xcb_connection_t* connection, const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

void sendToRoot(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
                xcb_atom_t type, std::array<std::uint32_t, 5> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

std::vector<xcb_atom_t> atomList(xcb_connection_t* connection, xcb_window_t window,
                                 xcb_atom_t property, xcb_atom_t type) {
    std::vector<xcb_atom_t> values;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 4096), nullptr);
    if (!reply) return values;
    if (reply->format == 32 && reply->type == type) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

bool usable(xcb_connection_t* connection, xcb_window_t window) {
    return connection && !xcb_connection_has_error(connection) && window != XCB_WINDOW_NONE;
}

}  // namespace

void markAsDock(xcb_connection_t* connection, xcb_window_t window) {
    if (!usable(connection, window)) return;
    const xcb_atom_t type = intern(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = intern(connection, "_NET_WM_WINDOW_TYPE_DOCK");
    if (type == XCB_ATOM_NONE || dock == XCB_ATOM_NONE) return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, type, XCB_ATOM_ATOM, 32, 1,
                        &dock);
    xcb_flush(connection);
}

bool dockAbove(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window) {
    if (!usable(connection, window)) return false;
    const xcb_atom_t type = intern(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = intern(connection, "_NET_WM_WINDOW_TYPE_DOCK");
    const std::vector<xcb_atom_t> stacking =
        atomList(connection, root, stackingAtom(connection), XCB_ATOM_WINDOW);
    // Bottom to top: only the windows after this one are above it.
    const auto self = std::find(stacking.begin(), stacking.end(), window);
    if (self == stacking.end()) return false;
    return std::any_of(std::next(self), stacking.end(), [&](xcb_window_t other) {
        const auto types = atomList(connection, other, type, XCB_ATOM_ATOM);
        return std::find(types.begin(), types.end(), dock) != types.end();
    });
}

void restackOnTop(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window) {
    if (!usable(connection, window)) return;
    constexpr std::uint32_t sourcePager = 2;
    constexpr std::uint32_t above = XCB_STACK_MODE_ABOVE;
    const xcb_atom_t restack = intern(connection, "_NET_RESTACK_WINDOW");
    if (restack != XCB_ATOM_NONE)
        sendToRoot(connection, root, window, restack, {sourcePager, XCB_WINDOW_NONE, above, 0, 0});
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(connection);
}

xcb_atom_t stackingAtom(xcb_connection_t* connection) {
    return intern(connection, "_NET_CLIENT_LIST_STACKING");
}

void showOnAllWorkspaces(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
                         bool mapped) {
    if (!connection || xcb_connection_has_error(connection) || window == XCB_WINDOW_NONE) return;
    const xcb_atom_t desktop = intern(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t state = intern(connection, "_NET_WM_STATE");
    const std::array<xcb_atom_t, 4> wanted{intern(connection, "_NET_WM_STATE_STICKY"),
                                           intern(connection, "_NET_WM_STATE_ABOVE"),
                                           intern(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                           intern(connection, "_NET_WM_STATE_SKIP_PAGER")};
    if (desktop == XCB_ATOM_NONE || state == XCB_ATOM_NONE) return;

    if (mapped) {
        sendToRoot(connection, root, window, desktop, {allDesktops, sourceApplication, 0, 0, 0});
        sendToRoot(connection, root, window, state,
                   {stateAdd, wanted[0], wanted[1], sourceApplication, 0});
        sendToRoot(connection, root, window, state,
                   {stateAdd, wanted[2], wanted[3], sourceApplication, 0});
        xcb_flush(connection);
        return;
    }

    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32,
                        1, &allDesktops);
    // Kept with whatever states are already asked for.
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 1024),
        nullptr);
    if (reply) {
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            atoms.assign(values, values + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    for (const xcb_atom_t atom : wanted) {
        if (atom != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), atom) == atoms.end())
            atoms.push_back(atom);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(atoms.size()), atoms.data());
    xcb_flush(connection);
}

bool compositorRunning(xcb_connection_t* connection, int screen) {
    if (!connection || xcb_connection_has_error(connection)) return false;
    const xcb_atom_t selection =
        intern(connection, "_NET_WM_CM_S" + std::to_string(std::max(0, screen)));
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!reply) return false;
    const bool owned = reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

}  // namespace corvane::X11PanelHints
