/*
 * Builds a fixed-size scene: a wallpaper with one framed window in the middle. The constructor
 * does all the assembly, stacking title bar, divider and the caller's content in a layout inside a
 * window widget that carries the shadow effect. Afterwards the scene itself paints only the
 * gradient, and Qt draws the window and its shadow over it. All child widgets belong to the scene
 * through Qt parentage.
 */
#include "CorvanePro/Screenshots/WindowScene.h"

#include <QPainter>
#include <QVBoxLayout>

#include "CorvanePro/Screenshots/WindowChrome.h"
#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Style/Typography.h"

namespace corvane {
namespace {

// The bar material: a little off the window's own background.
class TitleBar : public QWidget {
public:
    TitleBar(QString title, QWidget* parent) : QWidget(parent), title_(std::move(title)) {
        setFixedHeight(WindowScene::titleBarHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor window = palette().color(QPalette::Window);
        // A dark background is lightened and a light one slightly darkened, so the bar stands out
        // in both colour schemes.
        painter.fillRect(rect(),
                         window.lightness() < 128 ? window.lighter(125) : window.darker(104));
        TrafficLights::paint(painter, 14, height() / 2.0, 12, 8);
        const TextStyle style{13, QFont::DemiBold};
        style.draw(painter, rect(), Qt::AlignHCenter, title_, Palette::secondary(palette()));
    }

private:
    QString title_;
};

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Palette::separator(palette()));
    }
};

}  // namespace

WindowScene::WindowScene(QString title, Wallpaper wallpaper,
                         const std::function<QWidget*()>& content, QWidget* parent)
    : QWidget(parent), wallpaper_(wallpaper) {
    setFixedSize(sceneSize);
    auto* window = new QWidget(this);
    // A plain child widget does not paint its own background, so without this the wallpaper would
    // show through.
    window->setAutoFillBackground(true);
    // Centring leaves (1280 - 1180) / 2 = 50 points at the sides and (800 - 720) / 2 = 40 above
    // and below.
    window->setGeometry(QRect(QPoint((sceneSize.width() - windowSize.width()) / 2,
                                     (sceneSize.height() - windowSize.height()) / 2),
                              windowSize));
    // The values fill Look in the order of its fields: corner radius, border and its width, then
    // shadow colour, radius and offset. The widget takes ownership of the effect.
    window->setGraphicsEffect(new RoundedShadowEffect({12,
                                                       Palette::withOpacity(Qt::black, 0.15),
                                                       0.5,
                                                       Palette::withOpacity(Qt::black, 0.30),
                                                       30,
                                                       {0, 14}},
                                                      window));
    auto* stack = new QVBoxLayout(window);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(new TitleBar(std::move(title), window));
    stack->addWidget(new Divider(window));
    // Runs once, during construction. Adding the result to the layout makes it a child of the
    // window, so the caller must not delete it separately.
    content_ = content();
    // Only the content stretches: it gets the 720 - 32 - 1 = 687 points below the bar and the
    // divider.
    stack->addWidget(content_, 1);
}

void WindowScene::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), wallpaperGradient(wallpaper_, rect()));
}

}  // namespace corvane
