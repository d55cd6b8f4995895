/*
 * Recolours the tooltip palette just before a widget shows its tip. That palette is shared by the
 * whole application, so each request puts the asking widget's colours over those of the one
 * before.
 */
#include "CorvanePro/Style/ToolTips.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

namespace corvane::ToolTips {
namespace {

class PaletteFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the tooltip request, before the widget shows its tip: every other event passes.
        if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
            const QPalette& own = static_cast<QWidget*>(watched)->palette();
            QPalette tip = QToolTip::palette();
            for (const auto group : {QPalette::Active, QPalette::Inactive}) {
                tip.setColor(group, QPalette::ToolTipBase, own.color(group, QPalette::ToolTipBase));
                tip.setColor(group, QPalette::ToolTipText, own.color(group, QPalette::ToolTipText));
            }
            // Skips the global update when the last tip had the same colours.
            if (tip != QToolTip::palette()) QToolTip::setPalette(tip);
        }
        // The event must go on to the widget, which shows the tip itself.
        return false;
    }
};

}  // namespace

void followWidgetPalettes() {
    QCoreApplication* app = QCoreApplication::instance();
    // Becomes null when the application is destroyed, so a later instance gets a filter of its
    // own; the application owns the filter as its parent.
    static QPointer<QCoreApplication> installedOn;
    if (!app || installedOn == app) return;
    installedOn = app;
    app->installEventFilter(new PaletteFilter(app));
}

}  // namespace corvane::ToolTips
