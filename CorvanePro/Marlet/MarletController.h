#pragma once
// Owns the panel window, its state and its content; decides when the panel expands and
// collapses (hover with delays, clicks, the pin), sizes and places the window for each state,
// follows screen changes, and carries out the content's actions (jump, open the main window or
// the settings), keeping the one-line result of the last jump for 2.5 s.

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvanePro/Marlet/MarletGeometry.h"
#include "CorvanePro/Support/Scheduler.h"

namespace corvane {

class AppModel;
class MarletPanel;
class MarletRootView;
class MarletState;

class MarletController : public QObject {
public:
    struct Environment {
        // Null: a scheduler on Qt timers.
        std::shared_ptr<Scheduler> scheduler;
        // Null: the application's screens, followed as they change.
        std::function<std::vector<ScreenInfo>()> screens;
    };

    static constexpr double hoverInDelay = 0.12;
    static constexpr double hoverOutDelay = 0.35;
    static constexpr double pinnedHoverOutDelay = 1.2;
    static constexpr double shrinkDelay = 0.4;
    static constexpr double jumpMessageDuration = 2.5;

    // Builds the panel, its state and content; does not show the panel.
    explicit MarletController(AppModel& model, Environment environment = {},
                              QObject* parent = nullptr);
    ~MarletController() override;

    MarletPanel& panel() const { return *panel_; }
    MarletState& state() const { return *state_; }
    MarletRootView& rootView() const { return *rootView_; }

    // Shows the panel when hidden, hides it when shown; the choice goes to showMarlet.
    void toggle();
    void expand();
    void collapse();
    // Re-reads the preferred screen and lays the panel out again.
    void refreshScreen();

    // Called after collapsing; unset does nothing.
    std::function<void()> onOpenMainWindow;
    std::function<void()> onOpenSettings;

    // The content's and the window's events.
    void handleToggle();
    void handleSelect(const SessionSnapshot& session);
    void handleOpenApp();
    void handleOpenSettings();
    void handleRowsChanged(int count);
    void hoverChanged(bool inside);

    bool isHoverPending() const { return hoverWork_.isPending(); }

private:
    void layout(bool expanded);
    void applyHover(bool inside);
    std::vector<ScreenInfo> screens() const;
    void watchScreens();

    AppModel& model_;
    std::shared_ptr<Scheduler> scheduler_;
    std::function<std::vector<ScreenInfo>()> screens_;
    // The state outlives the panel, whose content observes it.
    std::unique_ptr<MarletState> state_;
    std::unique_ptr<MarletPanel> panel_;
    MarletRootView* rootView_;
    ScheduledWork hoverWork_;
    ScheduledWork shrinkWork_;
};

}  // namespace corvane
