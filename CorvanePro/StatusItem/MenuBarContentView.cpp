/*
 * Builds a fixed-width column of mostly self-painted widgets and fills them from the model. Every
 * update goes through refresh(): the constructor calls it once, and model signals, the mute button
 * and the once-a-second helper call it again. It takes the time once into now_, which serves the
 * cost, the session list and the mute state alike. Clicks either act on the model or leave through
 * the callbacks, where an unset one is skipped. The list is rebuilt when the model hands out a
 * different vector; otherwise its rows just get the new time.
 */
#include "CorvanePro/StatusItem/MenuBarContentView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "CorvaneKit/Format/Format.h"
#include "CorvanePro/Components/EmptyStateView.h"
#include "CorvanePro/Components/SecondsWhileShown.h"
#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Services/HotKeyService.h"
#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Style/Typography.h"

namespace corvane {
namespace {

const SessionRowList::Metrics listMetrics{.style = SessionRow::Style::standard,
                                          .look = RowButton::Look::menuRow(),
                                          .rowHeight = MenuBarContentView::rowHeight,
                                          .rowSpacing = 2,
                                          .inset = 6,
                                          .padding = 6,
                                          .maxVisibleRows = 7};

const TextStyle costStyle{15, QFont::DemiBold, true, true};
const TextStyle footerStyle{12, QFont::Normal};

// A one-point rule in the separator colour.
class Divider : public QWidget {
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Palette::separator(palette()));
    }
};

}  // namespace

// "Corvane" over the counts, today's cost over "today".
class MenuBarContentView::Header : public QWidget {
public:
    // 12 of padding above and below 36 of text, 60 in all.
    Header() { setFixedHeight(12 + 36 + 12); }
    void set(QString counts, QString cost) {
        counts_ = std::move(counts);
        cost_ = std::move(cost);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF inner = QRectF(rect()).adjusted(12, 12, -12, -12);
        const TextStyle headline = TextStyle::headline();
        const TextStyle caption = TextStyle::caption();
        // Centres two lines and the gap of 2 between them. With line heights of 18 and 14 the
        // block is 34 high, so around the middle at 30 it starts at 13.
        const double top =
            inner.center().y() - (headline.lineHeight() + 2 + caption.lineHeight()) / 2;
        headline.draw(painter, QRectF(inner.left(), top, inner.width() / 2, headline.lineHeight()),
                      Qt::AlignLeft, QStringLiteral("Corvane"), Palette::primary(palette()));
        // Texts on the left are limited to a part of the inner width of 356: 178 for the name and
        // 213.6 for the counts. The right-aligned ones may use all of it.
        caption.draw(painter,
                     QRectF(inner.left(), top + headline.lineHeight() + 2, inner.width() * 0.6,
                            caption.lineHeight()),
                     Qt::AlignLeft, counts_, Palette::secondary(palette()));
        const double costTop =
            inner.center().y() - (costStyle.lineHeight() + 2 + caption.lineHeight()) / 2;
        costStyle.draw(painter,
                       QRectF(inner.left(), costTop, inner.width(), costStyle.lineHeight()),
                       Qt::AlignRight, cost_, Palette::primary(palette()));
        caption.draw(painter,
                     QRectF(inner.left(), costTop + costStyle.lineHeight() + 2, inner.width(),
                            caption.lineHeight()),
                     Qt::AlignRight, QStringLiteral("today"), Palette::secondary(palette()));
    }

private:
    QString counts_;
    QString cost_;
};

// A linear bar with its caption.
class MenuBarContentView::Progress : public QWidget {
public:
    // Padding 12, bar 4, gap 6, caption 13, padding 12: 47 in all.
    Progress() { setFixedHeight(12 + 4 + 6 + 13 + 12); }
    void set(double fraction) {
        // Keeps the filled part inside the track when the fraction lies outside 0 to 1.
        fraction_ = std::clamp(fraction, 0.0, 1.0);
        update();
    }
    double fraction() const { return fraction_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF inner = QRectF(rect()).adjusted(12, 12, -12, -12);
        const TextStyle caption = TextStyle::caption();
        caption.draw(painter, QRectF(inner.left(), inner.top(), inner.width(), 13), Qt::AlignLeft,
                     QStringLiteral("Reading session history…"), Palette::primary(palette()));
        // The inner area runs from 12 to 35, so the caption takes 12 to 25 and the bar 31 to 35.
        const QRectF track(inner.left(), inner.bottom() - 4, inner.width(), 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::withOpacity(Palette::primary(palette()), 0.14));
        painter.drawRoundedRect(track, 2, 2);
        painter.setBrush(Palette::accent(palette()));
        // The fill shares the track's left edge: a fraction of 0.5 covers 178 of 356.
        painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * fraction_, 4)), 2,
                                2);
    }

private:
    double fraction_ = 0;
};

