/*
 * Follows a jump from an agent session to the tab or window it runs in, over a fake process table,
 * desktop, command runner and file manager. The search climbs from the agent's process to the
 * nearest ancestor with a window, tries to select the tab through tmux, kitty or WezTerm, then
 * matches window titles, and otherwise brings the host's front window forward. Without a host it
 * tries a remembered application, then the known ones by title, and last reveals the project
 * folder. Tests arrange the fakes first, jump, and then read the outcome and what the fakes
 * recorded.
 */
#include "CorvanePro/Services/Jump/JumpEngine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <unordered_map>

#include "CorvanePro/Services/Jump/KnownApplications.h"
#include "tests/CorvanePro/Support/FakeJumpDesktop.h"
#include "tests/CorvanePro/Support/QtPrinters.h"

namespace corvane {
namespace {

using testing::FakeJumpDesktop;
using testing::FakeProcess;
using Kind = JumpOutcome::Kind;

constexpr std::int32_t agentPid = 500;
constexpr std::int32_t shellPid = 400;
constexpr std::int32_t terminalPid = 300;
// Not an ancestor of the agent, so its windows must not be taken for the host's.
constexpr std::int32_t editorPid = 310;

DesktopWindow window(std::uint32_t id, std::int32_t pid, QString title, QString wmClass,
                     QString name, QString desktopId = {}) {
    DesktopWindow w;
    w.id = id;
    w.pid = pid;
    w.title = std::move(title);
    // Has to come before the next line, which moves wmClass away.
    w.wmInstance = wmClass.toLower();
    w.wmClass = std::move(wmClass);
    w.desktopId = std::move(desktopId);
    w.applicationName = std::move(name);
    return w;
}

SessionSnapshot session(std::string projectName, std::string title,
                        std::optional<std::string> projectPath = std::nullopt) {
    SessionSnapshot s;
    s.id = "claude:abc";
    s.projectName = std::move(projectName);
    s.title = std::move(title);
    s.projectPath = std::move(projectPath);
    return s;
}

// The start time keeps its default, Date(1000). It has to agree with the one in agent(), or the
// jump takes the two for different processes.
FakeProcess process(std::int32_t parent, std::optional<QString> tty = std::nullopt) {
    FakeProcess p;
    p.parent = parent;
    p.tty = std::move(tty);
    return p;
}

// Describes the same process as the table entry for agentPid. Passing no tty leaves the tmux pane
// to be found by other means.
AgentProcess agent(std::optional<std::string> tty = "/dev/pts/4") {
    AgentProcess p;
    p.pid = agentPid;
    p.parentPID = shellPid;
    p.startedAt = Date(1000);
    p.ttyName = std::move(tty);
    return p;
}

class JumpEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // terminal 300 -> shell 400 -> agent 500
        fake_.processes->processes[agentPid] = process(shellPid, "/dev/pts/4");
        fake_.processes->processes[shellPid] = process(terminalPid, "/dev/pts/4");
        // A parent of 1 ends the chain, so the terminal is the last ancestor that could own a
        // window.
        fake_.processes->processes[terminalPid] = process(1);
        fake_.processes->processes[editorPid] = process(1);
    }

    void addTerminalWindows() {
        // The list runs from front to back, so 11 is the front window. Only the title of 12
        // contains "widget", so the raised id tells a title match from a plain activation.
        fake_.desktop->windowList = {
            window(11, terminalPid, "notes", "Gnome-terminal", "Terminal", "org.gnome.Terminal"),
            window(12, terminalPid, "dev@host: ~/code/widget", "Gnome-terminal", "Terminal",
                   "org.gnome.Terminal"),
        };
    }

