// The model over the real session monitor: the adapter's wiring and the hop to the main thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>

#include "CorvanePro/Model/AppModel.h"
#include "tests/CorvanePro/Model/AppModelTestSupport.h"
#include "tests/TestSupport/NoProcesses.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

using AppModelMonitorTest = test::AppModelTest;

// The first service is null where makeModel passes the fake monitor's factory, and that puts the
// real monitor behind the model.
TEST_F(AppModelMonitorTest, TheSessionMonitorReportsThroughTheModel) {
    const std::string sessionId = "5d1e7c2a-3b4f-4a6e-8d9c-0f2a6b7c8e91";
    const std::string projects = folder_.makeFolder("home/.claude/projects");
    fs::create_directories(projects + "/-home-dev-harbor");
    // The file's base name is the id the session is later expected under, after the prefix
    // "claude:".
    fs::copy_file(std::string(CORVANE_FIXTURES_DIR) + "/claude/" + sessionId + ".jsonl",
                  projects + "/-home-dev-harbor/" + sessionId + ".jsonl");
    auto c = configuration();
    c.roots = std::vector<WatchedRoot>{{projects, AgentKind::claude, true, false}};
    c.processProvider = std::make_shared<NoProcesses>();
    c.tickInterval = 0.25;
    const auto model = std::make_unique<AppModel>(settings(), c, sink_,
                                                  AppModel::Services{nullptr, jumping_, clock_});
    model->start();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Updates reach the model as events posted to this thread, so the wait has to pump them; a
    // plain sleep would leave sessions() empty. After 20 seconds the loop gives up and the
    // assertions report the failure.
    while ((model->sessions().empty() || !model->progress().isComplete) &&
           std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(model->sessions().size(), 1u);
    EXPECT_EQ(model->sessions()[0].id, "claude:" + sessionId);
    EXPECT_TRUE(model->progress().isComplete);

    // The default persist interval is 20 seconds, so the index file is looked for only after
    // stop().
    model->monitor().stop();
    EXPECT_TRUE(fs::exists(folder_.path("support/index.plist")));
}

}  // namespace
}  // namespace corvane
