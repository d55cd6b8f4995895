/*
 * Turns hover, clicks and screen changes into an expanded or collapsed panel. Hover events wait in
 * hoverWork_ before they act, while clicks act at once; both end in expand() or collapse(), which
 * change the shared state and size the window through layout(). Growing resizes the window before
 * the state changes, and shrinking resizes it only after a delay held in shrinkWork_, so the
 * window is never smaller than the views being animated. Scheduled work checks the controller or
 * the state again when it runs, since either may have changed meanwhile.
 */
#include "CorvanePro/Marlet/MarletController.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "CorvanePro/Marlet/MarletPanel.h"
#include "CorvanePro/Marlet/MarletRootView.h"
#include "CorvanePro/Marlet/MarletState.h"
#include "CorvanePro/Model/AppModel.h"

namespace corvane {

MarletController::MarletController(AppModel& model, Environment environment, QObject* parent)
    : QObject(parent),
      model_(model),
      scheduler_(environment.scheduler ? std::move(environment.scheduler)
                                       : std::make_shared<QtScheduler>()),
      screens_(std::move(environment.screens)),
      panel_(std::make_unique<MarletPanel>()) {
    const auto available = screens();
    const auto preferred = MarletGeometry::preferredScreen(available);
    // The state must exist before the root view, which takes a reference to it. Without a
    // preferred screen it starts from the fallback geometry.
    state_ = std::make_unique<MarletState>(preferred ? MarletGeometry::of(available[*preferred])
                                                     : MarletGeometry::fallback());

    // Every callback holds the controller weakly: after it is gone they do nothing.
    QPointer<MarletController> self(this);
    MarletRootView::Callbacks callbacks{[self] {
                                            if (self) self->handleToggle();
                                        },
                                        [self](const SessionSnapshot& session) {
                                            if (self) self->handleSelect(session);
                                        },
                                        [self] {
                                            if (self) self->handleOpenApp();
                                        },
                                        [self] {
                                            if (self) self->handleOpenSettings();
                                        },
                                        [self](int count) {
                                            if (self) self->handleRowsChanged(count);
                                        }};
    rootView_ = new MarletRootView(model_, *state_, std::move(callbacks));
    rootView_->onShapeChanged = [self] {
        if (self) self->panel_->setShape(self->rootView_->shapePath());
    };
    panel_->setContent(rootView_);
    panel_->onHoverChange = [self](bool inside) {
        if (self) self->hoverChanged(inside);
    };
    // A hidden panel never expands from a hover decision made before it went.
    panel_->onHidden = [self] {
        if (self) self->hoverWork_.cancel();
    };
    // Gives the window its collapsed frame before anything can show it.
    layout(false);
    // A supplied screen list has no change signals to follow, so its owner has to call
    // refreshScreen() after a change.
    if (!screens_) watchScreens();
}

MarletController::~MarletController() {
    // The weak pointers are cleared only in QObject's destructor, which runs after this body.
    // Until then their checks still pass, so pending work and callbacks have to be dropped by
    // hand.
    hoverWork_.cancel();
    shrinkWork_.cancel();
    // The window's teardown hides its content, which would call back into a half-gone
    // controller.
    rootView_->onShapeChanged = nullptr;
    panel_->onHoverChange = nullptr;
    panel_->onHidden = nullptr;
    panel_.reset();
}

std::vector<ScreenInfo> MarletController::screens() const {
    return screens_ ? screens_() : ScreenInfo::all();
}

void MarletController::watchScreens() {
    // Captured by value in the screenAdded handler below, so a screen plugged in later gets the
    // same two connections as those present now.
    auto follow = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &MarletController::refreshScreen);
        connect(screen, &QScreen::availableGeometryChanged, this, &MarletController::refreshScreen);
    };
    for (QScreen* screen : QGuiApplication::screens()) follow(screen);
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    connect(app, &QGuiApplication::screenAdded, this, [this, follow](QScreen* screen) {
        follow(screen);
        refreshScreen();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &MarletController::refreshScreen);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &MarletController::refreshScreen);
}

void MarletController::layout(bool expanded) {
    const MarletGeometry& g = state_->geometry();
    // The rows are counted from the model at the current time, but only the expanded size uses the
    // count. That size also depends on whether indexing is still running.
    const int count = static_cast<int>(model_.displayedSessions(model_.clock().now())->size());
    const QSizeF size =
        expanded ? g.expandedSize(count, !model_.progress().isComplete) : g.collapsedSize();
    panel_->setFrame(g.panelFrame(size));
}