    // Puts the agent inside the tmux server `socket`, whose pane %2 runs on `paneTty`.
    void runAgentInTmux(const QString& paneTty) {
        QProcessEnvironment environment;
        // tmux sets this to the socket path, the server's pid and the session number, separated by
        // commas. Just the path is needed to address the server.
        environment.insert("TMUX", "/tmp/tmux-1000/default,4242,0");
        environment.insert("TMUX_PANE", "%2");
        fake_.processes->processes[agentPid].environment = environment;
        fake_.commands->answer = [paneTty](
                                     const QString& program,
                                     const QStringList& arguments) -> std::optional<QByteArray> {
            // No value means the command failed, as for a program that is not there.
            if (program != "tmux") return std::nullopt;
            if (arguments.contains("list-panes")) {
                // The strings are joined with + and not filled in with arg, so %1 and %2 stay as
                // literal pane ids.
                return ("%1 /dev/pts/9\n%2 " + paneTty + "\n").toUtf8();
            }
            // An empty reply still counts as success, which the select commands need.
            return QByteArray();
        };
    }

    JumpOutcome jump(const SessionSnapshot& s, const std::optional<AgentProcess>& process,
                     const std::optional<QString>& remembered = std::nullopt) {
        // The last argument is the identifier of a host found earlier, for sessions whose process
        // has gone.
        return fake_.engine()->jump(s, process, remembered);
    }

    FakeJumpDesktop fake_;
};

