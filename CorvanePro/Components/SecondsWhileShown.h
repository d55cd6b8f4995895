#pragma once
// Calls `tick` once when a widget is shown and then every second until it is hidden: what
// keeps the live timers of a shown list going without costing anything while it is hidden.

#include <QObject>
#include <QTimer>
#include <functional>

class QWidget;

namespace corvane {

class SecondsWhileShown : public QObject {
public:
    // Owned by `widget`.
    SecondsWhileShown(QWidget& widget, std::function<void()> tick);

    bool isRunning() const { return timer_.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> tick_;
    QTimer timer_;
};

}  // namespace corvane
