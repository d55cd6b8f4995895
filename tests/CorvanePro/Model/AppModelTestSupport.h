/*
 * Gives each test a model whose collaborators the test can steer and inspect. The fixture keeps
 * its own shared pointers to the call record, jump service, clock and sink and passes the same
 * ones to each model, so what they recorded can still be read after a model is destroyed.
 * makeModel() starts nothing; a test calls start() or feeds updates straight to apply().
 */
#pragma once
// A model over a fake monitor, a fake jump service, a manual clock and a recording sink, with
// its settings, support folder and summary folder in a temporary folder.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "CorvaneKit/Notifications/RecordingNotificationSink.h"
#include "CorvaneKit/Support/Clock.h"
#include "CorvanePro/Model/AppModel.h"
#include "tests/CorvanePro/Support/ModelFakes.h"
#include "tests/TestSupport/ManualClock.h"
#include "tests/TestSupport/TemporaryFolder.h"

namespace corvane::test {

class AppModelTest : public ::testing::Test {
protected:
    AppModel::Configuration configuration() const {
        AppModel::Configuration c;
        c.paths = {folder_.path("support")};
        c.summaryFolder = folder_.path("summaries");
        return c;
    }
    std::unique_ptr<AppSettings> settings() const {
        // Each call opens the same s.ini, so a second model in a test sees what the first one
        // stored.
        auto store = std::make_unique<QSettings>(QString::fromStdString(folder_.path("s.ini")),
                                                 QSettings::IniFormat);
        return std::make_unique<AppSettings>(std::move(store),
                                             QString::fromStdString(folder_.path("home")));
    }
    std::unique_ptr<AppModel> makeModel(const AppModel::Configuration& c) {
        return std::make_unique<AppModel>(
            settings(), c, sink_,
            AppModel::Services{FakeMonitor::factory(calls_), jumping_, clock_});
    }
    std::unique_ptr<AppModel> makeModel() { return makeModel(configuration()); }

    static MonitorUpdate updateWith(std::vector<SessionSnapshot> sessions) {
        MonitorUpdate update;
        update.sessions = std::move(sessions);
        // One of one files done, which reads as a finished indexing.
        update.progress = {1, 1, true};
        return update;
    }

    // Declared first and so destroyed last, after the members below.
    TemporaryFolder folder_;
    std::shared_ptr<FakeMonitor::Calls> calls_ = std::make_shared<FakeMonitor::Calls>();
    std::shared_ptr<FakeJumping> jumping_ = std::make_shared<FakeJumping>();
    // This is 09:00 UTC on 2025-01-31, and it stands still until a test moves it.
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(Date(1'738'314'000));
    std::shared_ptr<RecordingNotificationSink> sink_ =
        std::make_shared<RecordingNotificationSink>();
};

}  // namespace corvane::test