// The flag of opened adds a hint to the message, while that of revealedFolder leaves the wording
// as it is.
TEST(JumpOutcome, MessagesNameTheApplication) {
    const struct {
        JumpOutcome outcome;
        QString message;
    } cases[] = {
        {JumpOutcome::switchedTab("Terminal"), "Switched to the Terminal tab"},
        {JumpOutcome::broughtWindow("Code"), "Brought the Code window forward"},
        {JumpOutcome::opened("Konsole", false), "Opened Konsole"},
        {JumpOutcome::opened("Konsole", true),
         "Opened Konsole. Use an X11 desktop with an EWMH window manager to jump to the exact "
         "window."},
        {JumpOutcome::revealedFolder(true),
         "No open window found, so the project folder is shown in the file manager"},
        {JumpOutcome::revealedFolder(false),
         "No open window found, so the project folder is shown in the file manager"},
        {JumpOutcome::notFound(), "Could not find where this session runs"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.outcome.message(), c.message);
    EXPECT_FALSE(JumpOutcome::switchedTab("x").needsAccessibility);
    EXPECT_FALSE(JumpOutcome::broughtWindow("x").needsAccessibility);
    EXPECT_FALSE(JumpOutcome::notFound().needsAccessibility);
}

// The positions matter because the search without a host goes through this table in order, and the
// first application with a matching window wins.
TEST(KnownApplications, FourteenInTheirOrder) {
    ASSERT_EQ(KnownApplications::identifiers.size(), 14u);
    EXPECT_EQ(KnownApplications::identifiers[1], KnownApplications::gnomeTerminal);
    EXPECT_EQ(KnownApplications::identifiers[2], KnownApplications::konsole);
    EXPECT_EQ(KnownApplications::identifiers[6], KnownApplications::wezTerm);
    EXPECT_EQ(KnownApplications::identifiers[7], KnownApplications::kitty);
    EXPECT_EQ(KnownApplications::identifiers[8], QLatin1StringView("code"));
}

TEST(JumpEngine, WindowTitleNeedles) {
    // The engine shortens paths below the home folder to "~", so the test has to work from the
    // same home.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/root";
    const struct {
        SessionSnapshot snapshot;
        QStringList needles;
    } cases[] = {
        {session("widget", "Fix the parser", home + "/code/widget"),
         {"Fix the parser", "widget", "~/code/widget"}},
        {session("widget", "widget"), {"widget"}},
        {session("ab", "x", "/srv/ab"), {"/srv/ab"}},
        {session("widget", "  "), {"widget"}},
        {session("widget", "Refactor the incremental reader so that cursors survive renames"),
         {"Refactor the incremental reader so that", "widget"}},
        {session("widget", "Title with an … inside"), {"Title with an  inside", "widget"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JumpEngine::windowTitleNeedles(c.snapshot), c.needles) << c.snapshot.title;
    }
}

TEST_F(JumpEngineTest, HostIsTheNearestAncestorWithAWindow) {
    addTerminalWindows();
    // The agent's own window and a window without a process say nothing about its host.
    fake_.desktop->windowList.push_back(window(13, agentPid, "agent", "Agent", "Agent"));
    fake_.desktop->windowList.push_back(window(14, 0, "widget", "Stray", "Stray"));

    const auto host = fake_.engine()->hostApplication({agentPid, Date(1000)});
    ASSERT_TRUE(host);
    // The climb goes 500, 400, 300. The shell owns no window, so the terminal is the first
    // ancestor that qualifies.
    EXPECT_EQ(host->pid, terminalPid);
    EXPECT_EQ(host->identifier, "org.gnome.Terminal");
    EXPECT_EQ(host->displayName(), "Terminal");
    // A single entry shows that the ancestors were read once, with an upper limit of 24 steps.
    EXPECT_EQ(fake_.processes->ancestorLimits, std::vector<int>{24});
}

TEST_F(JumpEngineTest, ThisProgramIsNoHostAndTheSearchGoesOnUpwards) {
    // Puts process 350 between shell and terminal, so the chain is 500, 400, 350, 300. Its window
    // is nearer but belongs to this program, so the search must pass over it.
    fake_.processes->processes[shellPid].parent = 350;
    fake_.processes->processes[350] = process(terminalPid);
    addTerminalWindows();
    fake_.desktop->windowList.push_back(
        window(20, 350, "Corvane Pro", "corvane-pro", "Corvane Pro"));

    // A key without a start time is not compared with the start of the running process.
    const auto host = fake_.engine()->hostApplication({agentPid, std::nullopt});
    ASSERT_TRUE(host);
    EXPECT_EQ(host->pid, terminalPid);
}

TEST_F(JumpEngineTest, NoHostWithoutAWindowedAncestor) {
    // The title would match the project, but the owner is outside the agent's chain. Finding a
    // host goes by ancestry, not by title.
    fake_.desktop->windowList = {window(11, editorPid, "widget", "Code", "Code")};
    EXPECT_FALSE(fake_.engine()->hostApplication({agentPid, std::nullopt}));
    // A pid of 0 stands for no process and finds no host.
    EXPECT_FALSE(fake_.engine()->hostApplication({0, std::nullopt}));
}

TEST_F(JumpEngineTest, AKeyOfAnEarlierProcessUnderTheSamePidFindsNoHost) {
    addTerminalWindows();
    const auto engine = fake_.engine();
    const auto now = engine->processKey(agentPid);
    ASSERT_TRUE(now);
    EXPECT_EQ(*now, (HostProcessKey{agentPid, Date(1000)}));
    EXPECT_TRUE(engine->hostApplication(*now));

    // The agent exited and another process got its pid.
    fake_.processes->processes[agentPid].started = Date(2000);
    EXPECT_FALSE(engine->hostApplication(*now));
    EXPECT_TRUE(engine->hostApplication(*engine->processKey(agentPid)));

    fake_.processes->processes.erase(agentPid);
    EXPECT_FALSE(engine->hostApplication(*now));
    // A process that is gone has no key either.
    EXPECT_FALSE(engine->processKey(agentPid));
}

// Hash and equality must both take in the start time, or a cached host would be handed to a later
// process with the same pid. A key with an unknown start is a third key, equal to neither of
// these.
TEST(HostProcessKey, TellsProcessesUnderOnePidApart) {
    std::unordered_map<HostProcessKey, QString> cache;
    cache[{77, Date(1000)}] = "org.gnome.Terminal";
    cache[{77, Date(2000)}] = "";
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.at({77, Date(1000)}), "org.gnome.Terminal");
    EXPECT_FALSE(cache.contains({77, std::nullopt}));
    AgentProcess process;
    process.pid = 77;
    process.startedAt = Date(2000);
    EXPECT_EQ(HostProcessKey::of(process), (HostProcessKey{77, Date(2000)}));
}

TEST_F(JumpEngineTest, AgentInTmuxSwitchesToItsPaneByTty) {
    addTerminalWindows();
    // Pane %2 runs on the same device as the agent, so it is picked by tty.
    runAgentInTmux("/dev/pts/4");

    const JumpOutcome outcome = jump(session("widget", "Fix the parser"), agent());
    EXPECT_EQ(outcome, JumpOutcome::switchedTab("Terminal"));
    EXPECT_EQ(outcome.message(), "Switched to the Terminal tab");

    const auto calls = fake_.commands->calls();
    ASSERT_EQ(calls.size(), 3u);
    const QStringList server{"-S", "/tmp/tmux-1000/default"};
    // Three calls in a fixed order: list the panes, select the window that holds the pane, then
    // the pane itself. Each names the server's socket, so another tmux server is not touched.
    EXPECT_EQ(calls[0].arguments,
              (server + QStringList{"list-panes", "-a", "-F", "#{pane_id} #{pane_tty}"}));
    EXPECT_EQ(calls[1].arguments, (server + QStringList{"select-window", "-t", "%2"}));
    EXPECT_EQ(calls[2].arguments, (server + QStringList{"select-pane", "-t", "%2"}));
    // The terminal comes forward with its front window.
    EXPECT_EQ(fake_.desktop->raised(), std::vector<std::uint32_t>{11});
}

TEST_F(JumpEngineTest, TmuxPaneNamedByTheEnvironmentWhenNoTtyMatches) {
    addTerminalWindows();
    // The listed device is another one and the agent has no tty, so only TMUX_PANE can still name
    // the pane.
    runAgentInTmux("/dev/pts/7");
    EXPECT_EQ(jump(session("widget", ""), agent(std::nullopt)).kind, Kind::switchedTab);
    EXPECT_EQ(fake_.commands->calls().back().arguments.back(), "%2");
}

TEST_F(JumpEngineTest, NoTabWithTheDeviceFallsBackToTheTitleSearch) {
    addTerminalWindows();
    // Not inside tmux, and the terminal has no remote control.
    const JumpOutcome outcome = jump(session("widget", "Fix the parser"), agent());
    // "Fix the parser" is in no title, so the next needle, "widget", decides and finds window 12
    // behind the front window.
    EXPECT_EQ(outcome, JumpOutcome::broughtWindow("Terminal"));
    EXPECT_TRUE(fake_.commands->calls().empty());
    EXPECT_EQ(fake_.desktop->raised(), std::vector<std::uint32_t>{12});
}

TEST_F(JumpEngineTest, HostTmuxServerDetachedFromItsTerminalIsFoundThroughItsClient) {
    // agent 500 -> tmux server 450 (a child of init); the client 460 runs in the terminal.
    fake_.processes->processes[agentPid].parent = 450;
    fake_.processes->processes[450] = process(1);
    fake_.processes->processes[460] = process(shellPid);
    addTerminalWindows();
    runAgentInTmux("/dev/pts/4");
    // The earlier reply function is kept and wrapped, so pane listings work as before and just the
    // client query is added.
    auto listPanes = fake_.commands->answer;
    fake_.commands->answer = [listPanes](const QString& program, const QStringList& arguments) {
        if (arguments.contains("list-clients")) return std::optional<QByteArray>("460\n");
        return listPanes(program, arguments);
    };

    const auto host = fake_.engine()->hostApplication({agentPid, std::nullopt});
    ASSERT_TRUE(host);
    EXPECT_EQ(host->pid, terminalPid);
    // The last command asks for the clients that show the agent's pane and prints their pids, from
    // which the climb starts again.
    EXPECT_EQ(fake_.commands->calls().back().arguments,
              (QStringList{"-S", "/tmp/tmux-1000/default", "list-clients", "-t", "%2", "-F",
                           "#{client_pid}"}));
}

TEST_F(JumpEngineTest, HostFoundTrustedNoTitleMatches) {
    addTerminalWindows();
    // Neither "Other work" nor "gadget" is in a title, so the host is only activated and its front
    // window raised.
    const JumpOutcome outcome = jump(session("gadget", "Other work"), agent());
    EXPECT_EQ(outcome, JumpOutcome::opened("Terminal", false));
    EXPECT_EQ(outcome.message(), "Opened Terminal");
    EXPECT_EQ(fake_.desktop->raised(), std::vector<std::uint32_t>{11});
}

TEST_F(JumpEngineTest, HostFoundNotTrusted) {
    addTerminalWindows();
    // Without trust, windows are not chosen by title: window 12 would match "widget", yet the
    // outcome is a plain opening with the hint.
    fake_.desktop->trusted = false;
    const JumpOutcome outcome = jump(session("widget", "Fix the parser"), agent());
    EXPECT_EQ(outcome, JumpOutcome::opened("Terminal", true));
    EXPECT_EQ(outcome.message(),
              "Opened Terminal. Use an X11 desktop with an EWMH window manager to jump to the "
              "exact window.");
}

TEST_F(JumpEngineTest, EarlierNeedleWinsOverTheFrontWindow) {
    fake_.desktop->windowList = {
        window(11, terminalPid, "~/code/widget", "Konsole", "Konsole", "org.kde.konsole"),
        window(12, terminalPid, "Fix the parser", "Konsole", "Konsole", "org.kde.konsole"),
    };
    fake_.desktop->windowList[1].minimized = true;
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/root";
    // The title needle comes before the path needle and ignores case, so it finds window 12. The
    // path would match window 11 in front, so needles must be tried one by one over the whole
    // list, not windows one by one.
    EXPECT_EQ(jump(session("gadget", "fix THE parser", home + "/code/widget"), agent()),
              JumpOutcome::broughtWindow("Konsole"));
    // A minimized window is restored as well as raised.
    EXPECT_EQ(fake_.desktop->unminimized(), std::vector<std::uint32_t>{12});
    EXPECT_EQ(fake_.desktop->raised(), std::vector<std::uint32_t>{12});
}

TEST_F(JumpEngineTest, WithoutProcessTheSnapshotsProcessIdIsUsed) {
    addTerminalWindows();
    SessionSnapshot s = session("widget", "");
    // The snapshot carries a pid but no start time or tty. That is enough to find the host and
    // match titles.
    s.processID = agentPid;
    EXPECT_EQ(jump(s, std::nullopt), JumpOutcome::broughtWindow("Terminal"));
    // Without a process there is no tab to select.
    EXPECT_TRUE(fake_.commands->calls().empty());
}

TEST_F(JumpEngineTest, ProcessOfAnotherStartUnderTheSamePidIsNotFollowed) {
    addTerminalWindows();
    AgentProcess stale = agent();
    stale.startedAt = Date(999);
    // "gadget" is in no title on purpose. With "widget" the search through known applications
    // would still find window 12 and hide the refusal.
    EXPECT_EQ(jump(session("gadget", ""), stale).kind, Kind::notFound);
    EXPECT_TRUE(fake_.desktop->raised().empty());
}

TEST_F(JumpEngineTest, RememberedHostWhenTheProcessHasGone) {
    fake_.desktop->windowList = {
        window(30, 320, "gadget", "Alacritty", "Alacritty"),
        window(31, 330, "work: widget", "konsole", "Konsole", "org.kde.konsole"),
    };
    // No process leads anywhere here, so the remembered identifier picks the Konsole window, and
    // the title still has to match.
    EXPECT_EQ(jump(session("widget", ""), std::nullopt, QString("org.kde.konsole")),
              JumpOutcome::broughtWindow("Konsole"));
    EXPECT_EQ(fake_.desktop->raised(), std::vector<std::uint32_t>{31});
}

TEST_F(JumpEngineTest, KnownApplicationsAreSearchedInTableOrder) {
    // Code is in front, but GNOME Terminal comes first in the table.
    fake_.desktop->windowList = {
        window(40, editorPid, "widget - Visual Studio Code", "Code", "Code"),
        window(41, 320, "widget", "Gnome-terminal", "Terminal", "org.gnome.Terminal"),
    };
    // The table position outweighs the stacking order. Both titles contain "widget", so the titles
    // do not decide it.
    EXPECT_EQ(jump(session("widget", ""), std::nullopt), JumpOutcome::broughtWindow("Terminal"));

    fake_.desktop->windowList.pop_back();
    // With the terminal window gone, Code is found. It has no desktop id, so it is recognised by
    // its window class, whatever the case.
    EXPECT_EQ(jump(session("widget", ""), std::nullopt), JumpOutcome::broughtWindow("Code"));
    // The record covers both jumps: 41 from the first, then 40.
    EXPECT_EQ(fake_.desktop->raised(), (std::vector<std::uint32_t>{41, 40}));
}

TEST_F(JumpEngineTest, AnApplicationWithoutANameIsCalledApp) {
    addTerminalWindows();
    // The fallback word has to appear in the message of each outcome that names an application, so
    // the test produces all three of them.
    for (DesktopWindow& w : fake_.desktop->windowList) w.applicationName.clear();
    EXPECT_EQ(jump(session("widget", ""), agent()).message(), "Brought the app window forward");
    EXPECT_EQ(jump(session("gadget", ""), agent()).message(), "Opened app");
    runAgentInTmux("/dev/pts/4");
    EXPECT_EQ(jump(session("widget", ""), agent()).message(), "Switched to the app tab");

    // Removing the processes sends the next jump through the known applications, which must use
    // the same fallback word.
    fake_.processes->processes.clear();
    fake_.desktop->windowList = {window(40, editorPid, "widget", "Code", "")};
    EXPECT_EQ(jump(session("widget", ""), std::nullopt).message(),
              "Brought the app window forward");
}

TEST_F(JumpEngineTest, NothingFoundRevealsAnExistingProjectFolder) {
    // A real folder is needed, because a path that does not exist is not revealed.
    QTemporaryDir project;
    const SessionSnapshot s = session("widget", "", project.path().toStdString());
    fake_.desktop->trusted = false;
    // The flag is the opposite of trust: true when the desktop is not trusted, false when it is.
    // The folder is revealed both times.
    EXPECT_EQ(jump(s, std::nullopt), JumpOutcome::revealedFolder(true));
    fake_.desktop->trusted = true;
    EXPECT_EQ(jump(s, std::nullopt), JumpOutcome::revealedFolder(false));
    EXPECT_EQ(fake_.files->revealed(), (QStringList{project.path(), project.path()}));
}

TEST_F(JumpEngineTest, AFolderNothingCouldShowIsNotFound) {
    QTemporaryDir project;
    // The file manager reports failure, so the outcome must not claim that a folder is shown.
    fake_.files->answers = false;
    const JumpOutcome outcome =
        jump(session("widget", "", project.path().toStdString()), std::nullopt);
    EXPECT_EQ(outcome, JumpOutcome::notFound());
    EXPECT_FALSE(outcome.message().isEmpty());
}

TEST_F(JumpEngineTest, OnlyAbsoluteExistingProjectPathsAreRevealed) {
    // "." exists relative to this program's folder, which is not the project's.
    for (const char* path : {".", "tests", "/no/such/folder/for/corvane"}) {
        EXPECT_EQ(jump(session("widget", "", path), std::nullopt), JumpOutcome::notFound()) << path;
    }
    EXPECT_EQ(jump(session("widget", ""), std::nullopt), JumpOutcome::notFound());
    EXPECT_TRUE(fake_.files->revealed().isEmpty());
}

TEST_F(JumpEngineTest, KittyWindowFocusedThroughItsSocket) {
    fake_.desktop->windowList = {window(50, terminalPid, "zsh", "kitty", "kitty")};
    QProcessEnvironment environment;
    environment.insert("KITTY_LISTEN_ON", "unix:/tmp/kitty-300");
    environment.insert("KITTY_WINDOW_ID", "7");
    fake_.processes->processes[agentPid].environment = environment;
    // An empty reply means the command succeeded, so the jump stops at the tab.
    fake_.commands->answer = [](const QString&, const QStringList&) {
        return std::optional<QByteArray>("");
    };

    EXPECT_EQ(jump(session("widget", ""), agent()), JumpOutcome::switchedTab("kitty"));
    ASSERT_EQ(fake_.commands->calls().size(), 1u);
    EXPECT_EQ(fake_.commands->calls()[0].program, "kitty");
    // The socket from the agent's environment addresses the right kitty instance, and the id
    // selects the window in which the agent runs.
    EXPECT_EQ(fake_.commands->calls()[0].arguments,
              (QStringList{"@", "--to=unix:/tmp/kitty-300", "focus-window", "--match", "id:7"}));

    // A window id that is no number is not passed on; the agent's pid matches instead.
    environment.insert("KITTY_WINDOW_ID", "7 --help");
    // The process entry holds its own copy of the environment, so the changed value has to be
    // assigned again.
    fake_.processes->processes[agentPid].environment = environment;
    jump(session("widget", ""), agent());
    EXPECT_EQ(fake_.commands->calls().back().arguments.back(), "pid:500");
}

TEST_F(JumpEngineTest, WezTermPaneActivatedOnItsOwnSocket) {
    fake_.desktop->windowList = {
        window(60, terminalPid, "zsh", "org.wezfurlong.wezterm", "WezTerm")};
    QProcessEnvironment environment;
    environment.insert("WEZTERM_PANE", "3");
    environment.insert("WEZTERM_UNIX_SOCKET", "/run/user/1000/wezterm/gui-sock-300");
    fake_.processes->processes[agentPid].environment = environment;
    fake_.commands->answer = [](const QString&, const QStringList&) {
        return std::optional<QByteArray>("");
    };

    EXPECT_EQ(jump(session("widget", ""), agent()), JumpOutcome::switchedTab("WezTerm"));
    const auto calls = fake_.commands->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].program, "wezterm");
    // The no-auto-start option keeps wezterm from starting a server of its own when none answers.
    EXPECT_EQ(calls[0].arguments,
              (QStringList{"cli", "--no-auto-start", "activate-pane", "--pane-id", "3"}));
    // The socket is handed over in the command's environment and not as an argument. Without it,
    // the command could reach another WezTerm instance.
    EXPECT_EQ(calls[0].environment.value("WEZTERM_UNIX_SOCKET"),
              "/run/user/1000/wezterm/gui-sock-300");
}

