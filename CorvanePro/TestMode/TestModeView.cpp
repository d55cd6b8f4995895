/*
 * Shows a test run as a scrolling column: a result line, a note, a divider and one painted row per
 * finished step. TestModeView keeps a reference to the runner and reads its getters again on each
 * signal, since the signals carry no data. Each TestStepRow holds its own copy of a step and
 * derives its mark, colour, texts and height from it. Measuring and painting go through the same
 * line-breaking and font helpers, so the height a row asks for matches what it draws; a change to
 * one side has to be made on the other.
 */
#include "CorvanePro/TestMode/TestModeView.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Style/Typography.h"

// The window's symbols live in a resource file of their own inside a static library.
static void registerTestModeIcons() { Q_INIT_RESOURCE(testmode); }

namespace corvane {
namespace {

constexpr int stackSpacing = 8;
// A symbol at the size of a second-level title.
constexpr int resultIconSize = 20;
constexpr int stepIconSize = 14;
constexpr int detailLineLimit = 2;

// The function-local static registers the resource once, when the first widget is built. The
// wrapper it calls stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
void ensureIcons() {
    static const bool registered = (registerTestModeIcons(), true);
    (void)registered;
}

QColor namedColor(const QString& name) { return Palette::named(name).value_or(QColor()); }

TextStyle title3() { return {15, QFont::DemiBold}; }
TextStyle secondsStyle() { return {10, QFont::Normal, false, true}; }

QFont stepNameFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(static_cast<int>(TextStyle::callout().size));
    return font;
}

// Leaves out the font's leading. Both heightForWidth and paintEvent count in this unit.
double lineHeight(const QFont& font) {
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent();
}

}  // namespace

