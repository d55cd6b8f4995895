#include "CorvanePro/Marlet/MarletController.h"

#include <gtest/gtest.h>

#include "CorvanePro/Marlet/MarletPanel.h"
#include "CorvanePro/Marlet/MarletState.h"
#include "tests/CorvanePro/Support/FakeScheduler.h"
#include "tests/CorvanePro/Support/QtPrinters.h"
#include "tests/CorvanePro/Support/ViewFixture.h"

namespace corvane {
namespace {

using testing::FakeScheduler;
using testing::makeSession;

ScreenInfo plainScreen(QRectF frame, bool isMain) {
    // A desktop without a top panel: the work area is the whole screen.
    return {frame, frame, 0, std::nullopt, std::nullopt, isMain};
}

ScreenInfo notchedScreen(QRectF frame) {
    const double side = (frame.width() - 185) / 2;
    return {frame,
            frame.adjusted(0, 37, 0, 0),
            37,
            QRectF(frame.left(), frame.top(), side, 37),
            QRectF(frame.left() + side + 185, frame.top(), side, 37),
            false};
}

class MarletControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        screens_ = {plainScreen(QRectF(0, 0, 1440, 900), true)};
        controller_ = std::make_unique<MarletController>(
            *fixture_.model,
            MarletController::Environment{scheduler_, [this] { return screens_; }});
        controller_->panel().orderFront();
    }

    MarletState& state() { return controller_->state(); }
    QSize windowSize() { return controller_->panel().size(); }
    QSize expandedWindow(int rows) {
        const QSizeF size =
            state().geometry().expandedSize(rows, !fixture_.model->progress().isComplete);
        return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
    }
    static constexpr QSize collapsedWindow{236, 22};

    testing::ViewFixture fixture_;
    std::shared_ptr<FakeScheduler> scheduler_ = std::make_shared<FakeScheduler>();
    std::vector<ScreenInfo> screens_;
    std::unique_ptr<MarletController> controller_;
};

TEST_F(MarletControllerTest, StartsCollapsedAsAPillAtTheTopCentre) {
    EXPECT_FALSE(state().isExpanded());
    EXPECT_FALSE(state().isPinned());
    EXPECT_EQ(controller_->panel().geometry(), QRect(602, 0, 236, 22));
    EXPECT_EQ(controller_->panel().objectName(), "corvane");
    EXPECT_EQ(controller_->panel().accessibleName(), "Corvane");
}

TEST_F(MarletControllerTest, WithoutScreensTheFallbackGeometry) {
    MarletController none(*fixture_.model, {scheduler_, [] { return std::vector<ScreenInfo>{}; }});
    EXPECT_EQ(none.state().geometry(), MarletGeometry::fallback());
    none.refreshScreen();
    EXPECT_EQ(none.state().geometry(), MarletGeometry::fallback());
}

TEST_F(MarletControllerTest, HoverExpandsAfterTheInDelayOnly) {
    controller_->hoverChanged(true);
    scheduler_->advance(0.1);
    controller_->hoverChanged(false);
    scheduler_->advance(2);
    EXPECT_FALSE(state().isExpanded()) << "crossing in under 0.12 s does not expand";

    controller_->hoverChanged(true);
    scheduler_->advance(0.11);
    EXPECT_FALSE(state().isExpanded());
    scheduler_->advance(0.01);
    EXPECT_TRUE(state().isExpanded());
    EXPECT_FALSE(state().isPinned());
    EXPECT_EQ(windowSize(), expandedWindow(0));
}

TEST_F(MarletControllerTest, LeavingCollapsesAfterTheOutDelayUnlessThePointerComesBack) {
    controller_->hoverChanged(true);
    scheduler_->advance(0.12);
    controller_->hoverChanged(false);
    scheduler_->advance(0.3);
    controller_->hoverChanged(true);
    scheduler_->advance(1);
    EXPECT_TRUE(state().isExpanded()) << "back within 0.35 s";

    controller_->hoverChanged(false);
    scheduler_->advance(0.34);
    EXPECT_TRUE(state().isExpanded());
    scheduler_->advance(0.01);
    EXPECT_FALSE(state().isExpanded());
}

