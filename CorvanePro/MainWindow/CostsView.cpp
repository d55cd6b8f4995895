/*
 * Builds the costs page once and afterwards refreshes its figures in place. A click in the range
 * picker goes through setDays to refresh, and the model's session and pricing signals call refresh
 * directly. Refresh reads daily costs and costs by model for one moment, fills the tiles, then
 * updates the chart and the model list. Chart and list are compared with what is already shown, so
 * widgets are replaced only when the content calls for it. ModelCostRow paints one line of that
 * list by hand, with fixed columns at both sides and a bar taking the space between.
 */
#include "CorvanePro/MainWindow/CostsView.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "CorvaneKit/Format/Format.h"
#include "CorvaneKit/Model/ModelNames.h"
#include "CorvanePro/Components/CardStyle.h"
#include "CorvanePro/Components/EmptyStateView.h"
#include "CorvanePro/Components/StatTile.h"
#include "CorvanePro/MainWindow/DailyCostChart.h"
#include "CorvanePro/MainWindow/PageParts.h"
#include "CorvanePro/MainWindow/SectionHeader.h"
#include "CorvanePro/MainWindow/SegmentedControl.h"
#include "CorvanePro/MainWindow/TextLabels.h"
#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Support/DisplayTime.h"

namespace corvane {
namespace {

constexpr double nameWidth = 230;
constexpr double costWidth = 80;
constexpr double percentWidth = 40;
constexpr double rowSpacing = 12;
constexpr double barHeight = 8;

const TextStyle nameStyle{13, QFont::Medium};
const TextStyle costStyle{13, QFont::DemiBold, false, true};

}  // namespace

ModelCostRow::ModelCostRow(const CostsFigures::ModelCost& row, QWidget* parent)
    : QWidget(parent), row_(row) {
    setAccessibleName(QString::fromStdString(ModelNames::displayName(row.model)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double ModelCostRow::barWidth(double trackWidth, double share) {
    // A share that is not finite counts as 0, and the clamp keeps the others between 0 and 1. On a
    // track of 200, a share of 0.5 gives 100 and 0.001 gives 0.2, which is raised to 4; on a track
    // of 3 the outer minimum gives 3.
    const double width = trackWidth * std::clamp(std::isfinite(share) ? share : 0.0, 0.0, 1.0);
    return std::min(trackWidth, std::max(minimumBarWidth, width));
}

QSize ModelCostRow::sizeHint() const {
    // The same two lines and 1 pixel gap that paintEvent stacks, so a change to one needs the
    // other; the extra 2 pixels leave a little room around them.
    const double height = nameStyle.lineHeight() + 1 + TextStyle::caption().lineHeight();
    return QSize(600, static_cast<int>(std::ceil(height)) + 2);
}

void ModelCostRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const double nameHeight = nameStyle.lineHeight();
    const double captionHeight = TextStyle::caption().lineHeight();
    const double top = (height() - nameHeight - 1 - captionHeight) / 2;
    nameStyle.draw(painter, QRectF(0, top, nameWidth, nameHeight), Qt::AlignLeft,
                   QString::fromStdString(ModelNames::displayName(row_.model)),
                   Palette::primary(pal));
    TextStyle::caption().draw(painter, QRectF(0, top + nameHeight + 1, nameWidth, captionHeight),
                              Qt::AlignLeft, CostsFigures::modelCaption(row_),
                              Palette::secondary(pal));

    // The track takes what the fixed columns leave. At a width of 600 it starts at 242 and is 214
    // wide, the cost column runs from 468 to 548 and the percentage from 560 to 600. Below a width
    // of 386 the track is 0 and no fill is drawn.
    const double trackLeft = nameWidth + rowSpacing;
    const double trackWidth =
        std::max(0.0, width() - trackLeft - 2 * rowSpacing - costWidth - percentWidth);
    const QRectF track(trackLeft, (height() - barHeight) / 2, trackWidth, barHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::withOpacity(Palette::primary(pal), 0.06));
    painter.drawRoundedRect(track, barHeight / 2, barHeight / 2);
    if (trackWidth > 0) {
        const QRectF fill(track.topLeft(), QSizeF(barWidth(trackWidth, row_.share), barHeight));
        const QColor accent = Palette::accent(pal);
        QLinearGradient gradient(fill.topLeft(), fill.bottomLeft());
        gradient.setColorAt(0, accent.lighter(115));
        gradient.setColorAt(1, accent);
        painter.setBrush(gradient);
        painter.drawRoundedRect(fill, barHeight / 2, barHeight / 2);
    }
    const double costLeft = track.right() + rowSpacing;
    costStyle.draw(painter, QRectF(costLeft, 0, costWidth, height()), Qt::AlignRight,
                   QString::fromStdString(Format::cost(row_.cost)), Palette::primary(pal));
    TextStyle::caption().withMonospacedDigits().draw(
        painter, QRectF(costLeft + costWidth + rowSpacing, 0, percentWidth, height()),
        Qt::AlignRight, DisplayTime::percent(row_.share), Palette::secondary(pal));
}

CostsView::CostsView(AppModel& model, std::optional<Date> fixedNow, QWidget* parent)
    : QWidget(parent), model_(model), fixedNow_(fixedNow) {
    QVBoxLayout* column = PageParts::scrollingColumn(this, 20, 24, 1100);
    QWidget* content = column->parentWidget();

    auto* header = new QHBoxLayout;
    auto* picker = new SegmentedControl(
        {QStringLiteral("7 days"), QStringLiteral("30 days"), QStringLiteral("90 days")}, content);
    picker->setAccessibleName(QStringLiteral("Range"));
    picker->setFixedWidth(260);
    range_ = picker->group();
    // Button 1 is the 30 day choice and must agree with initialDays, since days_ starts from that
    // constant and not from the picker.
    range_->button(1)->setChecked(true);
    // idClicked reports user clicks only, so the setChecked call in setDays does not come back
    // here. The id is used as an index into the three day counts, which must stay in the order of
    // the picker's labels.
    connect(range_, &QButtonGroup::idClicked, this, [this](int id) {
        setDays(std::array<std::int64_t, 3>{7, 30, 90}[id]);
    });
    header->addWidget(picker);
    header->addStretch(1);
    QLabel* note = TextLabels::plain(QStringLiteral("Estimated from your local pricing table"),
                                     TextStyle::callout(), content);
    TextLabels::setColor(note, Palette::secondary(palette()));
    header->addWidget(note);
    column->addLayout(header);

    tiles_ = PageParts::tileRow(column, content);

    auto* daily = new QVBoxLayout;
    daily->setSpacing(10);
    daily->addWidget(
        new SectionHeader(QStringLiteral("Daily cost"), QStringLiteral("By agent"), content));
    chartCard_ = new CardFrame(content);
    chartCard_->setFixedHeight(280);
    // Refresh fetches this layout through chartCard_->layout(), so it has to exist before the
    // first refresh; the same holds for the model card below.
    auto* chartLayout = new QVBoxLayout(chartCard_);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    daily->addWidget(chartCard_);
    column->addLayout(daily);

    auto* byModel = new QVBoxLayout;
    byModel->setSpacing(10);
    byModel->addWidget(new SectionHeader(QStringLiteral("By model"), std::nullopt, content));
    modelCard_ = new CardFrame(content);
    auto* modelLayout = new QVBoxLayout(modelCard_);
    modelLayout->setContentsMargins(0, 0, 0, 0);
    modelLayout->setSpacing(8);
    byModel->addWidget(modelCard_);
    column->addLayout(byModel);
    column->addStretch(1);

    connect(&model_, &AppModel::sessionsChanged, this, &CostsView::refresh);
    connect(&model_, &AppModel::pricingChanged, this, &CostsView::refresh);
    // Comes last because refresh uses the tiles and both cards created above.
    refresh();
}

// A fixed time, when given, replaces the model's clock for the whole page.
Date CostsView::now() const { return fixedNow_.value_or(model_.clock().now()); }

void CostsView::setDays(std::int64_t days) {
    if (days == days_) return;
    days_ = days;
    // Keeps the picker in step when the range is set from code: 7 checks button 0, 90 checks
    // button 2 and other counts check button 1.
    const int index = days == 7 ? 0 : days == 90 ? 2 : 1;
    if (QAbstractButton* button = range_->button(index)) button->setChecked(true);
    refresh();
}

void CostsView::refresh() {
    // Read once, so that the tiles, chart and model list cover the same range even if midnight
    // passes during the refresh.
    const Date at = now();
    const auto points = model_.dailyCosts(days_, at);
    const auto byModel = model_.costByModel(days_, at);
    const auto texts = CostsFigures::tiles(points, byModel, days_);
    // The loop runs over the tiles made in the constructor, so CostsFigures::tiles must return at
    // least that many texts.
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i]->setProps({texts[i].title, texts[i].value, texts[i].caption, texts[i].symbol,
                             Palette::accent(palette())});
    }

    QLayout* chartLayout = chartCard_->layout();
    // Rebuilds when the page switches between chart and empty state. The count check covers the
    // first refresh without points, where chart_ is null and the points are empty, so the first
    // test alone would leave the card blank.
    if (points.empty() != (chart_ == nullptr) || chartLayout->count() == 0) {
        PageParts::clear(chartLayout);
        // Reset together with the layout's contents, because chart_ doubles as the record of which
        // of the two states is shown.
        chart_ = nullptr;
        if (points.empty()) {
            chartLayout->addWidget(new EmptyStateView(
                QStringLiteral("chart.bar"), QStringLiteral("No spend in this range"),
                QStringLiteral("Costs appear here as soon as an agent reports token usage."),
                chartCard_));
        } else {
            chart_ = new DailyCostChart(points, days_, at, false, chartCard_);
            chartLayout->addWidget(chart_);
        }
    } else if (chart_) {
        chart_->setPoints(points, days_, at);
    }

    // The start value is 0.0 and not 0 because its type is the type of the sum; an int would cut
    // off the fraction at each step.
    const double total =
        std::accumulate(points.begin(), points.end(), 0.0,
                        [](double sum, const DailyCost& p) { return sum + p.cost; });
    auto rows = CostsFigures::modelRows(byModel, total, model_.pricing());
    // Equal rows leave the widgets alone. Before the first refresh shownModels_ is empty too, so
    // empty rows would look already shown; emptyShown_ lets that first pass through to add the
    // placeholder.
    if (rows == shownModels_ && (!rows.empty() || emptyShown_)) return;
    shownModels_ = rows;
    QLayout* modelLayout = modelCard_->layout();
    PageParts::clear(modelLayout);
    // These pointers refer to the rows just cleared from the layout, so they are dropped before
    // new ones are added or the empty case returns.
    modelRows_.clear();
    emptyShown_ = rows.empty();
    if (rows.empty()) {
        QLabel* nothing =
            TextLabels::plain(QStringLiteral("Nothing yet."), TextStyle::body(), modelCard_);
        TextLabels::setColor(nothing, Palette::secondary(palette()));
        modelLayout->addWidget(nothing);
        return;
    }
    for (const auto& row : rows) {
        auto* line = new ModelCostRow(row, modelCard_);
        modelRows_.push_back(line);
        modelLayout->addWidget(line);
    }
}

}  // namespace corvane
