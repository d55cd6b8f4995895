#include "CorvanePro/Components/StatusDot.h"

#include <QEasingCurve>
#include <QPainter>
#include <QWindow>
#include <cmath>

#include "CorvanePro/Style/Palette.h"

namespace corvane {
namespace {

constexpr double grownScale = 2.2;
constexpr double restingOpacity = 0.9;
constexpr double ringWidth = 1.5;

}  // namespace

StatusDot::StatusDot(SessionStatus status, double size, QWidget* parent)
    : QWidget(parent), status_(status), size_(size) {
    frames_.setTimerType(Qt::PreciseTimer);
    frames_.setInterval(frameIntervalMs);
    connect(&frames_, &QTimer::timeout, this, [this] { nextFrame(); });
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

void StatusDot::setStatus(SessionStatus status) {
    if (status_ == status) return;
    status_ = status;
    // Finished dots draw no ring, so they need no frames.
    if (showsRing() && isVisible()) {
        startFrames();
    } else {
        stopFrames();
    }
    update();
}

bool StatusDot::showsRing() const { return isActive(status_); }

double StatusDot::progress() const {
    const int period = pulsePeriodMs(status_);
    if (!pulse_ || period == 0) return 0;
    const qint64 elapsed = elapsedBeforeMs_ + (clock_.isValid() ? clock_.elapsed() : 0);
    const double phase = static_cast<double>(elapsed % period) / period;
    return QEasingCurve(QEasingCurve::OutQuad).valueForProgress(phase);
}

double StatusDot::ringScale() const { return 1.0 + (grownScale - 1.0) * progress(); }

double StatusDot::ringOpacity() const { return restingOpacity * (1.0 - progress()); }

QRect StatusDot::ringRect() const {
    const double reach = size_ / 2 * ringScale() + ringWidth;
    const QPointF centre = QRectF(rect()).center();
    return QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach)
        .toAlignedRect()
        .intersected(rect());
}

int StatusDot::pulsePeriodMs(SessionStatus status) {
    switch (status) {
        case SessionStatus::working:
            return 1600;
        case SessionStatus::waiting:
            return 1100;
        case SessionStatus::done:
        case SessionStatus::errored:
            return 0;
    }
    return 0;
}

QSize StatusDot::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_ * grownScale + 2));
    return {side, side};
}

void StatusDot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!pulse_ && isActive(status_)) pulse_ = true;
    if (QWindow* handle = window()->windowHandle(); handle && handle != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        handle->installEventFilter(this);
        watchedWindow_ = handle;
    }
    startFrames();
}

void StatusDot::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stopFrames();
}

// A window that becomes exposed again (uncovered, mapped) restarts the frames.
bool StatusDot::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::Expose && isVisible()) {
        startFrames();
    }
    return QWidget::eventFilter(watched, event);
}

bool StatusDot::windowIsExposed() const {
    const QWindow* handle = window()->windowHandle();
    return handle && handle->isExposed();
}

void StatusDot::startFrames() {
    if (!pulse_ || frames_.isActive() || !windowIsExposed()) return;
    clock_.start();
    frames_.start();
}

void StatusDot::stopFrames() {
    if (!frames_.isActive()) return;
    elapsedBeforeMs_ += clock_.elapsed();
    clock_.invalidate();
    frames_.stop();
}

void StatusDot::nextFrame() {
    if (!windowIsExposed()) {
        stopFrames();
        return;
    }
    if (!showsRing()) return;
    // The ring of the last frame is erased, the one of this frame drawn.
    const QRect ring = ringRect();
    update(ring.united(lastRingRect_));
    lastRingRect_ = ring;
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const QColor color = Palette::status(status_);
    const double radius = size_ / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, radius, radius);
    if (!showsRing()) return;
    const double ringRadius = radius * ringScale();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::withOpacity(color, 0.6 * ringOpacity()), ringWidth));
    painter.drawEllipse(centre, ringRadius, ringRadius);
}

}  // namespace corvane
