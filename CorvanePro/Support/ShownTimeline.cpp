/*
 * Starts and stops a repeating timer from the Show and Hide events of the widget it filters. It is
 * a child of that widget and is destroyed with it.
 */
#include "CorvanePro/Support/ShownTimeline.h"

#include <QEvent>
#include <QWidget>

namespace corvane {

ShownTimeline::ShownTimeline(QWidget& widget, int intervalMilliseconds, std::function<void()> tick,
                             std::function<void()> onShow)
    : QObject(&widget), onShow_(std::move(onShow)) {
    timer_.setInterval(intervalMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [tick = std::move(tick)] { tick(); });
    widget.installEventFilter(this);
}

bool ShownTimeline::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        if (onShow_) onShow_();
        timer_.start();
    } else if (event->type() == QEvent::Hide) {
        timer_.stop();
    }
    // The base class returns false, so the widget still receives the event.
    return QObject::eventFilter(watched, event);
}

}  // namespace corvane
