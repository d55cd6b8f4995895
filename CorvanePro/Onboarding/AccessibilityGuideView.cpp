/*
 * Lays out a fixed-size guide with three numbered steps and keeps its footer in line with whether
 * windows can be raised at the moment. refresh() is the one place that asks the callback; the
 * constructor runs it once at its end, and the SecondsWhileShown timer runs it again later. The
 * answer decides whether the state label shows and how the button reads. Closing is left to the
 * onClose callback.
 */
#include "CorvanePro/Onboarding/AccessibilityGuideView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "CorvanePro/Components/CardStyle.h"
#include "CorvanePro/Settings/FormWidgets.h"
#include "CorvanePro/Style/Palette.h"

namespace corvane {
namespace {

// A step's number on a tinted circle.
class StepNumber : public QWidget {
public:
    // The equal sides make the ellipse that fills the widget's rectangle a circle.
    explicit StepNumber(int number) : number_(number) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The accent is looked up at each paint, so a changed palette takes effect with the next
        // repaint.
        painter.setBrush(Palette::withOpacity(Palette::accent(palette()), 0.18));
        painter.drawEllipse(QRectF(rect()));
        TextStyle{12, QFont::Bold, true}.draw(painter, QRectF(rect()), Qt::AlignHCenter,
                                              QString::number(number_), Palette::accent(palette()));
    }

private:
    int number_;
};

}  // namespace

// The timer's callback uses state_ and close_, which are initialised after timeline_, so it must
// not run until the constructor has set them. Members are initialised in the order the header
// declares them; keep the two lists alike.
AccessibilityGuideView::AccessibilityGuideView(std::function<void()> onClose,
                                               std::function<bool()> isWindowControlAvailable,
                                               QWidget* parent)
    : QWidget(parent),
      onClose_(std::move(onClose)),
      isWindowControlAvailable_(std::move(isWindowControlAvailable)),
      timeline_(new SecondsWhileShown(
          *this, [this] { refresh(); }, refreshSeconds)),
      state_(new SymbolLabel(QStringLiteral("checkmark.circle.fill"),
                             QStringLiteral("Window control is on"), Palette::named(u"DoneColor"))),
      close_(new QPushButton) {
    setObjectName(QStringLiteral("accessibility-guide"));
    applyWindowLook(*this);
    setFixedSize(width, height);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(
        symbolImage(QStringLiteral("macwindow.on.rectangle"), Palette::accent(palette()), 34), 0,
        Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(
        plainLabel(QStringLiteral("Jump straight to the right window"), {17, QFont::DemiBold}));
    titles->addWidget(secondaryText(
        QStringLiteral("Corvane could not bring the exact window forward: that needs an X11 "
                       "desktop with an EWMH window manager.")));
    // The stretch factor gives the titles all the width that the symbol leaves over.
    header->addLayout(titles, 1);
    column->addLayout(header);

    auto* card = new CardFrame;
    auto* steps = new QVBoxLayout(card);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(10);
    const char* texts[] = {"Log in to an X11 session, or start Corvane under XWayland.",
                           "Use a window manager that supports EWMH (most desktops do).",
                           "Come back and click any session. That's it."};
    // The bound must match the number of texts: a fourth text needs it raised to 4. Index 0 is
    // drawn as step 1.
    for (int i = 0; i < 3; ++i) {
        auto* step = new QHBoxLayout;
        step->setSpacing(10);
        step->addWidget(new StepNumber(i + 1), 0, Qt::AlignTop);
        // Read as Latin-1, so the texts above must hold no character outside it.
        QLabel* text = plainLabel(QString::fromLatin1(texts[i]));
        text->setWordWrap(true);
        step->addWidget(text, 1);
        steps->addLayout(step);
    }
    column->addWidget(card);
    column->addWidget(secondaryText(
        QStringLiteral("Corvane uses this only to raise windows. It never clicks, types or moves "
                       "the pointer for you. Nothing breaks if you skip this."),
        TextStyle::caption()));
    // Takes up the spare height and so keeps the buttons at the bottom edge.
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(state_);
    buttons->addStretch(1);
    close_->setObjectName(QStringLiteral("accessibility-guide-close"));
    close_->setMinimumWidth(90);
    buttons->addWidget(close_);
    column->addLayout(buttons);

    connect(close_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a guide without a close handler ignores the
        // click.
        if (onClose_) onClose_();
    });
    // Sets the label and the button's caption before the first show, without waiting for the
    // timer's first tick.
    refresh();
}

void AccessibilityGuideView::refresh() {
    // A missing callback counts as no window control; the && keeps it from being called.
    trusted_ = isWindowControlAvailable_ && isWindowControlAvailable_();
    state_->setVisible(trusted_);
    // The caption follows the current answer in both directions: if window control goes away while
    // the guide is open, Done turns back into Not Now.
    close_->setText(trusted_ ? QStringLiteral("Done") : QStringLiteral("Not Now"));
    close_->setDefault(trusted_);
}

}  // namespace corvane
