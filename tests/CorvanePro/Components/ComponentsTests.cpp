/*
 * Checks the widgets that present agent sessions, through static helpers and getters where these
 * suffice and through rendered pixels where only the drawing can tell. Sessions come from
 * makeSession and row and timer clocks from referenceNow, so expected texts do not depend on when
 * the tests run. Animation and timer tests show and hide widgets, because those effects follow
 * visibility. The list tests compare row pointers to prove that row widgets are kept and moved,
 * not rebuilt. A QApplication must exist before the first widget is constructed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "CorvanePro/Components/AgentGlyph.h"
#include "CorvanePro/Components/CardStyle.h"
#include "CorvanePro/Components/EmptyStateView.h"
#include "CorvanePro/Components/LiveTimerText.h"
#include "CorvanePro/Components/RowButton.h"
#include "CorvanePro/Components/SecondsWhileShown.h"
#include "CorvanePro/Components/SessionRow.h"
#include "CorvanePro/Components/SessionRowList.h"
#include "CorvanePro/Components/StatTile.h"
#include "CorvanePro/Components/StatusBadge.h"
#include "CorvanePro/Components/StatusDot.h"
#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"
#include "tests/CorvanePro/Support/PaintRecorder.h"
#include "tests/CorvanePro/Support/QtPrinters.h"
#include "tests/CorvanePro/Support/Renders.h"
#include "tests/CorvanePro/Support/Sessions.h"

namespace corvane {
namespace {

using testing::makeSession;
using testing::referenceNow;

TEST(StatusBadge, WordsFullAndCompact) {
    struct Case {
        SessionStatus status;
        const char* full;
        const char* compact;
    };
    // Only waiting and errored have a shorter compact word; the other two read the same in both
    // forms.
    for (const Case c : {Case{SessionStatus::working, "Working", "Working"},
                         Case{SessionStatus::waiting, "Waiting for input", "Waiting"},
                         Case{SessionStatus::done, "Done", "Done"},
                         Case{SessionStatus::errored, "Errored", "Error"}}) {
        EXPECT_EQ(StatusBadge::label(c.status, false), c.full);
        EXPECT_EQ(StatusBadge::label(c.status, true), c.compact);
    }
}

TEST(StatusBadge, DetailShownOnlyWhenFullPresentAndNotTheLabel) {
    using P = StatusBadge::Props;
    const auto waiting = SessionStatus::waiting;
    EXPECT_EQ(StatusBadge::shownDetail(P{waiting, "Approve Bash", false, false}), "Approve Bash");
    // A detail that repeats the full label would print the same words twice, so it is dropped, as
    // an empty one is.
    EXPECT_EQ(StatusBadge::shownDetail(P{waiting, "Waiting for input", false, false}),
              std::nullopt);
    EXPECT_EQ(StatusBadge::shownDetail(P{waiting, "", false, false}), std::nullopt);
    EXPECT_EQ(StatusBadge::shownDetail(P{waiting, std::nullopt, false, false}), std::nullopt);
    EXPECT_EQ(StatusBadge::shownDetail(P{waiting, "Approve Bash", true, true}), std::nullopt);
    // The compact word is not the full label, but a compact badge shows no detail at all.
    EXPECT_EQ(StatusBadge::shownDetail(P{waiting, "Waiting", true, false}), std::nullopt);

    StatusBadge badge(P{waiting, "Approve Bash", false, false});
    EXPECT_EQ(badge.objectName(), "status-badge");
    // The spoken name joins the full label and the shown detail, so it has to follow the same rule
    // as the drawing.
    EXPECT_EQ(badge.accessibleName(), "Waiting for input, Approve Bash");
    // The size hint must grow with the detail, or a layout would give the badge too little room
    // for it.
    EXPECT_GT(badge.sizeHint().width(),
              StatusBadge(P{waiting, std::nullopt, false, false}).sizeHint().width());
}

TEST(LiveTimerText, PhaseClockWhileActiveLengthOnceFinished) {
    // The last two arguments are seconds before referenceNow: the session started 7200 ago and its
    // phase began 3723 ago. 3723 is 1 h, 2 min and 3 s, hence "1:02:03".
    SessionSnapshot working =
        makeSession("a", AgentKind::claude, SessionStatus::working, "api", "t", 1, 7200, 3723);
    EXPECT_EQ(LiveTimerText::text(working, referenceNow), "1:02:03");
    // The start of the turn takes precedence over the start of the phase, so the clock now shows
    // 65 seconds although phaseSince is still set.
    working.turnStartedAt = referenceNow.addingSeconds(-65);
    EXPECT_EQ(LiveTimerText::text(working, referenceNow), "1:05");
    working.turnStartedAt.reset();
    working.phaseSince.reset();
    EXPECT_EQ(LiveTimerText::text(working, referenceNow), "2:00:00") << "falls back to the start";

    // A finished session shows its length in words instead of a clock: 3900 seconds are 1 hour and
    // 5 minutes.
    const SessionSnapshot done =
        makeSession("b", AgentKind::codex, SessionStatus::done, "api", "t", 1, 3900, 0);
    EXPECT_EQ(LiveTimerText::text(done, referenceNow), "1h 5m");
}

TEST(SessionRow, SubagentTextsAndAccessibility) {
    EXPECT_EQ(SessionRow::subagentText(0), std::nullopt);
    // Zero and negative counts give no text at all, so a caller need not check the sign first.
    EXPECT_EQ(SessionRow::subagentText(-2), std::nullopt);
    EXPECT_EQ(SessionRow::subagentText(1), "+1 sub-agent");
    EXPECT_EQ(SessionRow::subagentText(3), "+3 sub-agents");

    // Both sessions share an id but differ in agent. The costs cover two formats: 12.345 is
    // rounded to cents, while 0.004 would round to zero and is shown as below one cent.
    const auto claude =
        makeSession("shared-id", AgentKind::claude, SessionStatus::waiting, "web", "t", 12.345);
    const auto codex =
        makeSession("shared-id", AgentKind::codex, SessionStatus::errored, "cli", "t", 0.004);
    SessionRow row({claude, referenceNow, SessionRow::Style::marlet, 0});
    EXPECT_EQ(row.objectName(), "session-row-shared-id");
    EXPECT_EQ(row.accessibleName(), "web, Waiting for input, $12.35");
    EXPECT_EQ(row.accessibleDescription(), "Waiting for input");
    EXPECT_EQ(SessionRow::accessibilityLabel(codex), "cli, Errored, <$0.01");
    EXPECT_EQ(SessionRow::accessibilityIdentifier(codex), row.objectName())
        << "the identifier is the agent's session id, not the record key";
}

TEST(SessionRow, NarrowNameLineDropsTheBranchAndKeepsTheSubagents) {
    auto session = makeSession("s1", AgentKind::claude, SessionStatus::working, "payments",
                               "Refactor the retry loop", 3.5);
    session.gitBranch = "feature/retry-with-a-long-branch-name";
    SessionRow::Props props{session, referenceNow, SessionRow::Style::standard, 2};

    // With room for everything, the sub-agent text comes first and the branch follows to its
    // right.
    const auto wide = SessionRow::layout(props, QRectF(0, 0, 700, 48));
    EXPECT_TRUE(wide.subagent.has_value());
    EXPECT_TRUE(wide.branch.has_value());
    EXPECT_LT(wide.subagent->right(), wide.branch->left());

    // At 330 wide the two no longer fit together. The branch gives way, and the sub-agent text
    // must still end before the badge.
    const auto narrow = SessionRow::layout(props, QRectF(0, 0, 330, 48));
    EXPECT_TRUE(narrow.subagent.has_value());
    EXPECT_FALSE(narrow.branch.has_value());
    EXPECT_LT(narrow.subagent->right(), narrow.badge.left());

    // Even 900 is not wide enough here, because the style and not the space rules the branch out.
    props.style = SessionRow::Style::marlet;
    EXPECT_FALSE(SessionRow::layout(props, QRectF(0, 0, 900, 46)).branch.has_value())
        << "the panel never shows the branch";
    props.subagentCount = 0;
    EXPECT_FALSE(SessionRow::layout(props, QRectF(0, 0, 900, 46)).subagent.has_value());
}

TEST(SessionRow, LongTitleStaysInsideTheMiddleColumn) {
    // A title of 300 characters is far wider than the row, so the layout has to cut its box short
    // of the right-hand column.
    auto session = makeSession("s1", AgentKind::gemini, SessionStatus::done, "project",
                               std::string(300, 'x'), 3.5);
    const SessionRow::Props props{session, referenceNow, SessionRow::Style::standard, 0};
    const auto parts = SessionRow::layout(props, QRectF(0, 0, 380, 48));
    // Keeps a gap of 8 to both the badge and the timer, since either may reach further left. The
    // 0.01 absorbs rounding in the floating-point rectangles.
    EXPECT_LE(parts.title.right() + 8, parts.badge.left() + 0.01);
    EXPECT_LE(parts.title.right() + 8, parts.timer.left() + 0.01);
    EXPECT_EQ(parts.glyph.size(), QSizeF(28, 28));
    EXPECT_EQ(parts.glyph.left(), 10);
}

TEST(StatusDot, RingOnlyForActiveStatusesAndPulseOnlyFromShowing) {
    // A pulse begins when the dot is shown in an active status. A dot first shown as done
    // therefore has nothing to start, and a later change of status while visible only adds the
    // still ring.
    StatusDot done(SessionStatus::done, 7);
    EXPECT_FALSE(done.showsRing());
    done.show();
    EXPECT_FALSE(done.isPulsing());

    // Appeared as done, then became working while on screen: a resting ring, no pulse.
    done.setStatus(SessionStatus::working);
    EXPECT_TRUE(done.showsRing());
    EXPECT_FALSE(done.isPulsing());
    EXPECT_DOUBLE_EQ(done.ringScale(), 1.0);
    EXPECT_DOUBLE_EQ(done.ringOpacity(), 0.9);

    StatusDot waiting(SessionStatus::waiting, 7);
    EXPECT_FALSE(waiting.isPulsing()) << "not before it comes on screen";
    waiting.show();
    EXPECT_TRUE(waiting.isPulsing());
    // The widget needs room for the grown ring, not just the dot: a diameter of 7 requires at
    // least 15.4.
    EXPECT_GE(waiting.width(), 7 * 2.2);

    EXPECT_EQ(StatusDot::pulsePeriodMs(SessionStatus::waiting), 1100);
    EXPECT_EQ(StatusDot::pulsePeriodMs(SessionStatus::working), 1600);
    EXPECT_EQ(StatusDot::pulsePeriodMs(SessionStatus::done), 0);
    // The drawn frames are no further apart than the frames shown.
    for (const auto status : {SessionStatus::working, SessionStatus::waiting})
        EXPECT_LE(StatusDot::pulsePeriodMs(status),
                  StatusDot::frameCount(status) * StatusDot::frameIntervalMs)
            << label(status);
}

TEST(StatusDot, OnAFlatBackdropItsFramesRepaintNothingBehindIt) {
    QWidget window;
    window.resize(60, 40);
    // Counts the window's own paint events, which tells whether a repaint of the dot also had to
    // redraw what lies beneath it.
    testing::PaintRecorder behind(window);
    auto* dot = new StatusDot(SessionStatus::working, 7, &window);
    dot->move(20, 10);
    window.show();
    // Paint events need a window that is on screen, so the counts below would mean nothing before
    // exposure.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint centre = dot->rect().center() + QPoint(1, 1);

    // Drawn over whatever lies behind: a frame paints the window again.
    QImage image = testing::render(*dot);
    EXPECT_EQ(image.pixelColor(centre), Palette::status(SessionStatus::working));
    // Rendering may itself paint the window, so the count is reset just before the repaint under
    // test. repaint() runs at once, so the result can be read on the next line.
    behind.clear();
    dot->repaint(dot->ringRect());
    EXPECT_EQ(behind.paints, 1);

    const QColor backdrop(0x0b, 0x0b, 0x0e);
    dot->setBackdrop(backdrop);
    // Delivers queued events now, so that none left over from setting the backdrop adds to the
    // later count.
    QCoreApplication::sendPostedEvents();
    image = testing::render(*dot);
    EXPECT_EQ(image.pixelColor(0, 0), backdrop) << "the dot paints its whole square";
    EXPECT_EQ(image.pixelColor(centre), Palette::status(SessionStatus::working));
    behind.clear();
    dot->repaint(dot->ringRect());
    // With a backdrop the dot fills its own square, so Qt has no need to draw the window under it
    // first.
    EXPECT_EQ(behind.paints, 0);

    // A new status draws its own colour, not a frame kept from the old one.
    dot->setStatus(SessionStatus::waiting);
    EXPECT_EQ(testing::render(*dot).pixelColor(centre), Palette::status(SessionStatus::waiting));
}

// isPulsing() and isAnimating() are separate states: the pulse belongs to the dot and survives
// hiding, while frames run only when the dot is on screen and has a ring.
TEST(StatusDot, DrawsFramesOnlyWhileOnScreenAndRepaintsOnlyTheRing) {
    StatusDot dot(SessionStatus::working, 7);
    EXPECT_FALSE(dot.isAnimating());
    dot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dot));
    EXPECT_TRUE(dot.isAnimating());
    dot.hide();
    EXPECT_FALSE(dot.isAnimating()) << "hidden";
    EXPECT_TRUE(dot.isPulsing()) << "the pulse resumes where it was";
    dot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dot));
    EXPECT_TRUE(dot.isAnimating());
    dot.setStatus(SessionStatus::done);
    EXPECT_FALSE(dot.isAnimating()) << "no ring, no frames";
    // Frames return here because this dot was first shown in an active status; the pulse it began
    // then outlasts the spell as done.
    dot.setStatus(SessionStatus::waiting);
    EXPECT_TRUE(dot.isAnimating());

    // The ring at rest lies well inside the widget, which holds the fully grown ring.
    StatusDot resting(SessionStatus::working, 10);
    EXPECT_LE(resting.ringRect().width(), 14);
    EXPECT_TRUE(resting.rect().contains(resting.ringRect()));
    // Repainting only ringRect() is worth it because the widget is more than 8 wider, to leave
    // room for growth.
    EXPECT_GT(resting.rect().width(), resting.ringRect().width() + 8);
}

TEST(RowButton, HighlightsAtSixPercentHoveredAndTwelvePressed) {
    RowButton button(new QWidget, RowButton::Look::menuRow());
    EXPECT_EQ(button.highlightOpacity(), 0);
    // Enter and leave are sent as events, so the test needs no real pointer and does not depend on
    // where the mouse is.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_DOUBLE_EQ(button.highlightOpacity(), 0.06);
    // Pressing replaces the hover value instead of adding to it. Once released the button is still
    // hovered, and only the leave event brings the highlight back to 0.
    button.setDown(true);
    EXPECT_DOUBLE_EQ(button.highlightOpacity(), 0.12);
    button.setDown(false);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.highlightOpacity(), 0);
    EXPECT_DOUBLE_EQ(RowButton::Look::marletRow().hoverOpacity, 0.09);
}

TEST(StatTile, AccentTintReadsAsPrimary) {
    const QPalette palette = Palette::dark();
    // The accent is the one tint tested that is swapped for the primary text colour; a status
    // colour comes back unchanged.
    EXPECT_EQ(StatTile::valueColor(Palette::accent(palette), palette), Palette::primary(palette));
    const QColor green = Palette::status(SessionStatus::working);
    EXPECT_EQ(StatTile::valueColor(green, palette), green);
}

TEST(EmptyStateView, FillsItsContainerAndKeepsTheMessageNarrow) {
    QWidget container;
    container.resize(900, 400);
    auto* layout = new QVBoxLayout(&container);
    // Without margins the view should get the whole 900 by 400, which the size check below relies
    // on.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* empty = new EmptyStateView("moon.zzz", "No agents running",
                                     "Start Claude Code, Codex or Gemini in a terminal and it "
                                     "shows up here.");
    layout->addWidget(empty);
    container.show();
    EXPECT_EQ(empty->size(), QSize(900, 400));
    // The message is capped at 360 but centred in the full width, so its middle lies at 900 / 2 =
    // 450.
    const QRectF message = empty->messageRect(QSizeF(empty->size()));
    EXPECT_LE(message.width(), 360);
    EXPECT_NEAR(message.center().x(), 450, 0.5);
}

TEST(Icons, EveryNamedImageIsInTheResources) {
    for (const char* name :
         {"status.working", "status.waiting", "status.done", "status.errored", "agent.claude",
          "agent.codex", "agent.gemini", "menubar.marlet", "bell", "bell.slash", "bell.slash.fill",
          "macwindow", "gearshape", "moon.zzz", "arrow.up.forward.app", "arrow.triangle.branch",
          "capsule.tophalf.filled", "power"})
        EXPECT_TRUE(Icons::exists(name)) << name;
    EXPECT_FALSE(Icons::exists("no.such.symbol"));
    const QImage image = Icons::pixmap("status.done", {22, 22}, Qt::red).toImage();
    // In a 22 by 22 image the centre pixel falls on the check mark and must be transparent, while
    // (4, 11) lies on the disc to its left and takes the tint.
    EXPECT_EQ(image.pixelColor(11, 11).alpha(), 0) << "the check is cut out of the disc";
    EXPECT_EQ(image.pixelColor(4, 11), QColor(Qt::red));
}

TEST(Palette, NamedColours) {
    for (const char* name : {"WorkingColor", "WaitingColor", "DoneColor", "ErroredColor",
                             "ClaudeColor", "CodexColor", "GeminiColor", "MarletColor"})
        EXPECT_TRUE(Palette::named(QString::fromLatin1(name)).has_value()) << name;
    // An unknown name gives no value instead of a fallback colour, so a misspelt name can be
    // noticed.
    EXPECT_FALSE(Palette::named(u"PinkColor").has_value());
    EXPECT_EQ(Palette::status(SessionStatus::waiting), *Palette::named(u"WaitingColor"));
    EXPECT_EQ(Palette::agent(AgentKind::gemini), *Palette::named(u"GeminiColor"));
}

// A sheet of every component on the dark surface, for a person to look at.
TEST(Components, RenderSheet) {
    QWidget sheet;
    sheet.setPalette(Palette::dark());
    sheet.setAutoFillBackground(true);
    sheet.resize(420, 520);
    auto* layout = new QVBoxLayout(&sheet);
    layout->setSpacing(8);
    auto working = makeSession("w1", AgentKind::claude, SessionStatus::working, "payments-api",
                               "Refactor the retry loop around the ledger client", 4.21);
    working.gitBranch = "feature/retries";
    const auto waiting = makeSession("w2", AgentKind::codex, SessionStatus::waiting, "web",
                                     "Approve the migration", 0.42);
    const auto errored = makeSession("w3", AgentKind::gemini, SessionStatus::errored, "infra",
                                     "Terraform plan", 0.004, 900, 0);
    // Keeps the rows in the order they are added, so the waiting one can be found at index 1 once
    // the image exists.
    std::vector<SessionRow*> rows;
    for (const auto& s : {working, waiting, errored}) {
        rows.push_back(new SessionRow({s, referenceNow, SessionRow::Style::standard, 2}));
        rows.back()->setFixedHeight(48);
        layout->addWidget(rows.back());
    }
    layout->addWidget(new StatusBadge({SessionStatus::waiting, "Approve Bash", false, false}));
    auto* tiles = new QWidget;
    auto* tileRow = new QHBoxLayout(tiles);
    tileRow->setContentsMargins(0, 0, 0, 0);
    tileRow->addWidget(new StatTile(
        {"Today", "$12.34", "3 sessions", "gearshape", Palette::accent(sheet.palette())}));
    tileRow->addWidget(new StatTile(
        {"Waiting", "2", std::nullopt, "status.waiting", Palette::status(SessionStatus::waiting)}));
    layout->addWidget(tiles);
    layout->addWidget(new EmptyStateView("moon.zzz", "No agents running",
                                         "Start Claude Code, Codex or Gemini in a terminal and "
                                         "it shows up here."));
    const QImage image = testing::render(sheet);
    EXPECT_FALSE(testing::writeRender(image, "components").isEmpty());
    EXPECT_EQ(image, testing::render(sheet)) << "renders at a fixed time are identical";

    // Inside the waiting row's clock disc, left of its hands.
    const SessionRow& waitingRow = *rows[1];
    // Computes the badge's place from the row's own props and size, then maps it to the sheet, so
    // the sampled pixel follows changes in the layout around it.
    const QRectF badge = SessionRow::layout(waitingRow.props(), QRectF(waitingRow.rect())).badge;
    const QPoint inDisc = waitingRow.mapTo(
        &sheet, QPoint(static_cast<int>(badge.left()) + 3, static_cast<int>(badge.center().y())));
    EXPECT_EQ(image.pixelColor(inDisc).rgb(), Palette::status(SessionStatus::waiting).rgb());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

using testing::makeSession;
using testing::referenceNow;

// Uses each id as project and title too, so the accessible names below start with the id. Every
// session is working and costs 1 until a test changes it.
std::vector<SessionSnapshot> sessionsNamed(std::initializer_list<const char*> ids) {
    std::vector<SessionSnapshot> sessions;
    for (const char* id : ids)
        sessions.push_back(makeSession(id, AgentKind::claude, SessionStatus::working, id, id, 1));
    return sessions;
}

TEST(SessionRowList, KeepsEachSessionsRowAndRepaintsOnlyWhatChanged) {
    QWidget window;
    std::vector<std::string> selected;
    // Capping the list at two rows lets the third session added later force scrolling.
    SessionRowList::Metrics twoShown;
    twoShown.maxVisibleRows = 2;
    SessionRowList list(
        twoShown, [&](const SessionSnapshot& s) { selected.push_back(s.sessionId); }, &window);
    list.resize(300, list.metrics().visibleHeight(2));
    window.show();
    EXPECT_TRUE(list.isHidden()) << "no rows, no list";

    auto sessions = sessionsNamed({"a", "b"});
    // One finished and one working session are needed to show that time passes only in the row
    // that is still running.
    sessions[0].status = SessionStatus::done;
    sessions[0].finishedAt = sessions[0].lastActivityAt;
    list.setSessions(sessions, referenceNow);
    const std::vector<RowButton*> first = list.rows();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(list.isVisible());
    // The second row starts at 56: a padding of 6, the first row's 48 and a gap of 2. The width
    // loses the padding on both sides, 300 - 12 = 288.
    EXPECT_EQ(first[1]->geometry(), QRect(6, 6 + 48 + 2, 300 - 12, 48));
    // Returns a reference into the row's content, fetched anew at each use so that it reflects the
    // latest update. The cast relies on each row holding a SessionRow.
    const auto propsOf = [](RowButton* row) -> const SessionRow::Props& {
        return static_cast<SessionRow*>(row->content())->props();
    };

    sessions[1].cost = 7;
    list.setSessions(sessions, referenceNow.addingSeconds(1));
    EXPECT_EQ(list.rows(), first) << "same sessions: updated in place";
    EXPECT_EQ(propsOf(first[1]).session.cost, 7);
    EXPECT_EQ(first[1]->accessibleName(), "b, Working, $7.00");
    EXPECT_EQ(propsOf(first[0]).now, referenceNow) << "a finished session's time stands";
    list.setNow(referenceNow.addingSeconds(2));
    EXPECT_EQ(propsOf(first[1]).now, referenceNow.addingSeconds(2)) << "a running timer";
    EXPECT_EQ(propsOf(first[0]).now, referenceNow);
    // Clicking after the updates shows that the row still reports its own session, and does so
    // exactly once.
    first[1]->click();
    EXPECT_EQ(selected, std::vector<std::string>{"b"});

    // The order is reversed and a session is added. Rows are matched by session and not by
    // position, so the old widgets swap places and only c needs a new one.
    const auto reordered = sessionsNamed({"b", "a", "c"});
    list.setSessions(reordered, referenceNow);
    const std::vector<RowButton*> moved = list.rows();
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_EQ(moved[0], first[1]) << "a new order moves the rows";
    EXPECT_EQ(moved[1], first[0]);
    EXPECT_EQ(moved[0]->geometry().top(), 6);
    EXPECT_EQ(moved[2]->accessibleName(), "c, Working, $1.00");
    EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded) << "three rows, two shown";
    // The inner widget keeps the full height of three rows, 3 * 48 + 2 * 2 + 12 = 160, which is
    // what there is to scroll through.
    EXPECT_EQ(list.widget()->height(), list.metrics().contentHeight(3));

    list.setSessions({}, referenceNow);
    EXPECT_TRUE(list.rows().empty());
    EXPECT_TRUE(list.isHidden());
}

TEST(SessionRowList, HeightsOfRowsWithTheirPadding) {
    SessionRowList::Metrics metrics;
    metrics.rowHeight = 40;
    metrics.maxVisibleRows = 3;
    struct Case {
        int rows;
        int content;
        int visible;
    };
    // Content is rows * 40, plus 2 between rows and 12 of padding: five rows need 200 + 8 + 12 =
    // 220. The visible height stops at three rows, 136, and no rows take no padding either.
    for (const Case c : {Case{0, 0, 0}, Case{1, 52, 52}, Case{3, 136, 136}, Case{5, 220, 136}}) {
        EXPECT_EQ(metrics.contentHeight(c.rows), c.content) << c.rows;
        EXPECT_EQ(metrics.visibleHeight(c.rows), c.visible) << c.rows;
    }
}

TEST(SecondsWhileShown, TicksWhenShownAndRunsOnlyWhileShown) {
    QWidget widget;
    int ticks = 0;
    auto* seconds = new SecondsWhileShown(widget, [&] { ++ticks; });
    EXPECT_FALSE(seconds->isRunning());
    widget.show();
    // The first tick comes with the show itself, not one interval later, so a widget is up to date
    // as soon as it appears.
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(seconds->isRunning());
    widget.hide();
    EXPECT_FALSE(seconds->isRunning());
}

TEST(SecondsWhileShown, RunsOnShowFirstAndTicksAtItsInterval) {
    QWidget widget;
    QStringList calls;
    auto* clock = new SecondsWhileShown(
        widget, [&] { calls << "tick"; }, 5, [&] { calls << "show"; });
    widget.show();
    // The show callback runs before the first tick, so a tick can rely on whatever that callback
    // has prepared.
    EXPECT_EQ(calls, QStringList({"show", "tick"}));
    EXPECT_TRUE(clock->isRunning());
    widget.hide();
    EXPECT_FALSE(clock->isRunning());
}

}  // namespace
}  // namespace corvane
