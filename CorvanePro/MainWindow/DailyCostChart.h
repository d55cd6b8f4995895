#pragma once
// Estimated spend per calendar day as bars stacked by agent, painted over its chart model: cost
// marks with grid lines at the leading side, day marks below, and in full form a legend above.

#include <QWidget>
#include <vector>

#include "CorvanePro/MainWindow/DailyCostChartModel.h"

namespace corvane {

class DailyCostChart : public QWidget {
public:
    DailyCostChart(const std::vector<DailyCost>& points, std::int64_t days, Date now, bool compact,
                   QWidget* parent = nullptr);

    void setPoints(const std::vector<DailyCost>& points, std::int64_t days, Date now);
    const DailyCostChartModel& chart() const { return chart_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DailyCostChartModel chart_;
};

}  // namespace corvane
