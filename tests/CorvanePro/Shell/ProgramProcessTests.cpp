// The program as a process: a normal start over a private home, its end on
// SIGTERM, and a second start handing over to the first.
#include <signal.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstring>

#include <xcb/xcb.h>

#include "CorvaneKit/Monitor/IndexStore.h"
#include "CorvanePro/Support/X11Requests.h"
#include "tests/CorvanePro/Support/FakeNotificationServer.h"
#include "tests/CorvanePro/Support/OpenboxWindowManager.h"
#include "tests/CorvanePro/Support/PrivateSessionBus.h"
#include "tests/CorvanePro/Support/XvfbServer.h"

namespace corvane {
namespace {

// Names both the fixture log that SetUp copies into the private home and the session that the
// first test looks for in the index.
const QString sessionID = QStringLiteral("5d1e7c2a-3b4f-4a6e-8d9c-0f2a6b7c8e91");
// An upper limit and not a delay: the waits using it return as soon as their condition holds, so a
// generous value costs time only on failure.
constexpr int startDeadlineMs = 30000;

// A top panel of the test's own on an X display: a dock window reserving `height` pixels at the
// top, and what the window manager says of the stacking and of the program's windows.
class TopDock {
public:
    // Serves as the dock's height, as the strut it reserves and, because the dock starts at y 0,
    // as the y at which the panel must hang.
    static constexpr std::uint16_t height = 30;

    explicit TopDock(const QByteArray& display)
        : connection_(xcb_connect(display.constData(), nullptr)) {
        // Leaves window_ at 0, which is how isConnected tells the caller; a constructor has no
        // result to check.
        if (xcb_connection_has_error(connection_)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0,
                          screen->width_in_pixels, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        // The type and the strut are set before the window is mapped, because a window manager
        // reads them when it takes the window over. Mapped first, it could be managed as an
        // ordinary window.
        const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_,
                            atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
        // The order is left, right, top, bottom, then a start and an end for each side. Index 2
        // reserves 30 pixels at the top, and indexes 8 and 9 span it from 0 to the last column,
        // which is inclusive: 1279 on a screen 1280 wide.
        const std::uint32_t strut[12] = {
            0, 0, height, 0, 0, 0, 0, 0, 0, std::uint32_t(screen->width_in_pixels - 1), 0, 0};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_,
                            atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, strut);
        xcb_map_window(connection_, window_);
        // xcb buffers requests. Without the flush the map request could stay in this process while
        // the test waits for its effect.
        xcb_flush(connection_);
    }
    // Needs no check for a failed connection: xcb_connect gives back an object even on error, and
    // that too has to be released with xcb_disconnect.
    ~TopDock() { xcb_disconnect(connection_); }