void MarletController::toggle() {
    if (panel_->isVisible()) {
        // Collapsing before hiding means the panel isn't expanded when it is next shown.
        collapse();
        panel_->orderOut();
        hoverWork_.cancel();
        model_.settings().setShowMarlet(false);
    } else {
        model_.settings().setShowMarlet(true);
        // Screen changes may have moved the preferred place while the panel was hidden, so the
        // frame is set before the panel comes to the front.
        refreshScreen();
        panel_->orderFront();
    }
}

void MarletController::expand() {
    if (state_->isExpanded()) return;
    // A collapse at 0 s plans the shrink for 0.4 s. Expanding again at 0.2 s must cancel it, or
    // the window would shrink around the open views.
    shrinkWork_.cancel();
    // The window grows first; the views then grow inside it.
    layout(true);
    state_->setExpanded(true);
}

void MarletController::collapse() {
    if (!state_->isExpanded()) return;
    state_->setExpanded(false);
    // The window keeps its size while the views shrink, and gives it back afterwards.
    QPointer<MarletController> self(this);
    shrinkWork_.cancel();
    shrinkWork_ = scheduler_->schedule(shrinkDelay, [self] {
        if (self && !self->state_->isExpanded()) self->layout(false);
    });
}

void MarletController::refreshScreen() {
    const auto available = screens();
    const auto preferred = MarletGeometry::preferredScreen(available);
    // With no screen to use, for instance while displays are being swapped, the last geometry and
    // frame stay.
    if (!preferred) return;
    state_->setGeometry(MarletGeometry::of(available[*preferred]));
    layout(state_->isExpanded());
}

void MarletController::hoverChanged(bool inside) {
    // Only the latest hover change counts. A pointer that crosses the panel in 0.1 s leaves before
    // the 0.12 s are up, so the expansion is cancelled. Leaving gives 0.35 s to come back, or 1.2
    // s when pinned.
    hoverWork_.cancel();
    const double delay =
        inside ? hoverInDelay : (state_->isPinned() ? pinnedHoverOutDelay : hoverOutDelay);
    QPointer<MarletController> self(this);
    hoverWork_ = scheduler_->schedule(delay, [self, inside] {
        if (self) self->applyHover(inside);
    });
}

void MarletController::applyHover(bool inside) {
    if (inside) {
        // The setting and the visibility are read when the delay ends, not when the pointer
        // entered.
        if (model_.settings().expandMarletOnHover() && panel_->isVisible()) expand();
        return;
    }
    // A pin only lengthens the delay before this point; it doesn't keep the panel open once the
    // pointer has stayed away.
    state_->setPinned(false);
    collapse();
}

void MarletController::handleToggle() {
    if (state_->isExpanded()) {
        state_->setPinned(false);
        collapse();
    } else {
        // Set before expanding, so a pointer leaving right after the click already gets the longer
        // delay.
        state_->setPinned(true);
        expand();
    }
}

void MarletController::handleSelect(const SessionSnapshot& session) {
    QPointer<MarletController> self(this);
    model_.jump(session, [self](const JumpOutcome& outcome) {
        if (!self) return;
        self->state_->setJumpMessage(outcome.message());
        // Each jump clears whatever message is shown when its own time is up.
        self->scheduler_->schedule(jumpMessageDuration, [self] {
            if (self) self->state_->setJumpMessage(std::nullopt);
        });
        // When the target isn't found, the panel and its pin stay as they are and the message
        // remains in view; other outcomes close the panel.
        if (outcome.kind == JumpOutcome::Kind::notFound) return;
        self->state_->setPinned(false);
        self->collapse();
    });
}

void MarletController::handleOpenApp() {
    // Collapses first, so the callback finds the state already collapsed, though the window
    // shrinks only later.
    collapse();
    if (onOpenMainWindow) onOpenMainWindow();
}

void MarletController::handleOpenSettings() {
    collapse();
    if (onOpenSettings) onOpenSettings();
}

void MarletController::handleRowsChanged(int) {
    // The reported count isn't needed, because layout() counts the rows itself. The collapsed size
    // doesn't depend on them.
    if (state_->isExpanded()) layout(true);
}

}  // namespace corvane
