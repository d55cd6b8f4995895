/*
 * Draws a row of exclusive buttons by hand: the control paints the rounded track, and each segment
 * paints its text over it, with a raised plate when checked. The selection lives in the button
 * group, through which callers read, set and observe it. No segment is checked at first, so the
 * raised plate appears only once one is chosen.
 */
#include "CorvanePro/MainWindow/SegmentedControl.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>

#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Style/Typography.h"

namespace corvane {
namespace {

constexpr int controlHeight = 24;
constexpr double radius = 6;

class Segment : public QAbstractButton {
public:
    Segment(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        setAccessibleName(text);
        setCheckable(true);
        // Reachable with the Tab key, while a click leaves the focus where it was.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // Leaves 12 on each side of the text. The height of 20 plus the control's margins of 2
        // above and below makes up its 24.
        return QSize(static_cast<int>(TextStyle::callout().width(text())) + 24, controlHeight - 4);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        if (isChecked()) {
            // Lightness runs from 0 to 255, so 128 splits dark themes from light ones. Dark ones
            // get a brightened button colour instead of white.
            const bool dark = pal.color(QPalette::Window).lightness() < 128;
            painter.setPen(QPen(Palette::withOpacity(Palette::separator(pal), 0.6), 0.5));
            painter.setBrush(dark ? pal.color(QPalette::Button).lighter(125) : QColor(Qt::white));
            // The inset keeps the thin outline inside the widget. A radius of 4 follows the
            // track's 6 across the margin of 2.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 2,
                                    radius - 2);
        }
        const TextStyle style =
            isChecked() ? TextStyle::callout().weighted(QFont::Medium) : TextStyle::callout();
        style.draw(painter, QRectF(rect()), Qt::AlignHCenter, text(), Palette::primary(pal));
    }
};

}  // namespace

SegmentedControl::SegmentedControl(const QStringList& labels, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new Segment(labels[i], this);
        // The explicit id makes the group report positions; without it Qt would assign negative
        // ids.
        group_->addButton(segment, i);
        layout->addWidget(segment);
    }
    group_->setExclusive(true);
    setFixedHeight(controlHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// With a fixed size policy this hint is the actual size, so the width comes from the segments
// alone.
QSize SegmentedControl::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    hint.setHeight(controlHeight);
    return hint;
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::withOpacity(Palette::primary(palette()), 0.07));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

}  // namespace corvane