// A borderless footer button: a symbol, with a title when it has one.
class MenuBarContentView::FooterButton : public QAbstractButton {
public:
    FooterButton(const QString& name, QString symbol, QString title, const QString& help)
        : symbol_(std::move(symbol)) {
        // The object name is the key by which footerButton() finds the button.
        setObjectName(name);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        set(symbol_, std::move(title), help);
    }
    void set(QString symbol, QString title, const QString& help) {
        symbol_ = std::move(symbol);
        setText(std::move(title));
        setToolTip(help);
        // A button without a title still needs a name for assistive tools, so its help text stands
        // in.
        setAccessibleName(text().isEmpty() ? help : text());
        // The size hint depends on the title, so the layout has to measure again when "Mute 1
        // hour" becomes "Unmute".
        updateGeometry();
        update();
    }
    const QString& symbol() const { return symbol_; }
    QSize sizeHint() const override {
        // A symbol of 13 between paddings of 12 gives 37. A title adds a gap of 5 and its own
        // width: 60.2 makes 102.2, rounded up to 103 so that the text is not cut.
        double width = 12 + 13 + 12;
        if (!text().isEmpty()) width += 5 + footerStyle.width(text());
        return {static_cast<int>(std::ceil(width)), 8 + 16 + 8};
    }

protected:
    void enterEvent(QEnterEvent* event) override {
        QAbstractButton::enterEvent(event);
        hovering_ = true;
        update();
    }
    void leaveEvent(QEvent* event) override {
        QAbstractButton::leaveEvent(event);
        hovering_ = false;
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Pressed is tested before hovering, since a pressed button is usually hovered too: 0.6
        // while down, 1.0 under the pointer, 0.82 at rest.
        const QColor color = Palette::withOpacity(Palette::primary(palette()), isDown()    ? 0.6
                                                                               : hovering_ ? 1.0
                                                                                           : 0.82);
        const QRectF inner = QRectF(rect()).adjusted(12, 8, -12, -8);
        // 6.5 is half the symbol's side, which centres it vertically.
        Icons::paint(painter, QRectF(inner.left(), inner.center().y() - 6.5, 13, 13), symbol_,
                     color);
        if (!text().isEmpty())
            footerStyle.draw(painter, inner.adjusted(13 + 5, 0, 0, 0), Qt::AlignLeft, text(),
                             color);
    }

private:
    QString symbol_;
    bool hovering_ = false;
};

