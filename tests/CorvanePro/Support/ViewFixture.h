/*
 * Assembles an application model whose settings, support files and summaries all lie under one
 * temporary folder, and supplies sessions to show in it. The constructor hands the model shared
 * fakes and keeps a handle to each, so a test can move the clock or look at the fakes after the
 * model is built.
 */
#pragma once
// An application model for view tests: fake monitor and jump service, a manual clock standing at
// the reference time, settings in a temporary folder; sessions come in through replaceSessions.

#include <QSettings>
#include <memory>
#include <vector>

#include "CorvaneKit/Notifications/RecordingNotificationSink.h"
#include "CorvaneKit/Support/Clock.h"
#include "CorvanePro/Model/AppModel.h"
#include "tests/CorvanePro/Support/ModelFakes.h"
#include "tests/CorvanePro/Support/Sessions.h"
#include "tests/TestSupport/ManualClock.h"
#include "tests/TestSupport/TemporaryFolder.h"

namespace corvane::testing {

struct ViewFixture {
    ViewFixture() {
        AppModel::Configuration configuration;
        configuration.paths = {folder.path("support")};
        configuration.summaryFolder = folder.path("summaries");
        auto store = std::make_unique<QSettings>(QString::fromStdString(folder.path("s.ini")),
                                                 QSettings::IniFormat);
        // Ownership moves in a chain: the settings take the store, then the model takes the
        // settings, so the fixture reaches both through the model alone.
        auto settings = std::make_unique<AppSettings>(std::move(store),
                                                      QString::fromStdString(folder.path("home")));
        model = std::make_unique<AppModel>(
            std::move(settings), configuration, std::make_shared<RecordingNotificationSink>(),
            AppModel::Services{test::FakeMonitor::factory(calls), jumping, clock});
    }

    // The first indexing under way, with these counts.
    void setIndexing(std::int64_t done, std::int64_t total) {
        // The update carries progress counts and no sessions, and includesSessions tells the model
        // so.
        MonitorUpdate update;
        update.progress = {done, total, false};
        update.includesSessions = false;
        model->apply(update);
    }

    // Declaration order matters. The folder and the fakes are initialised before the constructor
    // body uses them, and destruction runs backwards, so the model goes first, while its folder
    // still exists.
    test::TemporaryFolder folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(referenceNow);
    std::shared_ptr<test::FakeJumping> jumping = std::make_shared<test::FakeJumping>();
    std::shared_ptr<test::FakeMonitor::Calls> calls = std::make_shared<test::FakeMonitor::Calls>();
    std::unique_ptr<AppModel> model;
};

// A working, a waiting, an errored and a done session of three agents.
inline std::vector<SessionSnapshot> mixedSessions() {
    // The last two arguments are seconds before the reference time: this session started at
    // 09:54:00 and entered its phase 754 seconds, or 12 minutes 34 seconds, ago.
    auto api = makeSession("9f1c2a", AgentKind::claude, SessionStatus::working, "payments-api",
                           "Refactor the retry loop around the ledger client", 4.21, 1800, 754);
    api.subagentCount = 2;
    auto web = makeSession("c0dex-77", AgentKind::codex, SessionStatus::waiting, "storefront",
                           "Approve running the database migration", 0.87, 900, 42);
    auto infra = makeSession("g-314", AgentKind::gemini, SessionStatus::errored, "infra",
                             "Plan the staging cluster upgrade", 0.31, 1500, 300);
    auto docs = makeSession("5e77b0", AgentKind::claude, SessionStatus::done, "handbook",
                            "Rewrite the onboarding guide", 1.92, 2400, 600);
    return {api, web, infra, docs};
}

}  // namespace corvane::testing
