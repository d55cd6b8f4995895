/*
 * Drives the onboarding window and the window-control guide through their buttons and accessors,
 * with permission requests and finishing replaced by callbacks. Welcome supplies the model, a
 * private folder and counters of what the view asked for. A test prepares folders, settings and
 * the permission answer first, then calls make() and steps through the three pages; advancing from
 * the last one finishes and, if the switch is on, writes the login entry.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "CorvanePro/Onboarding/AccessibilityGuideView.h"
#include "CorvanePro/Onboarding/OnboardingView.h"
#include "CorvanePro/Settings/FormWidgets.h"
#include "tests/CorvanePro/Support/QtPrinters.h"
#include "tests/CorvanePro/Support/Renders.h"
#include "tests/CorvanePro/Support/ViewFixture.h"

namespace corvane {
namespace {

using Entry = OnboardingView::AgentEntry;

// Built as a local object rather than as a gtest fixture, so one test can hold several. The
// callbacks capture this, so a Welcome must not move while its view lives.
struct Welcome : testing::ViewFixture {
    OnboardingView& make() {
        // A second call destroys the previous view, so references handed out before it become
        // invalid.
        view = std::make_unique<OnboardingView>(
            *model,
            [this](SettingsActions::PermissionCompletion done) {
                ++requests;
                done(granted);
            },
            [this] { ++finishes; },
            [this] { return LaunchAtLogin(entryPath(), "/opt/corvane/corvane-pro"); });
        return *view;
    }
    QString entryPath() const { return QString::fromStdString(folder.path("autostart/c.desktop")); }
    void makeRoot(const char* relative) {
        std::filesystem::create_directories(folder.path("home") + relative);
    }

    bool granted = true;
    int requests = 0;
    int finishes = 0;
    // Declared last so that it is destroyed first, before the counters its callbacks touch and the
    // inherited model it was given.
    std::unique_ptr<OnboardingView> view;
};

// A missing agent reads "Not found" even with 4 sessions counted, and a count above zero is shown
// while indexing still runs. Only a zero has to wait for complete indexing, since until then
// sessions may yet turn up.
TEST(OnboardingView, EntryTextCountsOrWaitsForTheFirstIndexing) {
    struct Case {
        Entry entry;
        bool complete;
        QString text;
    };
    for (const Case& c : {Case{{AgentKind::claude, true, 0}, false, "Reading…"},
                          Case{{AgentKind::claude, true, 0}, true, "0 sessions"},
                          Case{{AgentKind::claude, true, 1}, false, "1 session"},
                          Case{{AgentKind::codex, true, 1250}, true, "1,250 sessions"},
                          Case{{AgentKind::gemini, false, 4}, true, "Not found"}}) {
        EXPECT_EQ(OnboardingView::entryText(c.entry, c.complete), c.text);
    }
    EXPECT_EQ(OnboardingView::waitingTitle(1), "A session has waited for you for 1 minute");
    EXPECT_EQ(OnboardingView::waitingTitle(5), "A session has waited for you for 5 minutes");
}

// Entries come in the order claude, codex, gemini. Found depends on the agent's own folders on
// disk, and one of them is enough: codex has just archived_sessions here.
TEST(OnboardingView, AgentsAreFoundByExistingRootsOfTheirOwn) {
    Welcome w;
    w.makeRoot("/.codex/archived_sessions");
    w.makeRoot("/.claude/projects");
    w.model->setRoot(w.folder.path("home") + "/.claude/projects", false);
    // A folder of the user's without an agent never makes one found.
    w.makeRoot("/gemini-logs");
    w.model->addRoot(w.folder.path("home") + "/gemini-logs");
    MonitorUpdate update;
    update.progress = {1, 4, false};
    update.includesSessions = true;
    update.sessions = {
        testing::makeSession("c1", AgentKind::codex, SessionStatus::done, "p", "t", 1)};
    w.model->apply(update);

    const auto entries = OnboardingView::agentEntries(*w.model);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].found);  // switched off, still on disk
    EXPECT_TRUE(entries[1].found);
    EXPECT_EQ(entries[1].count, 1);
    EXPECT_FALSE(entries[2].found);
    OnboardingView& view = w.make();
    EXPECT_EQ(view.agentTexts(), QStringList({"Reading…", "1 session", "Not found"}));
    w.setIndexing(4, 4);
    MonitorUpdate done;
    done.progress = {4, 4, true};
    // This update carries no sessions, so the codex count of 1 must survive it. Only the completed
    // progress turns claude's text into "0 sessions", in the view that is already built.
    done.includesSessions = false;
    w.model->apply(done);
    EXPECT_EQ(view.agentTexts(), QStringList({"0 sessions", "1 session", "Not found"}));
}

TEST(OnboardingView, StepsWithBackContinueAndReturn) {
    Welcome w;
    OnboardingView& view = w.make();
    view.show();
    QApplication::setActiveWindow(&view);
    EXPECT_EQ(view.step(), 0);
    EXPECT_TRUE(view.backButton()->isHidden());
    EXPECT_EQ(view.continueButton()->objectName(), "onboarding-continue");
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(view.step(), 1);
    EXPECT_FALSE(view.backButton()->isHidden());
    EXPECT_EQ(view.continueButton()->text(), "Continue");
    view.continueButton()->click();
    EXPECT_EQ(view.step(), 2);
    EXPECT_EQ(view.continueButton()->text(), "Start Using Corvane");
    view.backButton()->click();
    EXPECT_EQ(view.step(), 1);
    EXPECT_EQ(w.finishes, 0);
}

// The answer has three states: empty until the user has been asked, then true or false, so a
// refusal differs from never having asked.
TEST(OnboardingView, AllowNotificationsShowsTheAnswer) {
    for (const bool granted : {true, false}) {
        Welcome w;
        w.granted = granted;
        OnboardingView& view = w.make();
        EXPECT_EQ(view.notificationsAllowed(), std::nullopt);
        view.allowNotifications();
        EXPECT_EQ(w.requests, 1);
        EXPECT_EQ(view.notificationsAllowed(), granted);
    }
}

// The switch starts on, so a single click turns it off. Two advances reach the last page and the
// third finishes; the entry file must then exist exactly when the switch was left on.
TEST(OnboardingView, FinishingRegistersTheLoginItemOnlyWhenAsked) {
    for (const bool on : {true, false}) {
        Welcome w;
        OnboardingView& view = w.make();
        EXPECT_TRUE(view.openAtLogin());
        view.advance();
        view.advance();
        if (!on) view.loginSwitch()->click();
        view.advance();
        EXPECT_EQ(w.finishes, 1);
        EXPECT_EQ(QFile::exists(w.entryPath()), on);
    }
}

// Once onboarding has been completed the switch mirrors the login entry: off here, as there is
// none, and finishing unchanged must not create one. After the entry is enabled a new view starts
// on.
TEST(OnboardingView, ShownAgainItStartsFromTheLoginItemAsItIs) {
    Welcome w;
    w.model->settings().setHasCompletedOnboarding(true);
    OnboardingView& view = w.make();
    EXPECT_FALSE(view.openAtLogin());
    view.advance();
    view.advance();
    view.advance();
    EXPECT_FALSE(QFile::exists(w.entryPath()));

    ASSERT_EQ(LaunchAtLogin(w.entryPath(), "/opt/corvane/corvane-pro").setEnabled(true),
              std::nullopt);
    EXPECT_TRUE(w.make().openAtLogin());
    Welcome first;
    EXPECT_TRUE(first.make().openAtLogin()) << "the first time it starts on";
}

// The threshold is set before the view is built, and 1 also covers the singular wording.
TEST(OnboardingView, WaitingRowNamesTheThreshold) {
    Welcome w;
    w.model->settings().setWaitingThresholdMinutes(1);
    OnboardingView& view = w.make();
    bool found = false;
    for (QLabel* label : view.findChildren<QLabel*>())
        found = found || label->text() == "A session has waited for you for 1 minute";
    EXPECT_TRUE(found);
}

TEST(OnboardingView, RendersItsThreePages) {
    Welcome w;
    w.makeRoot("/.claude/projects");
    w.makeRoot("/.codex/sessions");
    w.model->replaceSessions(testing::mixedSessions());
    OnboardingView& view = w.make();
    view.show();
    for (int page = 0; page < 3; ++page) {
        const QImage image = testing::render(view);
        EXPECT_FALSE(
            testing::writeRender(image, QStringLiteral("onboarding-%1").arg(page + 1)).isEmpty());
        view.advance();
    }
}

// refresh() makes the view ask the callback again, so its texts follow the variable in both
// directions. The close button only reports through its callback, and the view goes on being used
// afterwards.
TEST(AccessibilityGuideView, FollowsWindowControlAndCloses) {
    bool trusted = false;
    int closes = 0;
    AccessibilityGuideView view([&] { ++closes; }, [&] { return trusted; });
    view.show();
    EXPECT_EQ(view.closeButton()->text(), "Not Now");
    EXPECT_TRUE(view.stateLabel()->isHidden());
    EXPECT_FALSE(testing::writeRender(testing::render(view), "guide-missing").isEmpty());
    view.closeButton()->click();
    EXPECT_EQ(closes, 1);

    trusted = true;
    view.refresh();
    EXPECT_EQ(view.closeButton()->text(), "Done");
    EXPECT_EQ(view.stateLabel()->text(), "Window control is on");
    EXPECT_FALSE(view.stateLabel()->isHidden());
    EXPECT_FALSE(testing::writeRender(testing::render(view), "guide-on").isEmpty());
    view.closeButton()->click();
    EXPECT_EQ(closes, 2);

    trusted = false;
    view.refresh();
    EXPECT_EQ(view.closeButton()->text(), "Not Now");
}

}  // namespace
}  // namespace corvane
