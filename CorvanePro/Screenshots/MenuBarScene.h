#pragma once
// The tray popup in context, always in the light scheme: a light desktop, the top bar with the
// program's status item highlighted, and the popup hanging below it near the right edge.

#include <QWidget>

#include "CorvaneKit/Support/Date.h"

namespace corvane {

class AppModel;
class MenuBarContentView;
class MenuBarMock;

class MenuBarScene : public QWidget {
public:
    static constexpr int popupTop = 44;
    static constexpr int popupTrailing = 168;

    MenuBarScene(AppModel& model, Date now, QWidget* parent = nullptr);

    MenuBarContentView* content() const { return content_; }
    QWidget* popup() const { return popup_; }

private:
    MenuBarContentView* content_;
    QWidget* popup_;
};

}  // namespace corvane
