/*
 * Drives the panel's collapsed bar, its expanded list and the root view that switches between
 * them. Texts are first checked through static functions, without a widget. After that a fixture
 * puts sessions into a model, sets a MarletState, builds a MarletRootView and reads back sizes,
 * names, callbacks or rendered pixels. The root view follows both model and state, so a test can
 * change those and look at the same view again. Cases about transitions and repaints show the root
 * first, because off screen a change is immediate.
 */
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "CorvanePro/Components/RowButton.h"
#include "CorvanePro/Components/SessionRow.h"
#include "CorvanePro/Components/StatusDot.h"
#include "CorvanePro/Marlet/MarletCollapsedView.h"
#include "CorvanePro/Marlet/MarletExpandedView.h"
#include "CorvanePro/Marlet/MarletIconButton.h"
#include "CorvanePro/Marlet/MarletRootView.h"
#include "CorvanePro/Marlet/MarletState.h"
#include "CorvanePro/Style/Palette.h"
#include "tests/CorvanePro/Support/PaintRecorder.h"
#include "tests/CorvanePro/Support/QtPrinters.h"
#include "tests/CorvanePro/Support/Renders.h"
#include "tests/CorvanePro/Support/ViewFixture.h"
#include "tests/TestSupport/ScopedTimeZone.h"

