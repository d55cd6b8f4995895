/*
 * Starts openbox on a given X display and waits until it is seen to manage windows. The
 * constructor goes in stages: find the program, start it, wait for a window manager to be
 * announced, then map a probe window and look for it among the managed ones. A stage that fails
 * stores its reason and ends the setup; an empty error is what counts as running.
 */
#include "tests/CorvanePro/Support/OpenboxWindowManager.h"

#include <xcb/xcb.h>

#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>

#include "CorvanePro/Services/Jump/X11DesktopLayer.h"

namespace corvane::testing {

OpenboxWindowManager::OpenboxWindowManager(const QByteArray& displayName) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (program.isEmpty()) {
        error_ = QStringLiteral("openbox is not installed");
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(displayName));
    process_.setProcessEnvironment(environment);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(program, {QStringLiteral("--sm-disable")});
    if (!process_.waitForStarted(5000)) {
        error_ = QStringLiteral("openbox did not start: ") + process_.errorString();
        return;
    }
    // Openbox announces itself a moment before it manages new windows; ready once a window
    // mapped then is managed. A map that slipped through unmanaged is tried again.
    const X11DesktopLayer display(displayName);
    if (!QTest::qWaitFor([&] { return display.hasWindowManager(); }, 15000)) {
        error_ = QStringLiteral("openbox did not take over the display");
        return;
    }
    xcb_connection_t* connection = xcb_connect(displayName.constData(), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (xcb_connection_has_error(connection) || !screen) {
        xcb_disconnect(connection);
        error_ = QStringLiteral("cannot connect to the display");
        return;
    }
    const xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const auto managed = [&] {
        const auto windows = display.windows();
        return std::any_of(windows.begin(), windows.end(),
                           [&](const DesktopWindow& w) { return w.id == probe; });
    };
    bool ready = false;
    for (int attempt = 0; attempt < 15 && !ready; ++attempt) {
        // Mapping a window that is already mapped does nothing, so each retry unmaps it first to
        // make openbox see a new map request. On the first attempt the unmap has no effect.
        xcb_unmap_window(connection, probe);
        xcb_map_window(connection, probe);
        // xcb buffers requests; without the flush the wait below could watch for a map the server
        // has not received.
        xcb_flush(connection);
        ready = QTest::qWaitFor(managed, 1000);
    }
    xcb_destroy_window(connection, probe);
    xcb_flush(connection);
    // The probe must also leave the list, or a test could find it among its own windows. If it was
    // never managed, this wait is skipped and the same error is reported.
    const bool probeGone = ready && QTest::qWaitFor([&] { return !managed(); }, 5000);
    xcb_disconnect(connection);
    if (!probeGone) error_ = QStringLiteral("openbox does not manage new windows");
}

}  // namespace corvane::testing
