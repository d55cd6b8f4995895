/*
 * Drives the self-test runner through complete runs in fake time, against a simulated application
 * whose behaviour each test can bend. The runner's clock and timers both follow one fake
 * scheduler, so nothing happens between calls to advance and a run of minutes takes no real
 * waiting. Tests set up the simulation first, start the run, advance the time, and then compare
 * the steps, the report file, the printed text and the exit status. The later tests call single
 * parts of the runner, such as its report writer, configuration and settings, without a run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "CorvanePro/TestMode/TestModeRunner.h"
#include "tests/CorvanePro/Support/GoldenPathSimulation.h"
#include "tests/TestSupport/TemporaryFolder.h"

using namespace corvane;
using corvane::testing::FakeScheduler;
using corvane::testing::GoldenPathSimulation;
using corvane::testing::SchedulerClock;

namespace {

// Binary mode keeps the bytes as written, so they can be compared with the printed text. A file
// that cannot be opened reads as an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Holds what the runners of a test share: the temporary root, the fake time and the recorded exit.
class TestModeRunnerTest : public ::testing::Test {
protected:
    // Without a report path the runner chooses one in its own folder. The exit callback captures
    // the fixture, so a runner must not outlive it.
    std::unique_ptr<TestModeRunner> makeRunner(
        std::optional<std::filesystem::path> reportURL = std::nullopt) {
        TestModeRunner::Environment environment;
        environment.clock = std::make_shared<SchedulerClock>(*scheduler_);
        environment.scheduler = scheduler_;
        // Stands in for ending the process: it notes the status and the fake time, and the test
        // goes on.
        environment.exit = [this](int status) {
            exitStatus_ = status;
            exitedAt_ = scheduler_->now();
        };
        environment.temporaryDirectory = temporary_.root();
        return std::make_unique<TestModeRunner>(std::move(reportURL), std::move(environment));
    }

    // Runs the whole self-test in fake time and returns what it printed.
    std::string runToEnd(TestModeRunner& runner, GoldenPathSimulation& app,
                         bool exitWhenDone = true) {
        ::testing::internal::CaptureStdout();
        // This only begins the run; the steps are taken while the scheduler advances. The 200 fake
        // seconds go well past the 15 seconds allowed for launch and the 10 for a status change.
        runner.run(app, exitWhenDone);
        scheduler_->advance(200);
        return ::testing::internal::GetCapturedStdout();
    }

    static std::vector<std::string> names(const TestModeRunner::Steps& steps) {
        std::vector<std::string> result;
        for (const auto& step : steps) result.push_back(step.name);
        return result;
    }

    test::TemporaryFolder temporary_;
    std::shared_ptr<FakeScheduler> scheduler_ = std::make_shared<FakeScheduler>();
    // Empty means that exit was not called, which a plain 0 could not tell from a successful end.
    std::optional<int> exitStatus_;
    std::optional<double> exitedAt_;
};

}  // namespace

TEST_F(TestModeRunnerTest, CreatesItsFoldersAndDefaultReportInATemporaryFolderOfItsOwn) {
    auto runner = makeRunner();
    const std::string name = runner->folder().filename().string();
    // The prefix has 19 characters and is followed by 8 uppercase hexadecimal digits, so the digit
    // check starts at index 19.
    ASSERT_EQ(name.size(), std::string("CorvaneProTestMode-").size() + 8);
    EXPECT_EQ(name.rfind("CorvaneProTestMode-", 0), 0u);
    EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF", 19), std::string::npos) << name;
    EXPECT_EQ(runner->folder().parent_path(), temporary_.root());
    EXPECT_TRUE(std::filesystem::is_directory(runner->folder() / "projects"));
    EXPECT_EQ(runner->reportURL(), runner->folder() / "golden-path-report.json");
    EXPECT_EQ(runner->script().recordID(), "claude:6f1c2a9e-5b7d-4e0a-9c3f-2d8e4b1a7c55");
    EXPECT_EQ(runner->script().projectsRoot, runner->folder() / "projects");
    EXPECT_EQ(runner->current(), "Starting");
    EXPECT_FALSE(runner->result());
    EXPECT_TRUE(runner->steps().empty());

    // Both runners share a temporary root, so the differing names are what keeps their files
    // apart.
    auto second = makeRunner();
    EXPECT_NE(second->folder(), runner->folder());
}

TEST_F(TestModeRunnerTest, SimulatedProcessExistsOnlyWhileTheSwitchIsOn) {
    // Time moves before the runner exists, so its recorded start must come from the clock, at
    // epoch + 42, and not be zero. The simulated process is dated five seconds before that, at
    // epoch + 37.
    scheduler_->advance(42);
    auto runner = makeRunner();
    const auto processes = runner->simulatedProcesses();
    // The expected value is an empty list, not an empty optional: with the switch off the scan
    // succeeds and finds no process.
    EXPECT_EQ(processes->scan(), std::vector<AgentProcess>{});
    runner->processSwitch()->setAlive(true);
    const auto alive = processes->scan();
    ASSERT_TRUE(alive);
    ASSERT_EQ(alive->size(), 1u);
    EXPECT_EQ(alive->front(), runner->script().process(Date(SchedulerClock::epoch + 42 - 5)));
    EXPECT_EQ(runner->processStartedAt(), Date(SchedulerClock::epoch + 42));
}

TEST_F(TestModeRunnerTest, RulesAreForcedOnWithAThreeSecondThresholdAndNoMute) {
    // Each field starts at a value the runner has to change: both switches off, a threshold of 600
    // and a mute date set.
    const NotificationRules rules{false, false, 600, Date(1e9)};
    EXPECT_EQ(TestModeRunner::adjustRules(rules), (NotificationRules{true, true, 3, std::nullopt}));
}

// The full golden path, checked from each side: steps, status texts, report, printed output and
// exit.
TEST_F(TestModeRunnerTest, APassingRunRecordsNineStepsReportsAndExitsWithZero) {
    auto runner = makeRunner();
    GoldenPathSimulation app(*runner, *scheduler_);
    std::vector<QString> currents;
    // The handler reads the text back from the runner, so the new value must be in place before
    // the signal goes out. "Starting" is not collected because it was set before this connection.
    QObject::connect(runner.get(), &TestModeRunner::currentChanged,
                     [&] { currents.push_back(runner->current()); });

    const std::string printed = runToEnd(*runner, app);

    const auto& steps = runner->steps();
    EXPECT_EQ(names(steps), (std::vector<std::string>{
                                "launch", "session-appears", "status-working", "status-waiting",
                                "waiting-notification", "status-done", "finished-notification",
                                "summary-written", "only-two-notifications"}));
    // Seconds count from the start of the run, not from the previous step, so they may not fall.
    // They may be equal, since two steps can pass at the same check.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_TRUE(steps[i].passed) << steps[i].name << ": " << steps[i].detail;
        if (i > 0) {
            EXPECT_GE(steps[i].seconds, steps[i - 1].seconds);
        }
    }
    const std::string summary = (runner->folder() / "Summaries" / "marlet-demo.md").string();
    EXPECT_EQ(steps[0].detail, "App started and finished reading the (empty) log folder");
    EXPECT_EQ(steps[1].detail, "marlet-demo shows up from its log file");
    EXPECT_EQ(steps[2].detail, "Status: Working (Bash)");
    EXPECT_EQ(steps[3].detail, "Status: Waiting for input");
    EXPECT_EQ(steps[4].detail, "\u201Cmarlet-demo is waiting for you\u201D");
    EXPECT_EQ(steps[5].detail, "Status: Done");
    EXPECT_EQ(steps[6].detail, "\u201Cmarlet-demo finished\u201D");
    EXPECT_EQ(steps[7].detail, "Summary at " + summary);
    EXPECT_EQ(steps[8].detail, "2 notifications in total");

    EXPECT_EQ(runner->result(), true);
    // Nine texts for nine steps, but not one each: the last is the result, and the final count of
    // notifications has no text of its own.
    EXPECT_EQ(currents,
              (std::vector<QString>{"Launching", "Waiting for the session to appear",
                                    "Checking it is working", "Waiting for the status to change",
                                    "Waiting for the reminder", "Waiting for the agent to exit",
                                    "Waiting for the finish notification",
                                    "Waiting for the summary", "Golden path passed"}));
    // The simulated agent has exited by the end, which is what the wait before "Done" was for.
    EXPECT_FALSE(runner->processSwitch()->alive());

    const std::string report = readFile(runner->reportURL());
    // The file holds the same text as the output, which then adds a line break and the report's
    // path.
    EXPECT_EQ(printed, report + "\nREPORT: " + runner->reportURL().string() + "\n");
    const auto json = nlohmann::json::parse(report);
    EXPECT_EQ(json.at("passed"), true);
    EXPECT_EQ(json.at("steps").size(), 9u);
    EXPECT_EQ(json.at("notifications").size(), 2u);
    EXPECT_EQ(json.at("summaryPath"), summary);
    EXPECT_EQ(json.at("note"), TestModeRunner::note);

    ASSERT_TRUE(app.stoppedAt);
    EXPECT_EQ(app.stopCount, 1);
    ASSERT_TRUE(exitedAt_);
    // The monitor is stopped first and the exit follows after the pause. The tolerance covers
    // rounding in the sums of fake time.
    EXPECT_NEAR(*exitedAt_ - *app.stoppedAt, TestModeRunner::exitPause, 1e-9);
    EXPECT_EQ(exitStatus_, 0);
}

// Looks at the log in the middle of a run, so it advances in stages instead of using runToEnd.
TEST_F(TestModeRunnerTest, TheSessionLogGrowsAtLaunchAndAtWorkingOnly) {
    auto runner = makeRunner();
    GoldenPathSimulation app(*runner, *scheduler_);
    app.indexingTime = 1.0;
    ::testing::internal::CaptureStdout();
    runner->run(app, false);
    // A log that does not exist yet counts as 0 lines, because the first getline fails.
    const auto lines = [&] {
        std::ifstream log(runner->script().fileURL());
        std::size_t n = 0;
        for (std::string line; std::getline(log, line);) ++n;
        return n;
    };
    // At 0.95 seconds indexing, which takes 1.0, is unfinished, so the script has written nothing.
    // At 1.15 launch has passed, two lines are there and the process is alive. The rest of the run
    // adds five more, making 7.
    scheduler_->advance(0.95);
    EXPECT_EQ(lines(), 0u);
    EXPECT_FALSE(runner->processSwitch()->alive());
    scheduler_->advance(0.2);
    EXPECT_EQ(lines(), 2u);
    EXPECT_TRUE(runner->processSwitch()->alive());
    scheduler_->advance(200);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(lines(), 7u);
}

TEST_F(TestModeRunnerTest, ALaunchThatNeverCompletesFailsAloneAndExitsWithOne) {
    auto runner = makeRunner();
    GoldenPathSimulation app(*runner, *scheduler_);
    // Without an indexing time the simulation does not report that it finished reading the logs,
    // so launch has nothing to pass on.
    app.indexingTime.reset();

    const std::string printed = runToEnd(*runner, app);

    ASSERT_EQ(runner->steps().size(), 1u);
    const auto& launch = runner->steps()[0];
    EXPECT_EQ(launch.name, "launch");
    EXPECT_FALSE(launch.passed);
    EXPECT_EQ(launch.detail, "Monitor did not finish starting");
    // The limit for launch is 15 seconds, and the margin of 0.2 leaves room for the check that
    // notices it has passed.
    EXPECT_GE(launch.seconds, 15);
    EXPECT_LT(launch.seconds, 15.2);
    EXPECT_EQ(runner->result(), false);
    EXPECT_EQ(runner->current(), "Golden path failed");
    // The session log is written after launch passes, so a failed launch leaves neither a log nor
    // a live process.
    EXPECT_FALSE(std::filesystem::exists(runner->script().fileURL()));
    EXPECT_FALSE(runner->processSwitch()->alive());

    const auto json = nlohmann::json::parse(readFile(runner->reportURL()));
    EXPECT_EQ(json.at("passed"), false);
    // The report is still written in full form: the notifications are an empty array, while the
    // missing summary path has no key.
    EXPECT_FALSE(json.contains("summaryPath"));
    EXPECT_EQ(json.at("notifications"), nlohmann::json::array());
    EXPECT_NE(printed.find("\nREPORT: "), std::string::npos);
    EXPECT_EQ(exitStatus_, 1);
}

TEST_F(TestModeRunnerTest, AConditionMetJustBeforeTheFinalCheckStillPasses) {
    auto runner = makeRunner();
    GoldenPathSimulation app(*runner, *scheduler_);
    // Ready 0.05 seconds before the 15-second limit. The runner has to look at the state once more
    // before it gives up, or this launch would fail.
    app.indexingTime = 14.95;
    ::testing::internal::CaptureStdout();
    runner->run(app, false);
    scheduler_->advance(15.2);
    ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(runner->steps().empty());
    EXPECT_TRUE(runner->steps()[0].passed);
    EXPECT_GE(runner->steps()[0].seconds, 14.95);
}

// Time passing decides nothing: a step passes at the first check after the state it waits for
// is published, and a state that never comes fails the step at its deadline whatever came before.
TEST_F(TestModeRunnerTest, AStepPassesOnTheObservedStateAndTimesOutWithoutIt) {
    // The simulation ignores the end of the turn, so the status stays at working and the waiting
    // state is not published.
    auto runner = makeRunner();
    GoldenPathSimulation app(*runner, *scheduler_);
    app.indexingTime = 2.0;
    app.ignoresTurnEnd = true;

    runToEnd(*runner, app);

    // The list ends at the failed step: the runner does not go on to steps that build on it.
    const auto& steps = runner->steps();
    ASSERT_EQ(names(steps), (std::vector<std::string>{"launch", "session-appears", "status-working",
                                                      "status-waiting"}));
    // Indexing ends at 2.0 and checks come up to 0.1 seconds apart, so launch passes between 2.0
    // and 2.1.
    EXPECT_GE(steps[0].seconds, 2.0);
    EXPECT_LT(steps[0].seconds, 2.1 + 1e-9);
    // The session is published at the simulation's next tick after the log was written.
    EXPECT_LE(steps[1].seconds, 2.25 + 0.1 + 1e-9);
    EXPECT_TRUE(steps[2].passed);
    // The session is already working when it appears, so one check settles both steps and they
    // carry the same time.
    EXPECT_EQ(steps[2].seconds, steps[1].seconds);
    EXPECT_FALSE(steps[3].passed);
    // A timed-out step reports the status it last saw, not the one it waited for.
    EXPECT_EQ(steps[3].detail, "Status: Working");
    // The 10-second limit runs from the moment the step before it passed, not from the start of
    // the run.
    EXPECT_GE(steps[3].seconds - steps[2].seconds, 10);
    EXPECT_LT(steps[3].seconds - steps[2].seconds, 10.2);

    const auto json = nlohmann::json::parse(readFile(runner->reportURL()));
    EXPECT_EQ(json.at("passed"), false);
    EXPECT_EQ(json.at("steps").back().at("name"), "status-waiting");
    EXPECT_EQ(json.at("steps").back().at("passed"), false);
    EXPECT_FALSE(json.contains("summaryPath"));
    EXPECT_EQ(exitStatus_, 1);
}

TEST_F(TestModeRunnerTest, AThirdNotificationFailsTheLastStepAlone) {
    auto runner = makeRunner();
    GoldenPathSimulation app(*runner, *scheduler_);
    // One on top of the two that a normal run produces, hence 3 in the detail below.
    app.extraNotifications = 1;

    runToEnd(*runner, app);

    const auto& steps = runner->steps();
    ASSERT_EQ(steps.size(), 9u);
    // The loop stops before the last step, which is checked by itself because it alone should
    // fail.
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) EXPECT_TRUE(steps[i].passed);
    EXPECT_FALSE(steps.back().passed);
    EXPECT_EQ(steps.back().detail, "3 notifications in total");
    const auto json = nlohmann::json::parse(readFile(runner->reportURL()));
    EXPECT_EQ(json.at("passed"), false);
    EXPECT_EQ(json.at("notifications").size(), 3u);
    // The summary step passed before the count failed, so its path is in the report of this failed
    // run.
    EXPECT_TRUE(json.contains("summaryPath"));
    EXPECT_EQ(exitStatus_, 1);
}

TEST_F(TestModeRunnerTest, ASummaryPathWithoutItsFileFailsAndStaysInTheReport) {
    auto runner = makeRunner();
    GoldenPathSimulation app(*runner, *scheduler_);
    // The simulation still announces a summary path but puts no file there, so the step has to
    // look on disk and not trust the path.
    app.writesSummaryFile = false;

    runToEnd(*runner, app);

    const std::string summary = (runner->folder() / "Summaries" / "marlet-demo.md").string();
    const auto& steps = runner->steps();
    // Eight steps, because the count of notifications does not run after this failure.
    ASSERT_EQ(steps.size(), 8u);
    EXPECT_EQ(steps.back().name, "summary-written");
    EXPECT_FALSE(steps.back().passed);
    EXPECT_EQ(steps.back().detail, "Summary at " + summary);
    const auto json = nlohmann::json::parse(readFile(runner->reportURL()));
    EXPECT_EQ(json.at("summaryPath"), summary);
    EXPECT_EQ(exitStatus_, 1);
}

TEST_F(TestModeRunnerTest, WithoutExitWhenDoneTheMonitorKeepsRunning) {
    auto runner = makeRunner();
    GoldenPathSimulation app(*runner, *scheduler_);
    // With exitWhenDone false the run still gets its result, but it neither stops the application
    // nor calls exit.
    runToEnd(*runner, app, false);
    EXPECT_EQ(runner->result(), true);
    EXPECT_EQ(app.stopCount, 0);
    EXPECT_FALSE(exitStatus_);
}

TEST_F(TestModeRunnerTest, AModelNeverStartedIsNotStoppedButTheProcessStillEnds) {
    auto runner = makeRunner();
    GoldenPathSimulation app(*runner, *scheduler_);
    // Not started and with no indexing time, launch times out. The runner must then skip the stop
    // and still exit with 1.
    app.isStarted = false;
    app.indexingTime.reset();
    runToEnd(*runner, app);
    EXPECT_EQ(app.stopCount, 0);
    EXPECT_EQ(exitStatus_, 1);
}

TEST_F(TestModeRunnerTest, TheReportFolderIsCreatedAndAnUnwritableReportStillPrints) {
    // Neither of the two parent folders exists yet, so reading the report back shows that both
    // were created.
    const std::filesystem::path nested = temporary_.path("reports/deep/report.json");
    auto runner = makeRunner(nested);
    GoldenPathSimulation app(*runner, *scheduler_);
    runToEnd(*runner, app);
    EXPECT_TRUE(nlohmann::json::parse(readFile(nested)).at("passed"));

    // A folder where the file should go: nothing can be written there.
    const std::filesystem::path blocked = temporary_.makeFolder("blocked.json");
    auto second = makeRunner(blocked);
    // The report is passed straight to the writer, so this half needs no run and no simulation.
    TestModeRunner::Report report;
    report.passed = true;
    ::testing::internal::CaptureStdout();
    second->writeReport(report);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // Printing does not depend on the file: the output is complete and still names the blocked
    // path.
    EXPECT_EQ(printed, *report.encoded() + "\nREPORT: " + blocked.string() + "\n");
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
}

TEST_F(TestModeRunnerTest, AReportThatCannotBeEncodedGoesNowhere) {
    auto runner = makeRunner();
    TestModeRunner::Report report;
    // C3 opens a two-byte UTF-8 sequence that the text ends without completing, so encoding fails.
    // The writer then prints nothing and creates no file, instead of leaving a partial report.
    report.note = "cut \xC3";
    ::testing::internal::CaptureStdout();
    runner->writeReport(report);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(std::filesystem::exists(runner->reportURL()));
}

TEST_F(TestModeRunnerTest, ConfigurationKeepsEverythingInTheTemporaryFolder) {
    auto runner = makeRunner();
    const AppModel::Configuration configuration = runner->configuration();
    EXPECT_EQ(configuration.paths.supportFolder, runner->folder() / "support");
    EXPECT_EQ(configuration.roots,
              (std::vector<WatchedRoot>{WatchedRoot{(runner->folder() / "projects").string(),
                                                    AgentKind::claude, true, false}}));
    StatusPolicy quickExit = StatusPolicy::standard();
    // The one change from the standard policy: a grace of 1 after the agent's exit.
    quickExit.exitGrace = 1;
    EXPECT_EQ(configuration.statusPolicy, quickExit);
    EXPECT_EQ(configuration.summaryFolder, runner->folder() / "Summaries");
    EXPECT_EQ(configuration.tickInterval, 0.25);
    ASSERT_TRUE(configuration.adjustRules);
    // The configuration applies the same forced rules as adjustRules, whatever the settings passed
    // in say.
    EXPECT_EQ(configuration.adjustRules(NotificationRules{false, false, 60, Date(1)}),
              (NotificationRules{true, true, 3, std::nullopt}));
    ASSERT_TRUE(configuration.processProvider);
    // The switch is turned on after the configuration was made, so the provider in it must share
    // the runner's switch and not hold its earlier state.
    runner->processSwitch()->setAlive(true);
    EXPECT_EQ(configuration.processProvider->scan().value_or(std::vector<AgentProcess>{}).size(),
              1u);
}

TEST_F(TestModeRunnerTest, SettingsComeFromTheEmptiedTestModeSuite) {
    // QSettings places its user files by this variable on Unix, so it must point at the temporary
    // folder before the settings are made.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const std::string config = temporary_.makeFolder("config");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config));
    const std::string suite = config + "/Corvane/app.corvane.pro.testmode.ini";
    // Both values differ from those expected below, 30 minutes and true, so they would show
    // through if the old file were not emptied first.
    temporary_.write("config/Corvane/app.corvane.pro.testmode.ini",
                     "[General]\nrecentSessionMinutes=99\nshowMarlet=false\n");

    auto runner = makeRunner();
    const auto settings = runner->makeSettings();
    // A null array means that the variable was unset before, which differs from set but empty, so
    // it is removed again and not set to an empty string.
    if (saved.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", saved);
    }

    EXPECT_TRUE(settings->hasCompletedOnboarding());
    EXPECT_TRUE(settings->showMarlet());
    EXPECT_TRUE(settings->writeSummaries());
    EXPECT_FALSE(settings->hotKeyEnabled());
    EXPECT_EQ(settings->recentSessionMinutes(), 30);
    EXPECT_EQ(settings->defaults().fileName().toStdString(), suite);
}
