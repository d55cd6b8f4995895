#pragma once
// The panel's content: every second (or at a fixed time) it asks the model for the sessions to
// show, draws the panel's shape at the size of the current state and shows the collapsed bar or
// the expanded list, morphing between them when the state changes while it is on screen.

#include <QPainterPath>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CorvaneKit/Model/SessionSnapshot.h"

class QVariantAnimation;

namespace corvane {

class AppModel;
class MarletCollapsedView;
class MarletExpandedView;
class MarletState;

class MarletRootView : public QWidget {
public:
    struct Callbacks {
        std::function<void()> onToggle;
        std::function<void(const SessionSnapshot&)> onSelect;
        std::function<void()> onOpenApp;
        std::function<void()> onOpenSettings;
        // The number of displayed sessions changed, or the first indexing completed.
        std::function<void(int count)> onRowsChanged;
    };

    // With `fixedNow` the panel shows that moment; otherwise it follows the model's clock.
    MarletRootView(AppModel& model, MarletState& state, Callbacks callbacks,
                   std::optional<Date> fixedNow = std::nullopt, QWidget* parent = nullptr);

    // Redraws at the current time; the timeline calls it every second while on screen.
    void refresh();
    Date now() const;
    const std::vector<SessionSnapshot>& sessions() const { return *sessions_; }

    // The shape's size and corner radii now (between the two states while morphing).
    QSizeF shapeSize() const;
    double bottomRadius() const;
    double topRadius() const;
    QPainterPath shapePath() const;
    bool isTransitioning() const;
    // A rectangle with its two top corners rounded by `topRadius` and its two bottom corners by
    // `bottomRadius`.
    static QPainterPath shape(const QRectF& rect, double bottomRadius, double topRadius);

    MarletCollapsedView* collapsedView() const { return collapsed_; }
    MarletExpandedView* expandedView() const { return expanded_; }

    // The shape changed (a window without compositing masks itself with it).
    std::function<void()> onShapeChanged;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The same at a point of the morph: 0 collapsed, 1 expanded.
    QSizeF shapeSizeAt(double progress) const;
    double bottomRadiusAt(double progress) const;
    double topRadiusAt(double progress) const;
    QPainterPath shapeAt(double progress) const;
    // Tells the window the shape it has now.
    void handOnShape();
    QSizeF collapsedSize() const;
    QSizeF expandedSize() const;
    QRectF placed(QSizeF size) const;
    void startTransition(bool expanded);
    void finishTransition();
    void placeChildren();

    AppModel& model_;
    MarletState& state_;
    Callbacks callbacks_;
    std::optional<Date> fixedNow_;
    std::shared_ptr<const std::vector<SessionSnapshot>> sessions_ =
        std::make_shared<const std::vector<SessionSnapshot>>();
    Date now_;
    std::size_t lastCount_ = 0;
    bool lastComplete_ = true;
    // 0 collapsed, 1 expanded.
    double progress_ = 0;
    QPainterPath handedShape_;
    MarletCollapsedView* collapsed_;
    MarletExpandedView* expanded_;
    QVariantAnimation* transition_;
    QPixmap collapsedImage_;
    QPixmap expandedImage_;
};

}  // namespace corvane
