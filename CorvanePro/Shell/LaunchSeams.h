#pragma once
// What the launch modes need of the self-test and of the demo-scene renderers. Those modules
// implement these and the program's entry hands them to the application delegate; a mode whose
// part is missing says so and exits with status 1.

#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "CorvaneKit/Notifications/NotificationSink.h"
#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Settings/AppSettings.h"

namespace corvane {

// The delegate's view of the self-test runner.
class TestModeRunnerInterface {
public:
    virtual ~TestModeRunnerInterface() = default;

    // The self-test's settings, over a private suite emptied first.
    virtual std::unique_ptr<AppSettings> makeSettings() = 0;
    virtual AppModel::Configuration configuration() const = 0;
    // Records the notifications of the run.
    virtual std::shared_ptr<NotificationSink> recorder() const = 0;
    // The content of the test window; the window takes ownership.
    virtual QWidget* makeView() = 0;
    // Runs the steps against the model on the main thread; with exitWhenDone it stops the
    // monitor and ends the process once the report is written.
    virtual void run(AppModel& model, bool exitWhenDone) = 0;
};

// Makes the runner; the report goes to `reportURL`, or to the runner's default when absent.
using TestModeRunnerFactory =
    std::function<std::unique_ptr<TestModeRunnerInterface>(const std::optional<QUrl>& reportURL)>;

// Renders a set of demo scenes into a folder, then calls `done` on the main thread with the
// files written (empty when none could be).
using SceneRenderer =
    std::function<void(const QUrl& folder, std::function<void(const QStringList& files)> done)>;

struct LaunchSeams {
    TestModeRunnerFactory makeTestModeRunner;
    SceneRenderer renderScreenshots;
    SceneRenderer renderCaptures;
};

}  // namespace corvane
