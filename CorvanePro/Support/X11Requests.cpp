/*
 * Turns a few xcb requests into blocking calls that return plain values. Each reply or error is
 * freed here, so callers own nothing from xcb; a failed read shows only as XCB_ATOM_NONE or an
 * empty vector.
 */
#include "CorvanePro/Support/X11Requests.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace corvane::X11Requests {

std::vector<xcb_atom_t> internAtoms(xcb_connection_t* connection,
                                    std::span<const char* const> names) {
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    // Queue every request before waiting for any reply; waiting inside this loop would cost a
    // round trip per name. The 0 asks the server to create an atom that does not exist yet.
    for (const char* name : names)
        cookies.push_back(
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name));
    std::vector<xcb_atom_t> atoms;
    atoms.reserve(names.size());
    for (const xcb_intern_atom_cookie_t cookie : cookies) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        atoms.push_back(reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
        std::free(reply);
    }
    return atoms;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const std::array<const char*, 1> names{name};
    // front() has an element even on failure, because internAtoms pushes one entry per name.
    return internAtoms(connection, names).front();
}

std::vector<std::uint32_t> values32(xcb_connection_t* connection, xcb_window_t window,
                                    xcb_atom_t property, xcb_atom_t type) {
    std::vector<std::uint32_t> values;
    // The length of 4096 counts 32-bit units, so items past the first 4096 are left out.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 4096), nullptr);
    if (!reply) return values;
    if (reply->format == 32 && reply->type == type) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // The value length is in bytes: 12 bytes make 3 items.
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

bool sendToRoot(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
                xcb_atom_t type, const std::array<std::uint32_t, 5>& data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(data.begin(), data.end(), message.data.data32);
    const xcb_void_cookie_t cookie = xcb_send_event_checked(
        connection, 0, root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    // Waits for the server's verdict. No error means the X server took the event, not that the
    // window manager acted on it.
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    const bool accepted = error == nullptr;
    std::free(error);
    return accepted;
}

}  // namespace corvane::X11Requests
