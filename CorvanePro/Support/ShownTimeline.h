#pragma once
// A redraw clock that runs only while its widget is shown: each time the widget is shown it
// calls `onShow` once, then `tick` at every interval until the widget is hidden again.

#include <QObject>
#include <QTimer>
#include <functional>

class QWidget;

namespace corvane {

class ShownTimeline : public QObject {
public:
    ShownTimeline(QWidget& widget, int intervalMilliseconds, std::function<void()> tick,
                  std::function<void()> onShow = {});

    bool isRunning() const { return timer_.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer timer_;
    std::function<void()> onShow_;
};

}  // namespace corvane
