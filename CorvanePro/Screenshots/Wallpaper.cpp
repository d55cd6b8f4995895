/*
 * Maps each backdrop to a fixed pair of colours and spreads that pair over the diagonal of
 * whatever rectangle the caller paints.
 */
#include "CorvanePro/Screenshots/Wallpaper.h"

namespace corvane {

std::pair<QColor, QColor> wallpaperColors(Wallpaper wallpaper) {
    switch (wallpaper) {
        case Wallpaper::light:
            return {QColor::fromRgbF(0.80f, 0.86f, 0.97f), QColor::fromRgbF(0.93f, 0.88f, 0.96f)};
        case Wallpaper::dark:
            return {QColor::fromRgbF(0.07f, 0.09f, 0.20f), QColor::fromRgbF(0.20f, 0.10f, 0.28f)};
    }
    // Reached only by a value outside the enumerators; both colours are then default-constructed
    // and invalid.
    return {};
}

QLinearGradient wallpaperGradient(Wallpaper wallpaper, const QRectF& rect) {
    const auto [start, end] = wallpaperColors(wallpaper);
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    return gradient;
}

}  // namespace corvane
