#include "CorvanePro/Components/SecondsWhileShown.h"

#include <QEvent>
#include <QWidget>

namespace corvane {

SecondsWhileShown::SecondsWhileShown(QWidget& widget, std::function<void()> tick)
    : QObject(&widget), tick_(std::move(tick)) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] { tick_(); });
    widget.installEventFilter(this);
}

bool SecondsWhileShown::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        tick_();
        timer_.start();
    } else if (event->type() == QEvent::Hide) {
        timer_.stop();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace corvane
