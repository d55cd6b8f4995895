/*
 * Checks the panel window's flags, size and pointer callbacks, then the X11 properties and the
 * selection that such a window depends on. The panel cases expect to run without an X display,
 * whereas the hint cases start an Xvfb server of their own and talk to it over a raw xcb
 * connection. What the hints wrote is read back from that server.
 */
#include "CorvanePro/Marlet/MarletPanel.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QEvent>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CorvanePro/Marlet/X11PanelHints.h"
#include "CorvanePro/Support/X11Requests.h"
#include "tests/CorvanePro/Support/XvfbServer.h"

namespace corvane {
namespace {

TEST(MarletPanel, AFramelessToolWindowThatNeverTakesFocus) {
    MarletPanel panel;
    const Qt::WindowFlags flags = panel.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_AlwaysShowToolTips));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground)) << "no X display: no mask";
    EXPECT_FALSE(panel.usesMask());

    panel.setFrame(QRectF(602, 0, 468, 186.5));
    // Widgets have whole-pixel geometry, so the height of 186.5 becomes 187 and the last half
    // pixel is not cut off.
    EXPECT_EQ(panel.geometry(), QRect(602, 0, 468, 187));
    panel.showPanel();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_NE(QGuiApplication::focusWindow(), panel.windowHandle());
}

TEST(MarletPanel, ReportsThePointerAndItsHiding) {
    MarletPanel panel;
    std::vector<bool> hovers;
    int hidden = 0;
    panel.onHoverChange = [&](bool inside) { hovers.push_back(inside); };
    panel.onHidden = [&] { ++hidden; };
    panel.showPanel();
    // sendEvent delivers at once, so the callbacks have run before the next line and no real
    // pointer is needed.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&panel, &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&panel, &leave);
    panel.hidePanel();
    EXPECT_EQ(hovers, (std::vector<bool>{true, false}));
    EXPECT_EQ(hidden, 1);
}

// Each test gets a server, a connection and a window of its own, so properties and selection
// owners do not carry over. xvfb_ outlives TearDown, which closes the connection while the server
// is still there.
class X11PanelHintsTest : public ::testing::Test {
protected:
    void SetUp() override {
        xvfb_ = std::make_unique<testing::XvfbServer>();
        // Skipping in SetUp keeps the test body from running, but TearDown still runs, then with
        // connection_ null.
        if (xvfb_->displayName().isEmpty())
            GTEST_SKIP() << "no X server: " << xvfb_->error().toStdString();
        connection_ = xcb_connect(xvfb_->displayName().constData(), nullptr);
        // xcb_connect does not return null on failure but a connection in an error state, which
        // must be disconnected too, as TearDown does.
        ASSERT_FALSE(xcb_connection_has_error(connection_));
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        window_ = makeWindow();
    }
    void TearDown() override {
        if (connection_) xcb_disconnect(connection_);
    }

    xcb_window_t makeWindow() {
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        // xcb buffers requests, so the flush sends the creation off. The window is created but not
        // mapped.
        xcb_flush(connection_);
        return window;
    }

    xcb_atom_t atom(const char* name) { return X11Requests::internAtom(connection_, name); }

    std::vector<std::uint32_t> property(const char* name, xcb_atom_t type) {
        return X11Requests::values32(connection_, window_, atom(name), type);
    }

    std::unique_ptr<testing::XvfbServer> xvfb_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
};

TEST_F(X11PanelHintsTest, AnUnmappedWindowIsOnEveryWorkspaceAndKeepsItsOtherStates) {
    const xcb_atom_t fullscreen = atom("_NET_WM_STATE_FULLSCREEN");
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_STATE"),
                        XCB_ATOM_ATOM, 32, 1, &fullscreen);
    X11PanelHints::showOnAllWorkspaces(connection_, root_, window_, false);
    // The second call must find its states already there and not append them again, and the
    // fullscreen state set before must survive both.
    X11PanelHints::showOnAllWorkspaces(connection_, root_, window_, false);

    EXPECT_EQ(property("_NET_WM_DESKTOP", XCB_ATOM_CARDINAL),
              std::vector<std::uint32_t>{0xFFFFFFFF});
    EXPECT_EQ(property("_NET_WM_STATE", XCB_ATOM_ATOM),
              (std::vector<std::uint32_t>{
                  fullscreen, atom("_NET_WM_STATE_STICKY"), atom("_NET_WM_STATE_ABOVE"),
                  atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER")}))
        << "each state once, the earlier one kept";
}

TEST_F(X11PanelHintsTest, CompositorIsTheOwnerOfTheCompositingSelection) {
    EXPECT_FALSE(X11PanelHints::compositorRunning(connection_, 0));
    // The selection's name ends in the screen number, here 0. Its owner has to be an existing
    // window, so one is made for it.
    xcb_set_selection_owner(connection_, makeWindow(), atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    xcb_flush(connection_);
    EXPECT_TRUE(X11PanelHints::compositorRunning(connection_, 0));
    EXPECT_FALSE(X11PanelHints::compositorRunning(nullptr, 0));
}

}  // namespace
}  // namespace corvane
