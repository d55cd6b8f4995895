#pragma once
// The application's own icon, drawn once as an SVG in the resources: windows, the About box, the
// welcome page and notifications all show it.

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace corvane::AppIcon {

// Resource path of the SVG.
QString resourcePath();
QIcon icon();
QPixmap pixmap(int pointSize, qreal devicePixelRatio = 1);

}  // namespace corvane::AppIcon
