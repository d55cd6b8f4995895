/*
 * Apart from one case without a display, these tests run the X11 desktop layer against a real Xvfb
 * server with Openbox as window manager, and later put a jump engine on top. WindowOwner is a
 * second X client that creates windows with chosen properties and reads the active window, so
 * results are not judged by the layer alone. The window manager acts in its own time, so tests
 * create a window, poll until it is listed, and only then go on. The fixtures skip a test when the
 * server or window manager cannot be started.
 */
#include "CorvanePro/Services/Jump/X11DesktopLayer.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "CorvanePro/Services/Jump/JumpEngine.h"
#include "CorvanePro/Support/X11Requests.h"
#include "tests/CorvanePro/Support/FakeJumpDesktop.h"
#include "tests/CorvanePro/Support/OpenboxWindowManager.h"
#include "tests/CorvanePro/Support/QtPrinters.h"
#include "tests/CorvanePro/Support/XvfbServer.h"

namespace corvane {
namespace {

using testing::FakeJumpDesktop;
using testing::OpenboxWindowManager;
using testing::XvfbServer;

// Another X client that owns the test's windows, as a terminal or editor would.
class WindowOwner {
public:
    explicit WindowOwner(const QByteArray& displayName) {
        int screenNumber = 0;
        connection_ = xcb_connect(displayName.constData(), &screenNumber);
        // xcb_connect returns a connection object even on failure. Leaving here keeps screen_
        // null, which makes isConnected() false.
        if (xcb_connection_has_error(connection_)) return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        // Screens can be reached only by stepping through them. For display ":1.0" the number is 0
        // and the first screen is taken without a step.
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
        screen_ = screens.data;
    }
    // Closing the connection also makes the server destroy the windows created through it.
    ~WindowOwner() { xcb_disconnect(connection_); }

    bool isConnected() const { return screen_ && !xcb_connection_has_error(connection_); }

    // A zero pid, an empty application id or an empty window type leaves that property off the
    // window. The title and class are written even when empty.
    struct Options {
        std::uint32_t pid = 0;
        QByteArray title;
        QByteArray wmInstance;
        QByteArray wmClass;
        QByteArray gtkApplicationID;
        QByteArray windowType;  // "_NET_WM_WINDOW_TYPE_DOCK", or empty for none
    };

    // Returns as soon as the requests are sent, before the window manager has taken up the window,
    // so callers must wait with managed() before relying on it. Needs a connected owner, since it
    // reads screen_ unchecked.
    std::uint32_t create(const Options& options) {
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 10, 10, 200,
                          100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
        if (options.pid) {
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"),
                                XCB_ATOM_CARDINAL, 32, 1, &options.pid);
        }
        setText(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), options.title);
        // WM_CLASS is two strings in one property, each ended by a NUL. "code" and "Code" give 4 +
        // 1 + 4 + 1 = 10 bytes, instance first.
        const QByteArray wmClass = options.wmInstance + '\0' + options.wmClass + '\0';
        setText(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass);
        if (!options.gtkApplicationID.isEmpty()) {
            setText(window, atom("_GTK_APPLICATION_ID"), atom("UTF8_STRING"),
                    options.gtkApplicationID);
        }
        if (!options.windowType.isEmpty()) {
            const xcb_atom_t type = atom(options.windowType);
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window,
                                atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
        }
        // Mapping comes after the properties because the window manager reads them, the type above
        // all, when it takes up the window.
        xcb_map_window(connection_, window);
        // xcb only buffers requests; without the flush the window might not appear while the test
        // waits for it.
        xcb_flush(connection_);
        return window;
    }

    // Asks the window manager to minimise the window, as its owner would (ICCCM).
    void iconify(std::uint32_t window) {
        // The request goes to the root window, where the window manager listens, and names the
        // window to minimise inside the message.
        sendToRoot(window, atom("WM_CHANGE_STATE"), {3 /* IconicState */, 0, 0});
    }

