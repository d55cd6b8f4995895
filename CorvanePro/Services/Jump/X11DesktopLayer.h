#pragma once
// The desktop layer of an X display (X11 or XWayland) under an EWMH window manager: windows
// from _NET_CLIENT_LIST_STACKING with their _NET_WM_PID, titles, WM_CLASS and desktop entry
// ids; raising through _NET_ACTIVE_WINDOW as a pager would. Each call opens a connection of
// its own, so a display that comes or goes later is seen, and calls from several threads never
// share one.

#include <QByteArray>

#include "CorvanePro/Services/Jump/DesktopLayer.h"

namespace corvane {

class X11DesktopLayer final : public DesktopLayer {
public:
    // `displayName` empty means $DISPLAY.
    explicit X11DesktopLayer(QByteArray displayName = {});

    bool hasWindowManager() const override;
    // Front to back.
    std::vector<DesktopWindow> windows() const override;
    // Maps the window again, which asks the window manager to restore it.
    bool unminimize(std::uint32_t window) const override;
    bool raise(std::uint32_t window) const override;

private:
    QByteArray displayName_;
};

}  // namespace corvane