    // An X server never gives out 0 as a window id, so 0 can stand for a constructor that stopped
    // early. It does not notice a connection lost later.
    bool isConnected() const { return window_ != 0; }
    // Asks the server again on each call, so the polling lambdas of the tests see the window
    // manager's latest state.
    std::vector<std::uint32_t> rootProperty(const char* name, xcb_atom_t type) {
        return X11Requests::values32(connection_, root_, atom(name), type);
    }
    // The managed window titled `title`, or 0.
    std::uint32_t client(const QByteArray& title) {
        for (const std::uint32_t id : rootProperty("_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
            // The length counts units of four bytes, so up to 1024 bytes of the title are read. A
            // title stored under another type than STRING comes back with no bytes and matches no
            // real title.
            auto* reply = xcb_get_property_reply(
                connection_,
                xcb_get_property(connection_, 0, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256),
                nullptr);
            // A window may be closed between reading the list and asking for its title; it is
            // passed over then.
            if (!reply) continue;
            // The property has no terminating zero, so its length must be passed. The bytes are
            // copied, which is why the reply can be freed before the comparison.
            const QByteArray name(static_cast<const char*>(xcb_get_property_value(reply)),
                                  xcb_get_property_value_length(reply));
            std::free(reply);
            if (name == title) return id;
        }
        return 0;
    }
    QRect frameOf(std::uint32_t window) {
        auto* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        // The position in the geometry reply is relative to the parent, and a window manager may
        // have put the window inside a frame of its own. Translating the point 0, 0 to the root
        // gives the place on the screen.
        auto* origin = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
        // Stays a null rectangle when either request fails. Its top is 0 and not 30, so a caller
        // that polls for the dock's lower edge simply tries again.
        QRect frame;
        if (geometry && origin)
            frame = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        // Either pointer may be null here, which free accepts.
        std::free(geometry);
        std::free(origin);
        return frame;
    }
    // True when `window` stacks above the dock.
    bool isAboveTheDock(std::uint32_t window) {
        // The list runs from bottom to top, so searching on from the dock finds just what lies
        // above it: [dock, panel] gives true, [panel, dock] false. A dock missing from the list
        // also gives false.
        const auto stacking = rootProperty("_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
        const auto dock = std::find(stacking.begin(), stacking.end(), window_);
        return dock != stacking.end() && std::find(dock, stacking.end(), window) != stacking.end();
    }
    // From now on, the stacking changes are counted.
    void watchStacking() {
        // Call this before the action to be observed, since the server does not report earlier
        // changes. The mask belongs to this connection and leaves the window manager's own
        // selection on the root untouched.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    int stackingChanges() {
        const xcb_atom_t stacking = atom("_NET_CLIENT_LIST_STACKING");
        // Takes whatever has arrived without blocking and adds it to the running total, so
        // repeated calls from a wait loop neither lose a change nor count it twice.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            // The mask drops the top bit, which marks events sent by another client. The type is
            // tested first because the atom field has a meaning only in a property event.
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && change->atom == stacking)
                ++stackingChanges_;
            std::free(event);
        }
        return stackingChanges_;
    }
    // What a click on a desktop panel ends in: the panel asks to be on top, as such panels do.
    void raise() {
        // Zeroed first, so that the fields left alone have a defined value; the sibling in
        // data32[1] is then 0, which asks for a place above all and not above one given window.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window_;
        event.type = atom("_NET_RESTACK_WINDOW");
        event.data.data32[0] = 2;  // from a pager or panel: always honoured
        event.data.data32[2] = XCB_STACK_MODE_ABOVE;
        // Requests to a window manager go to the root window with these two masks: the manager is
        // the client that selected redirection there, so the event reaches it and not the dock
        // itself.
        xcb_send_event(connection_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }
    std::uint32_t window() const { return window_; }

private:
    xcb_atom_t atom(const char* name) { return X11Requests::internAtom(connection_, name); }
    xcb_connection_t* connection_;
    std::uint32_t root_ = 0;
    std::uint32_t window_ = 0;
    // The total since watchStacking; it is never reset, so a test that raises twice has to compare
    // with the earlier count.
    int stackingChanges_ = 0;
};

// Gives each test a home of its own and two process slots. SetUp fills environment_, a test may
// then change it, and start hands it to the process, so changes must come before start.
class ProgramProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        const QString project = home_.filePath(".claude/projects/-home-dev-harbor");
        ASSERT_TRUE(QDir().mkpath(project));
        // Gives the first indexing a session to find. The copy works on a new home only, as
        // QFile::copy does not overwrite.
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(CORVANE_FIXTURES_DIR "/claude/") + sessionID + ".jsonl",
                        project + '/' + sessionID + ".jsonl"));
        ASSERT_TRUE(QDir().mkpath(home_.filePath("run")));
        // A runtime directory has to be accessible to its owner alone, which mkpath does not
        // ensure.
        QFile::setPermissions(home_.filePath("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // HOME alone would not isolate the program: XDG variables inherited from the user's
        // session would still lead to the real settings and data.
        environment_.insert("HOME", home_.path());
        environment_.insert("XDG_CONFIG_HOME", home_.filePath(".config"));
        environment_.insert("XDG_DATA_HOME", home_.filePath(".local/share"));
        environment_.insert("XDG_CACHE_HOME", home_.filePath(".cache"));
        environment_.insert("XDG_RUNTIME_DIR", home_.filePath("run"));
        // Lets the program start without an X server. The tests that need a real or a missing
        // display take this out again.
        environment_.insert("QT_QPA_PLATFORM", "offscreen");
        // No display for the hot key and no session bus of the user's.
        environment_.remove("DISPLAY");
        environment_.remove("WAYLAND_DISPLAY");
        // Points to a socket that does not exist. With the variable merely removed, a bus library
        // could still look for a bus in its default places.
        environment_.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home_.filePath("no-bus"));
        // Either variable, inherited from the caller, could start the program in another mode than
        // the one under test.
        environment_.remove("CORVANE_TEST_MODE");
        environment_.remove("XCTestConfigurationFilePath");
    }

