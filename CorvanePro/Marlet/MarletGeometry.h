#pragma once
// The screen facts that shape the panel, the choice of screen, and the panel's sizes and frame:
// pure functions of a screen's frame and its notch areas, in Qt's screen coordinates (y down).

#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

class QScreen;

namespace corvane {

// What the panel needs to know of one screen. Screens here report no camera housing, so the
// live reading leaves the inset and the auxiliary areas empty; they stay inputs for the rules.
struct ScreenInfo {
    QRectF frame;
    // The frame less the desktop's panels and docks.
    QRectF visibleFrame;
    double safeAreaTop = 0;
    // The unobscured areas left and right of the housing, when the screen reports them.
    std::optional<QRectF> auxiliaryTopLeftArea;
    std::optional<QRectF> auxiliaryTopRightArea;
    bool isMain = false;

    static ScreenInfo of(const QScreen& screen);
    // Every screen of the application, in Qt's order.
    static std::vector<ScreenInfo> all();

    bool operator==(const ScreenInfo&) const = default;
};

// The heights of the expanded panel's bands, top to bottom.
struct MarletBands {
    double header = 0;
    double subtitle = 0;
    double progress = 0;
    double list = 0;
    double footer = 0;

    double total() const { return header + subtitle + progress + list + footer; }
};

struct MarletGeometry {
    QRectF screenFrame;
    bool hasNotch = false;
    double notchWidth = 0;
    double barHeight = 0;
    // How far the desktop's top panels reach into the screen; the panel hangs below them.
    double topInset = 0;

    // Rows of the list that count towards the height; more scroll.
    static constexpr int maxVisibleRows = 7;
    static constexpr double rowHeight = 46;
    static constexpr double rowSpacing = 2;
    static constexpr double wingWidth = 74;

    // 1440 × 900 without a notch, for when no screen is reported at all.
    static MarletGeometry fallback();
    static MarletGeometry of(const ScreenInfo& screen);
    // The index of the screen the panel lives on: the first with a camera housing, else the
    // main one, else the first; none for no screens.
    static std::optional<std::size_t> preferredScreen(const std::vector<ScreenInfo>& screens);

    QSizeF collapsedSize() const;
    MarletBands expandedBands(int rowCount, bool showsProgress) const;
    QSizeF expandedSize(int rowCount, bool showsProgress) const;
    // The height of the session list for that many rows (the empty state for none).
    static double listHeight(int rowCount);
    // Hanging from the top edge of the screen, or below its top panels, centred on it; x
    // rounded, y and size exact.
    QRectF panelFrame(QSizeF size) const;

    bool operator==(const MarletGeometry&) const = default;
};

}  // namespace corvane
