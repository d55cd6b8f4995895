/*
 * Exercises what a caller asks of the model directly: finding and jumping to sessions, muting,
 * editing prices, changing watched folders and writing a summary on request. Where an operation
 * concerns the monitor, the test checks both ends, the state the model or its settings now show
 * and the call recorded in calls_. An operation that is refused shows as a record count that did
 * not grow. Models made in one test share calls_ and the settings file, so those counts run on
 * from one model to the next.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <filesystem>

#include "CorvaneKit/Pricing/PricingStore.h"
#include "CorvanePro/Model/AppModel.h"
#include "tests/CorvanePro/Model/AppModelTestSupport.h"
#include "tests/CorvanePro/Support/QtPrinters.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::makeSnapshot;

// Adds the two things the folder tests compare against: the default folder list and the stored
// form of the current one.
class AppModelOperationsTest : public test::AppModelTest {
protected:
    // Built from the same home folder that settings() hands to AppSettings; with another home the
    // paths would differ and no comparison would hold.
    std::vector<WatchedRoot> builtIns() const {
        return WatchedRoot::defaults(folder_.path("home"));
    }
    // Returns the raw stored bytes, so a test can tell that nothing was written, which an equal
    // parsed list would not prove.
    QByteArray storedRoots(AppModel& model) const {
        return model.settings().defaults().value("watchedRoots").toByteArray();
    }
};

TEST_F(AppModelOperationsTest, FindsAnySessionByItsID) {
    const auto model = makeModel();
    auto child = makeSnapshot("child", Date(1));
    // A session counted in its parent must still be found by its own id.
    child.countedInParent = true;
    model->replaceSessions({makeSnapshot("a", Date(2)), child});
    EXPECT_EQ(model->session(std::string("claude:child")), child);
    EXPECT_EQ(model->session(std::string("claude:zzz")), std::nullopt);
    EXPECT_EQ(model->session(std::nullopt), std::nullopt);
}

// A jump request is filled from two sources. The session with process id 7 is matched to the
// process of that id in the last update, while the exited one has no process and falls back on the
// host stored under its session id.
TEST_F(AppModelOperationsTest, AJumpTakesTheRunningProcessAndTheRememberedHost) {
    const auto model = makeModel();
    auto running = makeSnapshot("running", Date(2));
    running.processID = 7;
    running.liveness = Liveness::alive;
    const auto exited = makeSnapshot("exited", Date(1));
    AgentProcess process;
    process.pid = 7;
    MonitorUpdate update;
    update.sessions = {running, exited};
    update.processes = {process};
    // The processes have to be applied before the jump, since the model looks for pid 7 among
    // those it holds.
    model->apply(update);
    model->settings().rememberHostApp("org.kde.konsole", "claude:exited");

    jumping_->outcome = JumpOutcome::switchedTab("Konsole");
    std::optional<JumpOutcome> answer;
    model->jump(running, [&](const JumpOutcome& outcome) { answer = outcome; });
    // The callback is optional; the request is made all the same.
    model->jump(exited);

    ASSERT_EQ(jumping_->jumps.size(), 2u);
    EXPECT_EQ(jumping_->jumps[0].process, process);
    EXPECT_EQ(jumping_->jumps[0].rememberedID, std::nullopt);
    EXPECT_EQ(jumping_->jumps[1].process, std::nullopt);
    EXPECT_EQ(jumping_->jumps[1].rememberedID, QString("org.kde.konsole"));
    EXPECT_EQ(answer, JumpOutcome::switchedTab("Konsole"));
}

// Two conditions decide the offer: the flag carried by the outcome and the stored "shown" setting.
// The first jump has the flag false, so nothing happens. The second has it true, so the guide is
// offered and the setting is stored. The third has it true again but finds the setting, and the
// count stays at 1.
TEST_F(AppModelOperationsTest, TheAccessibilityGuideIsOfferedOnce) {
    const auto model = makeModel();
    int offered = 0;
    model->setOnAccessibilityGuideNeeded([&] { ++offered; });
    const auto s = makeSnapshot("a", Date(1));

    jumping_->outcome = JumpOutcome::opened("Code", false);
    model->jump(s);
    EXPECT_FALSE(model->settings().accessibilityGuideShown());
    EXPECT_EQ(offered, 0);

    jumping_->outcome = JumpOutcome::revealedFolder(true);
    model->jump(s);
    EXPECT_TRUE(model->settings().accessibilityGuideShown());
    EXPECT_EQ(offered, 1);
    model->jump(s);
    EXPECT_EQ(offered, 1);
}

TEST_F(AppModelOperationsTest, AnOutcomeForAModelThatIsGoneIsDropped) {
    // The fake holds its answer back until answerPending(), which leaves room to destroy the model
    // in between. The answer must then reach neither the model nor the caller's callback.
    jumping_->deferred = true;
    auto model = makeModel();
    bool answered = false;
    model->jump(makeSnapshot("a", Date(1)), [&](const JumpOutcome&) { answered = true; });
    model.reset();
    jumping_->answerPending();
    EXPECT_FALSE(answered);
}

TEST_F(AppModelOperationsTest, MutingForAnHourStoresTheTimeAndTellsTheMonitor) {
    // 2025-01-31 10:00 UTC.
    clock_->setWallClock(Date(1'738'317'600));
    // One hour is 3600 seconds: 1'738'317'600 + 3600 = 1'738'321'200, which is 11:00 UTC.
    const Date eleven(1'738'321'200);
    const auto model = makeModel();
    model->muteForOneHour();
    EXPECT_EQ(model->settings().mutedUntil(), eleven);
    ASSERT_EQ(calls_->rules.size(), 1u);
    // The threshold is kept in minutes in the settings but sent in seconds, so 180 is three
    // minutes.
    EXPECT_EQ(calls_->rules[0], (NotificationRules{true, true, 180, eleven}));

    auto c = configuration();
    // The adjustment runs on the rules made from the settings, after the mute was put in. It
    // changes the waiting flag and must leave the 5 minutes (300 seconds) and the end of the mute
    // alone.
    c.adjustRules = [](NotificationRules rules) {
        rules.notifyOnWaiting = false;
        return rules;
    };
    const auto adjusted = makeModel(c);
    adjusted->settings().setWaitingThresholdMinutes(5);
    adjusted->muteForOneHour();
    // Both models record into the same calls_, so the newest entry is the one to read here.
    EXPECT_EQ(calls_->rules.back(), (NotificationRules{true, false, 300, eleven}));
}

// The end of a mute is exclusive: one second before eleven is still muted, eleven itself is not.
// Unmuting clears the stored time and sends rules without one, so the monitor does not go on
// holding notifications back.
TEST_F(AppModelOperationsTest, TheMuteHoldsUntilItsEndOrAnUnmuteThatTellsTheMonitor) {
    clock_->setWallClock(Date(1'738'317'600));
    const Date eleven(1'738'321'200);
    const auto model = makeModel();
    EXPECT_FALSE(model->isMuted(eleven));
    model->muteForOneHour();
    EXPECT_TRUE(model->isMuted(eleven.addingSeconds(-1)));
    EXPECT_FALSE(model->isMuted(eleven));

    model->unmute();
    EXPECT_FALSE(model->isMuted(eleven.addingSeconds(-1)));
    EXPECT_EQ(model->settings().mutedUntil(), std::nullopt);
    ASSERT_EQ(calls_->rules.size(), 2u);
    EXPECT_EQ(calls_->rules[1], (NotificationRules{true, true, 180, std::nullopt}));
}

TEST_F(AppModelOperationsTest, ASaveThatFailsIsReportedAndTheTableIsUsedAllTheSame) {
    // A plain file stands where the support folder's parent should be, so the folder cannot be
    // created and the save fails.
    folder_.write("support-blocker");
    auto c = configuration();
    c.paths = {folder_.path("support-blocker/support")};
    const auto model = makeModel(c);
    PricingTable table = model->pricing();
    table.webSearchPerRequest = 0.03;
    model->savePricing(table);
    EXPECT_EQ(model->pricing(), table);
    ASSERT_TRUE(model->pricingProblem());
    // A support folder that cannot be created already leaves a problem when the model is made. The
    // prefix shows that this one comes from the save.
    EXPECT_TRUE(model->pricingProblem()->startsWith("Could not save pricing.json: "));
    ASSERT_EQ(calls_->pricing.size(), 1u);
    EXPECT_EQ(calls_->pricing[0], table);

    // With the blocking file gone the same save succeeds and clears the problem. Reading the file
    // back proves it was written: loadOrCreate() on a missing file would give the built-in prices,
    // not 0.04.
    fs::remove(folder_.path("support-blocker"));
    table.webSearchPerRequest = 0.04;
    model->savePricing(table);
    EXPECT_EQ(model->pricingProblem(), std::nullopt);
    EXPECT_EQ(PricingStore::loadOrCreate(c.paths.pricingFile()).table, table);
    EXPECT_EQ(calls_->pricing.size(), 2u);
}

TEST_F(AppModelOperationsTest, ReloadingUsesAReadableFileAndKeepsTheTableOtherwise) {
    const auto model = makeModel();
    PricingTable edited = model->pricing();
    edited.webSearchPerRequest = 0.05;
    // Saved behind the model's back, as an edit in another program would be; the model learns of
    // it in reloadPricing().
    PricingStore::save(edited, configuration().paths.pricingFile());
    model->setPricingProblem(QString("old problem"));
    model->reloadPricing();
    EXPECT_EQ(model->pricing(), edited);
    EXPECT_EQ(model->pricingProblem(), std::nullopt);
    ASSERT_EQ(calls_->pricing.size(), 1u);
    EXPECT_EQ(calls_->pricing[0], edited);

    // Cut-off JSON must change neither the table nor the monitor's prices. Unlike the load at
    // construction, a reload does not move the unreadable file aside.
    folder_.write("support/pricing.json", "[1, 2");
    model->reloadPricing();
    EXPECT_EQ(model->pricing(), edited);
    ASSERT_TRUE(model->pricingProblem());
    EXPECT_TRUE(model->pricingProblem()->startsWith("The pricing file could not be read: "));
    EXPECT_EQ(calls_->pricing.size(), 1u);
    // The file is left for the user to mend.
    EXPECT_TRUE(fs::exists(folder_.path("support/pricing.json")));

    // A missing file is a failed reload too: the problem stays set and the monitor is not called.
    fs::remove(folder_.path("support/pricing.json"));
    model->reloadPricing();
    EXPECT_TRUE(model->pricingProblem());
    EXPECT_EQ(calls_->pricing.size(), 1u);
}

// Follows two counts that differ on purpose. Adding and removing the extra folder each change the
// list, which gives two signals. The monitor is told three times, because removing an unknown
// folder still passes the list on, while adding a duplicate or removing a built-in folder does
// not.
TEST_F(AppModelOperationsTest, FoldersAreAddedOnceAndOnlyAddedOnesRemoved) {
    const auto model = makeModel();
    QSignalSpy changed(&model->settings(), &AppSettings::rootsChanged);
    model->addRoot("~/agent-logs");
    model->addRoot("~/agent-logs");
    auto expected = builtIns();
    // The path is kept as typed, with its tilde, and the later removal names it in the same form.
    expected.push_back({"~/agent-logs", std::nullopt, true, false});
    EXPECT_EQ(model->settings().roots(), expected);
    ASSERT_EQ(calls_->roots.size(), 1u);
    EXPECT_EQ(calls_->roots[0], expected);
    EXPECT_EQ(AppSettings::loadRoots(model->settings().defaults(),
                                     QString::fromStdString(folder_.path("home"))),
              expected);

    model->removeRoot(builtIns()[0]);
    EXPECT_EQ(model->settings().roots(), expected);
    EXPECT_EQ(calls_->roots.size(), 1u);

    model->removeRoot({"~/agent-logs", std::nullopt, true, false});
    EXPECT_EQ(model->settings().roots(), builtIns());
    EXPECT_EQ(calls_->roots.size(), 2u);
    // Also when nothing matched.
    model->removeRoot({"/nowhere", std::nullopt, true, false});
    EXPECT_EQ(calls_->roots.size(), 3u);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(AppModelOperationsTest, ABuiltInFolderIsSwitchedOffButKept) {
    const auto model = makeModel();
    const std::string codex = builtIns()[2].path;
    model->setRoot(codex, false);
    auto expected = builtIns();
    expected[2].isEnabled = false;
    EXPECT_EQ(model->settings().roots(), expected);
    ASSERT_EQ(calls_->roots.size(), 1u);
    EXPECT_EQ(calls_->roots[0], expected);

    // Setting a folder to the state it already has still tells the monitor; a path that matches no
    // folder does not.
    model->setRoot(codex, false);
    EXPECT_EQ(calls_->roots.size(), 2u);
    model->setRoot("/no/such/root", true);
    EXPECT_EQ(calls_->roots.size(), 2u);
}

// Folders given in the configuration take the place of the user's list, so each operation is a
// no-op even when it names a folder from either list. The settings go on showing the built-in
// folders and their stored bytes stay the same.
TEST_F(AppModelOperationsTest, FixedFoldersIgnoreEveryFolderOperation) {
    auto c = configuration();
    c.roots = std::vector<WatchedRoot>{{"/srv/logs", AgentKind::claude, true, false}};
    const auto model = makeModel(c);
    const QByteArray before = storedRoots(*model);
    model->addRoot("/srv/more");
    model->setRoot(builtIns()[0].path, false);
    model->setRoot("/srv/logs", false);
    model->removeRoot({"/srv/logs", AgentKind::claude, true, false});
    EXPECT_EQ(model->settings().roots(), builtIns());
    EXPECT_EQ(storedRoots(*model), before);
    EXPECT_TRUE(calls_->roots.empty());
}

// Both the folder and each session's path have to be resolved before they are compared. "inside"
// and "viaLink" lie under the same real folder, so the link, its target and the target with a
// trailing slash each give 2.
TEST_F(AppModelOperationsTest, SessionsAreCountedUnderAFolderThroughItsLinks) {
    const std::string target = folder_.makeFolder("real/projects");
    folder_.makeFolder("real/projects-old");
    fs::create_directory_symlink(target, folder_.path("link"));
    auto inside = makeSnapshot("inside", Date(3));
    inside.sourcePath = folder_.write("real/projects/a/inside.jsonl");
    auto viaLink = makeSnapshot("via-link", Date(2));
    viaLink.sourcePath = folder_.path("link/b/via.jsonl");
    // The real file behind the linked path, so that the path can be resolved.
    folder_.write("real/projects/b/via.jsonl");
    auto sibling = makeSnapshot("sibling", Date(1));
    // "real/projects-old" begins with the text "real/projects" without lying inside it, so a plain
    // prefix comparison would count one session too many.
    sibling.sourcePath = folder_.write("real/projects-old/c.jsonl");
    auto counted = makeSnapshot("counted", Date(1));
    counted.sourcePath = folder_.path("real/projects/a/sub.jsonl");
    // Lies under the folder but is left out of the count, because its parent already stands for
    // it.
    counted.countedInParent = true;
    const auto model = makeModel();
    model->replaceSessions({inside, viaLink, sibling, counted});

    EXPECT_EQ(model->sessionCount({folder_.path("link"), std::nullopt, true, false}), 2);
    EXPECT_EQ(model->sessionCount({target, std::nullopt, true, false}), 2);
    EXPECT_EQ(model->sessionCount({target + "/", std::nullopt, true, false}), 2);
    EXPECT_EQ(model->sessionCount({folder_.path("missing"), std::nullopt, true, false}), 0);
}

// A direct request bypasses the setting that governs summaries of finished sessions, yet still
// reports path and session id to the monitor. A failure is thrown to the caller and not stored in
// lastProblem(), unlike one met while applying an update.
TEST_F(AppModelOperationsTest, ASummaryOnRequestIsWrittenEvenWhileSummariesAreOff) {
    const auto model = makeModel();
    model->settings().setWriteSummaries(false);
    const auto s = makeSnapshot("aaaa1111", Date(1'738'300'000), SessionStatus::done);
    const fs::path path = model->writeSummary(s);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(path.parent_path(), folder_.path("summaries"));
    ASSERT_EQ(calls_->summaryPaths.size(), 1u);
    EXPECT_EQ(calls_->summaryPaths[0], (std::pair<std::string, std::string>{path.string(), s.id}));

    folder_.write("blocker");
    auto c = configuration();
    c.summaryFolder = folder_.path("blocker/summaries");
    const auto failing = makeModel(c);
    EXPECT_THROW(failing->writeSummary(s), fs::filesystem_error);
    EXPECT_EQ(calls_->summaryPaths.size(), 1u);
    EXPECT_EQ(failing->lastProblem(), std::nullopt);
}

}  // namespace
}  // namespace corvane
