#pragma once
// The figures of the Overview and Costs pages as the texts their tiles and rows show, computed
// from the model at a given time. No widgets.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvaneKit/Pricing/PricingTable.h"
#include "CorvaneKit/Support/Date.h"
#include "CorvanePro/Model/DailyCost.h"

namespace corvane {

class AppModel;

struct TileText {
    QString title;
    QString value;
    std::optional<QString> caption;
    QString symbol;
    bool operator==(const TileText&) const = default;
};

namespace OverviewFigures {

inline constexpr std::size_t finishedShown = 6;

// The visible sessions with a cost entry for the day of `now` (whatever its value) or their last
// activity on that day.
std::int64_t todaysSessionCount(const std::vector<SessionSnapshot>& sessions, Date now);
// The first six visible finished sessions, most recent first. The model's own list is taken
// without a copy: sub-agents counted in their parent are skipped here.
std::vector<SessionSnapshot> recentlyFinished(const std::vector<SessionSnapshot>& sessions);
// "Running now", "Spent today", "Last 7 days", "All sessions".
std::vector<TileText> tiles(const AppModel& model, Date now);

}  // namespace OverviewFigures

namespace CostsFigures {

inline constexpr std::size_t modelsShown = 12;

struct ModelCost {
    std::string model;
    double cost = 0;
    // 0 to 1 of the range total; 0 when the total is not above 0.
    double share = 0;
    bool isEstimate = false;
    bool operator==(const ModelCost&) const = default;
};

struct BusiestDay {
    Date day;
    double cost = 0;
};

// The day with the highest sum over the agents; none without points.
std::optional<BusiestDay> busiestDay(const std::vector<DailyCost>& points);
// "Total", "Per day", "Busiest day", "Top model".
std::vector<TileText> tiles(const std::vector<DailyCost>& points,
                            const std::vector<std::pair<std::string, double>>& byModel,
                            std::int64_t days);
// The first twelve models with their share of the range total and their price's estimate flag.
std::vector<ModelCost> modelRows(const std::vector<std::pair<std::string, double>>& byModel,
                                 double rangeTotal, const PricingTable& pricing);
// "<id>" followed by " · estimated price" for an estimate.
QString modelCaption(const ModelCost& row);

}  // namespace CostsFigures

}  // namespace corvane