namespace corvane {
namespace {

using testing::makeSession;
using testing::mixedSessions;
using testing::referenceNow;
using Trailing = MarletCollapsedView::Content::Trailing;

// The clock text comes from phaseSecondsAgo, not from the fixed 3600 before it: 754 gives "12:34".
SessionSnapshot working(const std::string& id, double phaseSecondsAgo) {
    return makeSession(id, AgentKind::claude, SessionStatus::working, "p", "t", 1, 3600,
                       phaseSecondsAgo);
}
SessionSnapshot waiting(const std::string& id) {
    return makeSession(id, AgentKind::codex, SessionStatus::waiting, "p", "t", 1);
}
// The largest difference of one channel between two colours.
int channelDifference(const QColor& a, const QColor& b) {
    // Alpha counts as a channel, so a see-through pixel differs from an opaque one of the same
    // colour.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
}

SessionSnapshot done(const std::string& id) {
    return makeSession(id, AgentKind::gemini, SessionStatus::done, "p", "t", 1);
}

TEST(MarletCollapsedView, Contents) {
    struct Case {
        const char* name;
        std::vector<SessionSnapshot> sessions;
        bool hasNotch;
        std::optional<SessionStatus> dot;
        const char* count;
        std::optional<QString> agentsWord;
        Trailing trailing;
        const char* trailingText;
        const char* summary;
    };
    // Only working and waiting sessions are counted, so finished ones read as idle. Waiting wins
    // over working for the dot and the trailing text. With nobody waiting, the clock of the
    // longest working phase is shown, here 3725 s as 1:02:05 and not the 30 s of the other; with
    // none active, the cost passed in. A notch bar drops the word after the count and shortens "1
    // waiting" to "1", while the spoken summary stays the same.
    const Case cases[] = {
        {"nothing",
         {},
         false,
         std::nullopt,
         "Idle",
         std::nullopt,
         Trailing::cost,
         "$2.50",
         "Corvane: no agents running"},
        {"finished only",
         {done("a"), done("b")},
         false,
         std::nullopt,
         "Idle",
         std::nullopt,
         Trailing::cost,
         "$2.50",
         "Corvane: no agents running"},
        {"working and waiting, pill",
         {working("a", 70), waiting("b")},
         false,
         SessionStatus::waiting,
         "2",
         "agents",
         Trailing::waiting,
         "1 waiting",
         "Corvane: 1 working, 1 waiting"},
        {"working and waiting, notch",
         {working("a", 70), waiting("b")},
         true,
         SessionStatus::waiting,
         "2",
         std::nullopt,
         Trailing::waiting,
         "1",
         "Corvane: 1 working, 1 waiting"},
        {"one working, pill",
         {working("a", 754)},
         false,
         SessionStatus::working,
         "1",
         "agent",
         Trailing::clock,
         "12:34",
         "Corvane: 1 working, 0 waiting"},
        {"longest of several",
         {working("a", 30), done("c"), working("b", 3725)},
         true,
         SessionStatus::working,
         "2",
         std::nullopt,
         Trailing::clock,
         "1:02:05",
         "Corvane: 2 working, 0 waiting"},
    };
    for (const Case& c : cases) {
        const auto content =
            MarletCollapsedView::content(c.sessions, referenceNow, 2.5, c.hasNotch);
        EXPECT_EQ(content.dot, c.dot) << c.name;
        EXPECT_EQ(content.count, c.count) << c.name;
        EXPECT_EQ(content.idle, QString(c.count) == "Idle") << c.name;
        EXPECT_EQ(content.agentsWord, c.agentsWord) << c.name;
        EXPECT_EQ(content.trailing, c.trailing) << c.name;
        EXPECT_EQ(content.trailingText, c.trailingText) << c.name;
        EXPECT_EQ(content.accessibilitySummary, c.summary) << c.name;
    }
    // Waiting wins over an earlier finished session; position decides only when no session is
    // active.
    EXPECT_EQ(MarletCollapsedView::dominantStatus({done("a"), waiting("b")}),
              SessionStatus::waiting);
    EXPECT_EQ(MarletCollapsedView::dominantStatus({done("a")}), SessionStatus::done)
        << "the first session's, when none is active";
    EXPECT_EQ(MarletCollapsedView::dominantStatus({}), std::nullopt);
}

TEST(MarletExpandedView, Texts) {
    EXPECT_EQ(MarletExpandedView::countsText({}), "No agents running");
    EXPECT_EQ(MarletExpandedView::countsText({done("d")}), "No agents running");
    EXPECT_EQ(
        MarletExpandedView::countsText({working("a", 1), working("b", 1), waiting("c"), done("d")}),
        "2 working · 1 waiting");
    EXPECT_EQ(MarletExpandedView::todayText(12.345), "Today $12.35");
    EXPECT_EQ(MarletExpandedView::footerHint(),
              "Click a session to jump to it · Super+Shift+A hides the marlet");

    // The text shows local time, so the zone is pinned. referenceNow is 10:24 in UTC, and four
    // hours later crosses into PM.
    test::ScopedTimeZone zone("UTC");
    EXPECT_EQ(MarletExpandedView::mutedText(referenceNow), "Muted until 10:24 AM");
    EXPECT_EQ(MarletExpandedView::mutedText(referenceNow.addingSeconds(4 * 3600)),
              "Muted until 2:24 PM");
}

// Holds the model, the state and the counters that the callbacks fill. The callbacks capture the
// fixture itself, so a root must not outlive the test that makes it.
class MarletViewTest : public ::testing::Test {
protected:
    // The order follows the fields of Callbacks: toggle, jump, open app, open settings, rows
    // changed. A jump goes through the model, and its outcome comes back into state_ as the
    // message to show, so a click can be followed to its end.
    MarletRootView::Callbacks callbacks() {
        return {[this] { ++toggles_; },
                [this](const SessionSnapshot& s) {
                    fixture_.model->jump(
                        s, [this](const JumpOutcome& o) { state_.setJumpMessage(o.message()); });
                },
                [this] { ++openApp_; }, [this] { ++openSettings_; },
                [this](int count) { rowsChanged_.push_back(count); }};
    }

    std::unique_ptr<MarletRootView> makeRoot(bool expanded) {
        // The state is set before the root exists, so the view starts in that look without a
        // transition. The fixed referenceNow keeps its clock texts still.
        state_.setExpanded(expanded);
        auto root =
            std::make_unique<MarletRootView>(*fixture_.model, state_, callbacks(), referenceNow);
        resizeToState(*root);
        return root;
    }

    void resizeToState(MarletRootView& root) {
        // Shape sizes may have halves; rounding down would cut the last row of pixels, so 186.5
        // becomes 187.
        const QSizeF size = root.shapeSize();
        root.resize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    }

