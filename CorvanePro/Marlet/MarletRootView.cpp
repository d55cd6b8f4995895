/*
 * Draws the panel's outline and morphs it between the collapsed and the expanded view. progress_
 * runs from 0 (collapsed) to 1 (expanded), and size, radii and path are all calculated from it.
 * Model and state changes and a tick each second go through refresh(), while a change of
 * isExpanded goes through startTransition. During a morph both views are hidden and pictures of
 * them are painted instead, until finishTransition shows the one that applies. Each new outline is
 * handed on through onShapeChanged.
 */
#include "CorvanePro/Marlet/MarletRootView.h"

#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "CorvanePro/Components/SecondsWhileShown.h"
#include "CorvanePro/Marlet/MarletCollapsedView.h"
#include "CorvanePro/Marlet/MarletExpandedView.h"
#include "CorvanePro/Marlet/MarletState.h"
#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Style/ToolTips.h"

namespace corvane {
namespace {

constexpr double expandedBottomRadius = 22;
// Springs of the expand (response 0.38 s, damping 0.82) and the collapse (0.32 s, 0.9), as eased
// curves of about the time they take to settle.
constexpr int expandMs = 420;
constexpr int collapseMs = 320;

double lerp(double a, double b, double t) { return a + (b - a) * t; }

// Rounds up as MarletPanel::setFrame does, so a view is not cut off at a fractional size.
QSize ceilSize(QSizeF size) {
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

// A view as the panel shows it, over nothing: a grab would lay the window colour under it.
QPixmap imageOf(QWidget& view) {
    // The picture is made in device pixels to stay sharp: a view 468 wide at a ratio of 2 gives
    // 936.
    const qreal ratio = view.devicePixelRatioF();
    QPixmap image((QSizeF(view.size()) * ratio).toSize());
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

}  // namespace

MarletRootView::MarletRootView(AppModel& model, MarletState& state, Callbacks callbacks,
                               std::optional<Date> fixedNow, QWidget* parent)
    : QWidget(parent),
      model_(model),
      state_(state),
      callbacks_(std::move(callbacks)),
      fixedNow_(fixedNow),
      progress_(state.isExpanded() ? 1 : 0),
      collapsed_(new MarletCollapsedView(model, this)),
      expanded_(new MarletExpandedView(model, state,
                                       {[this](const SessionSnapshot& s) {
                                            if (callbacks_.onSelect) callbacks_.onSelect(s);
                                        },
                                        [this] {
                                            if (callbacks_.onOpenApp) callbacks_.onOpenApp();
                                        },
                                        [this] {
                                            if (callbacks_.onOpenSettings)
                                                callbacks_.onOpenSettings();
                                        }},
                                       this)),
      transition_(new QVariantAnimation(this)) {
    setPalette(Palette::dark());
    ToolTips::followWidgetPalettes();
    setAttribute(Qt::WA_TranslucentBackground);
    collapsed_->onClick = [this] {
        if (callbacks_.onToggle) callbacks_.onToggle();
    };
    transition_->setStartValue(0.0);
    transition_->setEndValue(1.0);
    connect(transition_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        // The animation's value climbs towards 1 in both directions, so a collapse is read
        // backwards: 0.25 means a progress of 0.75.
        progress_ = state_.isExpanded() ? t : 1 - t;
        handOnShape();
        update();
    });
    connect(transition_, &QVariantAnimation::finished, this, [this] { finishTransition(); });
    new SecondsWhileShown(*this, [this] { refresh(); });

    connect(&state_, &MarletState::isExpandedChanged, this,
            [this](bool expanded) { startTransition(expanded); });
    connect(&state_, &MarletState::geometryChanged, this, [this] { refresh(); });
    connect(&state_, &MarletState::jumpMessageChanged, expanded_, [this] { expanded_->update(); });
    connect(&model_, &AppModel::sessionsChanged, this, [this] { refresh(); });
    connect(&model_, &AppModel::progressChanged, this, [this] { refresh(); });
    connect(&model_.settings(), &AppSettings::mutedUntilChanged, this, [this] { refresh(); });

    // Taken before the first refresh so that it does not report the starting state through
    // onRowsChanged as a change.
    lastCount_ = model_.displayedSessions(now())->size();
    lastComplete_ = model_.progress().isComplete;
    refresh();
    // refresh() leaves the views' visibility alone; this sets it without an animation.
    finishTransition();
}

Date MarletRootView::now() const { return fixedNow_ ? *fixedNow_ : model_.clock().now(); }

// The sessions are fetched before anything is laid out, because the expanded size depends on their
// number. The expanded view gets the shared pointer itself, by which it tells a new list from the
// same one.
void MarletRootView::refresh() {
    now_ = now();
    sessions_ = model_.displayedSessions(now_);
    collapsed_->setInputs(state_.geometry(), *sessions_, now_);
    expanded_->setInputs(sessions_, now_);
    placeChildren();
    // The views inside repaint what changed in them; the shape, every second, rarely changes.
    if (shapePath() != handedShape_) {
        handOnShape();
        update();
    }

    const bool complete = model_.progress().isComplete;
    // Both change the height the panel needs: below the limit of seven a further row adds 48, and
    // the end of indexing takes away 34.
    const bool countChanged = sessions_->size() != lastCount_;
    const bool completeChanged = complete != lastComplete_;
    // Stored before the callback runs, so a refresh set off by it does not report the same change
    // again.
    lastCount_ = sessions_->size();
    lastComplete_ = complete;
    if ((countChanged || completeChanged) && callbacks_.onRowsChanged)
        callbacks_.onRowsChanged(static_cast<int>(sessions_->size()));
}

void MarletRootView::handOnShape() {
    // Remembered so that refresh() can tell whether the outline has changed since it was last
    // handed on.
    handedShape_ = shapePath();
    if (onShapeChanged) onShapeChanged();
}

QSizeF MarletRootView::collapsedSize() const { return state_.geometry().collapsedSize(); }

// Uses the same count and progress test as the expanded view's bands(), and the two have to agree
// or the content would not fit the outline.
QSizeF MarletRootView::expandedSize() const {
    return state_.geometry().expandedSize(static_cast<int>(sessions_->size()),
                                          !model_.progress().isComplete);
}

QSizeF MarletRootView::shapeSize() const { return shapeSizeAt(progress_); }
double MarletRootView::bottomRadius() const { return bottomRadiusAt(progress_); }
double MarletRootView::topRadius() const { return topRadiusAt(progress_); }
QPainterPath MarletRootView::shapePath() const { return shapeAt(progress_); }

// Without a notch, a bar of 24 and three sessions go from 236 by 22 to 468 by 248.5; halfway the
// outline is 352 by 135.25.
QSizeF MarletRootView::shapeSizeAt(double progress) const {
    const QSizeF c = collapsedSize();
    const QSizeF e = expandedSize();
    return {lerp(c.width(), e.width(), progress), lerp(c.height(), e.height(), progress)};
}

// Starts as a half circle at the collapsed height: 11 for a height of 22, and 16.5 halfway to 22.
double MarletRootView::bottomRadiusAt(double progress) const {
    return lerp(collapsedSize().height() / 2, expandedBottomRadius, progress);
}

double MarletRootView::topRadiusAt(double progress) const {
    // With a notch the top corners stay square against the screen's edge.
    if (state_.geometry().hasNotch) return 0;
    return lerp(collapsedSize().height() / 2, 0, progress);
}

QPainterPath MarletRootView::shapeAt(double progress) const {
    return shape(placed(shapeSizeAt(progress)), bottomRadiusAt(progress), topRadiusAt(progress));
}

// Centred across this widget and hung from its top, so the outline grows evenly to both sides and
// downwards.
QRectF MarletRootView::placed(QSizeF size) const {
    return {(width() - size.width()) / 2, 0, size.width(), size.height()};
}

bool MarletRootView::isTransitioning() const {
    return transition_->state() == QAbstractAnimation::Running;
}

QPainterPath MarletRootView::shape(const QRectF& rect, double bottomRadius, double topRadius) {
    // A radius beyond half the shorter side would make opposite corners meet.
    const double limit = std::min(rect.width(), rect.height()) / 2;
    const double top = std::clamp(topRadius, 0.0, limit);
    const double bottom = std::clamp(bottomRadius, 0.0, limit);
    // Corners drawn as cubic curves reaching a little further along the edges than a circle's
    // arc, which gives the smooth (continuous) look.
    constexpr double reach = 1.28;
    // How far each control point lies from the curve's end towards the corner; a larger value
    // pulls the curve closer to the corner.
    constexpr double handle = 0.64;
    // Draws the straight edge up to the corner and then the curve. With a radius of 0 the three
    // points coincide and a square corner remains.
    auto corner = [](QPainterPath& path, QPointF from, QPointF vertex, QPointF to) {
        path.lineTo(from);
        path.cubicTo(from + (vertex - from) * handle, to + (vertex - to) * handle, to);
    };
    // The longer reach is capped at half of each side, separately across and down, so that
    // neighbouring curves do not overlap. In a pill 22 high with a radius of 11 the reach of 14.08
    // stays across but becomes 11 down.
    const double th = std::min(top * reach, rect.width() / 2);
    const double tv = std::min(top * reach, rect.height() / 2);
    const double bh = std::min(bottom * reach, rect.width() / 2);
    const double bv = std::min(bottom * reach, rect.height() / 2);
    QPainterPath path;
    path.moveTo(rect.left() + th, rect.top());
    corner(path, QPointF(rect.right() - th, rect.top()), rect.topRight(),
           QPointF(rect.right(), rect.top() + tv));
    corner(path, QPointF(rect.right(), rect.bottom() - bv), rect.bottomRight(),
           QPointF(rect.right() - bh, rect.bottom()));
    corner(path, QPointF(rect.left() + bh, rect.bottom()), rect.bottomLeft(),
           QPointF(rect.left(), rect.bottom() - bv));
    corner(path, QPointF(rect.left(), rect.top() + tv), rect.topLeft(),
           QPointF(rect.left() + th, rect.top()));
    path.closeSubpath();
    return path;
}

void MarletRootView::startTransition(bool expanded) {
    // Stopping before the end does not emit finished, so the interrupted morph is not wound up and
    // progress_ keeps its value.
    transition_->stop();
    // Gives both views their full current size before they are pictured.
    placeChildren();
    // With nothing to see, the end state is set at once.
    if (!isVisible()) {
        finishTransition();
        return;
    }
    // Taken before the views are hidden; rendering also works for the one that is hidden already.
    collapsedImage_ = imageOf(*collapsed_);
    expandedImage_ = imageOf(*expanded_);
    collapsed_->hide();
    expanded_->hide();
    // Picks up from where an interrupted morph stood.
    const double start = expanded ? progress_ : 1 - progress_;
    transition_->setEasingCurve(expanded ? QEasingCurve::OutQuart : QEasingCurve::OutCubic);
    // Only the remaining share of the time is used. A collapse begun at a progress of 0.75 starts
    // at 0.25 and takes 320 * 0.75 = 240 ms.
    transition_->setDuration(static_cast<int>((expanded ? expandMs : collapseMs) * (1 - start)));
    transition_->setStartValue(start);
    transition_->start();
}

void MarletRootView::finishTransition() {
    // Set before the outline is handed on, which would otherwise be that of the last frame.
    progress_ = state_.isExpanded() ? 1 : 0;
    collapsedImage_ = {};
    expandedImage_ = {};
    collapsed_->setVisible(!state_.isExpanded());
    expanded_->setVisible(state_.isExpanded());
    handOnShape();
    update();
}

// Places both views at their resting sizes whatever progress_ is, so their layout does not run for
// each frame of a morph.
void MarletRootView::placeChildren() {
    const QRectF c = placed(collapsedSize());
    collapsed_->setGeometry(
        QRect(QPoint(static_cast<int>(std::lround(c.left())), 0), ceilSize(c.size())));
    // The outline is in this widget's coordinates and is shifted into the view's own, so the
    // view's position must be set first.
    collapsed_->setFill(shapeAt(0).translated(-collapsed_->pos()), Palette::marlet());
    const QRectF e = placed(expandedSize());
    expanded_->setGeometry(
        QRect(QPoint(static_cast<int>(std::lround(e.left())), 0), ceilSize(e.size())));
}

void MarletRootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
    // The outline is centred in this widget, so a new width moves it.
    handOnShape();
}

// Shown at its final size: the window learns the shape it has then; later ones as they change.
void MarletRootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    handOnShape();
}

