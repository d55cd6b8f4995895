/*
 * Hosts one content widget in a top-level window that stays above others without taking focus.
 * Qt's window flags do the general part; on X11 further window properties are written in showEvent
 * and, once the window is up, in orderFront. A filter on native events restores the stacking order
 * while the panel is visible. Without an X11 connection those steps are skipped. Mask or
 * translucency is settled once, in the constructor.
 */
#include "CorvanePro/Marlet/MarletPanel.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QRegion>
#include <cmath>

#include "CorvanePro/Marlet/X11PanelHints.h"

namespace corvane {
namespace {

// Null without an application or on a platform other than X11; each caller checks for that.
xcb_connection_t* x11Connection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t x11Root(xcb_connection_t* connection) {
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Only the first screen's root is used.
    if (screens.rem <= 0) return XCB_WINDOW_NONE;
    return screens.data->root;
}

}  // namespace

// Window managers raise a desktop panel that is clicked over everything in its layer; the stacking
// order on the root window says when, and only then is it read.
class MarletPanel::StackingGuard final : public QAbstractNativeEventFilter {
public:
    StackingGuard(MarletPanel& panel, xcb_connection_t* connection)
        : panel_(panel),
          connection_(connection),
          root_(x11Root(connection)),
          stacking_(X11PanelHints::stackingAtom(connection)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~StackingGuard() override {
        // The application object may already be gone when the panel is destroyed.
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

    // Returns false on every path, so Qt still handles the event itself.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks events sent by another client; masking it off lets both kinds match.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
        // Visibility is tested before winId(), which would create a native window if there were
        // none yet.
        if (change->window != root_ || change->atom != stacking_ || !panel_.isVisible())
            return false;
        const auto window = static_cast<xcb_window_t>(panel_.winId());
        // Restacking can change the stacking order again and so lead back here; acting only on a
        // dock above keeps that from going round in circles.
        if (X11PanelHints::dockAbove(connection_, root_, window))
            X11PanelHints::restackOnTop(connection_, root_, window);
        return false;
    }

private:
    MarletPanel& panel_;
    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_atom_t stacking_;
};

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
    // Decided before the window exists natively, because translucency has to be set by then.
    // Without a connection the panel counts as translucent.
    usesMask_ = connection && !X11PanelHints::compositorRunning(connection, 0);
    if (!usesMask_) setAttribute(Qt::WA_TranslucentBackground);
    if (connection) stackingGuard_ = std::make_unique<StackingGuard>(*this, connection);
}

// Defined here because the unique_ptr needs the complete StackingGuard to delete it.
MarletPanel::~MarletPanel() = default;

// The old content is deleted first, so the new one must be a different widget, and not null.
void MarletPanel::setContent(QWidget* content) {
    delete content_;
    content_ = content;
    content_->setParent(this);
    content_->setGeometry(rect());
    // Changing the parent hides a widget, so it has to be shown again.
    content_->show();
}

void MarletPanel::setFrame(const QRectF& frame) {
    // The position goes to the nearest pixel, but the size goes up so that nothing is cut off: a
    // height of 248.5 becomes 249.
    setGeometry(QRect(
        static_cast<int>(std::lround(frame.x())), static_cast<int>(std::lround(frame.y())),
        static_cast<int>(std::ceil(frame.width())), static_cast<int>(std::ceil(frame.height()))));
}

void MarletPanel::orderFront() {
    // A visible panel already has its properties and only needs raising.
    if (isVisible()) {
        raise();
        return;
    }
    show();
    if (xcb_connection_t* connection = x11Connection()) {
        const auto window = static_cast<xcb_window_t>(winId());
        X11PanelHints::markAsDock(connection, window);
        X11PanelHints::showOnAllWorkspaces(connection, x11Root(connection), window, true);
    }
}

void MarletPanel::orderOut() { hide(); }

void MarletPanel::setShape(const QPainterPath& shape) {
    // With a translucent window the area around the shape is simply left unpainted.
    if (!usesMask_) return;
    // A region consists of whole pixels, so the curve's points are rounded.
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
