/*
 * Exercises the desktop entry that starts the program at login, from plain string results up to a
 * real file. The first tests call execValue, programPath and defaultEntryPath with fixed inputs.
 * The fixture tests then drive one LaunchAtLogin through setEnabled and status, on an entry path
 * inside a temporary folder. That file is the shared state: a test can rewrite it behind the
 * object's back and expect the next status call to reflect the new text.
 */
#include "CorvanePro/Services/LoginItemService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/CorvanePro/Support/QtPrinters.h"

namespace corvane {
namespace {

using Status = LaunchAtLogin::Status;

// Two escaping layers stack up here. A quote inside the quoted argument first gains one backslash,
// and the file's string layer then doubles that backslash, so it ends up with two. A lone
// backslash becomes two and then four. A newline or tab passes through the string layer alone and
// gets one backslash, and a percent sign is doubled even where no quotes are needed.
TEST(LaunchAtLogin, ExecValueFollowsTheDesktopEntryQuoting) {
    const struct {
        QString path;
        QString exec;  // as written in the file
    } cases[] = {
        {"/usr/bin/corvane-pro", "/usr/bin/corvane-pro"},
        {"/opt/Corvane Pro/corvane-pro", R"("/opt/Corvane Pro/corvane-pro")"},
        {R"(/opt/say "hi"/app)", R"("/opt/say \\"hi\\"/app")"},
        {"/opt/it's/app", R"("/opt/it's/app")"},
        {R"(/opt/back\slash/app)", R"("/opt/back\\\\slash/app")"},
        {"/opt/$HOME/app", R"("/opt/\\$HOME/app")"},
        {"/opt/`id`/app", R"("/opt/\\`id\\`/app")"},
        {"/opt/100%/app", "/opt/100%%/app"},
        {"/opt/50% off/app", R"("/opt/50%% off/app")"},
        {"/opt/a;b|c&d/app", R"("/opt/a;b|c&d/app")"},
        {"/opt/new\nline/app", R"("/opt/new\nline/app")"},
        {"/opt/tab\there/app", R"("/opt/tab\there/app")"},
        {"/opt/caf\u00e9/app", "/opt/caf\u00e9/app"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LaunchAtLogin::execValue(c.path), c.exec) << c.path.toStdString();
    }
}

TEST(LaunchAtLogin, StartsTheInstalledProgramWhenThereIsOne) {
    QTemporaryDir folder;
    const QString installed = folder.filePath("corvane-pro");
    const QString running = "/home/dev/build/corvane-pro";
    EXPECT_EQ(LaunchAtLogin::programPath(installed, running), running) << "not installed";
    // Opening for writing and closing leaves an empty file without an execute bit, so existence
    // alone must not be enough to choose it.
    QFile file(installed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(LaunchAtLogin::programPath(installed, running), running) << "not executable";
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_EQ(LaunchAtLogin::programPath(installed, running), installed);
    // A folder usually carries the execute bit too, as its search permission, so a check of that
    // bit alone would accept it.
    EXPECT_EQ(LaunchAtLogin::programPath(folder.path(), running), running) << "a folder";
}

TEST(LaunchAtLogin, EntryLivesUnderTheConfigHome) {
    const struct {
        const char* configHome;  // nullptr: unset
        const char* expected;
    } cases[] = {
        {"/cfg", "/cfg/autostart/corvane-pro.desktop"},
        {nullptr, "/home/dev/.config/autostart/corvane-pro.desktop"},
        {"", "/home/dev/.config/autostart/corvane-pro.desktop"},
        {"relative/cfg", "/home/dev/.config/autostart/corvane-pro.desktop"},
    };
    for (const auto& c : cases) {
        // This environment starts empty rather than copying the process's own, so the developer's
        // real HOME cannot change the result.
        QProcessEnvironment environment;
        environment.insert("HOME", "/home/dev");
        // Leaving the variable out and setting it to an empty string are separate cases, yet both
        // fall back to .config under HOME, as does a relative path.
        if (c.configHome) environment.insert("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(LaunchAtLogin::defaultEntryPath(environment), c.expected)
            << (c.configHome ? c.configHome : "unset");
    }
}

class LaunchAtLoginFiles : public ::testing::Test {
protected:
    QString entryPath() const { return folder_.filePath("config/autostart/corvane-pro.desktop"); }
    // Opening with WriteOnly truncates, so each call replaces the previous entry, and the file is
    // flushed and closed when the helper returns. A failed ASSERT leaves only this helper, not the
    // calling test.
    void writeEntry(const QByteArray& text) {
        QDir().mkpath(QFileInfo(entryPath()).absolutePath());
        QFile file(entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir folder_;
    const QString executable_ = QStringLiteral("/opt/Corvane Pro/bin/corvane-pro");
    // Must stay declared after folder_ and executable_: members are initialised in declaration
    // order, and this initialiser reads both.
    LaunchAtLogin login_{entryPath(), executable_};
};

TEST_F(LaunchAtLoginFiles, RegisterWritesTheEntryAndUnregisterRemovesIt) {
    EXPECT_EQ(login_.status(), Status::notRegistered);

    EXPECT_EQ(login_.setEnabled(true), std::nullopt);
    EXPECT_EQ(login_.status(), Status::enabled);
    QFile file(entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/Corvane Pro/bin/corvane-pro\"\n"));

    // Enabling twice must succeed, just as disabling does below when the entry is already gone.
    EXPECT_EQ(login_.setEnabled(true), std::nullopt);
    EXPECT_EQ(login_.status(), Status::enabled);

    EXPECT_EQ(login_.setEnabled(false), std::nullopt);
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_EQ(login_.status(), Status::notRegistered);
    EXPECT_EQ(login_.setEnabled(false), std::nullopt);
}

TEST_F(LaunchAtLoginFiles, StatusReadsTheEntryBack) {
    // The spaces around the equals sign are deliberate: reading must accept them although the
    // written entry has none.
    const QByteArray exec = "Exec = \"/opt/Corvane Pro/bin/corvane-pro\"\n";
    const struct {
        const char* name;
        QByteArray text;
        Status expected;
    } cases[] = {
        {"ours", "[Desktop Entry]\nType=Application\n" + exec, Status::enabled},
        {"ours after comments and other groups",
         "# note\n[Other]\nExec=/x\n[Desktop Entry]\n# Exec=/y\n" + exec, Status::enabled},
        {"hidden", "[Desktop Entry]\n" + exec + "Hidden=true\n", Status::notRegistered},
        {"switched off in the session settings",
         "[Desktop Entry]\n" + exec + "X-GNOME-Autostart-enabled=false\n", Status::notRegistered},
        {"another program", "[Desktop Entry]\nExec=/usr/bin/other\n", Status::notRegistered},
        {"Exec outside the group", "[Desktop Action x]\n" + exec, Status::notRegistered},
        {"empty file", "", Status::notRegistered},
    };
    for (const auto& c : cases) {
        writeEntry(c.text);
        EXPECT_EQ(login_.status(), c.expected) << c.name;
    }
    // Enabling has to replace a foreign, hidden entry. If the Hidden line survived, status would
    // still answer notRegistered, as in the hidden case above.
    writeEntry("[Desktop Entry]\nExec=/usr/bin/other\nHidden=true\n");
    EXPECT_EQ(login_.setEnabled(true), std::nullopt);
    EXPECT_EQ(login_.status(), Status::enabled);
}

TEST_F(LaunchAtLoginFiles, FailuresAreReportedAsText) {
    // A file where the autostart folder should be.
    QFile blocker(folder_.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const std::optional<QString> problem = login_.setEnabled(true);
    ASSERT_TRUE(problem.has_value());
    // Only the start of the message is compared, since the temporary folder's path differs between
    // runs.
    EXPECT_TRUE(problem->startsWith("Could not create the folder ")) << problem->toStdString();
    EXPECT_EQ(login_.status(), Status::notRegistered);
}

}  // namespace
}  // namespace corvane