TEST_F(JumpEngineTest, TerminalVariablesCountOnlyWhenThatTerminalIsTheHost) {
    addTerminalWindows();
    QProcessEnvironment environment;
    // Such variables are inherited, so they can be present in a terminal started from kitty or
    // WezTerm. The host here is GNOME Terminal, so they are ignored and the title decides.
    environment.insert("KITTY_LISTEN_ON", "unix:/tmp/kitty-300");
    environment.insert("KITTY_WINDOW_ID", "7");
    environment.insert("WEZTERM_PANE", "3");
    fake_.processes->processes[agentPid].environment = environment;
    EXPECT_EQ(jump(session("widget", ""), agent()).kind, Kind::broughtWindow);
    EXPECT_TRUE(fake_.commands->calls().empty());
}

TEST_F(JumpEngineTest, HostileValuesNeverBecomeCommandArguments) {
    addTerminalWindows();
    QProcessEnvironment environment;
    environment.insert("TMUX", "/tmp/tmux-1000/default,4242,0");
    environment.insert("TMUX_PANE", "%2; rm -rf ~");
    fake_.processes->processes[agentPid].environment = environment;
    fake_.commands->answer = [](const QString&, const QStringList&) {
        // A pane id of the wrong form is never selected either.
        return std::optional<QByteArray>("-t /dev/pts/4\n%3$(reboot) /dev/pts/4\n");
    };
    const JumpOutcome outcome =
        jump(session("widget", "$(reboot)"), agent("/dev/pts/4\";$(reboot)"));
    // With no usable pane the jump goes on to the titles, where "widget" finds a window.
    EXPECT_EQ(outcome.kind, Kind::broughtWindow);
    const auto calls = fake_.commands->calls();
    // The listing is the only command run, and its arguments contain nothing from the malformed
    // values.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments, (QStringList{"-S", "/tmp/tmux-1000/default", "list-panes", "-a",
                                               "-F", "#{pane_id} #{pane_tty}"}));
}

TEST_F(JumpEngineTest, MalformedTmuxVariableIsNoTmux) {
    addTerminalWindows();
    // The values fail in turn for being empty, for a relative socket path, for lacking the
    // comma-separated fields, and for starting with a dash instead of a slash.
    for (const char* value : {"", "relative/socket,1,0", "/tmp/sock", "-S,1,0"}) {
        QProcessEnvironment environment;
        environment.insert("TMUX", value);
        environment.insert("TMUX_PANE", "%2");
        fake_.processes->processes[agentPid].environment = environment;
        EXPECT_EQ(jump(session("widget", ""), agent()).kind, Kind::broughtWindow) << value;
    }
    // Checked after the loop, so it covers all four values: no command was run for any of them.
    EXPECT_TRUE(fake_.commands->calls().empty());
}

}  // namespace
}  // namespace corvane
