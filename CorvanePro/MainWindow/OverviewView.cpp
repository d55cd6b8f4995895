/*
 * Builds the page of figure tiles, running sessions, daily cost chart and recently finished
 * sessions, and keeps it current. Model signals go through modelChanged, which marks the figures
 * stale, and the seconds helper calls refresh directly. A refresh with fresh figures on the same
 * day touches only the running rows; otherwise it refills all four parts. The fill methods compare
 * new data with what they last showed and update widgets in place where they can, rebuilding a
 * card only when its structure changes.
 */
#include "CorvanePro/MainWindow/OverviewView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QToolButton>
#include <QVBoxLayout>

#include "CorvaneKit/Logs/LogTime.h"
#include "CorvanePro/Components/CardStyle.h"
#include "CorvanePro/Components/RowButton.h"
#include "CorvanePro/Components/SecondsWhileShown.h"
#include "CorvanePro/Components/SessionRow.h"
#include "CorvanePro/Components/StatTile.h"
#include "CorvanePro/MainWindow/DailyCostChart.h"
#include "CorvanePro/MainWindow/MainWindowState.h"
#include "CorvanePro/MainWindow/PageFigures.h"
#include "CorvanePro/MainWindow/PageParts.h"
#include "CorvanePro/MainWindow/SectionHeader.h"
#include "CorvanePro/MainWindow/TextLabels.h"
#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Style/Palette.h"

namespace corvane {
namespace {

// The texts "Last 14 days" and "the last two weeks" below state the same span and have to change
// with it.
constexpr int chartDays = 14;
constexpr int dividerInset = 48;

// Adds a holder widget to the column and returns the layout inside it. The holder is that layout's
// parentWidget(), which lets the constructor keep the finished section's holder and hide header
// and card together.
QVBoxLayout* section(QWidget* parent, QVBoxLayout* column) {
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    column->addWidget(holder);
    return layout;
}

// Order counts, and lists of different length are unequal. True therefore means that row i still
// belongs to session i, which the in-place updates rely on.
bool sameIds(const std::vector<SessionSnapshot>& a, const std::vector<SessionSnapshot>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.id == y.id; });
}

}  // namespace

OverviewView::OverviewView(AppModel& model, MainWindowState& state, std::optional<Date> fixedNow,
                           QWidget* parent)
    : QWidget(parent), model_(model), state_(state), fixedNow_(fixedNow) {
    QVBoxLayout* column = PageParts::scrollingColumn(this, 20, 24, 1100);
    // The sections go into the widget that carries the column, not into the page itself.
    QWidget* content = column->parentWidget();

    tiles_ = PageParts::tileRow(column, content);

    QVBoxLayout* running = section(content, column);
    runningHeader_ = new SectionHeader(QStringLiteral("Running now"), std::nullopt, content);
    running->addWidget(runningHeader_);
    runningCard_ = new CardFrame(content);
    auto* runningLayout = new QVBoxLayout(runningCard_);
    runningLayout->setContentsMargins(0, 0, 0, 0);
    runningLayout->setSpacing(0);
    running->addWidget(runningCard_);

    QVBoxLayout* chart = section(content, column);
    chart->addWidget(new SectionHeader(QStringLiteral("Last 14 days"),
                                       QStringLiteral("Estimated spend per day"), content));
    chartCard_ = new CardFrame(content);
    auto* chartLayout = new QVBoxLayout(chartCard_);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chart->addWidget(chartCard_);

    QVBoxLayout* finished = section(content, column);
    finishedSection_ = finished->parentWidget();
    finished->addWidget(
        new SectionHeader(QStringLiteral("Recently finished"), std::nullopt, content));
    finishedCard_ = new CardFrame(content);
    auto* finishedLayout = new QVBoxLayout(finishedCard_);
    finishedLayout->setContentsMargins(0, 0, 0, 0);
    finishedLayout->setSpacing(0);
    finished->addWidget(finishedCard_);
    column->addStretch(1);

    seconds_ = new SecondsWhileShown(*this, [this] { refresh(); });
    // Prices feed the cost figures, so a pricing change takes the same path as a change of
    // sessions.
    connect(&model_, &AppModel::sessionsChanged, this, &OverviewView::modelChanged);
    connect(&model_, &AppModel::pricingChanged, this, &OverviewView::modelChanged);
    // Fills the page at once rather than waiting for the first tick or model signal.
    refresh();
}

