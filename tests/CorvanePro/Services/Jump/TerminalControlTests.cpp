/*
 * Checks how a process is traced to its tmux pane and how that pane is made current. The TmuxTest
 * cases talk to a real tmux server on a private socket, with two windows of one pane each, and
 * look at the server's own listing before and after. The remaining cases use fakes, to see which
 * commands are sent, or that none is, when the environment is empty or cannot be read.
 */
#include "CorvanePro/Services/Jump/TerminalControl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <memory>

#include "CorvanePro/Services/Jump/ProcProcessTable.h"
#include "CorvanePro/Services/Jump/ProcessCommandRunner.h"
#include "tests/CorvanePro/Support/FakeJumpDesktop.h"
#include "tests/CorvanePro/Support/QtPrinters.h"

namespace corvane {
namespace {

using testing::FakeProcessTable;

// A tmux server of the test's own on a socket no other server uses, killed with the object.
class PrivateTmuxServer {
public:
    PrivateTmuxServer() {
        // The pid keeps test processes apart and the counter keeps servers within one process
        // apart, so no two share a socket name.
        static std::atomic<int> counter{0};
        socketName_ = QStringLiteral("corvane-jump-%1-%2").arg(::getpid()).arg(counter++);
        if (QStandardPaths::findExecutable(QStringLiteral("tmux")).isEmpty()) {
            error_ = QStringLiteral("tmux is not installed");
            return;
        }
        if (!run({"-f", "/dev/null", "new-session", "-d", "-s", "jump", "-x", "80", "-y", "24",
                  "sleep 600"})) {
            error_ = QStringLiteral("tmux did not start a session");
        }
    }
    ~PrivateTmuxServer() {
        // With an error set no server was started, so there is nothing to kill.
        if (error_.isEmpty()) run({"kill-server"});
    }

    const QString& error() const { return error_; }

    // The output of a command sent to this server, or absent when it failed.
    std::optional<QString> run(const QStringList& arguments) const {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // When the tests are themselves run inside tmux, the inherited TMUX would point at that
        // outer session.
        environment.remove(QStringLiteral("TMUX"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("tmux"), QStringList{"-L", socketName_} + arguments);
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            return std::nullopt;
        }
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    struct Pane {
        QString id;
        QString tty;
        std::int32_t pid = 0;
        bool active = false;  // the current pane of the current window
    };
    std::vector<Pane> panes() const {
        std::vector<Pane> result;
        // A line such as "%0 /dev/pts/4 1234 1" gives four fields. A failed command reads as an
        // empty listing, so callers see no panes rather than an error.
        const auto listing =
            run({"list-panes", "-a", "-F", "#{pane_id} #{pane_tty} #{pane_pid} #{window_active}"});
        for (const QString& line : listing.value_or(QString()).split('\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(' ');
            if (fields.size() == 4) {
                result.push_back({fields[0], fields[1], fields[2].toInt(), fields[3] == "1"});
            }
        }
        return result;
    }
    // value() throws when the command failed, so this needs a running server.
    QString socketPath() const { return run({"display-message", "-p", "#{socket_path}"}).value(); }

private:
    QString socketName_;
    QString error_;
};

class TmuxTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmux_ = std::make_unique<PrivateTmuxServer>();
        if (!tmux_->error().isEmpty()) GTEST_SKIP() << tmux_->error().toStdString();
        // A new window becomes the current one, which leaves the first pane inactive. Tests select
        // that first pane, so a selection that does nothing is noticed.
        ASSERT_TRUE(tmux_->run({"new-window", "-t", "jump", "sleep 600"}));
        panes_ = tmux_->panes();
        ASSERT_EQ(panes_.size(), 2u);
        ASSERT_FALSE(panes_[0].active);
        ASSERT_TRUE(panes_[1].active);
    }

    std::unique_ptr<PrivateTmuxServer> tmux_;
    std::vector<PrivateTmuxServer::Pane> panes_;
    std::shared_ptr<ProcessCommandRunner> runner_ = std::make_shared<ProcessCommandRunner>();
};

TEST_F(TmuxTest, PaneSelectedByItsTty) {
    // The agent's environment names the server but not its pane.
    auto processes = std::make_shared<FakeProcessTable>();
    QProcessEnvironment environment;
    // The part before the first comma is the socket path, which is how the private server is
    // reached instead of the default one.
    environment.insert("TMUX", tmux_->socketPath() + ",1,0");
    processes->processes[900].environment = environment;
    const TerminalControl control(processes, runner_);

    EXPECT_TRUE(control.selectTab(900, panes_[0].tty, HostApplication{}));
    const auto after = tmux_->panes();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_TRUE(after[0].active);
    EXPECT_FALSE(after[1].active);

    // No pane has this tty, so the server is found but nothing is selected.
    EXPECT_FALSE(control.selectTab(900, QString("/dev/pts/999999"), HostApplication{}));
}

TEST_F(TmuxTest, PaneNamedInTheAgentsRealEnvironment) {
    // The pane's own process carries the TMUX and TMUX_PANE that tmux gave it.
    const auto processes = std::make_shared<ProcProcessTable>();
    EXPECT_EQ(processes->ttyName(panes_[0].pid), panes_[0].tty);
    const TerminalControl control(processes, runner_);

    // Without a tty to compare, the pane can come only from the process's own environment.
    const auto pane = control.tmuxPane(panes_[0].pid, std::nullopt);
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->paneID, panes_[0].id);
    EXPECT_EQ(pane->serverArguments, (QStringList{"-S", tmux_->socketPath()}));
    EXPECT_TRUE(control.selectTmuxPane(*pane));
    EXPECT_TRUE(tmux_->panes()[0].active);
    // No client is attached to the private server.
    EXPECT_TRUE(control.tmuxClients(*pane).empty());
}

TEST(TerminalControl, ProcessOutsideTmuxRunsNoCommand) {
    auto processes = std::make_shared<FakeProcessTable>();
    // A readable environment without TMUX means the process is not in tmux. That differs from an
    // unknown pid, whose environment is absent and which leads to a search by tty.
    processes->processes[900].environment = QProcessEnvironment();
    auto commands = std::make_shared<testing::FakeCommandRunner>();
    const TerminalControl control(processes, commands);
    EXPECT_FALSE(control.tmuxPane(900, QString("/dev/pts/3")));
    EXPECT_FALSE(control.selectTab(900, QString("/dev/pts/3"), HostApplication{}));
    EXPECT_TRUE(commands->calls().empty());
}

TEST(TerminalControl, UnreadableEnvironmentTriesTheDefaultServerByTty) {
    auto processes = std::make_shared<FakeProcessTable>();  // pid 900 unknown: no environment
    auto commands = std::make_shared<testing::FakeCommandRunner>();
    // Whatever command is sent gets this one-pane listing as its answer.
    commands->answer = [](const QString&, const QStringList&) {
        return std::optional<QByteArray>("%5 /dev/pts/3\n");
    };
    const TerminalControl control(processes, commands);
    const auto pane = control.tmuxPane(900, QString("/dev/pts/3"));
    ASSERT_TRUE(pane);
    // Empty server arguments name no socket, so tmux would use its default server.
    EXPECT_EQ(*pane, (TerminalControl::TmuxPane{{}, "%5"}));
    // With neither an environment nor a tty there is nothing to match a pane by.
    EXPECT_FALSE(control.tmuxPane(900, std::nullopt));
}

}  // namespace
}  // namespace corvane
