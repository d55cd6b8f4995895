/*
 * Runs a timer between a widget's Show and Hide events, which it watches as an event filter.
 */
#include "CorvanePro/Components/SecondsWhileShown.h"

#include <QEvent>
#include <QWidget>

namespace corvane {

SecondsWhileShown::SecondsWhileShown(QWidget& widget, std::function<void()> tick, int seconds,
                                     std::function<void()> onShow)
    : QObject(&widget), tick_(std::move(tick)), onShow_(std::move(onShow)) {
    timer_.setInterval(1000 * seconds);
    connect(&timer_, &QTimer::timeout, this, [this] { tick_(); });
    widget.installEventFilter(this);
}

bool SecondsWhileShown::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        // onShow_ may be empty; tick_ is called unchecked and has to hold a function.
        if (onShow_) onShow_();
        tick_();
        // Starting a running timer only restarts its interval, so repeated Show events don't add
        // ticks.
        timer_.start();
    } else if (event->type() == QEvent::Hide) {
        timer_.stop();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace corvane
