#pragma once
// Another X client for hot-key tests: types keys through XTest and holds key grabs of its own.

#include <QByteArray>
#include <cstdint>
#include <initializer_list>

struct xcb_connection_t;
typedef struct _XCBKeySymbols xcb_key_symbols_t;

namespace corvane::testing {

class XClient {
public:
    explicit XClient(const QByteArray& displayName);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool isConnected() const;
    // Grabs the keysym's first key code with exactly these modifiers; false when refused.
    bool grab(std::uint32_t keysym, std::uint16_t modifiers);
    // Presses the keys in order, then releases them in reverse order, and waits until the
    // server has processed it all.
    void type(std::initializer_list<std::uint32_t> keysyms);
    // Presses and releases one key: toggles CapsLock or NumLock.
    void tap(std::uint32_t keysym) { type({keysym}); }

private:
    std::uint8_t keycode(std::uint32_t keysym) const;
    void fake(std::uint8_t type, std::uint8_t keycode);

    xcb_connection_t* connection_ = nullptr;
    xcb_key_symbols_t* symbols_ = nullptr;
    std::uint32_t root_ = 0;
};

}  // namespace corvane::testing