// A fixed time takes precedence over the model's clock, so every figure on the page is worked out
// for that moment.
Date OverviewView::now() const { return fixedNow_.value_or(model_.clock().now()); }

bool OverviewView::isTicking() const { return seconds_->isRunning(); }

void OverviewView::refresh() {
    const Date at = now();
    // Between model updates only the running timers move, unless a new day began.
    const std::string day = LogTime::dayKey(at);
    // The day key makes the tiles and the chart move on after midnight even when the model sends
    // no signal.
    if (!figuresStale_ && day == figuresDay_) {
        // Repeats the sessions stored by the last fillRunning with a new time. When nothing runs
        // both lists are empty and the loop does nothing.
        for (std::size_t i = 0; i < runningRows_.size() && i < running_.size(); ++i)
            runningRows_[i].row->setProps(
                {running_[i], at, SessionRow::Style::standard, running_[i].subagentCount});
        return;
    }
    figuresStale_ = false;
    figuresDay_ = day;
    // The tiles are matched by position, so there must be at least as many texts as tiles.
    const auto texts = OverviewFigures::tiles(model_, at);
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        StatTile::Props props{texts[i].title, texts[i].value, texts[i].caption, texts[i].symbol,
                              Palette::accent(palette())};
        // A tile whose texts are all unchanged is left alone.
        const auto& shown = tiles_[i]->props();
        if (shown.title != props.title || shown.value != props.value ||
            shown.caption != props.caption || shown.symbol != props.symbol)
            tiles_[i]->setProps(std::move(props));
    }
    fillRunning(model_.activeSessions(), at);
    fillChart(at);
    fillFinished(OverviewFigures::recentlyFinished(model_.sessions()), at);
}

void OverviewView::modelChanged() {
    // Has to come before refresh, which would otherwise take the short path and leave the old
    // figures standing.
    figuresStale_ = true;
    refresh();
}

