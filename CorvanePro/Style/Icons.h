#pragma once
// The program's template images (statuses, agents, the product glyph and the symbols of the
// views), small SVGs in the Qt resources, drawn in one colour at any size.

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>

#include "CorvaneKit/Model/AgentKind.h"
#include "CorvaneKit/Model/SessionStatus.h"

class QPainter;

namespace corvane {

struct Icons {
    static bool exists(const QString& name);
    // Aspect-fitted and centred in `rect`, every opaque part in `color`. Unknown names draw
    // nothing.
    static void paint(QPainter& painter, const QRectF& rect, const QString& name,
                      const QColor& color);
    static QPixmap pixmap(const QString& name, QSize size, const QColor& color,
                          qreal devicePixelRatio = 1);

    // "status.<raw value>", "agent.<raw value>".
    static QString image(SessionStatus status);
    static QString image(AgentKind agent);
    static inline const QString productGlyph = QStringLiteral("menubar.marlet");
};

}  // namespace corvane
