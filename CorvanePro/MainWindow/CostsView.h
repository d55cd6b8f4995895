#pragma once
// The Costs page: the range picker (7, 30 or 90 days), four tiles, the daily cost chart stacked
// by agent and the models that cost the most with their share of the range. No clock: it
// redraws when the model or the range changes.

#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "CorvaneKit/Support/Date.h"
#include "CorvanePro/Components/CardStyle.h"
#include "CorvanePro/MainWindow/PageFigures.h"

class QButtonGroup;
class QVBoxLayout;

namespace corvane {

class AppModel;

class DailyCostChart;
class StatTile;

// One line of the by-model list: name and id, the share bar, the cost and the percentage.
class ModelCostRow : public QWidget {
public:
    static constexpr double minimumBarWidth = 4;

    ModelCostRow(const CostsFigures::ModelCost& row, QWidget* parent = nullptr);
    const CostsFigures::ModelCost& row() const { return row_; }
    // The filled part of a track of that width: width × share, at least 4, never past the track.
    static double barWidth(double trackWidth, double share);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CostsFigures::ModelCost row_;
};

class CostsView : public QWidget {
    Q_OBJECT

public:
    static constexpr std::int64_t initialDays = 30;

    CostsView(AppModel& model, std::optional<Date> fixedNow, QWidget* parent = nullptr);

    std::int64_t days() const { return days_; }
    void setDays(std::int64_t days);
    void refresh();

    const std::vector<StatTile*>& tiles() const { return tiles_; }
    QWidget* chartCard() const { return chartCard_; }
    const std::vector<ModelCostRow*>& modelRows() const { return modelRows_; }
    QWidget* modelCard() const { return modelCard_; }

private:
    Date now() const;

    AppModel& model_;
    std::optional<Date> fixedNow_;
    std::int64_t days_ = initialDays;
    QButtonGroup* range_;
    std::vector<StatTile*> tiles_;
    CardFrame* chartCard_;
    DailyCostChart* chart_ = nullptr;
    CardFrame* modelCard_;
    std::vector<ModelCostRow*> modelRows_;
    std::vector<CostsFigures::ModelCost> shownModels_;
    bool emptyShown_ = false;
};

}  // namespace corvane