    // Asks the server afresh on each call. The result is 0 when the property is missing or does
    // not hold exactly one window id.
    std::uint32_t activeWindow() {
        // Property lengths count 32-bit units, so the 1 asks for the four bytes of a single window
        // id.
        const xcb_get_property_cookie_t cookie = xcb_get_property(
            connection_, 0, screen_->root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
        std::uint32_t window = 0;
        if (reply && xcb_get_property_value_length(reply) == 4) {
            std::memcpy(&window, xcb_get_property_value(reply), 4);
        }
        // xcb hands the reply over to the caller, who must free it; free() accepts null, so the
        // failed case needs no branch.
        std::free(reply);
        return window;
    }

private:
    xcb_atom_t atom(const QByteArray& name) {
        return X11Requests::internAtom(connection_, name.constData());
    }

    void setText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                 const QByteArray& value) {
        // With format 8 the length counts bytes, so embedded NULs as in WM_CLASS are sent too.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                            std::uint32_t(value.size()), value.constData());
    }

    void sendToRoot(xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 3> data) {
        // Zeroed first because the message has room for five values and just three are filled in
        // below.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = type;
        std::copy(data.begin(), data.end(), message.data.data32);
        // The event mask picks the receiver: a window manager holds the substructure redirect on
        // the root window, so the event reaches it.
        xcb_send_event(connection_, 0, screen_->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
};

TEST(X11DesktopLayer, NoDisplayMeansNothingToRaise) {
    // No server is expected at this display number, so connecting fails. The layer must then
    // answer false or empty to each call instead of crashing.
    const X11DesktopLayer layer(":65000");
    EXPECT_FALSE(layer.hasWindowManager());
    EXPECT_TRUE(layer.windows().empty());
    EXPECT_FALSE(layer.raise(1));
    EXPECT_FALSE(layer.unminimize(1));
}

// Owns the server, the layer under test and the client that makes the windows. The window manager
// is started separately, so that the state without one can be checked first.
class X11DesktopLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        xvfb_ = std::make_unique<XvfbServer>();
        if (xvfb_->displayName().isEmpty()) {
            GTEST_SKIP() << "no X server: " << xvfb_->error().toStdString();
        }
        layer_ = std::make_shared<X11DesktopLayer>(xvfb_->displayName());
        owner_ = std::make_unique<WindowOwner>(xvfb_->displayName());
        ASSERT_TRUE(owner_->isConnected());
    }

    // GTEST_SKIP returns from this helper only, not from its caller. Callers must therefore check
    // IsSkipped() straight after it.
    void startWindowManager() {
        EXPECT_FALSE(layer_->hasWindowManager()) << "a bare X server has no window manager";
        openbox_ = std::make_unique<OpenboxWindowManager>(xvfb_->displayName());
        if (!openbox_->isRunning()) {
            GTEST_SKIP() << "no window manager: " << openbox_->error().toStdString();
        }
        EXPECT_TRUE(layer_->hasWindowManager());
    }

    // Waits until the window manager manages every window in `ids`.
    ::testing::AssertionResult managed(std::initializer_list<std::uint32_t> ids) {
        // qWaitFor tries the condition again until it holds or ten seconds have passed. All the
        // ids must be present in the same listing; finding them one at a time in different
        // listings is not enough.
        const bool all = QTest::qWaitFor(
            [&] {
                const auto windows = layer_->windows();
                return std::all_of(ids.begin(), ids.end(), [&](std::uint32_t id) {
                    return std::any_of(windows.begin(), windows.end(),
                                       [&](const DesktopWindow& w) { return w.id == id; });
                });
            },
            10000);
        return all ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << "windows were not managed";
    }

    // The pointer refers into the caller's vector, so keep the listing in a variable for as long
    // as the result is used. Null means the window is not listed.
    const DesktopWindow* find(const std::vector<DesktopWindow>& windows, std::uint32_t id) {
        const auto it = std::find_if(windows.begin(), windows.end(),
                                     [&](const DesktopWindow& w) { return w.id == id; });
        return it == windows.end() ? nullptr : &*it;
    }

    // Members are destroyed in reverse order, so the window manager, the owner and the layer go
    // before the server they are connected to. Keep the server first.
    std::unique_ptr<XvfbServer> xvfb_;
    std::shared_ptr<X11DesktopLayer> layer_;
    std::unique_ptr<WindowOwner> owner_;
    std::unique_ptr<OpenboxWindowManager> openbox_;
};

