#pragma once
// A window of the program on a wallpaper: title bar with traffic lights, a divider and the
// content, rounded, bordered and shadowed, centred in the scene.

#include <QString>
#include <QWidget>
#include <functional>

#include "CorvanePro/Screenshots/Wallpaper.h"

namespace corvane {

class WindowScene : public QWidget {
public:
    static constexpr QSize sceneSize{1280, 800};
    static constexpr QSize windowSize{1180, 720};
    static constexpr int titleBarHeight = 32;

    // `content` builds the window's content when the scene is built; the scene owns it.
    WindowScene(QString title, Wallpaper wallpaper, const std::function<QWidget*()>& content,
                QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Wallpaper wallpaper_;
    QWidget* content_;
};

}  // namespace corvane
