#pragma once
// The golden-path self-test: drives the application model against a simulated Claude Code
// session (its log written by GoldenPathScript, its process a switch), checks step by step that
// the session is found, changes status, raises exactly the two expected notifications and gets a
// summary, then writes and prints its report and, when asked, ends the process with the outcome.
// Everything it touches lies in its own temporary folder or its own settings suite. Main thread
// only, but for the switch.

#include <QObject>
#include <QString>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CorvaneKit/GoldenPath/GoldenPathScript.h"
#include "CorvaneKit/Monitor/ProcessProvider.h"
#include "CorvaneKit/Notifications/NotificationRules.h"
#include "CorvaneKit/Notifications/RecordingNotificationSink.h"
#include "CorvaneKit/Support/Clock.h"
#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Settings/AppSettings.h"
#include "CorvanePro/Shell/LaunchSeams.h"
#include "CorvanePro/Support/Scheduler.h"
#include "CorvanePro/TestMode/TestModeModel.h"
#include "CorvanePro/TestMode/TestModeReport.h"

namespace corvane {

class TestModeRunner : public QObject, public TestModeRunnerInterface {
    Q_OBJECT
    Q_PROPERTY(Steps steps READ steps NOTIFY stepsChanged)
    Q_PROPERTY(QString current READ current NOTIFY currentChanged)
    Q_PROPERTY(std::optional<bool> result READ result NOTIFY resultChanged)

public:
    using Step = TestModeStep;
    using Report = TestModeReport;
    using Steps = std::vector<Step>;

    // Whether the simulated agent process exists: written on the main thread, read on the
    // monitor's queue.
    class ProcessSwitch {
    public:
        bool alive() const;
        void setAlive(bool alive);

    private:
        mutable std::mutex lock_;
        bool alive_ = false;
    };

    // The parts of the world the run depends on; tests step them by hand.
    struct Environment {
        // Null: the system clock. Its wall clock dates the report and the session log; its
        // monotonic clock measures deadlines and step times.
        std::shared_ptr<const Clock> clock;
        // Null: single-shot Qt timers. Every pause of the run goes through it.
        std::shared_ptr<Scheduler> scheduler;
        // Null: flushes standard output and ends the process at once with the status.
        std::function<void(int status)> exit;
        // Empty: the system's temporary folder.
        std::filesystem::path temporaryDirectory;
    };

    static constexpr double pollInterval = 0.1;
    static constexpr double exitPause = 0.3;
    // Seconds before the runner's creation at which the simulated agent started.
    static constexpr double processHeadStart = 5;
    static constexpr double waitingThreshold = 3;
    static constexpr double tickInterval = 0.25;
    static constexpr double exitGrace = 1;
    static const char* const note;

    // Creates the run's temporary folder and its projects folder (errors ignored). The report
    // goes to `reportURL`, else to golden-path-report.json in the temporary folder.
    explicit TestModeRunner(std::optional<std::filesystem::path> reportURL,
                            Environment environment = {}, QObject* parent = nullptr);
    ~TestModeRunner() override;

    const std::filesystem::path& folder() const { return folder_; }
    const GoldenPathScript& script() const { return script_; }
    const std::shared_ptr<ProcessSwitch>& processSwitch() const { return processSwitch_; }
    Date processStartedAt() const { return processStartedAt_; }
    const std::filesystem::path& reportURL() const { return reportURL_; }

    // The finished steps, in the order they finished.
    const Steps& steps() const { return steps_; }
    // One line that says what the run is doing.
    const QString& current() const { return current_; }
    // None while the run goes on; then whether every step passed.
    std::optional<bool> result() const { return result_; }

    // The self-test's settings over the ".testmode" suite, emptied first: onboarding completed,
    // panel shown, summaries on, hot key off. Throws AppSettings::SuiteError when the suite
    // cannot be written; the user's own settings are never used instead.
    std::unique_ptr<AppSettings> makeSettings() override;
    // Its own support and summary folders, the projects folder as the one watched root, an exit
    // grace of 1 s, the simulated process list, the rules adjuster and a tick of 0.25 s.
    AppModel::Configuration configuration() const override;
    // Receives every notification intent of the run instead of the desktop.
    std::shared_ptr<NotificationSink> recorder() const override { return recorder_; }
    // A TestModeView over this runner.
    QWidget* makeView() override;

    // The process list the monitor sees: the simulated agent while the switch is on, else
    // nothing. Holds the switch and a copy of the script, not the runner.
    std::shared_ptr<ProcessProvider> simulatedProcesses() const;
    // Both kinds on, a 3-second waiting threshold and no mute, whatever the settings say.
    static NotificationRules adjustRules(const NotificationRules& rules);

    // Runs the steps against a started model, pausing between checks so that the model keeps
    // applying the monitor's updates; returns at once. Call once. With exitWhenDone the monitor
    // is stopped after the report and the process ends: status 0 when every step passed, else 1.
    void run(TestModeModel& model, bool exitWhenDone);
    void run(AppModel& model, bool exitWhenDone) override;

    // Writes the report to reportURL() (folders created, errors ignored) and to standard
    // output, followed by "\nREPORT: <path>\n". A report that cannot be encoded goes nowhere.
    void writeReport(const Report& report) const;

signals:
    void stepsChanged();
    void currentChanged();
    void resultChanged();

private:
    struct Check;

    std::vector<Check> makeChecks();
    void begin(std::size_t index);
    void poll(std::size_t index);
    void decide(std::size_t index, bool passed);
    void finish(bool passed);
    void setCurrent(const QString& current);
    void setResult(std::optional<bool> result);
    double secondsSinceStart() const;

    std::optional<SessionSnapshot> session() const;
    // The session's status label, "none" without a session.
    std::string statusLabel() const;
    bool sessionHasStatus(SessionStatus status) const;
    bool recorded(NotificationKind kind) const;
    // The title of the first recorded intent of the kind, between curved quotation marks.
    std::string quotedTitle(NotificationKind kind) const;

    std::shared_ptr<const Clock> clock_;
    std::shared_ptr<Scheduler> scheduler_;
    std::function<void(int)> exit_;
    std::filesystem::path folder_;
    GoldenPathScript script_;
    std::shared_ptr<RecordingNotificationSink> recorder_;
    std::shared_ptr<ProcessSwitch> processSwitch_;
    Date processStartedAt_;
    std::filesystem::path reportURL_;

    Steps steps_;
    QString current_;
    std::optional<bool> result_;

    // The application model seen through TestModeModel, when the run drives one.
    std::unique_ptr<TestModeModel> appModel_;
    TestModeModel* model_ = nullptr;
    bool exitWhenDone_ = false;
    std::vector<Check> checks_;
    Date startedAt_;
    double startedAtMonotonic_ = 0;
    double deadline_ = 0;
    std::optional<std::string> summaryPath_;
    ScheduledWork pending_;
};

}  // namespace corvane