    testing::ViewFixture fixture_;
    MarletState state_{MarletGeometry::fallback()};
    int toggles_ = 0;
    int openApp_ = 0;
    int openSettings_ = 0;
    std::vector<int> rowsChanged_;
};

TEST_F(MarletViewTest, CollapsedBarNamesAndClick) {
    fixture_.model->replaceSessions({working("a", 60), waiting("b")});
    auto root = makeRoot(false);
    auto* bar = root->findChild<MarletCollapsedView*>("marlet-collapsed");
    ASSERT_NE(bar, nullptr);
    // isVisibleTo asks whether the bar would show if the root did, so the root need not be on
    // screen.
    EXPECT_TRUE(bar->isVisibleTo(root.get()));
    EXPECT_EQ(bar->accessibleName(), "Corvane: 1 working, 1 waiting");
    EXPECT_EQ(root->size(), QSize(236, 22));
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(30, 11));
    EXPECT_EQ(toggles_, 1);
}

TEST_F(MarletViewTest, ExpandedListRowsJumpAndShowTheOutcome) {
    fixture_.model->replaceSessions(mixedSessions());
    // The jump is answered with this outcome, and its message must end up in state_ after the
    // click.
    fixture_.jumping->outcome = JumpOutcome::notFound();
    auto root = makeRoot(true);
    auto* list = root->findChild<MarletExpandedView*>("marlet-expanded");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(root->size(), QSize(468, 297));  // 40 + 24.5 + (46 * 4 + 6 + 12) + 30, rounded up
    auto* row = root->findChild<SessionRow*>("session-row-c0dex-77");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->accessibleName(), "storefront, Waiting for input, $0.87");
    ASSERT_NE(root->findChild<QWidget*>("marlet-mute"), nullptr);
    EXPECT_EQ(root->findChild<QWidget*>("marlet-mute")->accessibleName(),
              "Mute notifications for 1 hour");

    // Waiting first, then working, errored, done.
    std::vector<QString> order;
    // rows() holds the buttons in display order; each wraps a SessionRow, whose object name
    // carries the session id.
    for (RowButton* button : list->rows()) order.push_back(button->content()->objectName());
    EXPECT_EQ(order, (std::vector<QString>{"session-row-c0dex-77", "session-row-9f1c2a",
                                           "session-row-g-314", "session-row-5e77b0"}));

    root->show();
    // The row is only the button's content, so the click goes to its parent.
    QTest::mouseClick(row->parentWidget(), Qt::LeftButton, {}, QPoint(100, 20));
    ASSERT_EQ(fixture_.jumping->jumps.size(), 1u);
    EXPECT_EQ(fixture_.jumping->jumps[0].sessionId, "codex:c0dex-77");
    EXPECT_EQ(state_.jumpMessage(), "Could not find where this session runs");
    EXPECT_EQ(list->rows()[0]->toolTip(), "Jump to this session");
}

