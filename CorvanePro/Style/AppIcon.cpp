/*
 * Hands out one embedded SVG as an icon, as a pixmap or as a file that other programs can open.
 * The lookups of the SVG go through `resourcePath`, which registers the resources before it
 * returns the path. `fileURI` writes to disk only when no installed theme icon is found.
 */
#include "CorvanePro/Style/AppIcon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QUrl>

// The resources live in a static library: registered by hand before the first look-up.
static void registerAppResources() { Q_INIT_RESOURCE(app); }

namespace corvane::AppIcon {

QString resourcePath() {
    // The initialiser of the static runs the registration once, on the first call.
    static const bool registered = (registerAppResources(), true);
    (void)registered;
    return QStringLiteral(":/app/corvane-pro.svg");
}

QString themeName() { return QStringLiteral("app.corvane.pro"); }

namespace {

bool copyResource(const QString& path, const QString& folder) {
    QFile source(resourcePath());
    if (!source.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = source.readAll();
    // The copy of an earlier start is kept while it is the same icon.
    if (QFile existing(path); existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return true;
    // The folder must exist before the open. QSaveFile replaces the old file only on commit, so a
    // short write leaves the earlier copy as it was.
    QSaveFile target(path);
    return QDir().mkpath(folder) && target.open(QIODevice::WriteOnly) &&
           target.write(bytes) == bytes.size() && target.commit();
}

}  // namespace

QString fileURI(const QString& folder) {
    const QString fileName = themeName() + QStringLiteral(".svg");
    QString path =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                               QStringLiteral("icons/hicolor/scalable/apps/") + fileName);
    if (path.isEmpty()) {
        path = QDir(folder).filePath(fileName);
        if (!copyResource(path, folder)) return {};
    }
    return QUrl::fromLocalFile(path).toString();
}

QIcon icon() {
    static const QIcon cached(resourcePath());
    return cached;
}

QPixmap pixmap(int pointSize, qreal devicePixelRatio) {
    const int side = qRound(pointSize * devicePixelRatio);
    QPixmap image(side, side);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(resourcePath());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, side, side));
    painter.end();
    // Set after painting, so the painter works in raw pixels: 64 points at ratio 1.5 fill all 96.
    // Set earlier, the ratio would scale the drawing a second time.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

}  // namespace corvane::AppIcon
