/*
 * Draws named SVGs in a single colour. `renderer` loads each name once and keeps the result, and
 * both `exists` and `paint` ask it. `paint` renders the shape into an image of its own, recolours
 * that and draws it on the target; `pixmap` is the same drawing on a transparent pixmap.
 */
#include "CorvanePro/Style/Icons.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <map>
#include <memory>

// The resources live in a static library: registered by hand before the first look-up.
static void registerIconResources() { Q_INIT_RESOURCE(icons); }

namespace corvane {
namespace {

QString resourcePath(const QString& name) { return QStringLiteral(":/icons/%1.svg").arg(name); }

QSvgRenderer* renderer(const QString& name) {
    static const bool registered = (registerIconResources(), true);
    (void)registered;
    // The cache owns the renderers until exit, so callers only borrow the pointer. The map has no
    // lock: calls must not overlap between threads.
    static std::map<QString, std::unique_ptr<QSvgRenderer>> cache;
    auto found = cache.find(name);
    if (found == cache.end()) {
        auto loaded = std::make_unique<QSvgRenderer>(resourcePath(name));
        // A failed load is stored as null, so an unknown name is tried once and then answered from
        // the map.
        if (!loaded->isValid()) loaded.reset();
        found = cache.emplace(name, std::move(loaded)).first;
    }
    return found->second.get();
}

QRectF fitted(const QRectF& rect, QSizeF natural) {
    if (natural.isEmpty()) return rect;
    // A 24 by 12 image in a 16 by 16 square becomes 16 by 8, 4 below the top edge.
    const QSizeF size = natural.scaled(rect.size(), Qt::KeepAspectRatio);
    return {rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2,
            size.width(), size.height()};
}

}  // namespace

bool Icons::exists(const QString& name) { return renderer(name) != nullptr; }

void Icons::paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
    QSvgRenderer* svg = renderer(name);
    if (!svg || rect.isEmpty()) return;
    const QRectF target = fitted(rect, svg->viewBoxF().size());
    // Tinted off screen, so that only the image's own pixels take the colour.
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Only enlargement adds pixels: a 16 wide icon at device ratio 2 under a scale of 1.5 is
    // rendered 48 wide, while a shrinking transform counts as 1.
    const qreal transformScale = std::max(painter.transform().m11(), painter.transform().m22());
    const qreal pixels = scale * std::max<qreal>(1.0, transformScale);
    // A tiny target could round to zero pixels, and a null image cannot be painted on.
    QImage image((target.size() * pixels).toSize().expandedTo(QSize(1, 1)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter tint(&image);
        tint.setRenderHint(QPainter::Antialiasing);
        svg->render(&tint, QRectF(QPointF(0, 0), image.size()));
        // SourceIn keeps the alpha already drawn and replaces the colour, so antialiased edges
        // stay soft.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(image.rect(), color);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

QPixmap Icons::pixmap(const QString& name, QSize size, const QColor& color,
                      qreal devicePixelRatio) {
    QPixmap pixmap(size * devicePixelRatio);
    // Set before painting, so `paint` can use logical units and still render at the full pixel
    // density.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), name, color);
    return pixmap;
}

QString Icons::image(SessionStatus status) {
    return QStringLiteral("status.") + QString::fromUtf8(rawValue(status));
}

QString Icons::image(AgentKind agent) {
    return QStringLiteral("agent.") + QString::fromUtf8(rawValue(agent));
}

}  // namespace corvane