TEST_F(MarletControllerTest, WithHoverExpansionOffOnlyAClickOpensAndThePinWaitsLonger) {
    fixture_.model->settings().setExpandMarletOnHover(false);
    controller_->hoverChanged(true);
    scheduler_->advance(1);
    EXPECT_FALSE(state().isExpanded());

    controller_->handleToggle();
    EXPECT_TRUE(state().isExpanded());
    EXPECT_TRUE(state().isPinned());
    controller_->hoverChanged(false);
    scheduler_->advance(1.19);
    EXPECT_TRUE(state().isExpanded());
    scheduler_->advance(0.01);
    EXPECT_FALSE(state().isExpanded());
    EXPECT_FALSE(state().isPinned());
}

TEST_F(MarletControllerTest, ClickOnTheExpandedBarCollapsesAndUnpins) {
    controller_->handleToggle();
    controller_->handleToggle();
    EXPECT_FALSE(state().isExpanded());
    EXPECT_FALSE(state().isPinned());
}

TEST_F(MarletControllerTest, TheWindowShrinksOnlyAfterTheCollapseAndAnExpandCancelsIt) {
    controller_->expand();
    ASSERT_EQ(windowSize(), expandedWindow(0));
    controller_->collapse();
    EXPECT_FALSE(state().isExpanded());
    EXPECT_EQ(windowSize(), expandedWindow(0)) << "kept while the views shrink";
    scheduler_->advance(0.39);
    EXPECT_EQ(windowSize(), expandedWindow(0));
    scheduler_->advance(0.01);
    EXPECT_EQ(windowSize(), collapsedWindow);

    controller_->expand();
    controller_->collapse();
    scheduler_->advance(0.2);
    controller_->expand();
    scheduler_->advance(1);
    EXPECT_TRUE(state().isExpanded());
    EXPECT_EQ(windowSize(), expandedWindow(0));
}

TEST_F(MarletControllerTest, ExpandingAnExpandedPanelOrCollapsingACollapsedOneDoesNothing) {
    int expandedSignals = 0;
    QObject::connect(&state(), &MarletState::isExpandedChanged, [&] { ++expandedSignals; });
    controller_->collapse();
    EXPECT_EQ(scheduler_->pendingCount(), 0u);
    controller_->expand();
    const QRect frame = controller_->panel().geometry();
    controller_->expand();
    EXPECT_EQ(controller_->panel().geometry(), frame);
    EXPECT_EQ(expandedSignals, 1);
    EXPECT_EQ(scheduler_->pendingCount(), 0u);
}

TEST_F(MarletControllerTest, HidingCancelsAPendingHoverSoAHiddenPanelNeverExpands) {
    controller_->hoverChanged(true);
    controller_->panel().orderOut();
    EXPECT_FALSE(controller_->isHoverPending());
    scheduler_->advance(1);
    EXPECT_FALSE(state().isExpanded());
}

TEST_F(MarletControllerTest, ToggleFollowsTheWindowAndRecordsTheChoice) {
    auto& settings = fixture_.model->settings();
    settings.setShowMarlet(false);  // says hidden, but the panel is shown
    controller_->expand();
    controller_->toggle();
    EXPECT_FALSE(controller_->panel().isVisible());
    EXPECT_FALSE(state().isExpanded());
    EXPECT_FALSE(settings.showMarlet());

    controller_->toggle();
    EXPECT_TRUE(controller_->panel().isVisible());
    EXPECT_TRUE(settings.showMarlet());
}

TEST_F(MarletControllerTest, ARowClickThatFindsNothingKeepsThePanelOpenWithItsMessage) {
    fixture_.jumping->outcome = JumpOutcome::notFound();
    const auto session = makeSession("s1", AgentKind::claude, SessionStatus::working, "p", "t", 1);
    controller_->handleToggle();
    controller_->handleSelect(session);
    ASSERT_EQ(fixture_.jumping->jumps.size(), 1u);
    EXPECT_EQ(fixture_.jumping->jumps[0].sessionId, "claude:s1");
    EXPECT_EQ(state().jumpMessage(), "Could not find where this session runs");
    EXPECT_TRUE(state().isExpanded());
    EXPECT_TRUE(state().isPinned());
    scheduler_->advance(2.49);
    EXPECT_TRUE(state().jumpMessage().has_value());
    scheduler_->advance(0.01);
    EXPECT_FALSE(state().jumpMessage().has_value());
}

