#pragma once
// The two backdrops of the demo scenes: a diagonal gradient from the top-left to the bottom-right
// corner between two opaque colours.

#include <QColor>
#include <QLinearGradient>
#include <QRectF>
#include <utility>

namespace corvane {

enum class Wallpaper { light, dark };

// Start and end colour.
std::pair<QColor, QColor> wallpaperColors(Wallpaper wallpaper);
QLinearGradient wallpaperGradient(Wallpaper wallpaper, const QRectF& rect);

}  // namespace corvane