void MarletRootView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (isTransitioning()) {
        transition_->stop();
        // Needed because the early stop emits no finished; otherwise both views would stay hidden
        // at the next show.
        finishTransition();
    }
}

void MarletRootView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = shapePath();
    painter.fillPath(path, Palette::marlet());
    // At rest the visible child view paints the content over this fill.
    if (!isTransitioning()) return;
    // The pictures have their final size and would stick out of an outline that is still growing.
    painter.setClipPath(path);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF c = placed(collapsedSize());
    painter.setOpacity(1 - progress_);
    painter.drawPixmap(QPointF(std::lround(c.left()), 0), collapsedImage_);
    // The list fades in while it grows with the shape, anchored at its top.
    const QRectF e = placed(expandedSize());
    // The picture follows the outline's width: 352 of 468 gives about 0.75. The lower limit keeps
    // it from starting too small.
    const double scale = std::clamp(shapeSize().width() / e.width(), 0.5, 1.0);
    painter.setOpacity(std::clamp(progress_, 0.0, 1.0));
    // Moving to the centre line, scaling and moving back by half the unscaled width keeps the
    // picture centred and its top edge in place.
    painter.translate(e.center().x(), 0);
    painter.scale(scale, scale);
    painter.translate(-e.width() / 2, 0);
    painter.drawPixmap(QPointF(0, 0), expandedImage_);
}

}  // namespace corvane