void OverviewView::fillRunning(const std::vector<SessionSnapshot>& running, Date now) {
    runningHeader_->setSubtitle(
        running.empty() ? std::nullopt
                        : std::optional(QStringLiteral("Click a session to jump to its window")));
    // Rows are rebuilt when the sessions or their order change. The second condition covers the
    // first fill with nothing running: both lists are empty and so count as equal, yet the card
    // has no "No agents running" line so far.
    const bool rebuild = !sameIds(running, running_) || (running.empty() && runningRows_.empty() &&
                                                         runningCard_->layout()->count() == 0);
    // Stored only after the comparison above, and also on the in-place path, because refresh reads
    // these snapshots on each tick.
    running_ = running;
    if (!rebuild) {
        for (std::size_t i = 0; i < running.size(); ++i)
            runningRows_[i].row->setProps(
                {running[i], now, SessionRow::Style::standard, running[i].subagentCount});
        return;
    }
    QLayout* layout = runningCard_->layout();
    PageParts::clear(layout);
    // These entries point at the rows just cleared from the card, so they are dropped together
    // with them.
    runningRows_.clear();
    if (running.empty()) {
        auto* row = new QWidget(runningCard_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        line->addWidget(
            PageParts::symbol(QStringLiteral("moon.zzz"), 22, Palette::tertiary(palette()), row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(
            TextLabels::plain(QStringLiteral("No agents running"), TextStyle::headline(), row));
        QLabel* hint = TextLabels::plain(
            QStringLiteral("Start Claude Code, Codex or Gemini in a terminal. New sessions show up "
                           "within a second."),
            TextStyle::callout(), row);
        TextLabels::setColor(hint, Palette::secondary(palette()));
        texts->addWidget(hint);
        line->addLayout(texts, 1);
        layout->addWidget(row);
        return;
    }
    for (std::size_t i = 0; i < running.size(); ++i) {
        const SessionSnapshot& s = running[i];
        auto* holder = new QWidget(runningCard_);
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* row = new SessionRow({s, now, SessionRow::Style::standard, s.subagentCount});
        auto* button = new RowButton(row, RowButton::Look::menuRow(), holder);
        button->setToolTip(QStringLiteral("Jump to this session"));
        // The handlers keep a copy of the id, not the snapshot, which may be replaced while the
        // row stays. The click looks the session up again, and does nothing if the model no longer
        // has it.
        const std::string id = s.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            if (const auto session = model_.session(id)) model_.jump(*session);
        });
        line->addWidget(button, 1);
        QToolButton* info = PageParts::symbolButton(QStringLiteral("info.circle"), 16,
                                                    Palette::secondary(palette()),
                                                    QStringLiteral("Show details"), holder);
        // This switches the window to the History section, so MainView replaces this page while
        // the click is still being handled.
        connect(info, &QToolButton::clicked, this,
                [this, id] { state_.showSession(QString::fromStdString(id)); });
        line->addWidget(info);
        layout->addWidget(holder);
        // Dividers go between rows only, so the last row has none.
        if (i + 1 < running.size())
            layout->addWidget(PageParts::divider(runningCard_, dividerInset));
        runningRows_.push_back({id, row});
    }
}

// Shows either the chart or a line of text. A chart that exists gets new points, a text that is
// still right stays, and only the first fill or a change between the two clears the card.
void OverviewView::fillChart(Date now) {
    const auto points = model_.dailyCosts(chartDays, now);
    QLayout* layout = chartCard_->layout();
    if (!points.empty() && chart_) {
        chart_->setPoints(points, chartDays, now);
        return;
    }
    // No chart but something in the layout means that the text is already showing.
    if (points.empty() && !chart_ && layout->count() > 0) return;
    PageParts::clear(layout);
    // Reset right after the clearing, so that the pointer does not outlive the chart and the next
    // call does not take the update path.
    chart_ = nullptr;
    if (points.empty()) {
        QLabel* text = TextLabels::plain(QStringLiteral("No costs recorded in the last two weeks."),
                                         TextStyle::callout(), chartCard_);
        TextLabels::setColor(text, Palette::secondary(palette()));
        layout->addWidget(text);
        return;
    }
    chart_ = new DailyCostChart(points, chartDays, now, true, chartCard_);
    chart_->setFixedHeight(150);
    layout->addWidget(chart_);
}

void OverviewView::fillFinished(const std::vector<SessionSnapshot>& finished, Date now) {
    // With nothing finished the header disappears along with the card.
    finishedSection_->setVisible(!finished.empty());
    // The document symbol is added only while a row is built, so the same sessions still need a
    // rebuild when a summary path appears or goes away. Other changes reach the row through
    // setProps.
    const bool rebuild = !sameIds(finished, finished_) ||
                         std::any_of(finished.begin(), finished.end(), [&](const auto& s) {
                             const auto old =
                                 std::find_if(finished_.begin(), finished_.end(),
                                              [&](const auto& o) { return o.id == s.id; });
                             return old != finished_.end() &&
                                    old->summaryPath.has_value() != s.summaryPath.has_value();
                         });
    // Has to follow the comparison, which needs the previous summary paths.
    finished_ = finished;
    if (!rebuild) {
        for (std::size_t i = 0; i < finished.size(); ++i)
            finishedRows_[i].row->setProps({finished[i], now, SessionRow::Style::standard, 0});
        return;
    }
    QLayout* layout = finishedCard_->layout();
    PageParts::clear(layout);
    finishedRows_.clear();
    for (std::size_t i = 0; i < finished.size(); ++i) {
        const SessionSnapshot& s = finished[i];
        // Holds the row and the optional symbol as one piece, so the button made below covers both
        // and a click on either opens the session in History.
        auto* content = new QWidget;
        auto* line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 8, 0);
        auto* row = new SessionRow({s, now, SessionRow::Style::standard, 0}, content);
        line->addWidget(row, 1);
        if (s.summaryPath) {
            QLabel* doc = PageParts::symbol(QStringLiteral("doc.text"), 14,
                                            Palette::secondary(palette()), content);
            doc->setToolTip(QStringLiteral("A summary was written for this session"));
            line->addWidget(doc);
        }
        auto* button = new RowButton(content, RowButton::Look::menuRow(), finishedCard_);
        const QString id = QString::fromStdString(s.id);
        connect(button, &QAbstractButton::clicked, this, [this, id] { state_.showSession(id); });
        layout->addWidget(button);
        if (i + 1 < finished.size())
            layout->addWidget(PageParts::divider(finishedCard_, dividerInset));
        // Kept in the order of finished_, so that later refreshes can update each row by its
        // index.
        finishedRows_.push_back({s.id, row});
    }
}

}  // namespace corvane
