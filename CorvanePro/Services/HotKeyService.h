#pragma once
// One system-wide hot key, grabbed on the X display's root window over a connection of its own;
// presses reach `onPress` on the main thread.

#include <QByteArray>
#include <QLatin1StringView>
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

namespace corvane {

// A key by its X keysym and an exact X modifier mask (Shift 1, Control 4, Mod1 8, Mod4 64).
struct HotKey {
    std::uint32_t keysym = 0;
    std::uint16_t modifiers = 0;
};

class HotKeyService {
public:
    // Super+Shift+A, the counterpart of Command-Shift-A: shows or hides the panel.
    static constexpr HotKey panelHotKey{0x61 /* XK_a */, 0x40 /* Mod4 */ | 0x01 /* Shift */};
    // How views name panelHotKey.
    static constexpr QLatin1StringView panelHotKeyText{"Super+Shift+A"};

    // `displayName` empty means $DISPLAY. The connection is opened at the first registration.
    explicit HotKeyService(QByteArray displayName = {});
    ~HotKeyService();
    HotKeyService(const HotKeyService&) = delete;
    HotKeyService& operator=(const HotKeyService&) = delete;

    // Replaces any earlier registration. False, with nothing left grabbed, when there is no
    // display, the key has no key code, or another client holds the combination.
    bool registerHotKey(HotKey key);
    void unregister();
    bool isRegistered() const { return !keycodes_.empty(); }

    std::function<void()> onPress;

private:
    bool connect();
    void disconnect();
    void ungrab(const std::vector<std::uint8_t>& keycodes);
    void readEvents();

    QByteArray displayName_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    // Receiver of the queued presses: they are dropped with the service.
    QObject pressContext_;
    HotKey key_;
    std::vector<std::uint8_t> keycodes_;
};

}  // namespace corvane
