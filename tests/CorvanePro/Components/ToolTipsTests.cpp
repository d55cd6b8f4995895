#include "CorvanePro/Style/ToolTips.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

#include "CorvanePro/Style/Palette.h"

namespace corvane {
namespace {

QColor tipBackgroundAfterAsking(QWidget& widget) {
    QHelpEvent ask(QEvent::ToolTip, QPoint(2, 2), widget.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&widget, &ask);
    QToolTip::hideText();
    return QToolTip::palette().color(QPalette::Active, QPalette::ToolTipBase);
}

TEST(ToolTips, FollowThePaletteOfTheWidgetShowingThem) {
    ToolTips::followWidgetPalettes();
    ToolTips::followWidgetPalettes();  // once is enough

    QWidget panel;
    panel.setPalette(Palette::dark());
    auto* button = new QWidget(&panel);
    button->setToolTip("Mute notifications");
    QWidget window;
    auto* field = new QWidget(&window);
    field->setToolTip("Search");
    panel.show();
    window.show();

    const QColor dark = Palette::dark().color(QPalette::ToolTipBase);
    const QColor standard = QApplication::palette().color(QPalette::ToolTipBase);
    ASSERT_NE(dark, standard);
    EXPECT_EQ(tipBackgroundAfterAsking(*button), dark);
    EXPECT_EQ(tipBackgroundAfterAsking(*field), standard);
    EXPECT_EQ(tipBackgroundAfterAsking(*button), dark);
}

}  // namespace
}  // namespace corvane
