/*
 * Builds a light desktop with the popup already open below the highlighted status item, whose
 * count is the model's working and waiting sessions together. The popup is created last, so it
 * lies above the desktop and the bar, and its content sits in a margin-free layout that gives the
 * card its size.
 */
#include "CorvanePro/Screenshots/MenuBarScene.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Screenshots/DesktopBackground.h"
#include "CorvanePro/Screenshots/MenuBarMock.h"
#include "CorvanePro/Screenshots/WindowChrome.h"
#include "CorvanePro/Screenshots/WindowScene.h"
#include "CorvanePro/StatusItem/MenuBarContentView.h"
#include "CorvanePro/Style/Palette.h"

namespace corvane {
namespace {

// The regular material behind the popup's content: a translucent light fill.
class MaterialCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Palette::white(0.82));
    }
};

}  // namespace

MenuBarScene::MenuBarScene(AppModel& model, Date now, QWidget* parent) : QWidget(parent) {
    setFixedSize(WindowScene::sceneSize);
    // Set before any child exists, and it also marks the scene as having its own palette, which
    // makes renderPNG leave its colours alone.
    setPalette(Palette::light());
    (new DesktopBackground(false, this))->setGeometry(rect());
    (new MenuBarMock(false, QStringLiteral("Files"), now, true,
                     model.workingCount() + model.waitingCount(), this))
        ->setGeometry(0, 0, width(), MenuBarMock::barHeight);

    popup_ = new MaterialCard(this);
    popup_->setGraphicsEffect(new RoundedShadowEffect({12,
                                                       Palette::withOpacity(Qt::black, 0.12),
                                                       0.5,
                                                       Palette::withOpacity(Qt::black, 0.25),
                                                       24,
                                                       {0, 10}},
                                                      popup_));
    content_ = new MenuBarContentView(model, {{}, {}, {}, {}, [] { return true; }}, now, popup_);
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    // Asked only after the content is in the layout, since the hint comes from there.
    const QSize size = popup_->sizeHint();
    // Anchored by its right edge, so a wider popup grows to the left; its top is 44 - 37 = 7
    // points below the bar.
    popup_->setGeometry(QRect(QPoint(width() - popupTrailing - size.width(), popupTop), size));
}

}  // namespace corvane
