/*
 * Grabs one key combination on the X root window and turns its key presses into calls of a
 * callback. A registration drops the previous one, opens or reuses the connection, looks up the
 * key codes and grabs each of them in every lock state. From then on a socket notifier drives the
 * event reading, which filters the presses and queues the callbacks on the event loop. The stored
 * key codes double as the mark of an active registration, so they are filled only once every grab
 * has succeeded.
 */
#include "CorvanePro/Services/HotKeyService.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>

namespace corvane {
namespace {

// CapsLock (Lock) and NumLock (Mod2) must not change what the combination means, so each
// combination is grabbed once per state of the two.
constexpr std::uint16_t lockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                       XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr std::uint16_t ignoredMask = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;
// Key events' state also carries pointer buttons above the eight modifier bits.
constexpr std::uint16_t modifierBits = 0xff;

// A keysym can sit on several keys, and one key code can be reported more than once; duplicates
// are dropped so that no combination is grabbed twice. The result is empty when no key produces
// the keysym.
std::vector<std::uint8_t> keycodesFor(xcb_connection_t* connection, std::uint32_t keysym) {
    std::vector<std::uint8_t> keycodes;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    if (!symbols) return keycodes;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    for (const xcb_keycode_t* code = codes; code && *code != XCB_NO_SYMBOL; ++code) {
        if (std::find(keycodes.begin(), keycodes.end(), *code) == keycodes.end()) {
            keycodes.push_back(*code);
        }
    }
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return keycodes;
}

}  // namespace

HotKeyService::HotKeyService(QByteArray displayName) : displayName_(std::move(displayName)) {}

HotKeyService::~HotKeyService() {
    unregister();
    disconnect();
}

bool HotKeyService::connect() {
    if (connection_ && !xcb_connection_has_error(connection_)) return true;
    disconnect();
    int screenNumber = 0;
    xcb_connection_t* connection =
        xcb_connect(displayName_.isEmpty() ? nullptr : displayName_.constData(), &screenNumber);
    // xcb_connect returns a connection object even on failure, and that object must still be
    // released with xcb_disconnect.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen that the display name selects, since each screen has its own root
    // window.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem <= 0) {
        xcb_disconnect(connection);
        return false;
    }
    // The members are set only after every check has passed, so a failed attempt leaves no
    // half-open connection behind.
    connection_ = connection;
    root_ = screens.data->root;
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                  QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { readEvents(); });
    return true;
}

void HotKeyService::disconnect() {
    // The notifier watches the connection's socket, so it has to go before the socket is closed.
    notifier_.reset();
    if (connection_) xcb_disconnect(connection_);
    connection_ = nullptr;
    keycodes_.clear();
}

bool HotKeyService::registerHotKey(HotKey key) {
    unregister();
    if (!connect()) return false;
    const std::vector<std::uint8_t> keycodes = keycodesFor(connection_, key.keysym);
    if (keycodes.empty()) return false;

    std::vector<xcb_void_cookie_t> grabs;
    for (const std::uint8_t keycode : keycodes) {
        for (const std::uint16_t locks : lockMasks) {
            // For modifiers 0x41 (Mod4 and Shift) the four grabs use 0x41, 0x43, 0x51 and 0x53.
            // All requests are sent before any answer is awaited, which saves a round trip for
            // each grab.
            grabs.push_back(xcb_grab_key_checked(connection_, 1, root_, key.modifiers | locks,
                                                 keycode, XCB_GRAB_MODE_ASYNC,
                                                 XCB_GRAB_MODE_ASYNC));
        }
    }
    // A combination that another client holds fails with BadAccess; the grab as a whole fails.
    bool refused = false;
    for (const xcb_void_cookie_t grab : grabs) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, grab)) {
            refused = true;
            std::free(error);
        }
    }
    // Stored before the branch because ungrab() reads the modifiers from key_.
    key_ = key;
    if (refused) {
        // Some of the grabs may have succeeded; releasing the whole set leaves none behind, and X
        // ignores those this client never held.
        ungrab(keycodes);
    } else {
        keycodes_ = keycodes;
    }
    // The round trips above may have queued events that the socket will not signal again.
    readEvents();
    return !refused;
}

void HotKeyService::unregister() {
    if (keycodes_.empty()) return;
    ungrab(keycodes_);
    keycodes_.clear();
}

void HotKeyService::ungrab(const std::vector<std::uint8_t>& keycodes) {
    if (!connection_ || xcb_connection_has_error(connection_)) return;
    for (const std::uint8_t keycode : keycodes) {
        for (const std::uint16_t locks : lockMasks) {
            xcb_ungrab_key(connection_, keycode, root_, key_.modifiers | locks);
        }
    }
    // Ungrab requests have no reply to wait for, so without the flush they could stay in the
    // output buffer and the key would remain grabbed.
    xcb_flush(connection_);
}

void HotKeyService::readEvents() {
    if (!connection_) return;
    int presses = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit only marks events sent by another client; masking it off leaves the event
        // type.
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
            const bool ours =
                std::find(keycodes_.begin(), keycodes_.end(), press->detail) != keycodes_.end();
            // With NumLock on, Super+Shift arrives as 0x51; removing the lock bits 0x12 gives
            // 0x41, which matches. The comparison is exact, so an additional Control does not
            // count as a press.
            if (ours && (press->state & modifierBits & ~ignoredMask) == key_.modifiers) ++presses;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(connection_)) {
        // The display went away: stop listening; the next registration reconnects.
        notifier_->setEnabled(false);
        keycodes_.clear();
    }
    // Queued, so that onPress may unregister or re-register without re-entering this loop.
    for (int i = 0; i < presses; ++i) {
        QMetaObject::invokeMethod(
            &pressContext_,
            [this] {
                // The callback is looked up on delivery, so a press already queued uses whatever
                // onPress holds by then.
                if (onPress) onPress();
            },
            Qt::QueuedConnection);
    }
}

}  // namespace corvane