TEST_F(X11DesktopLayerTest, ListsManagedWindowsFrontToBack) {
    startWindowManager();
    if (IsSkipped()) return;
    // The title holds an accented letter and a dash as UTF-8 bytes, to show that the layer decodes
    // _NET_WM_NAME instead of reading it byte by byte.
    const std::uint32_t back = owner_->create({.pid = 4242,
                                               .title = "caf\xc3\xa9 \xe2\x80\x94 widget",
                                               .wmInstance = "gnome-terminal-server",
                                               .wmClass = "Gnome-terminal",
                                               .gtkApplicationID = "",
                                               .windowType = ""});
    // Waiting here before the next window is created fixes the stacking order: this one is below
    // the one that follows.
    ASSERT_TRUE(managed({back}));
    const std::uint32_t front = owner_->create({.pid = 4343,
                                                .title = "notes",
                                                .wmInstance = "code",
                                                .wmClass = "Code",
                                                .gtkApplicationID = "",
                                                .windowType = ""});
    const std::uint32_t dock = owner_->create({.pid = 4444,
                                               .title = "panel",
                                               .wmInstance = "panel",
                                               .wmClass = "Panel",
                                               .gtkApplicationID = "",
                                               .windowType = "_NET_WM_WINDOW_TYPE_DOCK"});
    // The dock is not waited for, because the layer leaves docks out of its listing and the wait
    // would run into its time limit.
    ASSERT_TRUE(managed({front}));
    // The window manager lists a new window before it restacks it on top.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto listed = layer_->windows();
            return !listed.empty() && listed.front().id == front;
        },
        10000));

    const auto windows = layer_->windows();
    EXPECT_FALSE(find(windows, dock)) << "docks are no windows to switch to";
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].id, front);
    const DesktopWindow& w = windows[1];
    EXPECT_EQ(w.id, back);
    EXPECT_EQ(w.pid, 4242);
    EXPECT_EQ(w.title, QString::fromUtf8("caf\xc3\xa9 \xe2\x80\x94 widget"));
    EXPECT_EQ(w.wmInstance, "gnome-terminal-server");
    EXPECT_EQ(w.wmClass, "Gnome-terminal");
    EXPECT_EQ(w.applicationName, "Gnome-terminal");
    EXPECT_FALSE(w.minimized);
}

