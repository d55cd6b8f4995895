#include "CorvanePro/Style/AppIcon.h"

#include <QPainter>
#include <QSvgRenderer>

// The resources live in a static library: registered by hand before the first look-up.
static void registerAppResources() { Q_INIT_RESOURCE(app); }

namespace corvane::AppIcon {

QString resourcePath() {
    static const bool registered = (registerAppResources(), true);
    (void)registered;
    return QStringLiteral(":/app/corvane-pro.svg");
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
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

}  // namespace corvane::AppIcon
