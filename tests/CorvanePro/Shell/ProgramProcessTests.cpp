// The program as a process: a normal start over a private home, its end on
// SIGTERM, and a second start handing over to the first.
#include <signal.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "CorvaneKit/Monitor/IndexStore.h"
#include "tests/CorvanePro/Support/XvfbServer.h"

namespace corvane {
namespace {

const QString sessionID = QStringLiteral("5d1e7c2a-3b4f-4a6e-8d9c-0f2a6b7c8e91");
constexpr int startDeadlineMs = 30000;

class ProgramProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        const QString project = home_.filePath(".claude/projects/-home-dev-harbor");
        ASSERT_TRUE(QDir().mkpath(project));
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(CORVANE_FIXTURES_DIR "/claude/") + sessionID + ".jsonl",
                        project + '/' + sessionID + ".jsonl"));
        ASSERT_TRUE(QDir().mkpath(home_.filePath("run")));
        QFile::setPermissions(home_.filePath("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        environment_.insert("HOME", home_.path());
        environment_.insert("XDG_CONFIG_HOME", home_.filePath(".config"));
        environment_.insert("XDG_DATA_HOME", home_.filePath(".local/share"));
        environment_.insert("XDG_CACHE_HOME", home_.filePath(".cache"));
        environment_.insert("XDG_RUNTIME_DIR", home_.filePath("run"));
        environment_.insert("QT_QPA_PLATFORM", "offscreen");
        // No display for the hot key and no session bus of the user's.
        environment_.remove("DISPLAY");
        environment_.remove("WAYLAND_DISPLAY");
        environment_.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home_.filePath("no-bus"));
        environment_.remove("CORVANE_TEST_MODE");
        environment_.remove("XCTestConfigurationFilePath");
    }

    void TearDown() override {
        for (QProcess* process : {&first_, &second_}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->kill();
            process->waitForFinished();
        }
    }

    QString settingsFile() const { return home_.filePath(".config/Corvane/Corvane Pro.ini"); }
    QString indexFile() const { return home_.filePath(".local/share/Corvane Pro/index.plist"); }

    void completeOnboarding() {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue("hasCompletedOnboarding", true);
    }

    void start(QProcess& process) {
        process.setProcessEnvironment(environment_);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(CORVANE_PRO_EXECUTABLE), {});
        ASSERT_TRUE(process.waitForStarted());
    }

    // The monitor saves its index once its first indexing is done.
    ::testing::AssertionResult indexed(const QProcess& process) const {
        (void)QTest::qWaitFor(
            [&] { return QFile::exists(indexFile()) || process.state() == QProcess::NotRunning; },
            startDeadlineMs);
        if (process.state() == QProcess::NotRunning) {
            return ::testing::AssertionFailure() << "the program ended with " << process.exitCode();
        }
        if (!QFile::exists(indexFile())) return ::testing::AssertionFailure() << "no index";
        return ::testing::AssertionSuccess();
    }

    void terminate(QProcess& process) {
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
        ASSERT_TRUE(process.waitForFinished(startDeadlineMs));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }

    struct Answer {
        int exitCode = -1;
        QString standardOutput;
        QString standardError;
    };

    // Runs the program to its end with these arguments; without a display unless one is given.
    Answer answer(const QStringList& arguments, const QByteArray& display = {}) {
        QProcessEnvironment environment = environment_;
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
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "it must not abort";
        return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

    QTemporaryDir home_;
    QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
    QProcess first_;
    QProcess second_;
};

TEST_F(ProgramProcessTest, EndsOnSigtermWithTheSessionInItsIndex) {
    start(first_);
    ASSERT_TRUE(indexed(first_));
    terminate(first_);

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
    ASSERT_TRUE(second_.waitForFinished(startDeadlineMs));
    EXPECT_EQ(second_.exitCode(), 0);
    EXPECT_EQ(first_.state(), QProcess::Running);

    // The reopen opened the main window; its frame is kept when the program ends.
    terminate(first_);
    QSettings settings(settingsFile(), QSettings::IniFormat);
    EXPECT_TRUE(settings.contains("Corvane.main"));
    EXPECT_FALSE(settings.contains("Corvane.onboarding"));
}

TEST_F(ProgramProcessTest, HelpVersionAndUnknownOptionsAnswerWithOrWithoutADisplay) {
    testing::XvfbServer xvfb;
    QList<QByteArray> displays{QByteArray()};
    if (!xvfb.displayName().isEmpty()) displays << xvfb.displayName();
    for (const QByteArray& display : displays) {
        const std::string where =
            display.isEmpty() ? "no display" : "display " + display.toStdString();
        for (const char* flag : {"--help", "-h"}) {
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
    for (const QStringList& arguments :
         {QStringList{}, QStringList{"--test-mode"}, QStringList{"-platform", "xcb"}}) {
        const Answer started = answer(arguments);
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
