/*
 * Draws a status dot and animates a ring around it from a cache of pixmaps. A precise timer calls
 * nextFrame, which turns elapsed time into a frame number and asks for a repaint only when that
 * number changes; paintEvent then copies the pixmap that frame() drew on first use. Time is kept
 * as a stored total plus a running clock, so stopping and starting the timer resumes the pulse in
 * place. Show, hide and expose events decide when the timer runs. A change of status or backdrop
 * must drop the cached frames before the next paint.
 */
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

double scaleAt(double progress) { return 1.0 + (grownScale - 1.0) * progress; }
double opacityAt(double progress) { return restingOpacity * (1.0 - progress); }

}  // namespace

StatusDot::StatusDot(SessionStatus status, double size, QWidget* parent)
    : QWidget(parent), status_(status), size_(size) {
    frameTimer_.setTimerType(Qt::PreciseTimer);
    frameTimer_.setInterval(frameIntervalMs);
    connect(&frameTimer_, &QTimer::timeout, this, [this] { nextFrame(); });
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

void StatusDot::setStatus(SessionStatus status) {
    if (status_ == status) return;
    status_ = status;
    // The cache is sized by frameCount of the status, 48 for working but 33 for waiting, so an old
    // shownFrame_ such as 47 would index past the new vector if it were kept.
    forgetFrames();
    // Finished dots draw no ring, so they need no frames.
    if (showsRing() && isVisible()) {
        startFrames();
    } else {
        stopFrames();
    }
    update();
}

void StatusDot::setBackdrop(std::optional<QColor> backdrop) {
    if (backdrop_ == backdrop) return;
    backdrop_ = backdrop;
    // An opaque widget is painted alone: what lies behind it is not drawn again for its frames.
    setAttribute(Qt::WA_OpaquePaintEvent, backdrop_.has_value());
    forgetFrames();
    update();
}

bool StatusDot::showsRing() const { return isActive(status_); }

int StatusDot::frameCount(SessionStatus status) {
    const int period = pulsePeriodMs(status);
    // Rounds up so that the last, partial interval has a frame too: 1600 ms at 34 ms gives 48 and
    // 1100 ms gives 33.
    return period == 0 ? 1 : (period + frameIntervalMs - 1) / frameIntervalMs;
}

int StatusDot::frameIndex() const {
    const int period = pulsePeriodMs(status_);
    if (!pulse_ || period == 0) return 0;
    const qint64 elapsed = elapsedBeforeMs_ + (clock_.isValid() ? clock_.elapsed() : 0);
    // The remainder is taken first, so the result stays below frameCount: at 2000 ms working, 400
    // * 48 / 1600 is frame 12, and at 1599 ms it is 47.
    return static_cast<int>(elapsed % period * frameCount(status_) / period);
}

double StatusDot::progress(int frame) const {
    const double phase = static_cast<double>(frame) / frameCount(status_);
    return QEasingCurve(QEasingCurve::OutQuad).valueForProgress(phase);
}

double StatusDot::ringScale() const { return scaleAt(progress(frameIndex())); }

double StatusDot::ringOpacity() const { return opacityAt(progress(frameIndex())); }

QRect StatusDot::ringRect() const { return ringRectOf(frameIndex()); }

QRect StatusDot::ringRectOf(int frame) const {
    // The pen straddles the circle, so half of ringWidth lies outside it; adding the full width
    // leaves room for antialiased edges too.
    const double reach = size_ / 2 * scaleAt(progress(frame)) + ringWidth;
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
    // Only this line sets pulse_, so a dot that turns active while visible rests at frame 0 until
    // it is shown again.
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
    // Returning while the timer is active matters: restarting the clock would lose the time it has
    // run since the last stop.
    if (!pulse_ || frameTimer_.isActive() || !windowIsExposed()) return;
    clock_.start();
    frameTimer_.start();
}

void StatusDot::stopFrames() {
    if (!frameTimer_.isActive()) return;
    // The running time is added before the clock is invalidated; frameIndex then uses the stored
    // total alone and does not count it twice.
    elapsedBeforeMs_ += clock_.elapsed();
    clock_.invalidate();
    frameTimer_.stop();
}

void StatusDot::nextFrame() {
    if (!windowIsExposed()) {
        stopFrames();
        return;
    }
    const int index = frameIndex();
    if (!showsRing() || index == shownFrame_) return;
    // The ring of the last frame is erased, the one of this frame drawn.
    shownFrame_ = index;
    const QRect ring = ringRectOf(index);
    // Both rectangles are needed when the period wraps, because the new ring is then smaller than
    // the one it replaces.
    update(ring.united(lastRingRect_));
    lastRingRect_ = ring;
}

void StatusDot::paintEvent(QPaintEvent*) {
    // The frame whose ring was asked to be repainted, even when the clock has moved on since.
    if (shownFrame_ < 0) shownFrame_ = frameIndex();
    QPainter(this).drawPixmap(0, 0, frame(shownFrame_));
}

const QPixmap& StatusDot::frame(int index) {
    const qreal ratio = devicePixelRatioF();
    // frames_ is empty after forgetFrames, and the pixel ratio can change when the window moves to
    // another screen; either way the cache restarts with null pixmaps, which mark frames not drawn
    // yet.
    if (frames_.empty() || ratio != framesPixelRatio_) {
        frames_.assign(static_cast<std::size_t>(frameCount(status_)), QPixmap());
        framesPixelRatio_ = ratio;
    }
    QPixmap& pixmap = frames_[static_cast<std::size_t>(index)];
    if (!pixmap.isNull()) return pixmap;

    pixmap = QPixmap((QSizeF(size()) * ratio).toSize());
    // Set before painting, so the painter works in widget coordinates while the pixmap holds
    // device pixels.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(backdrop_.value_or(Qt::transparent));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const QColor color = Palette::status(status_);
    const double radius = size_ / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, radius, radius);
    if (!showsRing()) return pixmap;
    const double grown = progress(index);
    const double ringRadius = radius * scaleAt(grown);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::withOpacity(color, 0.6 * opacityAt(grown)), ringWidth));
    painter.drawEllipse(centre, ringRadius, ringRadius);
    return pixmap;
}

void StatusDot::forgetFrames() {
    frames_.clear();
    shownFrame_ = -1;
}

}  // namespace corvane
