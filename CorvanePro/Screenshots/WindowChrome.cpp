/*
 * Draws the traffic lights and, as a graphics effect, turns a widget's rendering into a rounded
 * window with a shadow. For each paint, the effect fetches the widget as a pixmap, builds the
 * blurred shadow from its size, draws that first, and then draws the content with its corners
 * erased and its border stroked. Sizes and offsets are in points, while the blur works on raw
 * pixels, so the device pixel ratio is applied where an image is made. The bounding rectangle, the
 * shadow image and the drawing position must all use the same margin of twice the shadow radius.
 */
#include "CorvanePro/Screenshots/WindowChrome.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace corvane {
namespace {

// One pass of a box of 2 × radius + 1 pixels along a line of `count` pixels `step` apart, with
// transparency beyond the ends. Premultiplied pixels average channel by channel.
void boxPass(QRgb* line, int count, int step, int radius, std::vector<QRgb>& scratch) {
    // The sums need the original pixels after the line has been overwritten, so the pass reads
    // from a copy.
    scratch.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) scratch[static_cast<std::size_t>(i)] = line[i * step];
    const int width = 2 * radius + 1;
    int sum[4] = {0, 0, 0, 0};
    const auto add = [&](int index, int sign) {
        if (index < 0 || index >= count) return;
        const QRgb p = scratch[static_cast<std::size_t>(index)];
        sum[0] += sign * qAlpha(p);
        sum[1] += sign * qRed(p);
        sum[2] += sign * qGreen(p);
        sum[3] += sign * qBlue(p);
    };
    // Seeds the window for pixel 0 without its last pixel, which the loop adds first. Each step
    // then adds one pixel and drops one, so the cost does not grow with the radius.
    for (int i = -radius; i < radius; ++i) add(i, 1);
    for (int i = 0; i < count; ++i) {
        add(i + radius, 1);
        // Dividing by the full width even near the ends is what counts the missing pixels as
        // transparent. No colour sum exceeds the alpha sum, so the result stays validly
        // premultiplied.
        line[i * step] = qRgba(sum[1] / width, sum[2] / width, sum[3] / width, sum[0] / width);
        add(i - radius, -1);
    }
}

// Three box passes each way come close to a Gaussian of `sigma` pixels.
void blur(QImage& image, double sigma) {
    // Three boxes of width w have a combined variance of (w² - 1) / 4, so w is sqrt(4σ² + 1) and
    // the radius about half of it. A sigma of 15 gives sqrt(901) / 2 ≈ 15.01, hence radius 15 and
    // a box of 31 pixels. The minimum of 1 keeps a tiny sigma from turning the passes into plain
    // copies.
    const int radius =
        std::max(1, static_cast<int>(std::lround(std::sqrt(4 * sigma * sigma + 1) / 2)));
    std::vector<QRgb> scratch;
    const int w = image.width();
    const int h = image.height();
    // Rows are addressed by bytes per line, in units of 4-byte pixels, which is also the step
    // between vertical neighbours.
    const int stride = static_cast<int>(image.bytesPerLine() / 4);
    auto* pixels = reinterpret_cast<QRgb*>(image.bits());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) boxPass(pixels + y * stride, w, 1, radius, scratch);
        for (int x = 0; x < w; ++x) boxPass(pixels + x, h, stride, radius, scratch);
    }
}

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

}  // namespace

const QColor TrafficLights::red = QColor::fromRgbF(1.00f, 0.37f, 0.34f);
const QColor TrafficLights::yellow = QColor::fromRgbF(1.00f, 0.74f, 0.18f);
const QColor TrafficLights::green = QColor::fromRgbF(0.16f, 0.79f, 0.25f);

void TrafficLights::paint(QPainter& painter, double left, double centreY, double diameter,
                          double spacing) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    double x = left;
    for (const QColor& color : {red, yellow, green}) {
        painter.setBrush(color);
        painter.drawEllipse(QRectF(x, centreY - diameter / 2, diameter, diameter));
        // With left 14, diameter 12 and spacing 8 the circles start at 14, 34 and 54.
        x += diameter + spacing;
    }
    painter.restore();
}

RoundedShadowEffect::RoundedShadowEffect(Look look, QObject* parent)
    : QGraphicsEffect(parent), look_(std::move(look)) {}

QRectF RoundedShadowEffect::boundingRectFor(const QRectF& rect) const {
    // This must cover everything draw() paints, or Qt would clip the shadow or leave parts of it
    // behind. With radius 30 and offset (0, 14), a 1180 × 720 widget at the origin has a shadow
    // from (-60, -46) to (1240, 794).
    const double margin = 2 * look_.shadowRadius;
    return rect.united(
        rect.translated(look_.shadowOffset).adjusted(-margin, -margin, margin, margin));
}

QImage RoundedShadowEffect::shadowImage(QSizeF size, const Look& look, qreal devicePixelRatio) {
    // The blur spreads about 1.5 times the shadow radius, for radius 30 some 45 of the 60 points
    // of margin, so it fades out before the image's edge.
    const double margin = 2 * look.shadowRadius;
    const QSizeF points = size + QSizeF(2 * margin, 2 * margin);
    QImage image((points * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so that the painter below takes coordinates in points.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(rounded(QRectF(QPointF(margin, margin), size), look.cornerRadius),
                         look.shadow);
    }
    // The radius of a shadow is about two standard deviations of its blur.
    blur(image, look.shadowRadius / 2 * devicePixelRatio);
    return image;
}

void RoundedShadowEffect::draw(QPainter* painter) {
    QPoint offset;
    const QPixmap content = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (content.isNull()) return;
    const qreal ratio = content.devicePixelRatio();
    // The pixmap's size is in device pixels; dividing by the ratio brings it back to points.
    const QRectF bounds(QPointF(offset), QSizeF(content.size()) / ratio);

    painter->save();
    if (look_.shadowRadius > 0 && look_.shadow.alpha() > 0) {
        const double margin = 2 * look_.shadowRadius;
        painter->drawImage(bounds.topLeft() + look_.shadowOffset - QPointF(margin, margin),
                           shadowImage(bounds.size(), look_, ratio));
    }

    // The content cut to the shape with soft edges, then the border inside the shape.
    QImage cut = content.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    cut.setDevicePixelRatio(ratio);
    const QRectF local(QPointF(0, 0), bounds.size());
    {
        QPainter mask(&cut);
        mask.setRenderHint(QPainter::Antialiasing);
        QPainterPath outside;
        outside.addRect(local);
        // What remains is the four corner pieces between the rectangle and the rounded shape.
        // Clearing them with antialiasing leaves partly transparent pixels along the curve.
        outside = outside.subtracted(rounded(local, look_.cornerRadius));
        mask.setCompositionMode(QPainter::CompositionMode_Clear);
        mask.fillPath(outside, Qt::transparent);
        mask.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // A pen is centred on its path, so moving the path in by half the width keeps the whole
        // stroke inside the shape. A border of 0.5 at corner radius 12 follows a path inset by
        // 0.25 with radius 11.75.
        const double inset = look_.borderWidth / 2;
        mask.setPen(QPen(look_.border, look_.borderWidth));
        mask.setBrush(Qt::NoBrush);
        mask.drawPath(rounded(local.adjusted(inset, inset, -inset, -inset),
                              std::max(0.0, look_.cornerRadius - inset)));
    }
    painter->drawImage(bounds.topLeft(), cut);
    painter->restore();
}

}  // namespace corvane
