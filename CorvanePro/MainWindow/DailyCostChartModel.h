#pragma once
// What the daily cost chart draws, without a widget: the calendar days of the axis as indices
// (so a daylight-saving day is as wide as any other), the bars stacked by agent in fixed order
// and colours, the labelled day marks and the cost marks.

#include <QColor>
#include <QString>
#include <cstdint>
#include <vector>

#include "CorvaneKit/Model/AgentKind.h"
#include "CorvaneKit/Support/Date.h"
#include "CorvanePro/Model/DailyCost.h"

namespace corvane {

struct DailyCostChartModel {
    struct Segment {
        AgentKind agent = AgentKind::claude;
        // Cost at the bottom and at the top of the segment.
        double from = 0;
        double to = 0;
        bool operator==(const Segment&) const = default;
    };
    struct Bar {
        // 0 is the leftmost day.
        int day = 0;
        std::vector<Segment> segments;
        bool operator==(const Bar&) const = default;
    };
    struct Mark {
        // A day index on the x axis, a cost on the y axis.
        double position = 0;
        QString label;
        bool operator==(const Mark&) const = default;
    };

    // The first day of the axis and the number of days it covers.
    Date start;
    int days = 0;
    bool compact = false;
    double cornerRadius = 3;
    bool showsLegend = true;
    std::vector<Bar> bars;
    std::vector<Mark> dayMarks;
    std::vector<Mark> costMarks;
    // The top of the y axis: the highest cost mark.
    double costMaximum = 1;

    static DailyCostChartModel make(const std::vector<DailyCost>& points, std::int64_t days,
                                    Date now, bool compact);
    // A labelled mark every k days.
    static int labelStep(std::int64_t days, bool compact);
    // Evenly spaced round values from 0 to at least `maximum`.
    static std::vector<double> costTicks(double maximum);
    static QString costLabel(double value);
    static QColor color(AgentKind agent);
};

}  // namespace corvane