// The child widgets start without a parent and are adopted when the layouts take them in. The mute
// button starts blank and the toggle untitled; the refresh at the end fills both, so the view is
// complete before it is first shown.
MenuBarContentView::MenuBarContentView(AppModel& model, Callbacks callbacks,
                                       std::optional<Date> fixedNow, QWidget* parent)
    : QWidget(parent),
      model_(model),
      callbacks_(std::move(callbacks)),
      fixedNow_(fixedNow),
      header_(new Header),
      progress_(new Progress),
      list_(new SessionRowList(listMetrics,
                               [this](const SessionSnapshot& session) {
                                   if (callbacks_.onSelect) callbacks_.onSelect(session);
                               })),
      empty_(new EmptyStateView(
          QStringLiteral("moon.zzz"), QStringLiteral("No agents running"),
          QStringLiteral(
              "Start Claude Code, Codex or Gemini in a terminal and it shows up here."))),
      mute_(new FooterButton(QStringLiteral("status-popup-mute"), {}, {}, {})),
      toggle_(new FooterButton(
          QStringLiteral("status-popup-marlet"), QStringLiteral("capsule.tophalf.filled"), {},
          QStringLiteral("Show or hide the marlet (%1)").arg(HotKeyService::panelHotKeyText))) {
    setFixedWidth(width);
    setObjectName(QStringLiteral("status-popup"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    column->addWidget(new Divider);
    column->addWidget(progress_);
    column->addWidget(list_);
    empty_->setFixedHeight(emptyHeight);
    column->addWidget(empty_);
    column->addWidget(new Divider);

    // Has no parent yet: adding it to the column below hands its buttons to this view.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(6);
    auto* openApp =
        new FooterButton(QStringLiteral("status-popup-open-app"), QStringLiteral("macwindow"), {},
                         QStringLiteral("Open Corvane Pro"));
    auto* settings = new FooterButton(QStringLiteral("status-popup-settings"),
                                      QStringLiteral("gearshape"), {}, QStringLiteral("Settings"));
    auto* quit = new FooterButton(QStringLiteral("status-popup-quit"), QStringLiteral("power"), {},
                                  QStringLiteral("Quit Corvane Pro"));
    for (QWidget* button : {static_cast<QWidget*>(mute_), static_cast<QWidget*>(toggle_)})
        footer->addWidget(button);
    // The stretch pushes the next three buttons to the right edge.
    footer->addStretch(1);
    for (QWidget* button : {static_cast<QWidget*>(openApp), static_cast<QWidget*>(settings),
                            static_cast<QWidget*>(quit)})
        footer->addWidget(button);
    column->addLayout(footer);

    connect(mute_, &QAbstractButton::clicked, this, [this] {
        // Decided at the same time as the label shown.
        if (model_.isMuted(now_)) {
            model_.unmute();
        } else {
            model_.muteForOneHour();
        }
        // Renews now_ and the label at once, so a second click decides by the new state.
        refresh();
    });
    connect(toggle_, &QAbstractButton::clicked, this, [this] {
        if (callbacks_.onToggleMarlet) callbacks_.onToggleMarlet();
    });
    connect(openApp, &QAbstractButton::clicked, this, [this] {
        if (callbacks_.onOpenMainWindow) callbacks_.onOpenMainWindow();
    });
    connect(settings, &QAbstractButton::clicked, this, [this] {
        if (callbacks_.onOpenSettings) callbacks_.onOpenSettings();
    });
    // Quitting goes straight to the application, without a callback.
    connect(quit, &QAbstractButton::clicked, this, [] { QCoreApplication::quit(); });

    new SecondsWhileShown(*this, [this] { refresh(); });
    // With this view as context, the connections end with it even if the model lives on.
    connect(&model_, &AppModel::sessionsChanged, this, [this] { refresh(); });
    connect(&model_, &AppModel::progressChanged, this, [this] { refresh(); });
    connect(&model_.settings(), &AppSettings::mutedUntilChanged, this, [this] { refresh(); });
    refresh();
}

// A fixed time replaces the model's clock everywhere in the view, so the same model state gives
// the same content.
Date MenuBarContentView::now() const { return fixedNow_ ? *fixedNow_ : model_.clock().now(); }

QString MenuBarContentView::countsText(std::int64_t working, std::int64_t waiting) {
    // One count may still be zero in the long form: 2 and 0 give "2 working · 0 waiting".
    if (working + waiting <= 0) return QStringLiteral("No agents running");
    return QStringLiteral("%1 working · %2 waiting").arg(working).arg(waiting);
}

// Three sessions give 3 × 48 + 2 × 2 + 2 × 6 = 160. Seven give 336 + 12 + 12 = 360, which is also
// the height for more.
int MenuBarContentView::listHeight(int sessions) { return listMetrics.visibleHeight(sessions); }

MenuBarContentView::MuteButton MenuBarContentView::muteButton(bool muted) {
    if (muted)
        return {QStringLiteral("Unmute"), QStringLiteral("bell.slash.fill"),
                QStringLiteral("Notifications are muted. Click to turn them back on.")};
    return {QStringLiteral("Mute 1 hour"), QStringLiteral("bell"),
            QStringLiteral("Pause notifications for one hour")};
}

QString MenuBarContentView::toggleTitle(bool marletVisible) {
    return marletVisible ? QStringLiteral("Hide marlet") : QStringLiteral("Show marlet");
}

std::optional<double> MenuBarContentView::progressFraction() const {
    // isHidden() reports the bar's own state, as set by refresh(). isVisible() would also be false
    // whenever the popup itself is closed.
    if (progress_->isHidden()) return std::nullopt;
    return progress_->fraction();
}

QAbstractButton* MenuBarContentView::footerButton(const QString& name) const {
    // Searches nested children too, and answers null for an unknown name.
    return findChild<QAbstractButton*>(name);
}

void MenuBarContentView::refresh() {
    // Must come first: all that follows, and the next mute click, relies on this one reading of
    // the time.
    now_ = now();
    header_->set(countsText(model_.workingCount(), model_.waitingCount()),
                 QString::fromStdString(Format::cost(model_.cost(now_))));
    const auto& progress = model_.progress();
    progress_->setVisible(!progress.isComplete);
    progress_->set(progress.fraction());

    const auto displayed = model_.displayedSessions(now_);
    // Compares pointers, not contents. Because shown_ keeps the old vector alive, a new one cannot
    // turn up at the same address and pass for it.
    if (displayed == shown_) {
        list_->setNow(now_);
    } else {
        shown_ = displayed;
        list_->setSessions(*shown_, now_);
    }
    // Read after the list was updated, so that the height and the empty state match the new rows.
    const int n = list_->rowCount();
    empty_->setVisible(n == 0);
    list_->setFixedHeight(listHeight(n));

    const MuteButton mute = muteButton(model_.isMuted(now_));
    mute_->set(mute.symbol, mute.title, mute.help);
    // Just the title varies here; the symbol and the help text are handed back unchanged.
    toggle_->set(toggle_->symbol(),
                 toggleTitle(callbacks_.isMarletVisible && callbacks_.isMarletVisible()),
                 toggle_->toolTip());
    // Comes last, because the parts shown or hidden and the list's height decide the size.
    adjustSize();
}

}  // namespace corvane
