/*
 * Turns cost points into what the chart draws: bars stacked by agent, day marks and cost marks.
 * make first fixes a range of calendar days ending today, then groups the points by day and agent
 * and stacks them. The highest stack decides the cost ticks, and the last tick becomes the top of
 * the scale.
 */
#include "CorvanePro/MainWindow/DailyCostChartModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "CorvaneKit/Format/Format.h"
#include "CorvanePro/Model/LocalCalendar.h"
#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Support/DisplayTime.h"

namespace corvane {
namespace {

constexpr int maximumDays = 3660;

}  // namespace

int DailyCostChartModel::labelStep(std::int64_t days, bool compact) {
    if (days < 8) return 1;
    if (days <= 14) return compact ? 2 : 1;
    // 30 days get marks at 0, 5, 10, 15, 20 and 25; 90 days get seven, from 0 to 84.
    if (days <= 31) return 5;
    return 14;
}

std::vector<double> DailyCostChartModel::costTicks(double maximum) {
    if (!std::isfinite(maximum) || maximum <= 0) maximum = 1;
    // About four steps of 1, 2, 2.5 or 5 times a power of ten.
    const double rough = maximum / 4;
    // For a maximum of 7, rough is 1.75 and magnitude 1, so the first factor that reaches it is 2
    // and the ticks are 0, 2, 4, 6 and 8.
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = magnitude * 10;
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (magnitude * factor >= rough) {
            step = magnitude * factor;
            break;
        }
    }
    std::vector<double> ticks;
    // The small tolerance stops a rounding error from adding a tick beyond a maximum that is
    // already reached.
    for (int i = 0; ticks.empty() || ticks.back() < maximum - step * 1e-9; ++i)
        ticks.push_back(step * i);
    return ticks;
}

QString DailyCostChartModel::costLabel(double value) {
    if (std::isnan(value)) return {};
    return QString::fromStdString(Format::cost(value));
}

QColor DailyCostChartModel::color(AgentKind agent) { return Palette::agent(agent); }

DailyCostChartModel DailyCostChartModel::make(const std::vector<DailyCost>& points,
                                              std::int64_t days, Date now, bool compact) {
    DailyCostChartModel chart;
    chart.compact = compact;
    chart.cornerRadius = compact ? 2 : 3;
    chart.showsLegend = !compact;
    chart.days = static_cast<int>(std::clamp<std::int64_t>(days, 1, maximumDays));
    const auto today = LocalCalendar::startOfDay(now);
    // The end is the start of tomorrow, so today is the last day of the range: with 7 days it has
    // index 6.
    const auto end = today ? LocalCalendar::addingDays(*today, 1) : std::nullopt;
    const auto start = end ? LocalCalendar::addingDays(*end, -chart.days) : std::nullopt;
    chart.start = start.value_or(now);
    const QDate first = DisplayTime::local(chart.start).date();

    // Bars in the order of the agents, whatever the order of the points.
    std::map<int, std::map<AgentKind, double>> byDay;
    for (const DailyCost& point : points) {
        const qint64 index = first.daysTo(DisplayTime::local(point.day).date());
        // Written as a negated comparison so that NaN is dropped along with zero and negative
        // costs.
        if (index < 0 || index >= chart.days || !(point.cost > 0)) continue;
        byDay[static_cast<int>(index)][point.agent] += point.cost;
    }
    double highest = 0;
    for (const auto& [day, costs] : byDay) {
        Bar bar{day, {}};
        double top = 0;
        for (const AgentKind agent : allCases<AgentKind>()) {
            const auto found = costs.find(agent);
            if (found == costs.end()) continue;
            // Costs of 2 and 3 become segments 0 to 2 and 2 to 5, and the stack's height is 5.
            bar.segments.push_back({agent, top, top + found->second});
            top += found->second;
        }
        highest = std::max(highest, top);
        chart.bars.push_back(std::move(bar));
    }

    const int step = labelStep(chart.days, compact);
    for (int day = 0; day < chart.days; day += step) {
        const auto date = LocalCalendar::addingDays(chart.start, day);
        chart.dayMarks.push_back(
            {static_cast<double>(day), date ? DisplayTime::monthDay(*date) : QString()});
    }
    for (const double tick : costTicks(highest)) chart.costMarks.push_back({tick, costLabel(tick)});
    // costTicks returns at least the tick 0, so back() has an element; without spend the scale
    // still reaches 1.
    chart.costMaximum = chart.costMarks.back().position;
    return chart;
}

}  // namespace corvane
