/*
 * Wraps a content widget in a button and paints a rounded highlight for the whole row. The content
 * covers the button but lets mouse events through, so pressing and hovering change the button's
 * state, from which the next paint picks the opacity.
 */
#include "CorvanePro/Components/RowButton.h"

#include <QPainter>
#include <QPainterPath>

#include "CorvanePro/Style/Palette.h"

namespace corvane {

RowButton::RowButton(QWidget* content, Look look, QWidget* parent)
    : QAbstractButton(parent), content_(content), look_(look) {
    content_->setParent(this);
    content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Copied once; when the content's name changes later, the button's has to be set again, as
    // SessionRowList::refreshRow does.
    setAccessibleName(content_->accessibleName());
    connect(this, &QAbstractButton::pressed, this, [this] { update(); });
    connect(this, &QAbstractButton::released, this, [this] { update(); });
}

double RowButton::highlightOpacity() const {
    // Tested first, because a button held down under the pointer is hovered too.
    if (isDown()) return look_.pressedOpacity;
    if (hovering_) return look_.hoverOpacity;
    return 0;
}

QSize RowButton::sizeHint() const { return content_->sizeHint(); }

void RowButton::paintEvent(QPaintEvent*) {
    const double opacity = highlightOpacity();
    if (opacity <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), look_.radius, look_.radius);
    painter.fillPath(
        shape, Palette::withOpacity(look_.color.value_or(Palette::primary(palette())), opacity));
}

void RowButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The content is in no layout, so this is what keeps it filling the button.
    content_->setGeometry(rect());
}

void RowButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovering_ = true;
    update();
}

void RowButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovering_ = false;
    update();
}

}  // namespace corvane