    void TearDown() override {
        // Usually finds nothing to do; it matters when an ASSERT left a test early. It runs before
        // the members are destroyed, so the home is not removed under a running program.
        for (QProcess* process : {&first_, &second_}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->kill();
            process->waitForFinished();
        }
    }

    QString settingsFile() const { return home_.filePath(".config/Corvane/Corvane Pro.ini"); }
    QString indexFile() const { return home_.filePath(".local/share/Corvane Pro/index.plist"); }

    void completeOnboarding() {
        // Call this before start. The file is written at the latest when this local object is
        // destroyed, and so is there when the program reads it.
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue("hasCompletedOnboarding", true);
    }

    void start(QProcess& process) {
        process.setProcessEnvironment(environment_);
        // The program's messages appear in the test log, while its standard output is kept apart.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(CORVANE_PRO_EXECUTABLE), {});
        // A failed ASSERT leaves this helper only, not the test. A caller that goes on to indexed
        // still fails there, because the process is not running.
        ASSERT_TRUE(process.waitForStarted());
    }

    // The monitor saves its index once its first indexing is done.
    ::testing::AssertionResult indexed(const QProcess& process) const {
        (void)QTest::qWaitFor(
            [&] { return QFile::exists(indexFile()) || process.state() == QProcess::NotRunning; },
            startDeadlineMs);
        // The wait also stops when the program ends, so a crash is reported at once and not after
        // 30 seconds. The process is asked first, since an index may exist although the program
        // has died. Over an index left by an earlier run this returns at once and proves nothing
        // about the new one.
        if (process.state() == QProcess::NotRunning) {
            return ::testing::AssertionFailure() << "the program ended with " << process.exitCode();
        }
        if (!QFile::exists(indexFile())) return ::testing::AssertionFailure() << "no index";
        return ::testing::AssertionSuccess();
    }