TEST_F(MarletViewTest, SevenRowsFitAndEightScroll) {
    std::vector<SessionSnapshot> sessions;
    for (int i = 0; i < 7; ++i) sessions.push_back(working("s" + std::to_string(i), 10 + i));
    fixture_.model->replaceSessions(sessions);
    auto root = makeRoot(true);
    auto* list = root->findChild<MarletExpandedView*>("marlet-expanded");
    EXPECT_EQ(list->list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Seven rows of 46, six gaps of 2 and another 12 make 346, the height at which the list stops
    // growing.
    EXPECT_EQ(list->list()->height(), 46 * 7 + 2 * 6 + 12);

    // An eighth row is built too, but the list keeps its height, so the row is reached by
    // scrolling.
    sessions.push_back(working("s7", 99));
    fixture_.model->replaceSessions(sessions);
    EXPECT_EQ(list->list()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(list->list()->height(), 46 * 7 + 2 * 6 + 12);
    EXPECT_EQ(list->rows().size(), 8u);
    // The root was built with seven rows already there, which is not a change; only the growth to
    // eight is reported.
    EXPECT_EQ(rowsChanged_, std::vector<int>{8});
}

TEST_F(MarletViewTest, MuteButtonMutesAndUnmutes) {
    test::ScopedTimeZone zone("UTC");
    auto root = makeRoot(true);
    auto* list = root->findChild<MarletExpandedView*>("marlet-expanded");
    EXPECT_EQ(list->muteButton()->symbol(), "bell");
    EXPECT_EQ(list->mutedLabel(), std::nullopt);
    list->muteButton()->click();
    EXPECT_EQ(fixture_.model->settings().mutedUntil(), referenceNow.addingSeconds(3600));
    EXPECT_EQ(list->muteButton()->symbol(), "bell.slash.fill");
    EXPECT_EQ(list->muteButton()->accessibleName(), "Notifications muted. Click to unmute.");
    EXPECT_EQ(list->mutedLabel(), "Muted until 11:24 AM");
    // Only the growth is compared, since the first click may have recorded rules already.
    const auto rulesBefore = fixture_.calls->rules.size();
    list->muteButton()->click();
    EXPECT_EQ(fixture_.model->settings().mutedUntil(), std::nullopt);
    EXPECT_EQ(fixture_.calls->rules.size(), rulesBefore + 1) << "the rules were passed on";

    fixture_.model->settings().setMutedUntil(referenceNow.addingSeconds(-60));
    EXPECT_EQ(list->muteButton()->symbol(), "bell") << "a mute time in the past is no mute";
    EXPECT_EQ(list->mutedLabel(), std::nullopt);
}

TEST_F(MarletViewTest, HeaderButtonsCallTheirCallbacks) {
    auto root = makeRoot(true);
    auto buttons = root->findChildren<MarletIconButton*>();
    // The third is the mute button, which is left alone here.
    ASSERT_EQ(buttons.size(), 3);
    for (MarletIconButton* button : buttons) {
        if (button->symbol() == "macwindow") button->click();
        if (button->symbol() == "gearshape") button->click();
    }
    EXPECT_EQ(openApp_, 1);
    EXPECT_EQ(openSettings_, 1);
}

TEST_F(MarletViewTest, RowsChangedFiresOnNewCountsAndOnIndexingCompleteOnly) {
    fixture_.setIndexing(40, 200);
    auto root = makeRoot(false);
    EXPECT_TRUE(rowsChanged_.empty()) << "not when first shown";
    root->refresh();
    EXPECT_TRUE(rowsChanged_.empty());
    // New sessions, then the indexing complete.
    fixture_.model->replaceSessions({working("a", 1)});
    // Replacing the sessions also ends the indexing, so the same count arrives twice: once for
    // going from 0 to 1 rows and once for the indexing being complete.
    EXPECT_EQ(rowsChanged_, (std::vector<int>{1, 1}));
}

TEST_F(MarletViewTest, AFixedTimeGivesTheSameRenderWhateverTheClock) {
    fixture_.model->replaceSessions(mixedSessions());
    auto root = makeRoot(true);
    const QImage first = testing::render(*root);
    // The root was given a time of its own, so neither the moved clock nor the refresh may change
    // a pixel.
    fixture_.clock->advance(3600);
    root->refresh();
    EXPECT_EQ(first, testing::render(*root));
    EXPECT_EQ(first.size(), QSize(468, 297));
}

TEST_F(MarletViewTest, ShapesOfThePillTheNotchBarAndTheExpandedPanel) {
    auto pill = makeRoot(false);
    EXPECT_EQ(pill->shapeSize(), QSizeF(236, 22));
    EXPECT_DOUBLE_EQ(pill->bottomRadius(), 11);
    EXPECT_DOUBLE_EQ(pill->topRadius(), 11);

    // The existing root follows state_ by itself. Half of the height, 37 / 2 = 18.5, now rounds
    // the bottom alone.
    state_.setGeometry({QRectF(0, 0, 1512, 982), true, 185, 37});
    EXPECT_EQ(pill->shapeSize(), QSizeF(333, 37));
    EXPECT_DOUBLE_EQ(pill->bottomRadius(), 18.5);
    EXPECT_DOUBLE_EQ(pill->topRadius(), 0) << "square along the screen edge";

    state_.setExpanded(true);
    EXPECT_FALSE(pill->isTransitioning()) << "off screen the change is immediate";
    EXPECT_DOUBLE_EQ(pill->bottomRadius(), 22);
    EXPECT_DOUBLE_EQ(pill->topRadius(), 0);
    EXPECT_TRUE(pill->expandedView()->isVisibleTo(pill.get()));
    EXPECT_FALSE(pill->collapsedView()->isVisibleTo(pill.get()));
}

TEST_F(MarletViewTest, OnScreenTheStatesMorphIntoEachOther) {
    auto root = makeRoot(false);
    // shapeSize does not depend on the widget's size, which stays 200 high here while the shape
    // ends at 220.5.
    root->resize(468, 200);
    root->show();
    state_.setExpanded(true);
    EXPECT_TRUE(root->isTransitioning());
    // qWaitFor returns as soon as the transition is over; the 5000 ms are only the limit for a
    // slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !root->isTransitioning(); }, 5000));
    // No sessions were put into the model, so it still counts as indexing, which adds 34 to the
    // empty panel's 186.5.
    EXPECT_EQ(root->shapeSize(), QSizeF(468, 186.5 + 34)) << "with the indexing row";
    EXPECT_TRUE(root->expandedView()->isVisible());
    state_.setExpanded(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !root->isTransitioning(); }, 5000));
    EXPECT_TRUE(root->collapsedView()->isVisible());
    EXPECT_EQ(root->shapeSize(), QSizeF(236, 22));
}

