/*
 * Paints a chart model as stacked bars with a grid, labels and an optional legend. The constructor
 * and setPoints turn cost points into a DailyCostChartModel, and paintEvent only maps that model
 * to pixels. Painting works from the outside in: the legend takes a strip at the top, the label
 * sizes fix the plot area, and two scales then place marks and bars. Marks are drawn before the
 * bars, so the bars cover the grid lines.
 */
#include "CorvanePro/MainWindow/DailyCostChart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "CorvaneKit/Model/AgentKind.h"
#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Style/Typography.h"

namespace corvane {
namespace {

constexpr double legendHeight = 22;
constexpr double axisGap = 6;

// A bar segment with its top corners rounded when it is the top of the stack.
QPainterPath segmentPath(const QRectF& rect, double radius, bool roundTop) {
    QPainterPath path;
    // Limits the radius to what the segment can hold: with a radius of 3, a segment 1 pixel high
    // is rounded by 1, and one without height falls back to the plain rectangle.
    const double r = std::min({radius, rect.width() / 2, rect.height()});
    if (!roundTop || r <= 0) {
        path.addRect(rect);
        return path;
    }
    path.moveTo(rect.bottomLeft());
    path.lineTo(rect.left(), rect.top() + r);
    // The rectangle's corner is the control point, so the curve leaves the side and meets the top
    // edge without a kink.
    path.quadTo(rect.topLeft(), QPointF(rect.left() + r, rect.top()));
    path.lineTo(rect.right() - r, rect.top());
    path.quadTo(rect.topRight(), QPointF(rect.right(), rect.top() + r));
    path.lineTo(rect.bottomRight());
    path.closeSubpath();
    return path;
}

}  // namespace

DailyCostChart::DailyCostChart(const std::vector<DailyCost>& points, std::int64_t days, Date now,
                               bool compact, QWidget* parent)
    : QWidget(parent), chart_(DailyCostChartModel::make(points, days, now, compact)) {
    setAccessibleName(QStringLiteral("Daily cost chart"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DailyCostChart::setPoints(const std::vector<DailyCost>& points, std::int64_t days, Date now) {
    DailyCostChartModel chart = DailyCostChartModel::make(points, days, now, chart_.compact);
    // The other drawn values need no comparison of their own: costMaximum is the position of the
    // last cost mark, while the corner radius and legend follow from compact, which is carried
    // over unchanged.
    if (chart.bars == chart_.bars && chart.dayMarks == chart_.dayMarks &&
        chart.costMarks == chart_.costMarks)
        return;
    chart_ = std::move(chart);
    update();
}

QSize DailyCostChart::sizeHint() const { return QSize(600, chart_.compact ? 150 : 280); }

void DailyCostChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const TextStyle label = TextStyle::caption();
    const double lineHeight = std::ceil(label.lineHeight());

    QRectF area(QPointF(0, 0), QSizeF(size()));
    if (chart_.showsLegend) {
        double x = 0;
        // Lists the agents whether or not they have spend in the range, so the legend stays the
        // same as the data changes.
        for (const AgentKind agent : allCases<AgentKind>()) {
            const std::string_view raw = displayName(agent);
            const QString name = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
            painter.setPen(Qt::NoPen);
            painter.setBrush(DailyCostChartModel::color(agent));
            painter.drawEllipse(QRectF(x, (legendHeight - 8) / 2 - 2, 8, 8));
            const double width = label.width(name) + 2;
            label.draw(painter, QRectF(x + 12, 0, width, legendHeight - 4), Qt::AlignLeft, name,
                       Palette::secondary(pal));
            x += 12 + width + 14;
        }
        area.setTop(legendHeight);
    }

    // Cost labels at the leading side, day labels along the bottom.
    double labelWidth = 0;
    for (const auto& mark : chart_.costMarks)
        labelWidth = std::max(labelWidth, label.width(mark.label));
    // Half a line is left free at the top because the highest cost label is centred on its grid
    // line. With an area from 22 to 280 and a line height of 14, the plot runs from 29 to 260 and
    // the day labels from 266 to 280.
    const QRectF plot(area.left() + labelWidth + axisGap, area.top() + lineHeight / 2,
                      area.width() - labelWidth - axisGap - 4,
                      area.height() - lineHeight / 2 - lineHeight - axisGap);
    // A widget too small for its labels shows at most the legend; negative sizes would turn the
    // scales below round.
    if (plot.width() <= 0 || plot.height() <= 0) return;
    const double yScale = plot.height() / std::max(chart_.costMaximum, 1e-12);
    const double dayWidth = plot.width() / chart_.days;

    const QColor grid = Palette::withOpacity(Palette::separator(pal), 0.6);
    for (const auto& mark : chart_.costMarks) {
        const double y = std::round(plot.bottom() - mark.position * yScale) + 0.5;
        painter.setPen(QPen(grid, 1, mark.position == 0 ? Qt::SolidLine : Qt::DashLine));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        label.draw(painter, QRectF(area.left(), y - lineHeight / 2, labelWidth, lineHeight),
                   Qt::AlignRight, mark.label, Palette::secondary(pal));
    }
    for (const auto& mark : chart_.dayMarks) {
        // The middle of the day's slot, the same point the bars are centred on, so a mark lines up
        // with its bar.
        const double x = plot.left() + (mark.position + 0.5) * dayWidth;
        painter.setPen(QPen(Palette::withOpacity(grid, 0.5), 1));
        painter.drawLine(QPointF(std::round(x) + 0.5, plot.top()),
                         QPointF(std::round(x) + 0.5, plot.bottom()));
        const double width = label.width(mark.label) + 2;
        double left = std::clamp(x - width / 2, area.left(), area.right() - width);
        label.draw(painter, QRectF(left, plot.bottom() + axisGap, width, lineHeight), Qt::AlignLeft,
                   mark.label, Palette::secondary(pal));
    }

    // Longer ranges have narrow slots and give more of each to the bar: 6 pixels a day over 90
    // days makes bars of 4.2, while 18 a day over 30 days makes 10.8.
    const double barWidth = std::max(2.0, dayWidth * (chart_.days > 31 ? 0.7 : 0.6));
    painter.setPen(Qt::NoPen);
    for (const auto& bar : chart_.bars) {
        const double x = plot.left() + (bar.day + 0.5) * dayWidth - barWidth / 2;
        for (std::size_t i = 0; i < bar.segments.size(); ++i) {
            const auto& segment = bar.segments[i];
            // Segments hold running totals and y grows downwards, so the upper edge comes from
            // `to` and the height from the difference.
            const QRectF rect(x, plot.bottom() - segment.to * yScale, barWidth,
                              (segment.to - segment.from) * yScale);
            painter.setBrush(DailyCostChartModel::color(segment.agent));
            painter.drawPath(segmentPath(rect, chart_.cornerRadius, i + 1 == bar.segments.size()));
        }
    }
}

}  // namespace corvane
