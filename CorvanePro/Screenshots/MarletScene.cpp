/*
 * Composes the picture of the expanded panel by stacking child widgets over one fixed-size scene:
 * the desktop, the terminal, the top bar and, last and therefore on top, the panel. The panel view
 * is handed a state object that the scene owns, created first and expanded before the view is
 * built.
 */
#include "CorvanePro/Screenshots/MarletScene.h"

#include "CorvanePro/Marlet/MarletRootView.h"
#include "CorvanePro/Marlet/MarletState.h"
#include "CorvanePro/Screenshots/DesktopBackground.h"
#include "CorvanePro/Screenshots/MenuBarMock.h"
#include "CorvanePro/Screenshots/TerminalMock.h"
#include "CorvanePro/Screenshots/WindowScene.h"

namespace corvane {

MarletScene::MarletScene(AppModel& model, Date now, QWidget* parent)
    : QWidget(parent),
      state_(
          new MarletState({QRectF(QPointF(0, 0), WindowScene::sceneSize), true, 186, 37}, this)) {
    // Fixed first, because the children's geometry below is taken from rect() and width().
    setFixedSize(WindowScene::sceneSize);
    state_->setExpanded(true);
    (new DesktopBackground(true, this))->setGeometry(rect());
    // Its centre 270 points left of the scene's, its top 407 points down.
    const QSize terminal(600, 330);
    (new TerminalMock(TerminalMock::sampleLines(), this))
        ->setGeometry(QRect(QPoint(width() / 2 - 270 - terminal.width() / 2, 407), terminal));
    menuBar_ = new MenuBarMock(true, QStringLiteral("Terminal"), now, false, 0, this);
    menuBar_->setGeometry(0, 0, width(), MenuBarMock::barHeight);
    marlet_ = new MarletRootView(model, *state_, {}, now, this);
    marlet_->setGeometry(rect());
}

}  // namespace corvane