    void terminate(QProcess& process) {
        // The process must be running: processId is 0 otherwise, and kill with 0 signals the
        // test's own process group.
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
        ASSERT_TRUE(process.waitForFinished(startDeadlineMs));
        // An unhandled SIGTERM would be reported as CrashExit, so this and the code 0 show that
        // the program caught the signal and closed down by itself.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }

    struct Answer {
        // Stays -1 when the program had to be killed, so the caller's comparison with 0, 1 or 2
        // fails as well.
        int exitCode = -1;
        QString standardOutput;
        QString standardError;
    };

    // Runs the program to its end with these arguments; without a display unless one is given.
    Answer answer(const QStringList& arguments, const QByteArray& display = {}) {
        // A copy, so that neither the removal nor the display carries over to later starts in the
        // same test.
        QProcessEnvironment environment = environment_;
        // With "offscreen" left in place the program would need no display, and the missing one
        // could not be tested.
        environment.remove("QT_QPA_PLATFORM");
        if (!display.isEmpty()) environment.insert("DISPLAY", QString::fromLatin1(display));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(CORVANE_PRO_EXECUTABLE), arguments);
        if (!process.waitForFinished(startDeadlineMs)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the program did not end";
            return {};
        }
        // Qt's own answer to a missing display is to abort, which would show here as a crash.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "it must not abort";
        return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

    // Declared before the processes and therefore destroyed after them.
    QTemporaryDir home_;
    // Begins with the caller's environment, so search paths and the like still work; SetUp then
    // replaces what would lead out of the private home.
    QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
    QProcess first_;
    QProcess second_;
};

TEST_F(ProgramProcessTest, EndsOnSigtermWithTheSessionInItsIndex) {
    start(first_);
    ASSERT_TRUE(indexed(first_));
    terminate(first_);

    // Read after the program has ended, so no save can be under way.
    const auto index = IndexStore::load(indexFile().toStdString());
    ASSERT_TRUE(index.has_value());
    EXPECT_TRUE(std::any_of(index->records.begin(), index->records.end(), [](const auto& record) {
        return record.sessionId == sessionID.toStdString();
    }));
}

TEST_F(ProgramProcessTest, SecondStartHandsOverToTheFirst) {
    completeOnboarding();
    start(first_);
    ASSERT_TRUE(indexed(first_));

    start(second_);
    // The second process ends by itself, without a signal. Both share one home and runtime
    // directory, which is how they can meet.
    ASSERT_TRUE(second_.waitForFinished(startDeadlineMs));
    EXPECT_EQ(second_.exitCode(), 0);
    EXPECT_EQ(first_.state(), QProcess::Running);

    // The reopen opened the main window; its frame is kept when the program ends.
    terminate(first_);
    QSettings settings(settingsFile(), QSettings::IniFormat);
    // The two keys tell which window was open: the main one, and not the onboarding that a new
    // home would otherwise bring.
    EXPECT_TRUE(settings.contains("Corvane.main"));
    EXPECT_FALSE(settings.contains("Corvane.onboarding"));
}

TEST_F(ProgramProcessTest, ThePanelHangsBelowATopPanelAndGoesBackAboveItWhenRaised) {
    // The server is declared first and so goes last: the dock disconnects and the window manager
    // stops before the display disappears.
    testing::XvfbServer xvfb;
    if (xvfb.displayName().isEmpty()) GTEST_SKIP() << xvfb.error().toStdString();
    testing::OpenboxWindowManager openbox(xvfb.displayName());
    if (!openbox.isRunning()) GTEST_SKIP() << openbox.error().toStdString();
    TopDock dock(xvfb.displayName());
    ASSERT_TRUE(dock.isConnected());
    // Waits for the strut to take effect before the program starts, so the panel meets a work area
    // that already begins below the dock.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The property holds x, y, width and height for each desktop; index 1 is the y of the
            // first desktop and changes from 0 to 30. The size is checked first because the
            // property may not be there yet.
            const auto area = dock.rootProperty("_NET_WORKAREA", XCB_ATOM_CARDINAL);
            return area.size() >= 4 && area[1] == TopDock::height;
        },
        10000))
        << "the window manager reserves the dock's strut";

    completeOnboarding();
    environment_.remove("QT_QPA_PLATFORM");
    environment_.insert("DISPLAY", QString::fromLatin1(xvfb.displayName()));
    start(first_);
    std::uint32_t panel = 0;
    // The lambda keeps the id it finds in panel, and 0 means not yet there, so one expression both
    // waits and fetches.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (panel = dock.client("Corvane")) != 0; }, startDeadlineMs));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dock.frameOf(panel).top() == TopDock::height; }, 10000))
        << "at " << dock.frameOf(panel).top();
    // With a dock of 30 pixels the panel must be 28 high.
    EXPECT_EQ(dock.frameOf(panel).height(), TopDock::height - 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dock.isAboveTheDock(panel); }, 10000));

    // The window manager puts the dock on top; the panel goes back above it.
    dock.watchStacking();
    dock.raise();
    // This wait gives the next one its meaning. The panel was above the dock already, so asking at
    // once could succeed before the window manager had done anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dock.stackingChanges() > 0; }, 10000))
        << "the window manager restacked";
    EXPECT_TRUE(QTest::qWaitFor([&] { return dock.isAboveTheDock(panel); }, 10000))
        << "back above the dock after the window manager raised the dock";
    terminate(first_);
}

// A Claude Code line of the agent's own format, stamped `at` (now unless told).
QByteArray claudeLine(const QString& type, const QString& cwd, const QString& session,
                      const QDateTime& at = QDateTime::currentDateTimeUtc()) {
    // Always in UTC with milliseconds. It is both the line's timestamp and part of the assistant
    // message's id, so lines stamped at different times get different ids.
    const QString now = at.toUTC().toString(Qt::ISODateWithMs);
    // A complete JSON object, since it is inserted below without quotes. Any type other than
    // "user" gets the assistant's form, whose stop reason says that the turn has ended.
    const QString message =
        type == u"user" ? QStringLiteral(R"({"role":"user","content":"Ship it"})")
                        : QStringLiteral(R"({"id":"m-%1","role":"assistant","model":)"
                                         R"("claude-opus-4-6","content":[{"type":"text",)"
                                         R"("text":"Shipped."}],"stop_reason":"end_turn",)"
                                         R"("usage":{"input_tokens":10,"output_tokens":5}})")
                              .arg(now);
    // All five values go in with one call, which replaces the markers in a single pass. With
    // chained calls a percent sign and digit inside a path could be taken for a marker.
    return QStringLiteral(R"({"type":"%1","isSidechain":false,"cwd":"%2","sessionId":"%3",)"
                          R"("timestamp":"%4","message":%5})")
               .arg(type, cwd, session, now, message)
               .toUtf8() +
           '\n';
}

void append(const QString& path, const QByteArray& lines) {
    // Append creates the file if needed but not its folder, so callers make the path first. The
    // file closes on return, which puts the lines on disk before the test goes on.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(lines);
}

