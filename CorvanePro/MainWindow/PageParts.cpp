/*
 * Builds the small widgets and layouts that pages are assembled from, parented to what the caller
 * passes so that Qt deletes them along with it. Symbols and divider colours are fixed at creation
 * from the given colour or the parent's palette and pixel ratio, so they keep the look of that
 * moment. Emptying a layout is the counterpart, used before filling it again.
 */
#include "CorvanePro/MainWindow/PageParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "CorvanePro/Components/StatTile.h"
#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"

namespace corvane::PageParts {
namespace {

class QuoteBar : public QWidget {
public:
    QuoteBar(QColor color, QWidget* parent) : QWidget(parent), color_(color) { setFixedWidth(3); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // An outline would be centred on the edge and partly clipped in a bar only 3 wide, so just
        // the fill is drawn.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawRoundedRect(QRectF(rect()), 1, 1);
    }

private:
    QColor color_;
};

}  // namespace

QWidget* quoteBar(const QColor& color, QWidget* parent) { return new QuoteBar(color, parent); }

std::vector<StatTile*> tileRow(QVBoxLayout* column, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    std::vector<StatTile*> tiles;
    for (int i = 0; i < 4; ++i) {
        tiles.push_back(new StatTile({}, parent));
        // The same stretch for each tile shares the width evenly. The returned vector follows the
        // order in the row, so texts can be assigned by index.
        row->addWidget(tiles.back(), 1);
    }
    column->addLayout(row);
    return tiles;
}

void clear(QLayout* layout) {
    // takeAt returns null once the layout is empty, which ends the loop. It also hands the item
    // over to the caller, hence the delete below; deleting an item leaves its widget alive.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater acts only back in the event loop, so without hiding, the old widget
            // would still show among the new ones. The delay also lets a widget's own signal lead
            // to this call.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

QLabel* symbol(const QString& name, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Rendering for the parent's pixel ratio keeps the symbol sharp on dense screens; without a
    // parent it falls back to 1.
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1;
    label->setPixmap(Icons::pixmap(name, QSize(size, size), color, ratio));
    label->setFixedSize(size, size);
    return label;
}

QToolButton* symbolButton(const QString& name, int size, const QColor& color, const QString& help,
                          QWidget* parent) {
    auto* button = new QToolButton(parent);
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1;
    button->setIcon(QIcon(Icons::pixmap(name, QSize(size, size), color, ratio)));
    button->setIconSize(QSize(size, size));
    button->setAutoRaise(true);
    button->setToolTip(help);
    // The button has no text, so the tooltip doubles as the name a screen reader announces.
    button->setAccessibleName(help);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget* divider(QWidget* parent, int inset) {
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(inset, 0, 0, 0);
    auto* line = new QFrame(holder);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // A plain frame line is drawn in the WindowText colour, so changing that role tints it. The
    // colour comes from the parent, which must not be null here.
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText,
                     Palette::withOpacity(Palette::separator(parent->palette()), 0.7));
    line->setPalette(palette);
    layout->addWidget(line);
    holder->setFixedHeight(1);
    return holder;
}

QFrame* verticalDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedWidth(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, Palette::separator(parent->palette()));
    line->setPalette(palette);
    return line;
}

// The page must not have a layout yet, as a widget accepts only one.
QVBoxLayout* scrollingColumn(QWidget* page, int spacing, int padding, int maximumWidth,
                             QScrollArea** area) {
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pageLayout->addWidget(scroll);

    auto* content = new QWidget(scroll);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(content);
    column->setMaximumWidth(maximumWidth);
    // The column grows first and the spacer takes what its maximum leaves over: with a maximum of
    // 1100 in a viewport of 1400, 300 stay free behind it.
    row->addWidget(column, 1);
    row->addStretch(0);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    // Set only after the content has its layout; Qt would not show content that gets its layout
    // later.
    scroll->setWidget(content);
    if (area) *area = scroll;
    return layout;
}

}  // namespace corvane::PageParts
