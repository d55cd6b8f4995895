/*
 * Checks the two halves of reading the command line: parse turns arguments, environment and
 * working directory into a mode with its options, and reply decides whether the program only
 * prints something and ends. Both tests are tables whose rows are run in a loop behind a fixed
 * program path, and a failing row is told by its name or its arguments. The environment and
 * working directory are handed to parse, so the expected URLs rest on /home/dev and /work/dir and
 * not on the machine.
 */
#include "CorvanePro/Shell/LaunchOptions.h"

#include <gtest/gtest.h>

#include <ostream>

namespace corvane {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LaunchOptions. Inside the unnamed namespace below it would not be found, and a failed comparison
// would lose this readable form.
void PrintTo(const LaunchOptions& o, std::ostream* os) {
    *os << rawValue(o.mode) << " folder=" << o.outputFolder.toString().toStdString()
        << " report=" << (o.reportURL ? o.reportURL->toString().toStdString() : "absent")
        << " exit=" << o.exitWhenDone;
}

namespace {

using Mode = LaunchOptions::Mode;

struct Case {
    const char* name;
    QStringList arguments;  // after the program path
    // Inserted after HOME into an otherwise empty environment, so a row lists just the variables
    // it is about.
    QList<std::pair<QString, QString>> environment;
    LaunchOptions expected;
};

// Leaves every other field at its default, so a row expecting a plain mode also states what was
// ignored: "--exit-when-done" alone expects mode(Mode::normal).
LaunchOptions mode(Mode m) {
    LaunchOptions o;
    o.mode = m;
    return o;
}
LaunchOptions folder(Mode m, const char* url) {
    LaunchOptions o = mode(m);
    o.outputFolder = QUrl(url);
    return o;
}
// Without a report the URL stays unset, which is not the same as an empty URL. A report is a file,
// so its URL takes no trailing slash.
LaunchOptions testMode(std::optional<const char*> report = {}, bool exit = false) {
    LaunchOptions o = mode(Mode::testMode);
    if (report) o.reportURL = QUrl(*report);
    o.exitWhenDone = exit;
    return o;
}

// For this variable presence is enough: the row with an empty value still expects the unit-test
// host. The one below counts solely when its value is exactly "1"; "01", " 1", "yes" and the empty
// value all leave the normal mode.
const QString xctest = QStringLiteral("XCTestConfigurationFilePath");
const QString testModeVar = QStringLiteral("CORVANE_TEST_MODE");

// The precedence is no single ranking: with a value, --screenshots beats --test-mode, --test-mode
// beats the unit-test host, and the unit-test host beats --screenshots. No row combines all three,
// so a reordering in parse has to be checked against each pair.
TEST(LaunchOptions, ParsesModesFromArgumentsAndEnvironment) {
    const QList<Case> cases = {
        {"no arguments", {}, {}, mode(Mode::normal)},
        {"unknown arguments",
         {"--verbose", "-x", "--test-modes", "--screenshots=/x"},
         {},
         mode(Mode::normal)},
        {"screenshots absolute",
         {"--screenshots", "/out/shots"},
         {},
         folder(Mode::screenshots, "file:///out/shots/")},
        {"screenshots keeps a trailing slash",
         {"--screenshots", "/out/"},
         {},
         folder(Mode::screenshots, "file:///out/")},
        {"screenshots tilde",
         {"--screenshots", "~/shots"},
         {},
         folder(Mode::screenshots, "file:///home/dev/shots/")},
        {"screenshots bare tilde",
         {"--screenshots", "~"},
         {},
         folder(Mode::screenshots, "file:///home/dev/")},
        {"tilde of another user stays a name",
         {"--screenshots", "~bob/x"},
         {},
         folder(Mode::screenshots, "file:///work/dir/~bob/x/")},
        {"screenshots relative",
         {"--screenshots", "out"},
         {},
         folder(Mode::screenshots, "file:///work/dir/out/")},
        {"path with spaces",
         {"--captures", "/my shots"},
         {},
         folder(Mode::captures, "file:///my%20shots/")},
        {"captures", {"--captures", "/caps"}, {}, folder(Mode::captures, "file:///caps/")},
        {"screenshots before captures",
         {"--screenshots", "/a", "--captures", "/b"},
         {},
         folder(Mode::screenshots, "file:///a/")},
        {"captures wins over a valueless screenshots",
         {"--captures", "/b", "--screenshots"},
         {},
         folder(Mode::captures, "file:///b/")},
        {"value taken even when it is a flag",
         {"--screenshots", "--test-mode"},
         {},
         folder(Mode::screenshots, "file:///work/dir/--test-mode/")},
        {"repeated flag: first occurrence",
         {"--screenshots", "/a", "--screenshots", "/b"},
         {},
         folder(Mode::screenshots, "file:///a/")},
        {"screenshots wins over test mode",
         {"--test-mode", "--screenshots", "/a"},
         {},
         folder(Mode::screenshots, "file:///a/")},
        {"valueless screenshots and captures fall through",
         {"--captures", "--screenshots"},
         {},
         folder(Mode::captures, "file:///work/dir/--screenshots/")},
        {"valueless screenshots alone", {"--screenshots"}, {}, mode(Mode::normal)},
        {"test mode", {"--test-mode"}, {}, testMode()},
        {"test mode exit when done", {"--test-mode", "--exit-when-done"}, {}, testMode({}, true)},
        {"exit when done without test mode", {"--exit-when-done"}, {}, mode(Mode::normal)},
        {"test report",
         {"--test-mode", "--test-report", "/r/report.json"},
         {},
         testMode("file:///r/report.json")},
        {"test report tilde",
         {"--test-report", "~/r.json", "--test-mode"},
         {},
         testMode("file:///home/dev/r.json")},
        {"test report relative",
         {"--test-mode", "--test-report", "r.json"},
         {},
         testMode("file:///work/dir/r.json")},
        {"test report without a value",
         {"--test-mode", "--exit-when-done", "--test-report"},
         {},
         testMode({}, true)},
        {"test report without test mode", {"--test-report", "/r.json"}, {}, mode(Mode::normal)},
        {"environment test mode", {}, {{testModeVar, "1"}}, testMode()},
        {"environment test mode with options",
         {"--test-report", "/r", "--exit-when-done"},
         {{testModeVar, "1"}},
         testMode("file:///r", true)},
        {"environment test mode: other word", {}, {{testModeVar, "yes"}}, mode(Mode::normal)},
        {"environment test mode: leading zero", {}, {{testModeVar, "01"}}, mode(Mode::normal)},
        {"environment test mode: empty", {}, {{testModeVar, ""}}, mode(Mode::normal)},
        {"environment test mode: padded", {}, {{testModeVar, " 1"}}, mode(Mode::normal)},
        {"unit-test host", {}, {{xctest, "/x.xctestconfiguration"}}, mode(Mode::unitTestHost)},
        {"unit-test host with an empty value", {}, {{xctest, ""}}, mode(Mode::unitTestHost)},
        {"unit-test host beats screenshots",
         {"--screenshots", "/a"},
         {{xctest, "/x"}},
         mode(Mode::unitTestHost)},
        {"unit-test host beats the environment test mode",
         {},
         {{xctest, "/x"}, {testModeVar, "1"}},
         mode(Mode::unitTestHost)},
        {"test mode flag beats the unit-test host", {"--test-mode"}, {{xctest, "/x"}}, testMode()},
        {"flags compare as whole arguments",
         {"--TEST-MODE", " --test-mode", "--test-mode="},
         {},
         mode(Mode::normal)},
    };

    for (const Case& c : cases) {
        // Starts out empty and not as a copy of the test runner's environment, so a variable set
        // there cannot change a row's mode.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), QStringLiteral("/home/dev"));
        for (const auto& [key, value] : c.environment) environment.insert(key, value);
        // The program path takes the first place, as in a real argument list; the rows leave it
        // out.
        const QStringList arguments = QStringList{"/usr/bin/corvane-pro"} + c.arguments;
        // EXPECT and not ASSERT, so one wrong row does not hide the rows after it.
        EXPECT_EQ(LaunchOptions::parse(arguments, environment, QStringLiteral("/work/dir")),
                  c.expected)
            << c.name;
    }
}

// The first argument that calls for an answer decides: "--help" before "--frob" ends with 0,
// "--frob" before "--help" with 2. Values are stepped over first, so the "-x" after
// "--screenshots" is not an unknown option.
TEST(LaunchOptions, AnswersHelpVersionAndUnknownOptionsInTheirOrder) {
    const struct {
        QStringList arguments;  // after the program path
        // Unset means that no reply is due and the program goes on to start.
        std::optional<int> exitStatus;
        // The argument the error must quote. Rows that leave it out and have an exit status are
        // the help and version answers.
        const char* unknown = nullptr;
    } cases[] = {
        {{}, std::nullopt},
        {{"--test-mode", "--test-report", "r.json", "--exit-when-done"}, std::nullopt},
        {{"--screenshots", "-x"}, std::nullopt},  // a value, whatever it looks like
        {{"--captures", "out", "positional"}, std::nullopt},
        {{"-platform", "offscreen", "--display", ":1", "-style=fusion", "-reverse"}, std::nullopt},
        {{"--qmljsdebugger=port:1234"}, std::nullopt},
        {{"-h"}, 0},
        {{"--test-mode", "--help", "--frob"}, 0},
        {{"--version"}, 0},
        {{"--frob", "--help"}, 2, "--frob"},
        {{"-platform"}, std::nullopt},  // Qt reports its own missing value
        {{"--test-report"}, std::nullopt},
        {{"-"}, 2, "-"},
        {{"--style"}, std::nullopt},
        {{"--screenshots=/x"}, 2, "--screenshots=/x"},
        {{"-stylesheet=a.qss", "-nograb", "--sync", "-qwindowtitle", "--frob"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto reply = LaunchOptions::reply(QStringList{"/usr/bin/corvane-pro"} + c.arguments);
        const std::string name = c.arguments.join(' ').toStdString();
        // Must be an ASSERT, since the lines below dereference both optionals. It ends the whole
        // test at the first row that disagrees, so later rows are not run then.
        ASSERT_EQ(reply.has_value(), c.exitStatus.has_value()) << name;
        if (!reply) continue;
        EXPECT_EQ(reply->exitStatus, *c.exitStatus) << name;
        if (c.unknown) {
            EXPECT_EQ(reply->standardOutput, "") << name;
            // The argument is quoted whole: "--screenshots=/x" appears with its value, not cut at
            // the equals sign.
            EXPECT_EQ(
                reply->standardError,
                QStringLiteral("corvane-pro: unknown option '%1'\nTry 'corvane-pro --help'.\n")
                    .arg(c.unknown))
                << name;
        } else {
            // Just that there is a text; its wording is compared in ProgramProcessTests.cpp, where
            // the program really runs.
            EXPECT_FALSE(reply->standardOutput.isEmpty()) << name;
            EXPECT_EQ(reply->standardError, "") << name;
        }
    }
}

}  // namespace
}  // namespace corvane
