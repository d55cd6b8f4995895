#pragma once
// The X requests the panel's hints and the jump's desktop layer share: interning atoms, reading
// a property and asking the window manager for something through a client message on the root
// window.

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace corvane::X11Requests {

// One atom per name, in order, XCB_ATOM_NONE where the server gave none; the requests are sent
// together and answered in one round trip.
std::vector<xcb_atom_t> internAtoms(xcb_connection_t* connection,
                                    std::span<const char* const> names);

// One atom, XCB_ATOM_NONE where the server gave none.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);

// The items of a property of format 32 (atoms, windows, cardinals); empty when the window has
// no such property of that type.
std::vector<std::uint32_t> values32(xcb_connection_t* connection, xcb_window_t window,
                                    xcb_atom_t property, xcb_atom_t type);

// Sends a 32-bit client message about `window` to the window manager and waits for the server
// to accept it; false when it refused.
bool sendToRoot(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
                xcb_atom_t type, const std::array<std::uint32_t, 5>& data);

}  // namespace corvane::X11Requests
