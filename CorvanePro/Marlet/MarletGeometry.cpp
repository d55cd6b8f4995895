/*
 * Turns the facts of one screen into the panel's sizes and place. A screen is chosen with
 * preferredScreen and reduced by MarletGeometry::of to a bar height, a notch width and a top
 * inset, from which the other methods calculate. listHeight feeds expandedBands, whose total gives
 * the height in expandedSize, and panelFrame then places a size on the screen. Apart from reading
 * the live screens nothing here depends on outside state.
 */
#include "CorvanePro/Marlet/MarletGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace corvane {

ScreenInfo ScreenInfo::of(const QScreen& screen) {
    return {.frame = screen.geometry(),
            .visibleFrame = screen.availableGeometry(),
            .safeAreaTop = 0,
            .auxiliaryTopLeftArea = std::nullopt,
            .auxiliaryTopRightArea = std::nullopt,
            .isMain = &screen == QGuiApplication::primaryScreen()};
}

std::vector<ScreenInfo> ScreenInfo::all() {
    std::vector<ScreenInfo> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens.push_back(of(*screen));
    return screens;
}

MarletGeometry MarletGeometry::fallback() {
    return {.screenFrame = QRectF(0, 0, 1440, 900),
            .hasNotch = false,
            .notchWidth = 0,
            .barHeight = 24};
}

MarletGeometry MarletGeometry::of(const ScreenInfo& screen) {
    const double top = screen.safeAreaTop;
    double notchWidth = 0;
    if (top > 0 && screen.auxiliaryTopLeftArea && screen.auxiliaryTopRightArea) {
        // What the two side areas leave free is the notch: a screen 1512 wide with areas of 663
        // each gives 186.
        const double rest = screen.frame.width() - screen.auxiliaryTopLeftArea->width() -
                            screen.auxiliaryTopRightArea->width();
        // NaN fails the comparison and stays 0.
        if (rest > 0) notchWidth = rest;
    }
    double barHeight = 24;
    double topInset = 0;
    if (top > 0) {
        // topInset stays 0 here, so the panel hangs from the screen's very edge, beside the
        // housing.
        barHeight = top;
    } else {
        // The work area's top inset: the struts of the desktop's top panels.
        const double menuBar = screen.visibleFrame.top() - screen.frame.top();
        // An inset of 32 makes the bar 32 high and moves the panel down by 32; one of 4 or less
        // counts as no panel and leaves 24 and 0.
        if (menuBar > 4) barHeight = topInset = menuBar;
    }
    // Both are needed: a top inset without side areas sets the bar height but yields no notch.
    return {.screenFrame = screen.frame,
            .hasNotch = top > 0 && notchWidth > 0,
            .notchWidth = notchWidth,
            .barHeight = barHeight,
            .topInset = topInset};
}

std::optional<std::size_t> MarletGeometry::preferredScreen(const std::vector<ScreenInfo>& screens) {
    const auto notched = std::find_if(screens.begin(), screens.end(),
                                      [](const ScreenInfo& s) { return s.safeAreaTop > 0; });
    if (notched != screens.end()) return notched - screens.begin();
    const auto main =
        std::find_if(screens.begin(), screens.end(), [](const ScreenInfo& s) { return s.isMain; });
    if (main != screens.end()) return main - screens.begin();
    if (!screens.empty()) return 0;
    return std::nullopt;
}

QSizeF MarletGeometry::collapsedSize() const {
    // A notch of 186 gives 186 + 148 = 334, one wing on each side.
    if (hasNotch) return {notchWidth + 2 * wingWidth, barHeight};
    return {236, std::max(barHeight - 2, 22.0)};
}

double MarletGeometry::listHeight(int rowCount) {
    if (rowCount <= 0) return 92;
    const int n = std::min(rowCount, maxVisibleRows);
    // There is one gap fewer than rows: three rows need 138 + 4 + 12 = 154, and seven or more stay
    // at 346.
    return rowHeight * n + rowSpacing * (n - 1) + 12;
}

MarletBands MarletGeometry::expandedBands(int rowCount, bool showsProgress) const {
    return {.header = hasNotch ? barHeight + 6 : 40,
            .subtitle = 24.5,
            .progress = showsProgress ? 34.0 : 0.0,
            .list = listHeight(rowCount),
            .footer = 30};
}

QSizeF MarletGeometry::expandedSize(int rowCount, bool showsProgress) const {
    // The notch widens the panel only beyond 280.
    const double width = hasNotch ? std::max(notchWidth + 188, 468.0) : 468.0;
    return {width, expandedBands(rowCount, showsProgress).total()};
}

QRectF MarletGeometry::panelFrame(QSizeF size) const {
    const double x = std::round(screenFrame.center().x() - size.width() / 2);
    return {x, screenFrame.top() + topInset, size.width(), size.height()};
}

}  // namespace corvane
