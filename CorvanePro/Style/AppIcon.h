#pragma once
// The application's own icon, drawn once as an SVG in the resources: windows, the About box, the
// welcome page and notifications all show it.

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace corvane::AppIcon {

// Resource path of the SVG.
QString resourcePath();
// The name of the installed icon in the hicolor theme, which is also the desktop entry's name.
QString themeName();
// A file URI of the icon for other programs to read: the installed theme icon when there is one,
// else a copy written into `folder` (kept when it is already there). Empty when neither exists.
QString fileURI(const QString& folder);
QIcon icon();
QPixmap pixmap(int pointSize, qreal devicePixelRatio = 1);

}  // namespace corvane::AppIcon
