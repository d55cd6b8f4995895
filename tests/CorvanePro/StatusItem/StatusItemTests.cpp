/*
 * Tests the tray icon, its popup and the popup's content, first as static functions and then as
 * live widgets on a fixture's model. A change to the model's sessions or mute time shows in the
 * icon and the content at once, so most checks follow the change without turning the event loop.
 * Clicks travel the other way, from a row or footer button to the controller's callbacks, the
 * jumping fake or the settings. The last test renders the popup at a fixed time, so that its
 * picture does not depend on the clock.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QScrollArea>
#include <QSystemTrayIcon>
#include <QTest>

#include "CorvanePro/Components/EmptyStateView.h"
#include "CorvanePro/Components/RowButton.h"
#include "CorvanePro/Components/SessionRow.h"
#include "CorvanePro/StatusItem/MenuBarContentView.h"
#include "CorvanePro/StatusItem/StatusItemController.h"
#include "CorvanePro/StatusItem/StatusPopup.h"
#include "CorvanePro/Style/Palette.h"
#include "tests/CorvanePro/Support/QtPrinters.h"
#include "tests/CorvanePro/Support/Renders.h"
#include "tests/CorvanePro/Support/ViewFixture.h"

namespace corvane {
namespace {

using testing::makeSession;
using testing::mixedSessions;
using testing::referenceNow;

// Ids run from w0 upwards, so the sessions stay distinct. Zero gives an empty list.
std::vector<SessionSnapshot> workingSessions(int n) {
    std::vector<SessionSnapshot> sessions;
    for (int i = 0; i < n; ++i)
        sessions.push_back(makeSession("w" + std::to_string(i), AgentKind::claude,
                                       SessionStatus::working, "project-" + std::to_string(i),
                                       "Task " + std::to_string(i), 0.5 * i, 600, 60 + i));
    return sessions;
}

TEST(StatusItemController, Titles) {
    using Title = StatusItemController::Title;
    EXPECT_EQ(StatusItemController::title(0, 0), (Title{"", false, "Corvane: no agents running"}));
    // The first argument counts working sessions and the second waiting ones. The number shown is
    // their sum, 2 + 1 = 3, and so is "running" in the tooltip. One waiting session is enough for
    // the tint.
    EXPECT_EQ(StatusItemController::title(2, 1),
              (Title{" 3", true, "Corvane: 3 running, 1 waiting"}));
    EXPECT_EQ(StatusItemController::title(2, 0),
              (Title{" 2", false, "Corvane: 2 running, 0 waiting"}));
}

TEST(StatusItemController, IconCarriesTheCountTintedWhileWaiting) {
    const QImage idle = StatusItemController::iconImage(StatusItemController::title(0, 0), 32);
    const QImage busy = StatusItemController::iconImage(StatusItemController::title(2, 0), 32);
    const QImage tinted = StatusItemController::iconImage(StatusItemController::title(2, 1), 32);
    EXPECT_NE(idle, busy);
    EXPECT_NE(busy, tinted);
    const QColor waiting = Palette::status(SessionStatus::waiting);
    // Samples the point (28, 22) of the 32-pixel icon, 3 in from the right edge and 9 up from the
    // bottom, where the badge is filled with colour.
    EXPECT_EQ(tinted.pixelColor(31 - 3, 31 - 9).rgb(), waiting.rgb()) << "the badge's colour";
}

TEST(StatusPopup, PlacedUnderTheIconOrAtThePointerInsideTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(380, 400);
    // The popup is centred on the icon and sits 6 below it. Centred on 1812 it would start at 1622
    // and end at 2002, past the screen, so it moves left to 1920 - 380 = 1540. The top is 24 + 6 =
    // 30.
    EXPECT_EQ(StatusPopup::placement(QRect(1800, 0, 24, 24), {}, size, screen), QPoint(1540, 30));
    // Below the icon the popup would run from 1080 to 1480, off the screen, so it goes above: 1050
    // - 6 - 400 = 644. Its left edge needs no correction: 1012 - 190 = 822.
    EXPECT_EQ(StatusPopup::placement(QRect(1000, 1050, 24, 24), {}, size, screen), QPoint(822, 644))
        << "above an icon at the bottom of the screen";
    // An empty icon rectangle makes the pointer the anchor. Here 100 - 190 = -90 is moved to 0,
    // and the top is 10 + 6 = 16.
    EXPECT_EQ(StatusPopup::placement(QRect(), QPoint(100, 10), size, screen), QPoint(0, 16));
    // From 906 the popup would reach 1306, so it flips above the pointer: 900 - 6 - 400 = 494.
    EXPECT_EQ(StatusPopup::placement(QRect(), QPoint(900, 900), size, screen), QPoint(710, 494));
}

TEST(MenuBarContentView, Texts) {
    EXPECT_EQ(MenuBarContentView::countsText(0, 0), "No agents running");
    EXPECT_EQ(MenuBarContentView::countsText(2, 1), "2 working · 1 waiting");
    // The height stops growing at 360. Seven and eight sessions both reach it, so the height alone
    // does not tell whether the list scrolls.
    EXPECT_EQ(MenuBarContentView::listHeight(7), 360);
    EXPECT_EQ(MenuBarContentView::listHeight(8), 360);
    EXPECT_EQ(MenuBarContentView::listHeight(1), 60);
    // The argument says whether the mute time is still ahead. The title names what a click will
    // do, while the help for a running mute also states the present state.
    const auto ahead = MenuBarContentView::muteButton(true);
    EXPECT_EQ(ahead.title, "Unmute");
    EXPECT_EQ(ahead.symbol, "bell.slash.fill");
    EXPECT_EQ(ahead.help, "Notifications are muted. Click to turn them back on.");
    const auto past = MenuBarContentView::muteButton(false);
    EXPECT_EQ(past.title, "Mute 1 hour");
    EXPECT_EQ(past.help, "Pause notifications for one hour");
    EXPECT_EQ(MenuBarContentView::toggleTitle(true), "Hide marlet");
    EXPECT_EQ(MenuBarContentView::toggleTitle(false), "Show marlet");
}

class StatusItemTest : public ::testing::Test {
protected:
    // The controller is built on the fixture's model, so it is declared after the fixture and
    // destroyed before it.
    void SetUp() override { controller_ = std::make_unique<StatusItemController>(*fixture_.model); }

    MenuBarContentView& content() { return controller_->content(); }

    testing::ViewFixture fixture_;
    std::unique_ptr<StatusItemController> controller_;
};

TEST_F(StatusItemTest, TitleFollowsTheModel) {
    EXPECT_EQ(controller_->statusItem().toolTip(), "Corvane: no agents running");
    EXPECT_EQ(controller_->statusItem().objectName(), "corvane-status-item");
    auto sessions = workingSessions(2);
    sessions.push_back(makeSession("q", AgentKind::codex, SessionStatus::waiting, "p", "t", 1));
    fixture_.model->replaceSessions(sessions);
    // Two working sessions and one waiting make 3 running.
    EXPECT_EQ(controller_->statusItem().toolTip(), "Corvane: 3 running, 1 waiting");
    EXPECT_TRUE(controller_->title().tinted);
    fixture_.model->replaceSessions({});
    EXPECT_EQ(controller_->title().text, "");
}

TEST_F(StatusItemTest, ToggleOpensAndClosesThePopup) {
    controller_->togglePopover();
    EXPECT_TRUE(controller_->popover().isVisible());
    EXPECT_EQ(controller_->popover().width(), 380);
    controller_->togglePopover();
    EXPECT_FALSE(controller_->popover().isVisible());
    // A third toggle checks that a popup closed this way can be opened again.
    controller_->togglePopover();
    EXPECT_TRUE(controller_->popover().isVisible());
}

TEST_F(StatusItemTest, ARowClickClosesThePopupThenJumps) {
    fixture_.model->replaceSessions(mixedSessions());
    controller_->togglePopover();
    bool closedFirst = false;
    // Sets the answer before the click, since the jump is requested while the click is being
    // handled.
    fixture_.jumping->outcome = JumpOutcome::switchedTab("Konsole");
    auto rows = content().rows();
    // Stops the test here on a wrong count, before the rows are indexed.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]->content()->objectName(), "session-row-c0dex-77");
    EXPECT_EQ(rows[0]->toolTip(), "Jump to this session");
    // The flag records whether the popup is still visible when the button goes down. It must be
    // true: closing on the press would hide the row before the click is complete.
    QObject::connect(rows[1], &QAbstractButton::pressed,
                     [&] { closedFirst = controller_->popover().isVisible(); });
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_FALSE(controller_->popover().isVisible());
    ASSERT_EQ(fixture_.jumping->jumps.size(), 1u);
    EXPECT_EQ(fixture_.jumping->jumps[0].sessionId, "claude:9f1c2a");
    EXPECT_TRUE(closedFirst);
}

TEST_F(StatusItemTest, FooterButtons) {
    bool visible = true;
    int toggles = 0;
    int mainWindow = 0;
    int settings = 0;
    // The button's text comes from this callback when the content refreshes. The toggle callback
    // below flips the same variable, which is how "Hide" becomes "Show".
    controller_->isMarletVisible = [&] { return visible; };
    controller_->onToggleMarlet = [&] {
        ++toggles;
        visible = !visible;
    };
    controller_->onOpenMainWindow = [&] { ++mainWindow; };
    controller_->onOpenSettings = [&] { ++settings; };
    controller_->togglePopover();
    QAbstractButton* toggle = content().footerButton("status-popup-marlet");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), "Hide marlet");
    EXPECT_EQ(toggle->toolTip(), "Show or hide the marlet (Super+Shift+A)");
    toggle->click();
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(controller_->popover().isVisible()) << "the popup stays open";
    // Refreshes by hand, so the text is read again after the callback changed the state.
    content().refresh();
    EXPECT_EQ(toggle->text(), "Show marlet");

    content().footerButton("status-popup-open-app")->click();
    EXPECT_FALSE(controller_->popover().isVisible());
    // Opening the main window has closed the popup, so it is opened again before the settings
    // button is tried.
    controller_->togglePopover();
    content().footerButton("status-popup-settings")->click();
    EXPECT_FALSE(controller_->popover().isVisible());
    EXPECT_EQ(mainWindow, 1);
    EXPECT_EQ(settings, 1);
    // Looked up for its tooltip but not clicked.
    EXPECT_EQ(content().footerButton("status-popup-quit")->toolTip(), "Quit Corvane Pro");
}

TEST_F(StatusItemTest, UntilSetTheMarletCountsAsHidden) {
    // No visibility callback is set here, and a refresh has to cope with that.
    content().refresh();
    EXPECT_EQ(content().footerButton("status-popup-marlet")->text(), "Show marlet");
}

TEST_F(StatusItemTest, MuteButtonFollowsTheMuteTime) {
    auto& settings = fixture_.model->settings();
    settings.setMutedUntil(referenceNow.addingSeconds(600));
    QAbstractButton* mute = content().footerButton("status-popup-mute");
    EXPECT_EQ(mute->text(), "Unmute");
    // Takes the number of calls so far, because setting the mute time above may have added some;
    // only the increase by one matters.
    const auto rules = fixture_.calls->rules.size();
    mute->click();
    EXPECT_EQ(settings.mutedUntil(), std::nullopt);
    EXPECT_EQ(fixture_.calls->rules.size(), rules + 1);
    EXPECT_EQ(mute->text(), "Mute 1 hour");
    mute->click();
    // One hour counted from the fixture's clock, which stands at referenceNow.
    EXPECT_EQ(settings.mutedUntil(), referenceNow.addingSeconds(3600));
    // An end in the past counts as not muted, although a value is still stored.
    settings.setMutedUntil(referenceNow.addingSeconds(-60));
    EXPECT_EQ(mute->text(), "Mute 1 hour");
}

TEST_F(StatusItemTest, ListHeightsEmptyStateAndProgress) {
    fixture_.model->replaceSessions(workingSessions(7));
    EXPECT_EQ(content().list()->height(), 360);
    // Seven sessions fit in the 360 without a scroll bar; with the eighth it may appear, at the
    // same height.
    EXPECT_EQ(content().list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    fixture_.model->replaceSessions(workingSessions(8));
    EXPECT_EQ(content().list()->height(), 360);
    EXPECT_EQ(content().list()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(content().rows().size(), 8u);
    fixture_.model->replaceSessions(workingSessions(1));
    EXPECT_EQ(content().list()->height(), 60);

    fixture_.model->replaceSessions({});
    // The popup is not shown in this test, so isVisible() would be false for both widgets.
    // isHidden() tells which one was hidden explicitly.
    EXPECT_TRUE(content().list()->isHidden());
    EXPECT_FALSE(content().emptyState()->isHidden());
    EXPECT_EQ(content().emptyState()->height(), 170);
    EXPECT_EQ(content().emptyState()->symbol(), "moon.zzz");
    EXPECT_EQ(content().progressFraction(), std::nullopt);

    // 40 of 200 gives 0.2. Replacing the sessions afterwards clears the progress, even when the
    // new list is empty.
    fixture_.setIndexing(40, 200);
    EXPECT_EQ(content().progressFraction(), 0.2);
    fixture_.model->replaceSessions({});
    EXPECT_EQ(content().progressFraction(), std::nullopt);
}

TEST(MenuBarContentViewRender, AFixedTimeRendersTheSameWhateverTheClock) {
    testing::ViewFixture fixture;
    auto sessions = mixedSessions();
    sessions[1].gitBranch = "feature/retries";
    fixture.model->replaceSessions(sessions);
    StatusPopup popup(new MenuBarContentView(*fixture.model, {{}, {}, {}, {}, [] { return true; }},
                                             referenceNow));
    popup.adjustSize();
    const QImage first = testing::render(popup);
    // Moves the clock on by two hours. The view was given referenceNow as its own time, so a
    // refresh must produce the same pixels.
    fixture.clock->advance(7200);
    static_cast<MenuBarContentView*>(popup.content())->refresh();
    EXPECT_EQ(first, testing::render(popup));
    EXPECT_EQ(first.width(), 380);
    EXPECT_EQ(first.pixelColor(0, 0).alpha(), 0) << "rounded, transparent corners";
    EXPECT_FALSE(testing::writeRender(first, "status-popup").isEmpty());
    auto* content = static_cast<MenuBarContentView*>(popup.content());
    // Asks the widget inside the scroll area, not the area itself, because the rows are the
    // children of the inner widget.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(content->list()->widget());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->childCount(), static_cast<int>(sessions.size())) << "one element per row";

    fixture.model->replaceSessions({});
    fixture.setIndexing(40, 200);
    // The content has changed from a list to the empty state, so the popup is fitted again before
    // it is rendered.
    popup.adjustSize();
    EXPECT_FALSE(testing::writeRender(testing::render(popup), "status-popup-empty").isEmpty());
    // The popup itself was never shown, so visibility is judged relative to it.
    EXPECT_TRUE(content->emptyState()->isVisibleTo(&popup));
    const QImage icon = StatusItemController::iconImage(StatusItemController::title(2, 1), 64);
    EXPECT_FALSE(testing::writeRender(icon, "status-item-icon").isEmpty());
}

}  // namespace
}  // namespace corvane
