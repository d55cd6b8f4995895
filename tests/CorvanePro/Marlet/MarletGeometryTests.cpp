/*
 * Checks how a screen description turns into the bar's measurements, and how those turn into panel
 * sizes and positions. Two helpers build the screens, one with a notch and one without.
 * MarletGeometry::of reads the notch and the bar height from them, collapsedSize and expandedSize
 * derive sizes, and panelFrame places a size on the screen. Several cases fill in a MarletGeometry
 * directly, so that they do not depend on of.
 */
#include "CorvanePro/Marlet/MarletGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/CorvanePro/Support/QtPrinters.h"

namespace corvane {
namespace {

// A 1512 × 982 built-in display with a 185-wide housing and a 37-high strip.
ScreenInfo notchedScreen(double notchWidth = 185, double x = 0) {
    // The side areas share what the notch leaves: (1512 - 185) / 2 = 663.5 each, so the gap
    // between them runs from 663.5 to 848.5.
    const double width = 1512;
    const double side = (width - notchWidth) / 2;
    return {.frame = QRectF(x, 0, width, 982),
            .visibleFrame = QRectF(x, 37, width, 945),
            .safeAreaTop = 37,
            .auxiliaryTopLeftArea = QRectF(x, 0, side, 37),
            .auxiliaryTopRightArea = QRectF(x + side + notchWidth, 0, side, 37),
            .isMain = false};
}

ScreenInfo plainScreen(QRectF frame, double menuBar, bool isMain) {
    // adjusted moves the top edge alone, so the bottom stays put and the height shrinks: a 25-high
    // panel on a 1080-high screen leaves 1055 from y = 25.
    return {.frame = frame,
            .visibleFrame = frame.adjusted(0, menuBar, 0, 0),
            .safeAreaTop = 0,
            .auxiliaryTopLeftArea = std::nullopt,
            .auxiliaryTopRightArea = std::nullopt,
            .isMain = isMain};
}

TEST(MarletGeometry, ReadsTheHousingFromTheAreasBesideIt) {
    const MarletGeometry g = MarletGeometry::of(notchedScreen());
    EXPECT_TRUE(g.hasNotch);
    EXPECT_DOUBLE_EQ(g.notchWidth, 185);
    EXPECT_DOUBLE_EQ(g.barHeight, 37);
    EXPECT_EQ(g.screenFrame, QRectF(0, 0, 1512, 982));
}

TEST(MarletGeometry, AnInsetWithoutBothAreasIsNoNotch) {
    ScreenInfo screen = notchedScreen();
    // The inset still counts for the height, so losing one area drops the notch but keeps the bar
    // at 37.
    screen.auxiliaryTopRightArea.reset();
    const MarletGeometry g = MarletGeometry::of(screen);
    EXPECT_FALSE(g.hasNotch);
    EXPECT_DOUBLE_EQ(g.notchWidth, 0);
    EXPECT_DOUBLE_EQ(g.barHeight, 37);
}

TEST(MarletGeometry, AreasWiderThanTheScreenOrNotANumberGiveNoNotch) {
    ScreenInfo wide = notchedScreen();
    wide.auxiliaryTopLeftArea = QRectF(0, 0, 1000, 37);
    wide.auxiliaryTopRightArea = QRectF(1000, 0, 1000, 37);
    EXPECT_FALSE(MarletGeometry::of(wide).hasNotch);
    EXPECT_DOUBLE_EQ(MarletGeometry::of(wide).notchWidth, 0);

    ScreenInfo nan = notchedScreen();
    // Comparisons with NaN are false, so a check that only rejects widths of zero or less would
    // let it through; the width must come out as 0, not NaN.
    nan.auxiliaryTopLeftArea = QRectF(0, 0, std::numeric_limits<double>::quiet_NaN(), 37);
    EXPECT_FALSE(MarletGeometry::of(nan).hasNotch);
    EXPECT_DOUBLE_EQ(MarletGeometry::of(nan).notchWidth, 0);
}

TEST(MarletGeometry, BarHeightOfAScreenWithoutInsetIsItsTopPanel) {
    struct Case {
        double menuBar;
        double barHeight;
    };
    // An inset of 4 still counts as no panel and gives the default 24, while 4.5 is taken as it
    // is, even though it is below 24.
    for (const Case c : {Case{0, 24}, Case{4, 24}, Case{4.5, 4.5}, Case{25, 25}, Case{32, 32}}) {
        const auto g = MarletGeometry::of(plainScreen(QRectF(0, 0, 1920, 1080), c.menuBar, true));
        EXPECT_FALSE(g.hasNotch);
        EXPECT_DOUBLE_EQ(g.barHeight, c.barHeight) << "menu bar " << c.menuBar;
    }
}

TEST(MarletGeometry, CollapsedSizes) {
    struct Case {
        MarletGeometry geometry;
        QSizeF size;
    };
    const QRectF frame(0, 0, 1440, 900);
    // A pill is 2 lower than the bar but at least 22 high: 30 gives 28, 10 gives 22. With a notch
    // the bar keeps its full 37 and adds 148 to the notch width: 185 + 148 = 333.
    const Case cases[] = {
        {{frame, false, 0, 24}, {236, 22}},
        {{frame, false, 0, 30}, {236, 28}},
        {{frame, false, 0, 10}, {236, 22}},
        {{frame, true, 185, 37}, {333, 37}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.geometry.collapsedSize(), c.size);
}

TEST(MarletGeometry, ExpandedSizesOfTheWorkedExamples) {
    const MarletGeometry pill = MarletGeometry::fallback();
    const MarletGeometry notch{QRectF(0, 0, 1512, 982), true, 185, 37};
    const MarletGeometry wideNotch{QRectF(0, 0, 1512, 982), true, 300, 37};
    struct Case {
        MarletGeometry geometry;
        int rows;
        bool progress;
        QSizeF size;
    };
    // Each further row adds 48, a row of 46 and a gap of 2: one row gives 152.5, three give 248.5.
    // Fifty rows measure the same as seven, and -4 the same as 0, where the empty list is taller
    // than one row. Progress adds 34. The 300-wide notch pushes the width from 468 to 488.
    const Case cases[] = {
        {pill, 0, false, {468, 186.5}},       {pill, 0, true, {468, 220.5}},
        {pill, 3, false, {468, 248.5}},       {pill, -4, false, {468, 186.5}},
        {pill, 1, false, {468, 152.5}},       {pill, 7, false, {468, 440.5}},
        {pill, 50, false, {468, 440.5}},      {notch, 10, false, {468, 443.5}},
        {wideNotch, 10, false, {488, 443.5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.geometry.expandedSize(c.rows, c.progress), c.size)
            << c.rows << " rows, progress " << c.progress;
    }
}

TEST(MarletGeometry, FrameHangsFromTheTopCentredWithXRounded) {
    const MarletGeometry g{QRectF(0, 0, 1440, 900), false, 0, 24};
    EXPECT_EQ(g.panelFrame({236, 22}), QRectF(602, 0, 236, 22));
    // 720 - 116.5 = 603.5 rounds away from zero; the height stays as it is.
    EXPECT_EQ(g.panelFrame({233, 186.5}), QRectF(604, 0, 233, 186.5));
    const MarletGeometry right{QRectF(1440, -200, 1920, 1080), false, 0, 24};
    EXPECT_EQ(right.panelFrame({468, 186.5}), QRectF(2166, -200, 468, 186.5));
    const MarletGeometry left{QRectF(-1921, 0, 1921, 1080), false, 0, 24};
    // -960.5 - 118 = -1078.5 rounds away from zero.
    EXPECT_EQ(left.panelFrame({236, 22}), QRectF(-1079, 0, 236, 22));
}

TEST(MarletGeometry, HangsBelowTheDesktopsTopPanelsAndAtTheTopWithoutThem) {
    const struct {
        const char* name;
        double inset;
        double barHeight;
        double y;
    } cases[] = {
        {"no top panel", 0, 24, 0},
        {"an auto-hidden panel's sliver", 3, 24, 0},
        {"a 30 px top panel", 30, 30, 30},
        {"a 48 px top bar", 48, 48, 48},
    };
    for (const auto& c : cases) {
        // The screen starts at y = 100, so a top that ignored the screen's origin would show: the
        // 30 px panel gives 130, the 3 px sliver 100.
        const MarletGeometry g =
            MarletGeometry::of(plainScreen(QRectF(0, 100, 1440, 900), c.inset, true));
        EXPECT_DOUBLE_EQ(g.barHeight, c.barHeight) << c.name;
        EXPECT_EQ(g.panelFrame(g.collapsedSize()).top(), 100 + c.y) << c.name;
        EXPECT_EQ(g.panelFrame(g.expandedSize(3, false)).top(), 100 + c.y) << c.name;
    }
}

TEST(MarletGeometry, PreferredScreenIsTheNotchedOneElseTheMainElseTheFirst) {
    const ScreenInfo a = plainScreen(QRectF(0, 0, 1920, 1080), 0, false);
    const ScreenInfo main = plainScreen(QRectF(1920, 0, 2560, 1440), 32, true);
    const ScreenInfo notch = notchedScreen(185, 4480);
    // The notched screen is neither main nor first here, so only its notch can put it at index 2.
    EXPECT_EQ(MarletGeometry::preferredScreen({a, main, notch}), 2u);
    EXPECT_EQ(MarletGeometry::preferredScreen({a, main}), 1u);
    EXPECT_EQ(MarletGeometry::preferredScreen({a, a}), 0u);
    EXPECT_EQ(MarletGeometry::preferredScreen({}), std::nullopt);

    const MarletGeometry g = MarletGeometry::of(notch);
    EXPECT_EQ(g.panelFrame(g.collapsedSize()), QRectF(4480 + 756 - 166.5 + 0.5, 0, 333, 37))
        << "the notch-wrapping bar is centred on the housing";
}

TEST(MarletGeometry, EqualityComparesEveryField) {
    const MarletGeometry g = MarletGeometry::fallback();
    MarletGeometry other = g;
    EXPECT_EQ(g, other);
    other.barHeight = 25;
    EXPECT_NE(g, other);
    other = g;
    other.screenFrame.moveLeft(1);
    EXPECT_NE(g, other);
}

}  // namespace
}  // namespace corvane
