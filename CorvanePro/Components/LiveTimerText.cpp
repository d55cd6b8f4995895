/*
 * Keeps a session's time as a finished string and paints it in one colour. The constructor and
 * setSession build that string through the static text(), which needs no widget and serves other
 * painters as well; sizeHint and paintEvent then work from the stored string alone.
 */
#include "CorvanePro/Components/LiveTimerText.h"

#include <QPainter>
#include <cmath>
#include <utility>

#include "CorvaneKit/Format/Format.h"
#include "CorvanePro/Style/Palette.h"

namespace corvane {

const TextStyle LiveTimerText::style{11, QFont::Medium, true, true};

LiveTimerText::LiveTimerText(const SessionSnapshot& session, Date now, QWidget* parent)
    : QWidget(parent), text_(text(session, now)), color_(Palette::primary(palette())) {}

void LiveTimerText::setSession(const SessionSnapshot& session, Date now) {
    QString next = text(session, now);
    // Ticks that give the same string end here, so a new size is announced and a repaint asked for
    // only when the shown text differs.
    if (next == text_) return;
    text_ = std::move(next);
    updateGeometry();
    update();
}

void LiveTimerText::setColor(const QColor& color) {
    color_ = color;
    update();
}

QString LiveTimerText::text(const SessionSnapshot& session, Date now) {
    const std::string formatted = isActive(session.status)
                                      ? Format::clock(session.liveElapsed(now))
                                      : Format::duration(session.duration(now));
    return QString::fromStdString(formatted);
}

QSize LiveTimerText::sizeHint() const {
    // Rounded up, since a fraction cut off would make the widget narrower than its text.
    return {static_cast<int>(std::ceil(style.width(text_))),
            static_cast<int>(std::ceil(style.lineHeight()))};
}

void LiveTimerText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    style.draw(painter, QRectF(rect()), Qt::AlignLeft, text_, color_);
}

}  // namespace corvane
