/*
 * Opens its own connection to an X server, translates keysyms to key codes and sends grabs and
 * XTest input against the root window. After a failed connection the symbol table stays null,
 * which isConnected reports, so callers check that before grabbing or typing.
 */
#include "tests/CorvanePro/Support/XClient.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <vector>

namespace corvane::testing {

XClient::XClient(const QByteArray& displayName) {
    int screenNumber = 0;
    connection_ = xcb_connect(displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // xcb_connect gives the screen number named by the display, so ":5.1" takes one step from the
    // first screen.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    root_ = screens.data->root;
    symbols_ = xcb_key_symbols_alloc(connection_);
}

XClient::~XClient() {
    if (symbols_) xcb_key_symbols_free(symbols_);
    // XCB wants a disconnect even for a connection that failed, so this is unconditional.
    xcb_disconnect(connection_);
}

bool XClient::isConnected() const { return symbols_ && !xcb_connection_has_error(connection_); }

std::uint8_t XClient::keycode(std::uint32_t keysym) const {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
    const std::uint8_t code = codes ? codes[0] : 0;
    // The list is allocated by XCB and owned by the caller; it is null when no key carries the
    // keysym.
    std::free(codes);
    return code;
}

bool XClient::grab(std::uint32_t keysym, std::uint16_t modifiers) {
    const xcb_void_cookie_t cookie =
        xcb_grab_key_checked(connection_, 1, root_, modifiers, keycode(keysym), XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
    std::free(error);
    return error == nullptr;
}

void XClient::fake(std::uint8_t type, std::uint8_t code) {
    xcb_test_fake_input(connection_, type, code, XCB_CURRENT_TIME, root_, 0, 0, 0);
}

void XClient::type(std::initializer_list<std::uint32_t> keysyms) {
    std::vector<std::uint8_t> codes;
    for (const std::uint32_t keysym : keysyms) codes.push_back(keycode(keysym));
    for (const std::uint8_t code : codes) fake(XCB_KEY_PRESS, code);
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) fake(XCB_KEY_RELEASE, *code);
    // Requests are handled in order, so the reply to this query proves that the key events before
    // it were processed.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

}  // namespace corvane::testing