TestStepRow::TestStepRow(TestModeStep step, QWidget* parent)
    : QWidget(parent), step_(std::move(step)) {
    ensureIcons();
    const QString name = QString::fromStdString(step_.name);
    setObjectName(QStringLiteral("test-step-") + name);
    // The row is painted, with no child labels, so this text is what a screen reader gets: name,
    // detail, then time.
    setAccessibleName(name + QStringLiteral(", ") + QString::fromStdString(step_.detail) +
                      QStringLiteral(", ") + formattedSeconds(step_.seconds));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString TestStepRow::symbol() const {
    return step_.passed ? QStringLiteral("checkmark.circle.fill")
                        : QStringLiteral("xmark.circle.fill");
}

QString TestStepRow::colorName() const {
    return step_.passed ? QStringLiteral("DoneColor") : QStringLiteral("ErroredColor");
}

QString TestStepRow::formattedSeconds(double seconds) {
    // Rounds to one digit: 1.26 becomes "1.3s" and 0.04 becomes "0.0s".
    return QString::number(seconds, 'f', 1) + QLatin1Char('s');
}

double TestStepRow::detailWidth(int width) const {
    const double seconds = secondsStyle().width(formattedSeconds(step_.seconds));
    // One spacing follows the icon and two precede the time. A row 420 wide with a 22-wide time
    // leaves 420 - 14 - 22 - 24 = 360. The floor of 1 keeps a zero or negative width from the line
    // breaker.
    return std::max(1.0, width - stepIconSize - seconds - 3.0 * stackSpacing);
}

QStringList TestStepRow::detailLines(int width) const {
    const QString text = QString::fromStdString(step_.detail);
    if (text.isEmpty()) return {};
    const QFont font = TextStyle::caption().font();
    const double available = detailWidth(width);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the next createLine, because it decides where that line
        // starts.
        line.setLineWidth(available);
        if (lines.size() == detailLineLimit - 1) {
            // The last permitted line takes all the remaining text, not just what would fit, so
            // that the elider adds "…" only when something is really cut. Line feeds become spaces
            // since the result is drawn as a single line.
            QString rest = text.mid(line.textStart());
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, available);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

int TestStepRow::heightForWidth(int width) const {
    // The 1 is the gap that paintEvent also leaves under the name. With a name line of 16 and two
    // detail lines of 13, the row needs 16 + 1 + 26 = 43; the icon size counts only when the text
    // is lower than that.
    const double text = lineHeight(stepNameFont()) + 1 +
                        detailLines(width).size() * lineHeight(TextStyle::caption().font());
    return static_cast<int>(std::ceil(std::max<double>(stepIconSize, text)));
}

QSize TestStepRow::sizeHint() const {
    // The 40 is the view's left and right content margins of 20 each, giving 420.
    const int width = TestModeView::fixedWidth - 40;
    return {width, heightForWidth(width)};
}

QSize TestStepRow::minimumSizeHint() const {
    // The layout never gives a row less than its text needs at the width it has.
    return {0, heightForWidth(width() > 0 ? width() : TestModeView::fixedWidth - 40)};
}

void TestStepRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The minimum height depends on the current width, and layouts cache size hints, so a new
    // width has to invalidate them. A change in height alone is ignored, which keeps the layout's
    // own height adjustment from asking for another pass.
    if (event->oldSize().width() != width()) updateGeometry();
}

void TestStepRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double nameHeight = lineHeight(stepNameFont());
    // Centres the icon on the name line, not on the whole row: a line of 18 puts it at 2. A line
    // lower than the icon puts it at 0.
    const double iconTop = std::max(0.0, (nameHeight - stepIconSize) / 2);
    Icons::paint(painter, QRectF(0, iconTop, stepIconSize, stepIconSize), symbol(),
                 namedColor(colorName()));

    const double left = stepIconSize + stackSpacing;
    const QString seconds = formattedSeconds(step_.seconds);
    const TextStyle secondsLook = secondsStyle();
    const double secondsWidth = secondsLook.width(seconds);
    const QColor secondary = Palette::secondary(palette());
    secondsLook.draw(painter, QRectF(width() - secondsWidth, 0, secondsWidth, nameHeight),
                     Qt::AlignRight, seconds, secondary);

    painter.setFont(stepNameFont());
    painter.setPen(Palette::primary(palette()));
    // The same column as in detailWidth, so name and detail end at the same edge. In a very narrow
    // row this goes negative, hence the clamps below.
    const double nameWidth = width() - left - secondsWidth - 2 * stackSpacing;
    painter.drawText(QRectF(left, 0, std::max(0.0, nameWidth), nameHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(stepNameFont())
                         .elidedText(QString::fromStdString(step_.name), Qt::ElideRight,
                                     std::max(0.0, nameWidth)));

    const QFont caption = TextStyle::caption().font();
    const double captionHeight = lineHeight(caption);
    painter.setFont(caption);
    painter.setPen(secondary);
    double top = nameHeight + 1;
    for (const QString& line : detailLines(width())) {
        painter.drawText(QRectF(left, top, detailWidth(width()), captionHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        top += captionHeight;
    }
}

// Members are initialized in the order the class declares them, and content_ has to come before
// layout_ and the two labels, which take it as parent.
TestModeView::TestModeView(TestModeRunner& runner, QWidget* parent)
    : QWidget(parent),
      runner_(runner),
      steps_(new QScrollArea(this)),
      content_(new QWidget),
      layout_(new QVBoxLayout(content_)),
      resultIcon_(new QLabel(content_)),
      resultText_(new QLabel(content_)) {
    ensureIcons();
    setFixedSize(fixedWidth, fixedHeight);
    layout_->setContentsMargins(20, 20, 20, 20);
    layout_->setSpacing(12);

    auto* resultLine = new QHBoxLayout;
    resultLine->setSpacing(stackSpacing);
    resultIcon_->setObjectName(QStringLiteral("golden-path-result-icon"));
    resultIcon_->setFixedSize(resultIconSize, resultIconSize);
    resultText_->setObjectName(QStringLiteral("golden-path-result"));
    // Plain text keeps a "<" in the runner's message from being read as markup.
    resultText_->setTextFormat(Qt::PlainText);
    resultText_->setFont(title3().font());
    resultLine->addWidget(resultIcon_, 0, Qt::AlignVCenter);
    resultLine->addWidget(resultText_, 1, Qt::AlignVCenter);
    layout_->addLayout(resultLine);

    auto* note = new QLabel(caption, content_);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setFont(TextStyle::caption().font());
    QPalette notePalette = note->palette();
    notePalette.setColor(QPalette::WindowText, Palette::secondary(palette()));
    note->setPalette(notePalette);
    layout_->addWidget(note);

    auto* divider = new QFrame(content_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::WindowText, Palette::separator(palette()));
    divider->setPalette(dividerPalette);
    layout_->addWidget(divider);

    // The stretch has to stay the last item, because showSteps inserts rows just before the end.
    // Anything added to layout_ after it would end up below the rows' insertion point.
    layout_->addStretch(1);

    // Rows keep their height; a window too small for them scrolls.
    steps_->setObjectName(QStringLiteral("test-mode-steps"));
    steps_->setFrameShape(QFrame::NoFrame);
    steps_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes content_ follow the viewport's width, so that rows wrap their details instead of
    // running off sideways.
    steps_->setWidgetResizable(true);
    // content_ was created without a parent; the scroll area takes ownership of it here.
    steps_->setWidget(content_);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->addWidget(steps_);

    // This class has no Q_OBJECT, and connections by member pointer do not need it on the
    // receiving side.
    connect(&runner_, &TestModeRunner::resultChanged, this, &TestModeView::showResult);
    connect(&runner_, &TestModeRunner::currentChanged, this, &TestModeView::showResult);
    connect(&runner_, &TestModeRunner::stepsChanged, this, &TestModeView::showSteps);
    // Picks up whatever the runner has already done, for which no further signal would come.
    showResult();
    showSteps();
}

QString TestModeView::resultSymbol(std::optional<bool> result) {
    if (!result) return QStringLiteral("hourglass");
    return *result ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("xmark.seal.fill");
}

QString TestModeView::resultColorName(std::optional<bool> result) {
    // An empty optional is not equal to false, so a run still going gets "DoneColor". Writing
    // `!result` here would colour it as failed.
    return result == false ? QStringLiteral("ErroredColor") : QStringLiteral("DoneColor");
}

// Serves both the result and the current-line signal, so mark and text are refreshed together
// whichever changes first.
void TestModeView::showResult() {
    const std::optional<bool> result = runner_.result();
    resultIcon_->setAccessibleName(resultSymbol(result));
    resultIcon_->setPixmap(Icons::pixmap(resultSymbol(result), resultIcon_->size(),
                                         namedColor(resultColorName(result)), devicePixelRatioF()));
    resultText_->setText(runner_.current());
}

void TestModeView::showSteps() {
    const TestModeRunner::Steps& steps = runner_.steps();
    // Steps are only ever appended; anything else is drawn afresh.
    bool prefix = rows_.size() <= steps.size();
    // Compares the steps already drawn with the runner's. Rows A, B against steps A, B, C add only
    // C; if B differs, both rows go and three are built.
    for (std::size_t i = 0; prefix && i < rows_.size(); ++i) prefix = rows_[i]->step() == steps[i];
    if (!prefix) {
        // Deleting a row also takes it out of layout_, so the count used below stays right.
        for (TestStepRow* row : rows_) delete row;
        rows_.clear();
    }
    for (std::size_t i = rows_.size(); i < steps.size(); ++i) {
        auto* row = new TestStepRow(steps[i], content_);
        // Before the closing stretch.
        layout_->insertWidget(layout_->count() - 1, row);
        rows_.push_back(row);
    }
}

}  // namespace corvane
