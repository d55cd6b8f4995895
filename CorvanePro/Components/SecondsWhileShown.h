#pragma once
// Calls `tick` once when a widget is shown and then every second (or every `seconds`) until it
// is hidden: what keeps the live timers of a shown list going without costing anything while it
// is hidden. `onShow`, when given, runs before that first tick each time the widget is shown.

#include <QObject>
#include <QTimer>
#include <functional>

class QWidget;

namespace corvane {

class SecondsWhileShown : public QObject {
public:
    // Owned by `widget`.
    SecondsWhileShown(QWidget& widget, std::function<void()> tick, int seconds = 1,
                      std::function<void()> onShow = {});

    bool isRunning() const { return timer_.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> tick_;
    std::function<void()> onShow_;
    QTimer timer_;
};

}  // namespace corvane