TEST_F(MarletControllerTest, ASuccessfulJumpCollapsesAndEachClickClearsOnItsOwnTimer) {
    fixture_.jumping->outcome = JumpOutcome::switchedTab("Konsole");
    const auto session = makeSession("s1", AgentKind::claude, SessionStatus::working, "p", "t", 1);
    controller_->handleToggle();
    controller_->handleSelect(session);
    EXPECT_EQ(state().jumpMessage(), "Switched to the Konsole tab");
    EXPECT_FALSE(state().isExpanded());
    EXPECT_FALSE(state().isPinned());

    scheduler_->advance(1);
    fixture_.jumping->outcome = JumpOutcome::broughtWindow("Kitty");
    controller_->handleSelect(session);
    EXPECT_EQ(state().jumpMessage(), "Brought the Kitty window forward");
    scheduler_->advance(1.5);
    EXPECT_FALSE(state().jumpMessage().has_value())
        << "the first click's timer removes the second message 1.5 s after it appeared";
}

TEST_F(MarletControllerTest, HeaderButtonsCollapseThenCallTheOwner) {
    controller_->expand();
    controller_->handleOpenApp();
    EXPECT_FALSE(state().isExpanded()) << "unset callbacks only collapse";

    int mainWindow = 0;
    int settings = 0;
    controller_->onOpenMainWindow = [&] {
        EXPECT_FALSE(state().isExpanded());
        ++mainWindow;
    };
    controller_->onOpenSettings = [&] { ++settings; };
    controller_->expand();
    controller_->handleOpenApp();
    controller_->expand();
    controller_->handleOpenSettings();
    EXPECT_EQ(mainWindow, 1);
    EXPECT_EQ(settings, 1);
}

TEST_F(MarletControllerTest, WhileExpandedTheWindowFollowsTheListUpToSevenRows) {
    std::vector<SessionSnapshot> sessions;
    for (int i = 0; i < 3; ++i)
        sessions.push_back(makeSession("s" + std::to_string(i), AgentKind::codex,
                                       SessionStatus::working, "p", "t", 1));
    fixture_.model->replaceSessions(sessions);
    EXPECT_EQ(windowSize(), collapsedWindow) << "collapsed, the size does not change";

    controller_->expand();
    EXPECT_EQ(windowSize(), expandedWindow(3));
    sessions.push_back(makeSession("s3", AgentKind::codex, SessionStatus::waiting, "p", "t", 1));
    fixture_.model->replaceSessions(sessions);
    EXPECT_EQ(windowSize(), expandedWindow(4));
    for (int i = 4; i < 10; ++i)
        sessions.push_back(makeSession("s" + std::to_string(i), AgentKind::codex,
                                       SessionStatus::working, "p", "t", 1));
    fixture_.model->replaceSessions(sessions);
    EXPECT_EQ(windowSize(), expandedWindow(7));
}

TEST_F(MarletControllerTest, FollowsScreensWithAndWithoutAHousing) {
    screens_.push_back(notchedScreen(QRectF(1440, 0, 1512, 982)));
    controller_->refreshScreen();
    EXPECT_TRUE(state().geometry().hasNotch);
    EXPECT_EQ(controller_->panel().geometry(), QRect(1440 + 756 - 166, 0, 333, 37))
        << "wraps the housing, centred on it";

    screens_.pop_back();
    controller_->refreshScreen();
    EXPECT_FALSE(state().geometry().hasNotch);
    EXPECT_EQ(controller_->panel().geometry(), QRect(602, 0, 236, 22));

    screens_.clear();
    controller_->refreshScreen();
    EXPECT_EQ(controller_->panel().geometry(), QRect(602, 0, 236, 22)) << "no screen: unchanged";
}

TEST_F(MarletControllerTest, CallbacksAfterTheControllerIsGoneDoNothing) {
    controller_->hoverChanged(true);
    controller_->expand();
    controller_->collapse();
    ASSERT_GT(scheduler_->pendingCount(), 0u);
    controller_.reset();
    scheduler_->advance(5);
    EXPECT_EQ(scheduler_->pendingCount(), 0u) << "the late work scheduled nothing further";
}

}  // namespace
}  // namespace corvane