TEST_F(X11DesktopLayerTest, ApplicationNameComesFromItsDesktopEntry) {
    QTemporaryDir dataHome;
    ASSERT_TRUE(QDir(dataHome.path()).mkpath("applications"));
    QFile entry(dataHome.filePath("applications/org.example.Term.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The second group has a Name as well. The expected result "Example Term" shows that only the
    // name in the main group counts.
    entry.write(
        "[Desktop Entry]\nType=Application\nName=Example Term\nExec=term\n\n"
        "[Desktop Action new]\nName=New Window\n");
    entry.close();
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    // From here until the old value is put back, nothing may return from the test, or later tests
    // would see the temporary directory. This is why a skip is carried along as id 0 and the
    // ASSERT lines come after the restore.
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());

    startWindowManager();
    const std::uint32_t id = IsSkipped() ? 0
                                         : owner_->create({.pid = 4242,
                                                           .title = "shell",
                                                           .wmInstance = "term",
                                                           .wmClass = "Term",
                                                           .gtkApplicationID = "org.example.Term",
                                                           .windowType = ""});
    std::vector<DesktopWindow> windows;
    // If the window never becomes managed the list stays empty, and the size check below reports
    // it.
    if (id && managed({id})) windows = layer_->windows();
    qputenv("XDG_DATA_HOME", previous);
    if (IsSkipped()) return;

    ASSERT_EQ(windows.size(), 1u);
    // The id comes from the _GTK_APPLICATION_ID property and matches the entry's file name without
    // ".desktop".
    EXPECT_EQ(windows[0].desktopID, "org.example.Term");
    EXPECT_EQ(windows[0].applicationName, "Example Term");
    // The identifier is the desktop id here, though the window also has a class; the class is
    // "Term".
    EXPECT_EQ(HostApplication::of(windows[0]).identifier, "org.example.Term");
}

// Joins the real desktop layer to fake processes, commands and files. The jump engine thus moves
// real windows while the process tree it searches is set by the test.
class X11JumpTest : public X11DesktopLayerTest {
protected:
    void SetUp() override {
        X11DesktopLayerTest::SetUp();
        // A skip in the base SetUp does not end this one. Without the check, the window manager
        // would be started with no layer or server set up.
        if (IsSkipped()) return;
        startWindowManager();
        if (IsSkipped()) return;
        // terminal 4242 -> shell 600 -> agent 700
        fake_.processes->processes[700].parent = 600;
        // Windows made with pid 4242 belong to the agent's host, since 4242 is an ancestor of
        // agent 700. Windows with another pid, such as 4343, do not.
        fake_.processes->processes[600].parent = 4242;
        fake_.processes->processes[4242].parent = 1;
        engine_ =
            std::make_shared<JumpEngine>(layer_, fake_.processes, fake_.commands, fake_.files);
    }

    // Calls the engine directly, so the outcome is there on return, without a service or callback.
    // Raising the window may still be under way in the window manager.
    JumpOutcome jumpToAgent(const std::string& project) {
        SessionSnapshot snapshot;
        snapshot.projectName = project;
        AgentProcess process;
        process.pid = 700;
        // The start date is taken from the fake table, so that pid and date together name the same
        // process the engine will find there.
        process.startedAt = fake_.processes->processes[700].started;
        return engine_->jump(snapshot, process, std::nullopt);
    }

    ::testing::AssertionResult becomesActive(std::uint32_t window) {
        // The window manager updates the active window some time after the request, so a single
        // read straight after a jump could still give the old one.
        if (QTest::qWaitFor([&] { return owner_->activeWindow() == window; }, 10000)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "active window " << owner_->activeWindow() << ", expected " << window;
    }

    FakeJumpDesktop fake_;
    std::shared_ptr<JumpEngine> engine_;
};

TEST_F(X11JumpTest, RaisesTheHostsWindowWhoseTitleMatches) {
    // Two windows share one pid and one class, so only the project name in the title can tell them
    // apart.
    const std::uint32_t target = owner_->create({.pid = 4242,
                                                 .title = "dev@host: ~/code/widget",
                                                 .wmInstance = "kitty",
                                                 .wmClass = "kitty",
                                                 .gtkApplicationID = "",
                                                 .windowType = ""});
    const std::uint32_t sibling = owner_->create({.pid = 4242,
                                                  .title = "dev@host: ~/code/gadget",
                                                  .wmInstance = "kitty",
                                                  .wmClass = "kitty",
                                                  .gtkApplicationID = "",
                                                  .windowType = ""});
    // Another application's window with the same title is in front.
    const std::uint32_t other = owner_->create({.pid = 4343,
                                                .title = "widget",
                                                .wmInstance = "code",
                                                .wmClass = "Code",
                                                .gtkApplicationID = "",
                                                .windowType = ""});
    ASSERT_TRUE(managed({target, sibling, other}));
    // Makes sure neither host window is active beforehand; otherwise the checks after the jump
    // could pass without anything being raised.
    ASSERT_TRUE(becomesActive(other));

    // The other window's title is exactly "widget", yet the host's window must win: belonging to
    // the agent's ancestor counts before the title.
    EXPECT_EQ(jumpToAgent("widget"), JumpOutcome::broughtWindow("kitty"));
    EXPECT_TRUE(becomesActive(target));
    EXPECT_EQ(layer_->windows().front().id, target);

    // The same agent with another project must now move to the second window, which shows that the
    // choice follows the title and not the stacking order.
    EXPECT_EQ(jumpToAgent("gadget"), JumpOutcome::broughtWindow("kitty"));
    EXPECT_TRUE(becomesActive(sibling));
}

TEST_F(X11JumpTest, RestoresAMinimisedWindow) {
    const std::uint32_t target = owner_->create({.pid = 4242,
                                                 .title = "widget",
                                                 .wmInstance = "xterm",
                                                 .wmClass = "XTerm",
                                                 .gtkApplicationID = "",
                                                 .windowType = ""});
    const std::uint32_t other = owner_->create({.pid = 4343,
                                                .title = "notes",
                                                .wmInstance = "code",
                                                .wmClass = "Code",
                                                .gtkApplicationID = "",
                                                .windowType = ""});
    ASSERT_TRUE(managed({target, other}));
    owner_->iconify(target);
    // The jump must not start until the layer itself reports the window as minimised, or the
    // restore would go untested. A minimised window stays in the listing, so it can be found here.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto windows = layer_->windows();
            const DesktopWindow* w = find(windows, target);
            return w && w->minimized;
        },
        10000));

    // Being raised is not enough for a minimised window, so the checks below ask both that it is
    // active and that its minimised state is gone.
    EXPECT_EQ(jumpToAgent("widget"), JumpOutcome::broughtWindow("XTerm"));
    EXPECT_TRUE(becomesActive(target));
    const auto windows = layer_->windows();
    ASSERT_TRUE(find(windows, target));
    EXPECT_FALSE(find(windows, target)->minimized);
}

}  // namespace
}  // namespace corvane
