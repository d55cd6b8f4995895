#pragma once
// The X11 side of the panel window: on every workspace, sticky, above other windows and off the
// taskbar and pager (EWMH), and whether a compositing manager runs (for transparent corners).

#include <xcb/xcb.h>

namespace corvane::X11PanelHints {

// An unmapped window gets its properties written directly; a mapped one is handed to the window
// manager through client messages on the root window, as EWMH asks.
void showOnAllWorkspaces(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
                         bool mapped);

// A dock, like the desktop's own panels, so that window managers keep it in their layer rather
// than below it. Written on the mapped window, after Qt has written its own type.
void markAsDock(xcb_connection_t* connection, xcb_window_t window);

// True when the window manager stacks a dock (a desktop panel) above `window`, as it does once the
// user clicks that panel.
bool dockAbove(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window);

// Asks the window manager to put `window` on top of its layer again.
void restackOnTop(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window);

// The root property whose changes report a new stacking order.
xcb_atom_t stackingAtom(xcb_connection_t* connection);

// True when a compositing manager owns _NET_WM_CM_S<screen>.
bool compositorRunning(xcb_connection_t* connection, int screen);

}  // namespace corvane::X11PanelHints