TEST_F(ProgramProcessTest, ASessionThatEndedStaysFinishedAcrossARestartUntilItsLogGrows) {
    // Bus and notification server outlive both starts, so the count at the end covers the two runs
    // together.
    testing::PrivateSessionBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << bus.error().toStdString();
    testing::FakeNotificationServer notifications;
    ASSERT_TRUE(notifications.serveOn(bus.connect("notifications")));
    environment_.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    completeOnboarding();

    // An agent at work in its project: a process named like it, and its log, both of now.
    const QString project = home_.filePath("work/shipyard");
    const QString agent = home_.filePath("bin/claude");
    ASSERT_TRUE(QDir().mkpath(project) && QDir().mkpath(home_.filePath("bin")));
    // A copy of sleep under the name "claude" gives a harmless process with the agent's name. Its
    // working directory, set below, is the same path as the cwd in the log, which links the two.
    ASSERT_TRUE(QFile::copy("/bin/sleep", agent));
    QProcess agentProcess;
    agentProcess.setWorkingDirectory(project);
    // Ten minutes is longer than the waits up to the kill, so the process exits when the test says
    // so and not before.
    agentProcess.start(agent, {"600"});
    ASSERT_TRUE(agentProcess.waitForStarted());
    const QString session = QStringLiteral("7b2c4e6a-1d3f-4b5a-9c8e-2f4a6b8c0d1e");
    const QString log = home_.filePath(".claude/projects/-work-shipyard/") + session + ".jsonl";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(log).path()));
    append(log, claudeLine("user", project, session) + claudeLine("assistant", project, session));

    // Seen alive at the first indexing, then its process exits: done, notified, summarised.
    start(first_);
    ASSERT_TRUE(indexed(first_));
    agentProcess.kill();
    agentProcess.waitForFinished();
    // Exactly one, and as an ASSERT, because the next line reads the first element.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications.notifications.size() == 1; }, 40000));
    EXPECT_EQ(notifications.notifications[0].summary, "shipyard finished");
    const QString summaries = home_.filePath("Documents");
    QString summary;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Searches the subfolders too and takes the first Markdown file, so the test does not
            // depend on how the summary is named or filed.
            QDirIterator found(summaries, {"*.md"}, QDir::Files, QDirIterator::Subdirectories);
            if (found.hasNext()) summary = found.next();
            return !summary.isEmpty();
        },
        10000));
    // The program ends before the summary is read, so the bytes and the time kept here are final
    // for this run.
    terminate(first_);
    const QByteArray written = [&] {
        QFile file(summary);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QDateTime writtenAt = QFileInfo(summary).lastModified();

    // Loads the file on each call because the running program replaces it. An unreadable index and
    // a missing session both give nullopt, which suits a wait loop: it just asks again.
    const auto recordOf = [&](const QString& id) -> std::optional<SessionRecord> {
        const auto index = IndexStore::load(indexFile().toStdString());
        if (!index) return std::nullopt;
        for (const SessionRecord& record : index->records)
            if (record.sessionId == id.toStdString()) return record;
        return std::nullopt;
    };

    // An unchanged index is not written again, so the end of the next first indexing is shown by
    // a log it has not seen yet: an older session, long idle, stored in the save that ends it.
    const QString other = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    const QString otherProject = home_.filePath("work/harbour");
    const QString otherLog = home_.filePath(".claude/projects/-work-harbour/") + other + ".jsonl";
    ASSERT_TRUE(QDir().mkpath(otherProject) && QDir().mkpath(QFileInfo(otherLog).path()));
    const QDateTime longAgo = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600);
    append(otherLog, claudeLine("user", otherProject, other, longAgo) +
                         claudeLine("assistant", otherProject, other, longAgo));
    {
        // Sets the time after the lines are written, as writing would move it to now. ReadWrite
        // keeps the content, where WriteOnly alone would empty the file, and the block closes it
        // before the program starts.
        QFile file(otherLog);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) &&
                    file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }
    // Without this the wait after the restart could be met by the old index and would prove
    // nothing.
    ASSERT_FALSE(recordOf(other).has_value());

    // Started again over the same index: finished at once, as it ended.
    start(second_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recordOf(other).has_value(); }, startDeadlineMs))
        << "the save after the first indexing";
    auto record = recordOf(session);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->lastKnownStatus, SessionStatus::done);
    ASSERT_TRUE(record->finish.has_value());
    EXPECT_EQ(record->finish->reason, FinishReason::processExited);
    EXPECT_EQ(record->finish->detail, "Agent exited");

    // A new line: the session runs again (seen in the next save).
    const QDateTime savedAtStart = QFileInfo(indexFile()).lastModified();
    // A user line without an answer leaves a turn open, which is why an active status is expected
    // below.
    append(log, claudeLine("user", project, session));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFileInfo(indexFile()).lastModified() != savedAtStart; }, 40000));
    terminate(second_);
    record = recordOf(session);
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(record->lastKnownStatus && isActive(*record->lastKnownStatus));
    // The status alone would not do: the stored finish has to be cleared too, or the record would
    // say both running and ended.
    EXPECT_EQ(record->finish, std::nullopt);

    EXPECT_EQ(notifications.notifications.size(), 1u) << "no second notification";
    QFile file(summary);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Content and time are both compared, since a rewrite with the same bytes would pass the first
    // check alone.
    EXPECT_EQ(file.readAll(), written);
    EXPECT_EQ(QFileInfo(summary).lastModified(), writtenAt) << "the summary was not written again";
}

