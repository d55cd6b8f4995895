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

}  // namespace
}  // namespace corvane
