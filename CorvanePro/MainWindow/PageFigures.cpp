/*
 * Turns sessions and daily costs into the texts and rows two pages show. Both tile builders format
 * money through the same small helper, so amounts look alike everywhere. No state is kept between
 * calls: the caller passes the model, points or per-model list, plus the time where it matters.
 * The input order is trusted and nothing is sorted here, so a differently ordered list changes
 * which sessions, busiest day or top model come out.
 */
#include "CorvanePro/MainWindow/PageFigures.h"

#include <algorithm>
#include <numeric>

#include "CorvaneKit/Format/Format.h"
#include "CorvaneKit/Logs/LogTime.h"
#include "CorvaneKit/Model/ModelNames.h"
#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Support/DisplayTime.h"

namespace corvane {
namespace {

QString cost(double amount) { return QString::fromStdString(Format::cost(amount)); }
QString grouped(std::int64_t value) { return QString::fromStdString(Format::grouped(value)); }

// The 0.0 start makes the running total a double; a plain 0 would cut it to an integer at each
// step. No points give 0.
double sum(const std::vector<DailyCost>& points) {
    return std::accumulate(points.begin(), points.end(), 0.0,
                           [](double total, const DailyCost& p) { return total + p.cost; });
}

}  // namespace

namespace OverviewFigures {

std::int64_t todaysSessionCount(const std::vector<SessionSnapshot>& sessions, Date now) {
    // Looked up as text in costByDay, so the keys there have to be built with the same dayKey.
    const std::string today = LogTime::dayKey(now);
    return std::count_if(sessions.begin(), sessions.end(), [&](const SessionSnapshot& s) {
        return !s.countedInParent &&
               (s.costByDay.contains(today) ||
                (s.lastActivityAt && LogTime::dayKey(*s.lastActivityAt) == today));
    });
}

std::vector<SessionSnapshot> recentlyFinished(const std::vector<SessionSnapshot>& sessions) {
    std::vector<SessionSnapshot> list;
    for (const SessionSnapshot& s : sessions) {
        // Tested before the push, so the loop ends at the first session after the sixth hit. Hits
        // keep the input's order.
        if (list.size() == finishedShown) break;
        if (!s.countedInParent && isFinished(s.status)) list.push_back(s);
    }
    return list;
}

std::vector<TileText> tiles(const AppModel& model, Date now) {
    const auto& sessions = model.sessions();
    const std::int64_t working = model.workingCount(), waiting = model.waitingCount();
    const std::int64_t today = todaysSessionCount(sessions, now);
    const auto visible = std::count_if(sessions.begin(), sessions.end(),
                                       [](const SessionSnapshot& s) { return !s.countedInParent; });
    // Several points may share a day and are all added. The daily average divides by a fixed 7,
    // idle days included: 14 spent on two days shows as 2 a day.
    const double week = sum(model.dailyCosts(7, now));
    return {
        {QStringLiteral("Running now"), QString::number(working + waiting),
         QStringLiteral("%1 working · %2 waiting").arg(working).arg(waiting),
         QStringLiteral("bolt.horizontal.circle")},
        {QStringLiteral("Spent today"), cost(model.cost(now)),
         QStringLiteral("%1 session%2 today").arg(today).arg(today == 1 ? "" : "s"),
         QStringLiteral("dollarsign.circle")},
        {QStringLiteral("Last 7 days"), cost(week),
         QStringLiteral("about %1 a day").arg(cost(week / 7)), QStringLiteral("calendar")},
        {QStringLiteral("All sessions"), grouped(static_cast<std::int64_t>(visible)),
         QStringLiteral("found on this computer"), QStringLiteral("tray.full")},
    };
}

}  // namespace OverviewFigures

namespace CostsFigures {

// Points of one day are merged only when they are neighbours, so the list has to be grouped by
// day. Monday 2, Monday 3, Tuesday 4 becomes Monday 5, Tuesday 4, and Monday wins although Tuesday
// has the largest single point.
std::optional<BusiestDay> busiestDay(const std::vector<DailyCost>& points) {
    std::vector<BusiestDay> days;
    for (const DailyCost& p : points) {
        if (!days.empty() && days.back().day == p.day) {
            days.back().cost += p.cost;
        } else {
            days.push_back({p.day, p.cost});
        }
    }
    std::optional<BusiestDay> best;
    for (const BusiestDay& day : days) {
        // Strictly greater, so the earlier day in the list wins a tie, and days that all cost 0
        // still yield the first one.
        if (!best || day.cost > best->cost) best = day;
    }
    return best;
}

std::vector<TileText> tiles(const std::vector<DailyCost>& points,
                            const std::vector<std::pair<std::string, double>>& byModel,
                            std::int64_t days) {
    const double total = sum(points);
    const auto busiest = busiestDay(points);
    // Takes the first entry as the top model, so byModel has to arrive with the highest cost
    // first. The pointer refers to the caller's vector and is used only within this call.
    const auto top = byModel.empty() ? nullptr : &byModel.front();
    return {
        {QStringLiteral("Total"), cost(total), QStringLiteral("last %1 days").arg(days),
         QStringLiteral("sum")},
        {QStringLiteral("Per day"), cost(days > 0 ? total / static_cast<double>(days) : 0),
         QStringLiteral("average"), QStringLiteral("divide")},
        {QStringLiteral("Busiest day"), busiest ? cost(busiest->cost) : QStringLiteral("—"),
         busiest ? DisplayTime::weekdayMonthDay(busiest->day) : QStringLiteral("no spend yet"),
         QStringLiteral("flame")},
        {QStringLiteral("Top model"),
         top ? QString::fromStdString(ModelNames::displayName(top->first)) : QStringLiteral("—"),
         top ? cost(top->second) : QString(), QStringLiteral("cpu")},
    };
}

// Shares refer to rangeTotal, not to the rows kept: 3 of 12 gives 0.25, and the shares of a cut
// list may add up to less than 1.
std::vector<ModelCost> modelRows(const std::vector<std::pair<std::string, double>>& byModel,
                                 double rangeTotal, const PricingTable& pricing) {
    std::vector<ModelCost> rows;
    for (const auto& [model, amount] : byModel) {
        if (rows.size() == modelsShown) break;
        // A model without a price is kept in the list and simply not marked as an estimate.
        const auto price = pricing.price(model);
        rows.push_back(
            {model, amount, rangeTotal > 0 ? amount / rangeTotal : 0, price && price->estimate});
    }
    return rows;
}

QString modelCaption(const ModelCost& row) {
    return QString::fromStdString(row.model) +
           (row.isEstimate ? QStringLiteral(" · estimated price") : QString());
}

}  // namespace CostsFigures

}  // namespace corvane