TEST_F(ProgramProcessTest, HelpVersionAndUnknownOptionsAnswerWithOrWithoutADisplay) {
    testing::XvfbServer xvfb;
    // The empty name stands for no display and comes first. Where no X server can be started, that
    // pass still runs and the test is not skipped.
    QList<QByteArray> displays{QByteArray()};
    if (!xvfb.displayName().isEmpty()) displays << xvfb.displayName();
    for (const QByteArray& display : displays) {
        const std::string where =
            display.isEmpty() ? "no display" : "display " + display.toStdString();
        for (const char* flag : {"--help", "-h"}) {
            // The exact start of the text is compared here, and each option by its presence, so
            // descriptions may change without breaking the test.
            const Answer help = answer({flag}, display);
            EXPECT_EQ(help.exitCode, 0) << flag << ", " << where;
            EXPECT_TRUE(help.standardOutput.startsWith("Usage: corvane-pro [option]\n")) << where;
            for (const char* mode : {"--test-mode", "--test-report <file>", "--exit-when-done",
                                     "--screenshots <folder>", "--captures <folder>", "--version"})
                EXPECT_TRUE(help.standardOutput.contains(mode)) << mode << ", " << where;
            EXPECT_EQ(help.standardError, "") << where;
        }

        const Answer version = answer({"--version"}, display);
        EXPECT_EQ(version.exitCode, 0) << where;
        EXPECT_EQ(version.standardOutput, "Corvane Pro 1.0.0\n") << where;
        EXPECT_EQ(version.standardError, "") << where;

        for (const char* unknown : {"--frobnicate", "-x", "--test-modes"}) {
            // A valid flag stands in front to show that it does not let the unknown one through.
            // "--test-modes" shows that a known flag with something added is not accepted.
            const Answer wrong = answer({"--test-mode", unknown}, display);
            EXPECT_EQ(wrong.exitCode, 2) << unknown << ", " << where;
            EXPECT_EQ(wrong.standardOutput, "") << where;
            EXPECT_EQ(wrong.standardError, QStringLiteral("corvane-pro: unknown option '%1'\n"
                                                          "Try 'corvane-pro --help'.\n")
                                               .arg(unknown))
                << where;
        }
    }
    // Neither the instance in the support folder nor the index was touched.
    EXPECT_FALSE(QFile::exists(indexFile()));
}

TEST_F(ProgramProcessTest, WithoutADisplayAModeThatShowsWindowsSaysSoAndEnds) {
    // A normal start, the test mode and an explicitly chosen X platform: each passes the check for
    // unknown options and then fails for want of a display.
    for (const QStringList& arguments :
         {QStringList{}, QStringList{"--test-mode"}, QStringList{"-platform", "xcb"}}) {
        const Answer started = answer(arguments);
        // Status 1 is a failed start and 2 an unknown option, so the number also shows which check
        // ended the program.
        EXPECT_EQ(started.exitCode, 1) << arguments.join(' ').toStdString();
        EXPECT_EQ(started.standardError,
                  "Corvane Pro needs a graphical desktop: no X display could be opened.\n");
    }
    // Qt's own options are no unknown options: with an unreachable display it is the same line.
    const Answer elsewhere = answer({"-display", ":997"});
    EXPECT_EQ(elsewhere.exitCode, 1);
    EXPECT_EQ(elsewhere.standardError,
              "Corvane Pro needs a graphical desktop: no X display could be opened.\n");
}

}  // namespace
}  // namespace corvane
