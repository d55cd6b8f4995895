#include "CorvanePro/Components/StatusDot.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "CorvanePro/Style/Palette.h"

namespace corvane {
namespace {

constexpr double grownScale = 2.2;
constexpr double restingOpacity = 0.9;

}  // namespace

StatusDot::StatusDot(SessionStatus status, double size, QWidget* parent)
    : QWidget(parent), status_(status), size_(size), animation_(new QVariantAnimation(this)) {
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setEasingCurve(QEasingCurve::OutQuad);
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

void StatusDot::setStatus(SessionStatus status) {
    if (status_ == status) return;
    status_ = status;
    if (pulse_ && isActive(status)) animation_->setDuration(pulsePeriodMs(status));
    update();
}

bool StatusDot::showsRing() const { return isActive(status_); }

double StatusDot::ringScale() const {
    if (!pulse_) return 1.0;
    return 1.0 + (grownScale - 1.0) * animation_->currentValue().toDouble();
}

double StatusDot::ringOpacity() const {
    if (!pulse_) return restingOpacity;
    return restingOpacity * (1.0 - animation_->currentValue().toDouble());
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
    if (pulse_) {
        animation_->resume();
        return;
    }
    if (!isActive(status_)) return;
    pulse_ = true;
    animation_->setDuration(pulsePeriodMs(status_));
    animation_->start();
}

void StatusDot::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (animation_->state() == QAbstractAnimation::Running) animation_->pause();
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
    painter.setPen(QPen(Palette::withOpacity(color, 0.6 * ringOpacity()), 1.5));
    painter.drawEllipse(centre, ringRadius, ringRadius);
}

}  // namespace corvane