// Painting its own square, the bar's dot must look the same as drawn over the bar's fill: it does
// so only where the square lies on the fill (not over the notch bar's rounded corner).
TEST_F(MarletViewTest, TheDotPaintsItsOwnSquareOnlyWhereItLooksTheSame) {
    fixture_.model->replaceSessions({working("a", 60)});
    const QRectF screen(0, 0, 1440, 900);
    // The pills are 22, 34 and 50 high, the bar height less 2 in the last two, and the notch bars
    // 37 and 24, so the dot's square meets corners of different radius.
    for (const MarletGeometry& geometry :
         {MarletGeometry::fallback(), MarletGeometry{screen, false, 0, 36, 36},
          MarletGeometry{screen, false, 0, 52, 52}, MarletGeometry{screen, true, 185, 37},
          MarletGeometry{screen, true, 185, 24}}) {
        state_.setGeometry(geometry);
        auto root = makeRoot(false);
        auto* dot = root->findChild<StatusDot*>();
        ASSERT_NE(dot, nullptr);
        // Read before it is cleared below: the same dot is rendered twice, with its backdrop and
        // then without, and only its square is compared.
        const std::optional<QColor> backdrop = dot->backdrop();
        const QImage own = testing::render(*root);
        dot->setBackdrop(std::nullopt);
        const QImage over = testing::render(*root);
        ASSERT_EQ(own.size(), over.size());
        const QRect square =
            QRect(dot->mapTo(root.get(), QPoint()), dot->size()).intersected(own.rect());
        int worst = 0;
        for (int y = square.top(); y <= square.bottom(); ++y)
            for (int x = square.left(); x <= square.right(); ++x)
                worst =
                    std::max(worst, channelDifference(own.pixelColor(x, y), over.pixelColor(x, y)));
        EXPECT_LE(worst, 2) << "bar " << geometry.collapsedSize().width() << "x"
                            << geometry.collapsedSize().height();
        // On a notch bar the dot may go without a backdrop; the pixel comparison above is the only
        // demand there.
        if (!geometry.hasNotch) {
            EXPECT_EQ(backdrop, Palette::marlet()) << "the pill's pulse repaints the dot alone";
        }
    }
}

TEST_F(MarletViewTest, ASecondLaterOnlyTheClockIsPaintedAgain) {
    fixture_.model->replaceSessions({working("a", 60)});
    // No time is passed here, so the view follows the fixture's clock, which is moved on by one
    // second below.
    MarletRootView root(*fixture_.model, state_, callbacks());
    resizeToState(root);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    auto* bar = root.collapsedView();
    auto* dot = root.findChild<StatusDot*>();
    ASSERT_NE(dot, nullptr);
    testing::PaintRecorder panel(root), barPaints(*bar), dotPaints(*dot);
    int shapes = 0;
    root.onShapeChanged = [&shapes] { ++shapes; };
    // Events left over from showing are delivered first and the recorders then emptied, so that
    // what follows is counted from zero.
    QCoreApplication::sendPostedEvents();
    panel.clear();
    barPaints.clear();
    dotPaints.clear();

    const QString clock = bar->content().trailingText;
    fixture_.clock->advance(1);
    root.refresh();
    // refresh only asks for a repaint; sending the root's UpdateRequest makes it happen now,
    // without waiting for the event loop.
    QCoreApplication::sendPostedEvents(&root, QEvent::UpdateRequest);
    ASSERT_NE(bar->content().trailingText, clock);
    EXPECT_EQ(barPaints.paints, 1);
    EXPECT_GT(barPaints.painted.boundingRect().left(), bar->width() / 2) << "the clock's end";
    EXPECT_EQ(dotPaints.paints, 0);
    // The bar's rectangle is moved by its position to match the panel's coordinates. Equal
    // rectangles mean that the panel repaints nothing beyond the clock.
    EXPECT_EQ(panel.painted.boundingRect(),
              barPaints.painted.boundingRect().translated(bar->pos()));
    EXPECT_EQ(shapes, 0) << "the same shape is not handed on again";
    // A taller bar does change the shape, which also shows that the callback was connected while
    // the count stayed at 0.
    state_.setGeometry({QRectF(0, 0, 1440, 900), false, 0, 36, 36});
    EXPECT_GE(shapes, 1);
}

