/*
 * Draws and lays out the building blocks of the settings pages: painted switches, cards and
 * separators, labels that show markup literally, and the section and page containers. A page is a
 * scrolled column of sections, and a section puts its rows into one card layout with a separator
 * between neighbours. The other ways of adding a row end in the one-widget addRow, so padding and
 * separators are decided there, and truncate relies on the resulting alternation to know where to
 * cut. Theme colours are read from each widget's palette, which applyWindowLook sets on the root
 * for everything below it.
 */
#include "CorvanePro/Settings/FormWidgets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>

#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"

namespace corvane {
namespace {

// A minimum only: a row with wrapped text or a visible note grows past it.
constexpr int rowHeight = 38;

class CardBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inward on each side keeps the whole 0.8 wide outline inside the widget; on
        // the bare rect its outer half would be clipped.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Palette::separator(palette()), 0.8));
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRoundedRect(r, 9, 9);
    }
};

class Hairline : public QWidget {
public:
    Hairline() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Starts at the rows' left padding of 12 and runs to the right edge: in a card 300 wide it
        // covers 12 to 300.
        painter.fillRect(QRectF(12, 0, width() - 12, 1),
                         Palette::withOpacity(Palette::separator(palette()), 0.7));
    }
};

}  // namespace

ToggleSwitch::ToggleSwitch(bool small, QWidget* parent) : QAbstractButton(parent), small_(small) {
    // Makes a click flip isChecked() before clicked(bool) is emitted, so handlers receive the new
    // state.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the switch, while a mouse click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Serves twice: with the fixed size policy it is the widget's size in a layout, and paintEvent
// takes the track's size from it.
QSize ToggleSwitch::sizeHint() const { return small_ ? QSize(30, 18) : QSize(38, 22); }

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = sizeHint();
    // The track is centred at its hinted size, so a switch given more room keeps its shape.
    const QRectF track(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    const double radius = track.height() / 2;
    QColor fill = isChecked() ? Palette::accent(palette())
                              : Palette::withOpacity(Palette::primary(palette()), 0.16);
    if (!isEnabled()) fill = Palette::withOpacity(fill, 0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    // Two pixels of track stay free around the knob. At 38 by 22 the knob is 18 wide and sits at x
    // 2 when off and at 38 - 2 - 18 = 18 when on.
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    // A faint dark disc half a pixel lower, painted first, shows as a shadow under the white knob.
    painter.setBrush(QColor(0, 0, 0, 30));
    painter.drawEllipse(QRectF(x, track.top() + 2.5, knob, knob));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

QLabel* plainLabel(const QString& text, TextStyle style, std::optional<QColor> color,
                   QWidget* parent) {
    auto* label = new QLabel(parent);
    // QLabel's default format guesses from the content and would render a text with tags.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(style.font());
    // Without a colour the palette is left alone, so the label keeps following its parent's.
    if (color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *color);
        label->setPalette(palette);
    }
    return label;
}

QLabel* secondaryText(const QString& text, TextStyle style, QWidget* parent) {
    QLabel* label = plainLabel(text, style, std::nullopt, parent);
    // The colour is worked out from the palette the label has now and then stays fixed; a label
    // without a parent has the application's palette here.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Palette::secondary(palette));
    label->setPalette(palette);
    label->setWordWrap(true);
    return label;
}

QString plainToolTip(const QString& text) {
    // The conversion escapes the text into rich text, which shows markup literally and lets long
    // tips wrap. An empty text gives a null string, which means no tool tip.
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void applyWindowLook(QWidget& root) {
    root.setPalette(Palette::light());
    root.setAutoFillBackground(true);
    // A style sheet gives every widget under it the application's highlight again.
    root.setStyleSheet(QStringLiteral(R"(
* { selection-background-color: #2f6feb; selection-color: white; }
QPushButton { background: #fbfbfc; border: 1px solid rgba(0,0,0,0.17); border-radius: 6px;
  padding: 4px 12px; min-height: 16px; }
QPushButton:hover { background: #f1f1f4; }
QPushButton:pressed { background: #e4e4e9; }
QPushButton:disabled { color: rgba(29,29,31,0.35); border-color: rgba(0,0,0,0.09); }
QPushButton:default { background: #2f6feb; color: white; border: 1px solid #2a63d4; }
QPushButton:default:hover { background: #3a78ee; }
QPushButton:default:disabled { background: rgba(47,111,235,0.35); color: rgba(255,255,255,0.85);
  border-color: transparent; }
QPushButton#stepper-minus, QPushButton#stepper-plus { padding: 0; }
QLineEdit { background: white; border: 1px solid rgba(0,0,0,0.17); border-radius: 5px;
  padding: 2px 5px; selection-background-color: #2f6feb; }
QLineEdit:focus { border: 1px solid #2f6feb; }
)"));
}

QFont monospacedFont(double size) {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    // Pixel sizes are whole numbers, so a fraction is rounded: 12.4 becomes 12 and 12.6 becomes
    // 13.
    font.setPixelSize(static_cast<int>(std::lround(size)));
    return font;
}

QLabel* symbolImage(const QString& symbol, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    const qreal ratio = label->devicePixelRatioF();
    label->setPixmap(Icons::pixmap(symbol, QSize(size, size), color, ratio));
    label->setFixedSize(size, size);
    return label;
}

SymbolLabel::SymbolLabel(const QString& symbol, const QString& text, std::optional<QColor> color,
                         TextStyle style, QWidget* parent)
    : QWidget(parent), image_(new QLabel), text_(plainLabel({}, style)), style_(style) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(image_);
    row->addWidget(text_, 1);
    set(symbol, text, color);
}

void SymbolLabel::set(const QString& symbol, const QString& text, std::optional<QColor> color) {
    symbol_ = symbol;
    // The ink is fixed until the next call, so a later palette change does not recolour the symbol
    // or the text by itself.
    const QColor ink = color.value_or(Palette::primary(palette()));
    // Three larger than the text, cut to a whole number: a text size of 13 gives a symbol of 16.
    const int size = static_cast<int>(style_.size + 3);
    image_->setPixmap(symbol.isEmpty()
                          ? QPixmap()
                          : Icons::pixmap(symbol, QSize(size, size), ink, devicePixelRatioF()));
    image_->setFixedSize(size, size);
    // A hidden image takes no room in the layout, so a text without a symbol starts at the left
    // edge.
    image_->setVisible(!symbol.isEmpty());
    text_->setText(text);
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, ink);
    text_->setPalette(palette);
}

ElidedLabel::ElidedLabel(QFont font, bool secondary, QWidget* parent)
    : QWidget(parent), font_(std::move(font)), secondary_(secondary) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    // The painted text may be cut, so the tool tip carries it whole.
    setToolTip(plainToolTip(text));
    // The size hint depends on the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font_);
    return {metrics.horizontalAdvance(text_) + 2, metrics.height() + 2};
}

// The small minimum lets a layout squeeze the label, so a long path is cut instead of widening the
// window.
QSize ElidedLabel::minimumSizeHint() const { return {40, sizeHint().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font_);
    painter.setPen(secondary_ ? Palette::secondary(palette()) : Palette::primary(palette()));
    // Cut at paint time against the current width, so a resize needs no extra work.
    const QString shown = QFontMetrics(font_).elidedText(text_, Qt::ElideMiddle, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

FormSection::FormSection(const QString& header, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!header.isEmpty()) {
        QLabel* title = plainLabel(header, TextStyle::headline());
        title->setContentsMargins(2, 0, 0, 0);
        column->addWidget(title);
    }
    auto* card = new CardBox;
    rows_ = new QVBoxLayout(card);
    rows_->setContentsMargins(0, 2, 0, 2);
    rows_->setSpacing(0);
    column->addWidget(card);
}

// A row with a layout must have it installed before this call, since its presence decides between
// padding the row itself and wrapping it in a box.
QWidget* FormSection::addRow(QWidget* row) {
    if (rows_->count() > 0) rows_->addWidget(new Hairline);
    QWidget* box = row;
    if (!row->layout()) {
        // A bare text or control gets the row's padding from a box of its own.
        box = new QWidget;
        (new QHBoxLayout(box))->addWidget(row);
    }
    box->setMinimumHeight(rowHeight);
    // Replaces whatever margins the row's layout had.
    box->layout()->setContentsMargins(12, 6, 12, 6);
    rows_->addWidget(box);
    return row;
}

QWidget* FormSection::addRow(const QString& text, QWidget* control) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    QLabel* label = plainLabel(text);
    label->setWordWrap(true);
    line->addWidget(label, 1);
    line->addWidget(control, 0, Qt::AlignVCenter);
    return addRow(row);
}

QHBoxLayout* FormSection::addLayoutRow() {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setSpacing(8);
    // The row goes in empty and the caller fills the returned layout afterwards; as the layout is
    // already installed, no extra box is made.
    addRow(row);
    return line;
}

void FormSection::truncate(int kept) {
    // Rows and separators share the layout, so n rows take 2n - 1 items: keeping 3 means 5 items,
    // and the separator above the first removed row goes too. Zero or less empties the card.
    const int items = kept <= 0 ? 0 : 2 * kept - 1;
    while (rows_->count() > items) {
        QLayoutItem* item = rows_->takeAt(rows_->count() - 1);
        // A row may go from within a handler of one of its own controls.
        if (QWidget* widget = item->widget()) {
            // deleteLater waits for the event loop, and until then the widget is still a child of
            // the card, so it is hidden at once.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

FormPage::FormPage(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(24, 14, 24, 14);
    column_->setSpacing(14);
    // This stretch must stay the last item: it takes the spare height and keeps the sections at
    // the top.
    column_->addStretch(1);
    scroll->setWidget(content);
    // setWidget switches the content's background fill on, so it is switched off after that call
    // to let the window background show.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    outer->addWidget(scroll);
}

FormSection* FormPage::addSection(const QString& header) {
    auto* section = new FormSection(header);
    // Goes in just before the stretch: with two sections the count is 3 and the new one lands at
    // index 2.
    column_->insertWidget(column_->count() - 1, section);
    return section;
}

}  // namespace corvane
