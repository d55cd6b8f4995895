/*
 * Checks how the model takes in what the monitor reports and what it passes on. An update enters
 * through the handler given to the monitor, crosses to the main thread as a posted event and ends
 * in apply(), which most tests call directly. From there sessions, processes and progress go into
 * the model's state, notifications to the sink, finished sessions to summary files and running
 * processes to host lookups. Signals are counted with spies, which must exist before the step they
 * measure. Creation, pricing and the cached display values are covered as well.
 */
#include "CorvanePro/Model/AppModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <filesystem>
#include <thread>

#include "CorvaneKit/Logs/LogTime.h"
#include "CorvaneKit/Pricing/PricingStore.h"
#include "tests/CorvanePro/Model/AppModelTestSupport.h"
#include "tests/CorvanePro/Support/QtPrinters.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::AppModelTest;
using test::makeSnapshot;

// Makes intents that differ in session id and time, so a comparison shows which one sits at a
// position: intent(10) belongs to "claude:s10" and lies ten seconds after the base time.
NotificationIntent intent(int n) {
    return {NotificationKind::waitingForInput, "claude:s" + std::to_string(n), "Waiting", "my-app",
            Date(1'738'314'000.0 + n)};
}

// Sets both things a host lookup needs, a living session and its process id.
SessionSnapshot alive(const std::string& id, std::int32_t pid) {
    auto s = makeSnapshot(id, Date(1'738'314'000));
    s.liveness = Liveness::alive;
    s.processID = pid;
    return s;
}

// The start time matters as much as the pid, since the two together form the key of a host lookup.
AgentProcess agentProcess(std::int32_t pid, double startedAt) {
    AgentProcess p;
    p.pid = pid;
    p.startedAt = Date(startedAt);
    p.workingDirectory = "/work/my-app";
    return p;
}

TEST_F(AppModelTest, CreatesTheMonitorFromTheSettingsAndTheConfiguration) {
    auto c = configuration();
    c.statusPolicy = StatusPolicy::standard();
    c.statusPolicy.exitGrace = 1;
    c.tickInterval = 0.25;
    // Applied already when the monitor is set up, so the rules below hold a threshold of 2 seconds
    // and not the usual 180.
    c.adjustRules = [](NotificationRules rules) {
        rules.waitingThreshold = 2;
        return rules;
    };
    const auto model = makeModel(c);
    ASSERT_TRUE(calls_->setup);
    const MonitorSetup& setup = *calls_->setup;
    EXPECT_EQ(setup.configuration.roots, model->settings().roots());
    EXPECT_EQ(setup.configuration.indexURL, folder_.path("support") + "/index.plist");
    EXPECT_EQ(setup.configuration.statusPolicy, c.statusPolicy);
    EXPECT_EQ(setup.configuration.tickInterval, 0.25);
    EXPECT_EQ(setup.configuration.processScanInterval, 3.0);
    EXPECT_TRUE(setup.configuration.processScanningEnabled);
    EXPECT_EQ(setup.configuration.emitInterval, 0.4);
    EXPECT_EQ(setup.configuration.persistInterval, 20.0);
    EXPECT_EQ(setup.rules, (NotificationRules{true, true, 2, std::nullopt}));
    EXPECT_EQ(setup.pricing, PricingStore::bundledDefaults());
    EXPECT_EQ(model->pricing(), PricingStore::bundledDefaults());
    EXPECT_EQ(model->pricingProblem(), std::nullopt);
    // Making the model loads the prices and writes the file if there is none, but it does not
    // start the monitor.
    EXPECT_TRUE(fs::exists(folder_.path("support/pricing.json")));
    EXPECT_EQ(calls_->starts, 0);
    EXPECT_FALSE(model->started());

    auto fixed = configuration();
    fixed.roots = std::vector<WatchedRoot>{{"/srv/logs", AgentKind::codex, true, false}};
    // The model is destroyed at once; its setup can still be read because calls_ belongs to the
    // fixture. The configured folders must have replaced those from the settings.
    makeModel(fixed);
    EXPECT_EQ(calls_->setup->configuration.roots, *fixed.roots);
}

// An unreadable file at construction is renamed, not overwritten, so the user's edits survive
// while the built-in prices are used. The message names both files.
TEST_F(AppModelTest, APricingFileSetAsideBecomesThePricingProblem) {
    folder_.write("support/pricing.json", "{ not json");
    const auto model = makeModel();
    EXPECT_EQ(model->pricing(), PricingStore::bundledDefaults());
    ASSERT_TRUE(model->pricingProblem());
    EXPECT_EQ(*model->pricingProblem(),
              "pricing.json could not be read and was moved to pricing.invalid.json; built-in "
              "prices are in use");
    EXPECT_TRUE(fs::exists(folder_.path("support/pricing.invalid.json")));
}

TEST_F(AppModelTest, ASupportFolderThatCannotBeCreatedLeavesTheBuiltInPrices) {
    // A plain file in place of a parent folder makes creating the support folder fail.
    folder_.write("plain-file");
    auto c = configuration();
    c.paths = {folder_.path("plain-file/support")};
    const auto model = makeModel(c);
    EXPECT_EQ(model->pricing(), PricingStore::bundledDefaults());
    ASSERT_TRUE(model->pricingProblem());
    EXPECT_FALSE(model->pricingProblem()->isEmpty());
    // The message should give the reason without the prefix that the library's exception text
    // starts with.
    EXPECT_FALSE(model->pricingProblem()->startsWith("filesystem error"));
}

TEST_F(AppModelTest, StartsTheMonitorOnceAndAppliesItsUpdatesOnTheMainThread) {
    const auto model = makeModel();
    model->start();
    model->start();
    EXPECT_EQ(calls_->starts, 1);
    EXPECT_TRUE(model->started());
    ASSERT_TRUE(calls_->handler);

    // Calling the handler on another thread must only queue the update. After the join it has
    // surely been queued, yet the sessions are still empty until this thread delivers its posted
    // events.
    std::thread monitorThread([&] { calls_->handler(updateWith({makeSnapshot("a", Date(5))})); });
    monitorThread.join();
    EXPECT_TRUE(model->sessions().empty());
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(model->sessions().size(), 1u);
    EXPECT_EQ(model->sessions()[0].id, "claude:a");
}

TEST_F(AppModelTest, UpdatesForAModelThatIsGoneAreDropped) {
    auto model = makeModel();
    model->start();
    // A copy, as a monitor thread may still hold one while the model goes away.
    const auto handler = calls_->handler;
    std::thread monitorThread([&] { handler(updateWith({makeSnapshot("a", Date(5))})); });
    monitorThread.join();
    // Destroyed between the posting and the delivery of the update, which is the moment under
    // test.
    model.reset();
    // Made before the late update arrives, perhaps where the old model was.
    const auto next = makeModel();
    // If the queued update found its model by address alone, it could land in the new one.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(next->sessions().empty());
}

// With includesSessions false, the empty session and process lists mean "not reported" and must
// not wipe what the model holds. Progress, notifications and finished sessions are still acted on,
// since they would otherwise be lost.
TEST_F(AppModelTest, AProgressOnlyUpdateKeepsTheSessionsButHandsOverItsNotifications) {
    const auto model = makeModel();
    auto first = updateWith({makeSnapshot("a", Date(5))});
    first.processes = {agentProcess(7, 1)};
    model->apply(first);

    MonitorUpdate progressOnly;
    progressOnly.includesSessions = false;
    progressOnly.progress = {40, 120, false};
    progressOnly.notifications = {intent(1)};
    progressOnly.finished = {makeSnapshot("done", Date(6), SessionStatus::done)};
    // The spies are made after the first update, so its signals are not counted.
    QSignalSpy sessions(model.get(), &AppModel::sessionsChanged);
    QSignalSpy processes(model.get(), &AppModel::processesChanged);
    model->apply(progressOnly);

    EXPECT_EQ(model->progress(), (IndexingProgress{40, 120, false}));
    EXPECT_EQ(model->sessions(), first.sessions);
    EXPECT_EQ(model->processes(), first.processes);
    EXPECT_EQ(sessions.count(), 0);
    EXPECT_EQ(processes.count(), 0);
    EXPECT_EQ(sink_->delivered(), std::vector<NotificationIntent>{intent(1)});
    // The finished session got its summary although the update carried no session list.
    EXPECT_EQ(calls_->summaryPaths.size(), 1u);
}

TEST_F(AppModelTest, TheMonitorsIndexingProblemIsHeldAndToldOncePerChange) {
    const auto model = makeModel();
    QSignalSpy changed(model.get(), &AppModel::indexingProblemChanged);
    auto update = updateWith({});
    update.indexingProblem = std::string(MonitorUpdate::watchLimitProblem);
    model->apply(update);
    model->apply(update);
    // Built from pointer and length, which does not rely on a terminating null.
    EXPECT_EQ(model->indexingProblem(), QString::fromUtf8(MonitorUpdate::watchLimitProblem.data(),
                                                          MonitorUpdate::watchLimitProblem.size()));
    EXPECT_EQ(changed.count(), 1);

    // A progress-only update says nothing about it.
    MonitorUpdate progressOnly;
    progressOnly.includesSessions = false;
    model->apply(progressOnly);
    EXPECT_TRUE(model->indexingProblem());

    // A full update without a problem does clear it, which makes the second change. The repeated
    // problem and the progress-only update added none.
    model->apply(updateWith({}));
    EXPECT_FALSE(model->indexingProblem());
    EXPECT_EQ(changed.count(), 2);
}

// Newest activity comes first and sessions without a date come last, in the order they arrived.
// The comparison with the held list is made after sorting, so a mere reshuffle by the monitor
// emits nothing.
TEST_F(AppModelTest, SessionsAreSortedByRecencyAndAnEqualListNotifiesNobody) {
    const auto model = makeModel();
    QSignalSpy changed(model.get(), &AppModel::sessionsChanged);
    QSignalSpy progress(model.get(), &AppModel::progressChanged);
    const auto none1 = makeSnapshot("none1");
    const auto none2 = makeSnapshot("none2");
    const auto old = makeSnapshot("old", Date(100));
    const auto recent = makeSnapshot("recent", Date(200));
    model->apply(updateWith({none1, old, none2, recent}));
    EXPECT_EQ(model->sessions(), (AppModel::Snapshots{recent, old, none1, none2}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(progress.count(), 1);

    // Sorts to the same four sessions in the same order, and the progress is equal too, so neither
    // signal fires.
    model->apply(updateWith({recent, none1, old, none2}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(progress.count(), 1);

    auto moved = recent;
    moved.lastActivityAt = Date(300);
    model->apply(updateWith({moved, none1, old, none2}));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(AppModelTest, TheDisplayedListAndTodaysCostAreKeptUntilWhatTheyShowChanges) {
    const auto model = makeModel();
    model->settings().setRecentSessionMinutes(30);
    const Date now(1'738'314'000);
    // The window is 30 minutes, or 1800 seconds. Having finished 1790 seconds before now, the
    // session is 1799 seconds old at now + 9 and still shown, and 1800 seconds old at now + 10 and
    // gone.
    auto done = makeSnapshot("done", now.addingTimeInterval(-1790), SessionStatus::done);
    done.finishedAt = done.lastActivityAt;
    done.costByDay[LogTime::dayKey(now)] = 2;
    model->replaceSessions({makeSnapshot("working", now), done});

    const auto first = model->displayedSessions(now);
    ASSERT_EQ(first->size(), 2u);
    // Compares the pointers, not the contents: the list already made has to be handed out again.
    EXPECT_EQ(model->displayedSessions(now.addingTimeInterval(9)), first) << "not made again";
    EXPECT_EQ(model->cost(now), 2);
    const auto dropped = model->displayedSessions(now.addingTimeInterval(10));
    EXPECT_EQ(dropped->size(), 1u) << "the finished session left the window";
    // A kept list also has a beginning. Checking just its end would go on showing the shorter list
    // after the clock went back.
    EXPECT_EQ(model->displayedSessions(now)->size(), 2u) << "a clock set back";

    // With 60 minutes the session that is 1800 seconds old falls inside the window again.
    model->settings().setRecentSessionMinutes(60);
    EXPECT_EQ(model->displayedSessions(now.addingTimeInterval(10))->size(), 2u);
    // The time asked for is the same as before, so the kept cost has to be dropped because the
    // sessions changed.
    done.costByDay[LogTime::dayKey(now)] = 3;
    model->replaceSessions({makeSnapshot("working", now), done});
    EXPECT_EQ(model->cost(now), 3) << "the sessions changed";
}

// The limit applies to the model's own list and not to the sink. Of the intents 0 to 59 the sink
// gets all 60, while the model keeps 10 to 59.
TEST_F(AppModelTest, KeepsTheLastFiftyNotificationsAndHandsEveryOneToTheSink) {
    const auto model = makeModel();
    QSignalSpy changed(model.get(), &AppModel::deliveredNotificationsChanged);
    MonitorUpdate update = updateWith({});
    for (int n = 0; n < 60; ++n) update.notifications.push_back(intent(n));
    model->apply(update);

    EXPECT_EQ(sink_->delivered(), update.notifications);
    ASSERT_EQ(model->deliveredNotifications().size(), 50u);
    EXPECT_EQ(model->deliveredNotifications().front(), intent(10));
    EXPECT_EQ(model->deliveredNotifications().back(), intent(59));
    EXPECT_EQ(changed.count(), 61);

    // One more pushes out the oldest, so the list now runs from 11 to 60.
    update.notifications = {intent(60)};
    model->apply(update);
    ASSERT_EQ(model->deliveredNotifications().size(), 50u);
    EXPECT_EQ(model->deliveredNotifications().front(), intent(11));
}

// A summary follows from the update's finished list, not from a session's status. The second
// update shows the same two ended sessions but lists none as finished, so nothing is written
// again. An errored session gets a summary just like a done one.
TEST_F(AppModelTest, WritesOneSummaryPerFinishedSessionAndReportsItsPath) {
    const auto model = makeModel();
    auto a = makeSnapshot("aaaa1111", Date(1'738'300'000), SessionStatus::done);
    auto b = makeSnapshot("bbbb2222", Date(1'738'300'100), SessionStatus::errored);
    MonitorUpdate update = updateWith({a, b});
    update.finished = {a, b};
    model->apply(update);
    model->apply(updateWith({a, b}));

    ASSERT_EQ(calls_->summaryPaths.size(), 2u);
    EXPECT_EQ(calls_->summaryPaths[0].second, "claude:aaaa1111");
    EXPECT_EQ(calls_->summaryPaths[1].second, "claude:bbbb2222");
    for (const auto& [path, id] : calls_->summaryPaths) {
        EXPECT_EQ(fs::path(path).parent_path(), folder_.path("summaries"));
        EXPECT_TRUE(fs::exists(path)) << path;
    }
    // Exactly two entries: the names did not collide and no other file was left behind.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(folder_.path("summaries")), fs::directory_iterator()),
        2);
    EXPECT_EQ(model->lastProblem(), std::nullopt);
}

// A session that finishes while summaries are off is passed over for good; switching them on later
// does not catch up. Not even the folder is created.
TEST_F(AppModelTest, FinishedSessionsWhileSummariesAreOffAreNeverWritten) {
    const auto model = makeModel();
    model->settings().setWriteSummaries(false);
    const auto a = makeSnapshot("aaaa1111", Date(1'738'300'000), SessionStatus::done);
    MonitorUpdate update = updateWith({a});
    update.finished = {a};
    model->apply(update);
    model->settings().setWriteSummaries(true);
    model->apply(updateWith({a}));
    EXPECT_TRUE(calls_->summaryPaths.empty());
    EXPECT_FALSE(fs::exists(folder_.path("summaries")));
}

TEST_F(AppModelTest, WithoutAConfiguredFolderSummariesGoToTheSettingsFolder) {
    auto c = configuration();
    c.summaryFolder.reset();
    const auto model = makeModel(c);
    const std::string home = folder_.makeFolder("home");
    const char* previous = std::getenv("HOME");
    // Copied because setenv may invalidate the text that getenv returned. Afterwards the old
    // pointer serves just to tell whether the variable was set.
    const std::string saved = previous ? previous : "";
    // The tilde is expanded from HOME when the summary is written, so HOME has to point into the
    // temporary folder during apply().
    setenv("HOME", home.c_str(), 1);
    model->settings().setSummaryFolderPath("~/Notes");
    const auto a = makeSnapshot("aaaa1111", Date(1'738'300'000), SessionStatus::done);
    MonitorUpdate update = updateWith({a});
    update.finished = {a};
    model->apply(update);
    // Put back before the assertions, because a failing ASSERT leaves the function at once and
    // would pass the changed HOME on to later tests.
    if (previous) {
        setenv("HOME", saved.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
    ASSERT_EQ(calls_->summaryPaths.size(), 1u);
    EXPECT_EQ(fs::path(calls_->summaryPaths[0].first).parent_path(), home + "/Notes");
}

TEST_F(AppModelTest, ASummaryThatCannotBeWrittenBecomesTheLastProblemUntilTheNextFailure) {
    folder_.write("plain-file");
    auto c = configuration();
    c.summaryFolder = folder_.path("plain-file/summaries");
    const auto model = makeModel(c);
    auto a = makeSnapshot("aaaa1111", Date(1'738'300'000), SessionStatus::done);
    // Same session id but another project name, so the message tells which of the two failures was
    // kept. Both fail, and the later one replaces the earlier.
    auto b = a;
    b.projectName = "other-app";
    MonitorUpdate update = updateWith({a});
    update.finished = {a, b};
    model->apply(update);
    ASSERT_TRUE(model->lastProblem());
    EXPECT_TRUE(model->lastProblem()->startsWith("Could not write the summary for other-app: "))
        << model->lastProblem()->toStdString();
    // Something must follow the colon, namely the reason for the failure.
    EXPECT_GT(model->lastProblem()->size(),
              QString("Could not write the summary for other-app: ").size());
    // A summary that was not written must not be reported to the monitor.
    EXPECT_TRUE(calls_->summaryPaths.empty());
}

TEST_F(AppModelTest, ASuccessfulSummaryLeavesAnEarlierProblemInPlace) {
    auto c = configuration();
    // Without a fixed folder the model asks the settings each time, which lets the test move from
    // a bad folder to a good one.
    c.summaryFolder.reset();
    const auto model = makeModel(c);
    folder_.write("plain-file");
    model->settings().setSummaryFolderPath(QString::fromStdString(folder_.path("plain-file/x")));
    const auto a = makeSnapshot("aaaa1111", Date(1'738'300'000), SessionStatus::done);
    MonitorUpdate update = updateWith({a});
    update.finished = {a};
    model->apply(update);
    ASSERT_TRUE(model->lastProblem());
    const QString problem = *model->lastProblem();

    model->settings().setSummaryFolderPath(QString::fromStdString(folder_.path("fine")));
    // The same finished session is now written, but success does not clear the message; the user
    // may not have seen it yet.
    model->apply(update);
    EXPECT_EQ(calls_->summaryPaths.size(), 1u);
    EXPECT_EQ(model->lastProblem(), problem);
}

// Lookups are made for living sessions that are not counted in a parent, once per process. The
// subagent (9) and the dead session (10) are skipped although they have process ids, and the
// second update finds 7 and 8 already known.
TEST_F(AppModelTest, LooksUpEachRunningProcessOnceAndRemembersItsHost) {
    jumping_->hosts = [](const HostProcessKey& key) {
        return key.pid == 7 ? QString("org.gnome.Terminal") : QString();
    };
    const auto model = makeModel();
    auto subagent = alive("sub", 9);
    subagent.countedInParent = true;
    auto dead = alive("dead", 10);
    dead.liveness = Liveness::dead;
    auto update = updateWith({alive("a", 7), alive("b", 8), subagent, dead});
    update.processes = {agentProcess(7, 100), agentProcess(8, 200)};
    model->apply(update);
    model->apply(update);

    ASSERT_EQ(jumping_->lookups.size(), 2u);
    EXPECT_EQ(jumping_->lookups[0], (HostProcessKey{7, Date(100)}));
    EXPECT_EQ(jumping_->lookups[1], (HostProcessKey{8, Date(200)}));
    // An empty answer is cached so that it is not asked for again, but it is not stored as a
    // remembered host.
    EXPECT_EQ(model->hostCache().at({8, Date(200)}), QString());
    EXPECT_EQ(model->settings().rememberedHostApps(),
              (AppSettings::HostApps{{"claude:a", "org.gnome.Terminal"}}));
}

// The key holds pid and start time. Pid 7 started at 100 and pid 7 started at 5000 are therefore
// two processes with two lookups; by pid alone, session b would inherit the terminal of a.
TEST_F(AppModelTest, AReusedProcessIdIsLookedUpAfresh) {
    jumping_->hosts = [](const HostProcessKey& key) {
        return key.startedAt == Date(100) ? QString("org.gnome.Terminal") : QString("code");
    };
    const auto model = makeModel();
    auto first = updateWith({alive("a", 7)});
    first.processes = {agentProcess(7, 100)};
    model->apply(first);
    // The first agent exited; a later one got the same process id inside an editor.
    auto gone = alive("a", 7);
    // Dead now, so it must not be matched to the new process 7. Its remembered host stays, which
    // lets a later jump still use it.
    gone.liveness = Liveness::dead;
    auto second = updateWith({gone, alive("b", 7)});
    second.processes = {agentProcess(7, 5000)};
    model->apply(second);

    EXPECT_EQ(jumping_->lookups.size(), 2u);
    EXPECT_EQ(model->settings().rememberedHostApps(),
              (AppSettings::HostApps{{"claude:a", "org.gnome.Terminal"}, {"claude:b", "code"}}));
}

TEST_F(AppModelTest, ALookupUnderWayIsNotStartedTwice) {
    // Holds the answers back, so the second update arrives while the first lookup is still open
    // and the cache has no entry yet.
    jumping_->deferred = true;
    jumping_->hosts = [](const HostProcessKey&) { return QString("org.kde.konsole"); };
    const auto model = makeModel();
    auto update = updateWith({alive("a", 7)});
    model->apply(update);
    model->apply(update);
    EXPECT_EQ(jumping_->lookups.size(), 1u);
    EXPECT_TRUE(model->settings().rememberedHostApps().empty());
    jumping_->answerPending();
    EXPECT_EQ(model->settings().rememberedHostApps().at("claude:a"), "org.kde.konsole");
    // The update listed no processes, so the start time is unknown and the key has none.
    EXPECT_EQ(model->hostCache().at({7, std::nullopt}), QString("org.kde.konsole"));
}

// The limit is passed at 201 entries, not at 200. With 200 the cache is kept and a repeated update
// asks nothing. The one new process then makes lookup 201, and its answer empties the cache.
TEST_F(AppModelTest, TheHostCacheIsEmptiedOnceItHoldsMoreThanTwoHundredProcesses) {
    const auto model = makeModel();
    std::vector<SessionSnapshot> sessions;
    for (int pid = 1; pid <= 200; ++pid) sessions.push_back(alive("s" + std::to_string(pid), pid));
    model->apply(updateWith(sessions));
    EXPECT_EQ(model->hostCache().size(), 200u);
    model->apply(updateWith(sessions));
    EXPECT_EQ(jumping_->lookups.size(), 200u);

    sessions.push_back(alive("s201", 201));
    model->apply(updateWith(sessions));
    EXPECT_TRUE(model->hostCache().empty());
    EXPECT_EQ(jumping_->lookups.size(), 201u);
    // The empty answers are asked for again once the cache was emptied.
    model->apply(updateWith({alive("s1", 1)}));
    EXPECT_EQ(jumping_->lookups.size(), 202u);
}

// Replacing the list by hand counts each session as one finished file, here three of three, and
// sorts like an update does: the dates 3, 2, 1 give b, c, a.
TEST_F(AppModelTest, ReplacedSessionsCountAsACompleteIndexing) {
    const auto model = makeModel();
    model->replaceSessions(
        {makeSnapshot("a", Date(1)), makeSnapshot("b", Date(3)), makeSnapshot("c", Date(2))});
    EXPECT_EQ(model->progress(), (IndexingProgress{3, 3, true}));
    ASSERT_EQ(model->sessions().size(), 3u);
    EXPECT_EQ(model->sessions()[0].id, "claude:b");
    EXPECT_EQ(model->sessions()[2].id, "claude:a");
}

// Setting a value equal to the current one emits nothing. These setters change just the model;
// unlike savePricing() and a successful reload, they do not send the table to the monitor.
TEST_F(AppModelTest, EditorChangesOfThePricingNotifyOnlyRealChanges) {
    const auto model = makeModel();
    QSignalSpy pricing(model.get(), &AppModel::pricingChanged);
    QSignalSpy problem(model.get(), &AppModel::pricingProblemChanged);
    model->setPricing(model->pricing());
    model->setPricingProblem(std::nullopt);
    EXPECT_EQ(pricing.count(), 0);
    EXPECT_EQ(problem.count(), 0);
    PricingTable table = model->pricing();
    table.webSearchPerRequest = 0.02;
    model->setPricing(table);
    model->setPricingProblem(QString("broken"));
    EXPECT_EQ(pricing.count(), 1);
    EXPECT_EQ(problem.count(), 1);
    EXPECT_TRUE(calls_->pricing.empty());
}

}  // namespace
}  // namespace corvane
