#include "CorvanePro/Marlet/MarletPanel.h"

#include <QGuiApplication>
#include <QRegion>
#include <cmath>

#include "CorvanePro/Marlet/X11PanelHints.h"

namespace corvane {
namespace {

xcb_connection_t* x11Connection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t x11Root(xcb_connection_t* connection) {
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (screens.rem <= 0) return XCB_WINDOW_NONE;
    return screens.data->root;
}

}  // namespace

MarletPanel::MarletPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("corvane"));
    setAccessibleName(QStringLiteral("Corvane"));
    setWindowTitle(QStringLiteral("Corvane"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    xcb_connection_t* connection = x11Connection();
    usesMask_ = connection && !X11PanelHints::compositorRunning(connection, 0);
    if (!usesMask_) setAttribute(Qt::WA_TranslucentBackground);
}

void MarletPanel::setContent(QWidget* content) {
    delete content_;
    content_ = content;
    content_->setParent(this);
    content_->setGeometry(rect());
    content_->show();
}

void MarletPanel::setFrame(const QRectF& frame) {
    setGeometry(QRect(
        static_cast<int>(std::lround(frame.x())), static_cast<int>(std::lround(frame.y())),
        static_cast<int>(std::ceil(frame.width())), static_cast<int>(std::ceil(frame.height()))));
}

void MarletPanel::orderFront() {
    if (isVisible()) {
        raise();
        return;
    }
    show();
    if (xcb_connection_t* connection = x11Connection())
        X11PanelHints::showOnAllWorkspaces(connection, x11Root(connection),
                                           static_cast<xcb_window_t>(winId()), true);
}

void MarletPanel::orderOut() { hide(); }

void MarletPanel::setShape(const QPainterPath& shape) {
    if (!usesMask_) return;
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void MarletPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Sent before the window is mapped: its properties are written directly.
    if (xcb_connection_t* connection = x11Connection())
        X11PanelHints::showOnAllWorkspaces(connection, x11Root(connection),
                                           static_cast<xcb_window_t>(winId()), false);
}

void MarletPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (onHidden) onHidden();
}

void MarletPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_) content_->setGeometry(rect());
}

void MarletPanel::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (onHoverChange) onHoverChange(true);
}

void MarletPanel::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (onHoverChange) onHoverChange(false);
}

}  // namespace corvane
