#include "CorvanePro/Style/ScrollAreas.h"

#include <QScrollArea>
#include <QScrollBar>

namespace corvane {

void styleTransparentList(QScrollArea& area) {
    area.setFrameShape(QFrame::NoFrame);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setAutoFillBackground(false);
    area.viewport()->setAutoFillBackground(false);
    if (QWidget* content = area.widget()) content->setAutoFillBackground(false);
    // On the bar alone: a style sheet on the area would cut its rows off the palette.
    area.verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 7px; margin: 6px 2px 6px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,70); border-radius: 2px;"
        " min-height: 28px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
}

}  // namespace corvane
