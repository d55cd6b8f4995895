#pragma once
// The main window's first page: four statistics tiles, the sessions running now (a click jumps,
// the info button opens the details), the last 14 days of spend and the recently finished
// sessions. Redraws every second while shown; the lists are rebuilt only when their sessions
// change, so scrolling and hover survive the ticks.

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvaneKit/Support/Date.h"
#include "CorvanePro/Components/CardStyle.h"

class QLabel;
class QVBoxLayout;

namespace corvane {

class AppModel;

class DailyCostChart;
class MainWindowState;
class SecondsWhileShown;
class SectionHeader;
class SessionRow;
class StatTile;

class OverviewView : public QWidget {
    Q_OBJECT

public:
    OverviewView(AppModel& model, MainWindowState& state, std::optional<Date> fixedNow,
                 QWidget* parent = nullptr);

    // Shows the figures at the current time: the running timers move every time; the tiles,
    // lists and chart are computed again after a model update or when the day changed.
    void refresh();
    bool isTicking() const;

    const std::vector<StatTile*>& tiles() const { return tiles_; }
    SectionHeader* runningHeader() const { return runningHeader_; }
    QWidget* runningCard() const { return runningCard_; }
    QWidget* chartCard() const { return chartCard_; }
    QWidget* finishedSection() const { return finishedSection_; }
    QWidget* finishedCard() const { return finishedCard_; }

private:
    struct ShownRow {
        std::string id;
        SessionRow* row;
    };

    void fillRunning(const std::vector<SessionSnapshot>& running, Date now);
    void fillFinished(const std::vector<SessionSnapshot>& finished, Date now);
    void fillChart(Date now);
    Date now() const;
    void modelChanged();

    AppModel& model_;
    MainWindowState& state_;
    std::optional<Date> fixedNow_;
    SecondsWhileShown* seconds_;
    bool figuresStale_ = true;
    std::string figuresDay_;
    std::vector<StatTile*> tiles_;
    SectionHeader* runningHeader_;
    CardFrame* runningCard_;
    std::vector<ShownRow> runningRows_;
    std::vector<SessionSnapshot> running_;
    CardFrame* chartCard_;
    DailyCostChart* chart_ = nullptr;
    QWidget* finishedSection_;
    CardFrame* finishedCard_;
    std::vector<ShownRow> finishedRows_;
    std::vector<SessionSnapshot> finished_;
};

}  // namespace corvane
