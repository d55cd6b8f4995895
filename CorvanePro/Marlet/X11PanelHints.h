#pragma once
// The X11 side of the panel window: on every workspace, sticky, above other windows and off the
// taskbar and pager (EWMH), and whether a compositing manager runs (for transparent corners).

#include <xcb/xcb.h>

namespace corvane::X11PanelHints {

// An unmapped window gets its properties written directly; a mapped one is handed to the window
// manager through client messages on the root window, as EWMH asks.
void showOnAllWorkspaces(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
                         bool mapped);

// True when a compositing manager owns _NET_WM_CM_S<screen>.
bool compositorRunning(xcb_connection_t* connection, int screen);

}  // namespace corvane::X11PanelHints
