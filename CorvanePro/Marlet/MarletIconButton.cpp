/*
 * A small button whose symbol, help text and action can be exchanged together at any time. The
 * clicked signal is connected once, in the constructor, and looks up the current action on each
 * click, so set() needs no reconnecting. Entering and leaving only flip the hover flag and ask for
 * a repaint, which picks the circle's strength from it.
 */
#include "CorvanePro/Marlet/MarletIconButton.h"

#include <QPainter>
#include <utility>

#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"

namespace corvane {

MarletIconButton::MarletIconButton(QString symbol, QString help, std::function<void()> action,
                                   QWidget* parent)
    : QAbstractButton(parent) {
    setFixedSize(sizeHint());
    // Keeps a click from moving the keyboard focus to the button.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    set(std::move(symbol), std::move(help), std::move(action));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
}

void MarletIconButton::set(QString symbol, QString help, std::function<void()> action) {
    symbol_ = std::move(symbol);
    action_ = std::move(action);
    setToolTip(help);
    setAccessibleName(help);
    update();
}

void MarletIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // The shorter side counts, so a button of 24 by 22 gets a circle of 22 in its middle.
    const double diameter = std::min(box.width(), box.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::white(hovering_ ? 0.16 : 0.08));
    painter.drawEllipse(box.center(), diameter / 2, diameter / 2);
    const double side = 11;
    Icons::paint(painter,
                 QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
                 symbol_, Palette::white(0.92));
}

void MarletIconButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovering_ = true;
    update();
}

void MarletIconButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovering_ = false;
    update();
}

}  // namespace corvane