// The morph starts from the bar as it looks, on the panel's fill, not over the window's colour.
TEST_F(MarletViewTest, TheMorphStartsFromTheBarAsItLooks) {
    fixture_.model->replaceSessions({working("a", 60)});
    auto root = makeRoot(false);
    root->resize(468, 200);
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    // No event loop runs between this change and the render below, so the image catches the morph
    // at its start.
    state_.setExpanded(true);
    ASSERT_TRUE(root->isTransitioning());
    // Between the bar's texts, where neither view draws anything.
    const QColor between = testing::render(*root).pixelColor(root->width() / 2, 11);
    EXPECT_LE(channelDifference(between, Palette::marlet()), 2)
        << between.name(QColor::HexArgb).toStdString();
}

// The panel in its four looks, for a person to look at.
TEST_F(MarletViewTest, RenderThePanel) {
    test::ScopedTimeZone zone("UTC");
    auto sessions = mixedSessions();
    fixture_.model->replaceSessions(sessions);
    struct Look {
        const char* name;
        MarletGeometry geometry;
        bool expanded;
    };
    const MarletGeometry notch{QRectF(0, 0, 1512, 982), true, 185, 37};
    for (const Look& look : {Look{"marlet-collapsed", MarletGeometry::fallback(), false},
                             Look{"marlet-expanded", MarletGeometry::fallback(), true},
                             Look{"marlet-notch-collapsed", notch, false},
                             Look{"marlet-notch-expanded", notch, true}}) {
        state_.setGeometry(look.geometry);
        auto root = makeRoot(look.expanded);
        const QImage image = testing::render(*root);
        // The 4 is the number of mixed sessions. For the pill geometry that gives a height of
        // 296.5 and so an image 297 high.
        const QSizeF expected =
            look.expanded ? look.geometry.expandedSize(4, false) : look.geometry.collapsedSize();
        EXPECT_EQ(image.size(),
                  QSize(int(std::ceil(expected.width())), int(std::ceil(expected.height()))))
            << look.name;
        // The bottom left corner is round in all four looks, while the top ones are square with a
        // notch.
        EXPECT_EQ(image.pixelColor(0, image.height() - 1).alpha(), 0)
            << look.name << ": the corners are transparent";
        EXPECT_FALSE(testing::writeRender(image, look.name).isEmpty());
    }

    fixture_.model->replaceSessions({});
    fixture_.model->settings().setMutedUntil(referenceNow.addingSeconds(1800));
    state_.setGeometry(MarletGeometry::fallback());
    // Neither the mute time nor the message may add height: the empty panel stays at 186.5,
    // rounded up to 187.
    state_.setJumpMessage("Switched to the Konsole tab");
    auto empty = makeRoot(true);
    const QImage emptyImage = testing::render(*empty);
    EXPECT_FALSE(testing::writeRender(emptyImage, "marlet-empty").isEmpty());
    EXPECT_EQ(
        emptyImage.height(),
        static_cast<int>(std::ceil(MarletGeometry::fallback().expandedSize(0, false).height())));
    fixture_.setIndexing(40, 200);
    state_.setJumpMessage(std::nullopt);
    fixture_.model->replaceSessions({sessions[1]});
    // Set again because replacing the sessions ends the indexing. Without this the band of 34
    // would be missing, and the one row would give 152.5 instead of 186.5.
    fixture_.setIndexing(40, 200);
    auto indexing = makeRoot(true);
    const QImage indexingImage = testing::render(*indexing);
    EXPECT_FALSE(testing::writeRender(indexingImage, "marlet-indexing").isEmpty());
    EXPECT_EQ(
        indexingImage.height(),
        static_cast<int>(std::ceil(MarletGeometry::fallback().expandedSize(1, true).height())))
        << "one row and the indexing band";
}

}  // namespace
}  // namespace corvane
