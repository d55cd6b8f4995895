#pragma once
// The panel in context: a dark desktop with a terminal in which an agent waits, the top bar, and
// the expanded panel hanging from the top centre around a notch.

#include <QWidget>

#include "CorvaneKit/Support/Date.h"

namespace corvane {

class AppModel;
class MarletRootView;
class MarletState;
class MenuBarMock;

class MarletScene : public QWidget {
public:
    MarletScene(AppModel& model, Date now, QWidget* parent = nullptr);

    MarletRootView* marlet() const { return marlet_; }
    MenuBarMock* menuBar() const { return menuBar_; }

private:
    MarletState* state_;
    MenuBarMock* menuBar_;
    MarletRootView* marlet_;
};

}  // namespace corvane
