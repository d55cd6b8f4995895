#pragma once
// The pieces the mock windows of the demo scenes share: the traffic lights, and the effect that
// gives a widget rounded, hairline-bordered corners over its own soft shadow.

#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QPointF>

class QPainter;

namespace corvane {

struct TrafficLights {
    static const QColor red;
    static const QColor yellow;
    static const QColor green;

    // Three circles of `diameter`, `spacing` apart, the first one's left edge at `left`, all
    // centred on `centreY`.
    static void paint(QPainter& painter, double left, double centreY, double diameter,
                      double spacing);
};

// Clips the widget to a rounded rectangle, strokes its border inside and lays a blurred shadow
// of the shape beneath it; the shadow is drawn outside the widget, into its parent.
class RoundedShadowEffect : public QGraphicsEffect {
public:
    struct Look {
        double cornerRadius = 12;
        QColor border;
        double borderWidth = 0.5;
        QColor shadow;
        double shadowRadius = 0;
        QPointF shadowOffset;
    };

    explicit RoundedShadowEffect(Look look, QObject* parent = nullptr);

    QRectF boundingRectFor(const QRectF& rect) const override;

    // The shadow of a rounded rectangle of `size` points: the shape filled with the shadow's
    // colour, blurred, with a margin of twice the radius on every side, at `devicePixelRatio`.
    static QImage shadowImage(QSizeF size, const Look& look, qreal devicePixelRatio);

protected:
    void draw(QPainter* painter) override;

private:
    Look look_;
};

}  // namespace corvane
