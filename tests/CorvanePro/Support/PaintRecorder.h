#pragma once
// Records what a widget is asked to paint, so that a test can tell which widgets a change
// repaints and where.

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

namespace corvane::testing {

class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget& widget) { widget.installEventFilter(this); }

    int paints = 0;
    // Everything painted since the last clear(), in the widget's coordinates.
    QRegion painted;

    void clear() {
        paints = 0;
        painted = {};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace corvane::testing
