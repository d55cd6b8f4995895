/*
 * Arranges and paints the expanded panel. setInputs takes a session list and a time, and bands()
 * turns the number of sessions, the indexing state and the panel geometry into rectangles stacked
 * from top to bottom. placeChildren and paintEvent both work from those rectangles, which keeps
 * the child widgets level with the painted text. The three header buttons and the session list are
 * child widgets, while the rest is painted here on no background of its own. Whether notifications
 * are muted is judged against the time last handed in, so the mute notice moves on only when
 * setInputs is called again.
 */
#include "CorvanePro/Marlet/MarletExpandedView.h"

#include <QDateTime>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "CorvaneKit/Format/Format.h"
#include "CorvanePro/Marlet/MarletIconButton.h"
#include "CorvanePro/Marlet/MarletState.h"
#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Services/HotKeyService.h"
#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Style/Typography.h"
#include "CorvanePro/Support/DisplayTime.h"

namespace corvane {
namespace {

// The gap between header buttons; with buttonWidth it gives the step of 28 from one button to the
// next.
constexpr int buttonSpacing = 4;
// Has to equal the width in MarletIconButton::sizeHint, to which the buttons are fixed, or the row
// would overlap or spread.
constexpr double buttonWidth = 24;
// The subtitle, progress and footer bands' padding on both sides.
constexpr double bandPadding = 18;

// These styles also measure text: paintEvent places neighbouring items by their width() and
// lineHeight(), so a new size here moves more than its own text.
const TextStyle titleStyle{12, QFont::DemiBold};
const TextStyle countsStyle{11, QFont::Medium};
const TextStyle mutedStyle{10, QFont::Normal};
const TextStyle todayStyle{11, QFont::DemiBold, true, true};
const TextStyle progressStyle{11, QFont::Normal};
const TextStyle emptyTitleStyle{12, QFont::DemiBold};
const TextStyle emptyMessageStyle{11, QFont::Normal};
const TextStyle footerStyle{10.5, QFont::Normal};

}  // namespace

// The bands' rectangles, top to bottom, in the view's coordinates.
struct MarletExpandedView::Bands {
    // With a notch this is shorter than the space the header takes up; see bands().
    QRectF header;
    QRectF subtitle;
    std::optional<QRectF> progress;
    QRectF list;
    QRectF footer;
    // Applies to the header's glyph and buttons only; the subtitle, progress and footer use
    // bandPadding.
    double horizontalPadding = 16;
};

// The children are given this view as parent, so Qt deletes them with it. Their lambdas look into
// callbacks_ at the moment of the click and skip an empty callback. The mute button starts blank
// because its symbol, help and action depend on the mute state; updateMuteButton fills them in
// below.
MarletExpandedView::MarletExpandedView(AppModel& model, MarletState& state, Callbacks callbacks,
                                       QWidget* parent)
    : QWidget(parent),
      model_(model),
      state_(state),
      callbacks_(std::move(callbacks)),
      mute_(new MarletIconButton({}, {}, {}, this)),
      openApp_(new MarletIconButton(
          QStringLiteral("macwindow"), QStringLiteral("Open Corvane Pro"),
          [this] {
              if (callbacks_.onOpenApp) callbacks_.onOpenApp();
          },
          this)),
      settings_(new MarletIconButton(
          QStringLiteral("gearshape"), QStringLiteral("Settings"),
          [this] {
              if (callbacks_.onOpenSettings) callbacks_.onOpenSettings();
          },
          this)),
      list_(new SessionRowList(
          {.style = SessionRow::Style::marlet,
           .look = RowButton::Look::marletRow(),
           .rowHeight = static_cast<int>(MarletGeometry::rowHeight),
           .rowSpacing = static_cast<int>(MarletGeometry::rowSpacing),
           .inset = 8,
           .padding = 6,
           .maxVisibleRows = MarletGeometry::maxVisibleRows},
          [this](const SessionSnapshot& session) {
              if (callbacks_.onSelect) callbacks_.onSelect(session);
          },
          this)) {
    setObjectName(QStringLiteral("marlet-expanded"));
    setAccessibleName(QStringLiteral("Corvane"));
    mute_->setObjectName(QStringLiteral("marlet-mute"));
    updateMuteButton();
}

// The list must not be null, since its size is read here and on each layout. Comparing pointers is
// enough to spot a new list because the vector is const: a change of content has to arrive as
// another vector.
void MarletExpandedView::setInputs(std::shared_ptr<const std::vector<SessionSnapshot>> sessions,
                                   Date now) {
    now_ = now;
    if (sessions == sessions_) {
        list_->setNow(now_);
    } else {
        sessions_ = std::move(sessions);
        list_->setSessions(*sessions_, now_);
    }
    updateMuteButton();
    // Follows the new list because the height of the list band depends on the number of sessions.
    placeChildren();
    update();
}

QString MarletExpandedView::countsText(const std::vector<SessionSnapshot>& sessions) {
    const auto working = std::count_if(sessions.begin(), sessions.end(), [](const auto& s) {
        return s.status == SessionStatus::working;
    });
    const auto waiting = std::count_if(sessions.begin(), sessions.end(), [](const auto& s) {
        return s.status == SessionStatus::waiting;
    });
    // Sessions in any other state are not counted, so this text can stand above a list that still
    // has rows. One count above zero brings out both: two working and none waiting gives "2
    // working · 0 waiting".
    if (working == 0 && waiting == 0) return QStringLiteral("No agents running");
    return QStringLiteral("%1 working · %2 waiting").arg(working).arg(waiting);
}

QString MarletExpandedView::mutedText(Date mutedUntil) {
    const double ms = mutedUntil.secondsSince1970 * 1000.0;
    // Far outside any clock's range the time is left out rather than made up.
    if (!std::isfinite(ms) || std::fabs(ms) > 8.0e15) return QStringLiteral("Muted");
    return QStringLiteral("Muted until ") +
           DisplayTime::shortTime(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms)));
}

QString MarletExpandedView::todayText(double cost) {
    return QStringLiteral("Today ") + QString::fromStdString(Format::cost(cost));
}

QString MarletExpandedView::footerHint() {
    return QStringLiteral("Click a session to jump to it · %1 hides the marlet")
        .arg(HotKeyService::panelHotKeyText);
}

std::optional<QString> MarletExpandedView::mutedLabel() const {
    // The dereference below relies on isMuted being true only while an end time is set.
    if (!model_.isMuted(now_)) return std::nullopt;
    return mutedText(*model_.settings().mutedUntil());
}

// Takes the heights from the same expandedBands that expandedSize adds up, so the bands fill the
// panel's height exactly as long as both see the same session count and progress state.
MarletExpandedView::Bands MarletExpandedView::bands() const {
    const MarletGeometry& g = state_.geometry();
    const bool showsProgress = !model_.progress().isComplete;
    const MarletBands heights = g.expandedBands(static_cast<int>(sessions_->size()), showsProgress);
    Bands b;
    b.horizontalPadding = g.hasNotch ? 18 : 16;
    const double w = width();
    double y = 0;
    // With a notch the rectangle covers just the bar, so that the glyph and buttons are centred
    // beside the notch, while y still moves on by the full header height. A bar of 32 gives a
    // header from 0 to 32 and a subtitle starting at 38.
    b.header = QRectF(0, 0, w, g.hasNotch ? g.barHeight : heights.header);
    y += heights.header;
    b.subtitle = QRectF(0, y, w, heights.subtitle);
    y += heights.subtitle;
    if (showsProgress) b.progress = QRectF(0, y, w, heights.progress);
    // The height is 0 when no progress is shown, so the list moves up by itself: without a notch
    // it starts at 64.5, or at 98.5 during indexing.
    y += heights.progress;
    b.list = QRectF(0, y, w, heights.list);
    y += heights.list;
    b.footer = QRectF(0, y, w, heights.footer);
    return b;
}

void MarletExpandedView::placeChildren() {
    const Bands b = bands();
    const double pad = b.horizontalPadding;
    // 11 is half the button's fixed height of 22. A header 40 high has its middle at 20 and puts
    // the buttons at 9.
    const int buttonTop = static_cast<int>(std::lround(b.header.center().y() - 11));
    int x = static_cast<int>(std::lround(width() - pad - buttonWidth));
    // Runs from the right edge to the left, so settings ends up outermost and mute innermost. At a
    // width of 468 with a padding of 16 the buttons stand at 428, 400 and 372.
    for (MarletIconButton* button : {settings_, openApp_, mute_}) {
        button->move(x, buttonTop);
        x -= static_cast<int>(buttonWidth) + buttonSpacing;
    }

    // Widgets sit on whole pixels while the bands may not: a list band starting at 64.5 places the
    // widget at 65.
    list_->setGeometry(0, static_cast<int>(std::lround(b.list.top())), width(),
                       static_cast<int>(std::lround(b.list.height())));
}

// Symbol, help and action are swapped together so that a click does what the tooltip says. The
// actions only change the model; the button's look follows when the root view hears
// mutedUntilChanged and calls setInputs.
void MarletExpandedView::updateMuteButton() {
    if (model_.isMuted(now_)) {
        mute_->set(QStringLiteral("bell.slash.fill"),
                   QStringLiteral("Notifications muted. Click to unmute."),
                   [this] { model_.unmute(); });
    } else {
        mute_->set(QStringLiteral("bell"), QStringLiteral("Mute notifications for 1 hour"),
                   [this] { model_.muteForOneHour(); });
    }
}

void MarletExpandedView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The buttons hang from the right edge and the list spans the width, so both depend on the new
    // size.
    placeChildren();
}

void MarletExpandedView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Bands b = bands();
    const double pad = b.horizontalPadding;

    // Header: the product glyph and name.
    const QSizeF glyph(18, 11);
    const double headerMid = b.header.center().y();
    Icons::paint(painter,
                 QRectF(pad, headerMid - glyph.height() / 2, glyph.width(), glyph.height()),
                 Icons::productGlyph, Palette::white(1));
    titleStyle.draw(painter,
                    QRectF(pad + glyph.width() + 6, b.header.top(), 120, b.header.height()),
                    Qt::AlignLeft, QStringLiteral("Corvane"), Palette::white(1));

    // Subtitle: counts, the mute notice and today's cost over a hairline.
    const QRectF line(bandPadding, b.subtitle.top(), width() - 2 * bandPadding, 18);
    const QString counts = countsText(*sessions_);
    const double countsWidth = countsStyle.width(counts);
    countsStyle.draw(painter, QRectF(line.left(), line.top(), countsWidth, line.height()),
                     Qt::AlignLeft, counts, Palette::white(0.7));
    const QString today = todayText(model_.cost(now_));
    todayStyle.draw(painter, line, Qt::AlignRight, today, Palette::white(0.85));
    // The notice gets what is left between the counts and the cost, 10 away from each. At a width
    // of 468, with counts 120 wide and a cost 70 wide, the icon stands at 148, and the text starts
    // at 162 and may run 208, up to 370.
    if (const auto muted = mutedLabel()) {
        const double iconSide = 10;
        const double x = line.left() + countsWidth + 10;
        const QColor color = Palette::withOpacity(Palette::status(SessionStatus::waiting), 0.9);
        Icons::paint(painter, QRectF(x, line.center().y() - iconSide / 2, iconSide, iconSide),
                     QStringLiteral("bell.slash"), color);
        const double right = line.right() - todayStyle.width(today) - 10;
        mutedStyle.draw(painter,
                        QRectF(x + iconSide + 4, line.top(),
                               std::max(0.0, right - x - iconSide - 4), line.height()),
                        Qt::AlignLeft, *muted, color);
    }
    painter.fillRect(QRectF(12, b.subtitle.top() + 24, width() - 24, 0.5), Palette::white(0.08));

    // Progress of the first indexing.
    if (b.progress) {
        const auto& progress = model_.progress();
        const QString label = QStringLiteral("Reading session history…");
        // The label is measured first and the track takes the rest. At a width of 468 a label of
        // 150 leaves 468 - 36 - 150 - 8 = 274, of which half the progress fills 137.
        const double labelWidth = progressStyle.width(label);
        const double mid = b.progress->center().y();
        const QRectF track(bandPadding, mid - 2, width() - 2 * bandPadding - labelWidth - 8, 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::white(0.14));
        painter.drawRoundedRect(track, 2, 2);
        // Keeps the filled part inside the track if the fraction strays outside 0 to 1.
        const double fraction = std::clamp(progress.fraction(), 0.0, 1.0);
        painter.setBrush(Palette::white(0.7));
        painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * fraction, 4), 2,
                                2);
        progressStyle.draw(
            painter, QRectF(track.right() + 8, b.progress->top(), labelWidth, b.progress->height()),
            Qt::AlignLeft, label, Palette::white(0.6));
    }

    // The empty state in place of the list.
    if (sessions_->empty()) {
        const QRectF band = b.list.adjusted(24, 0, -24, 0);
        const double iconSide = 20;
        // The icon, both lines and the gaps are added up first so that the block as a whole is
        // centred in the band. The steps of y below repeat these terms, so a change to one belongs
        // in both.
        const double total =
            iconSide + 6 + emptyTitleStyle.lineHeight() + 6 + emptyMessageStyle.lineHeight();
        double y = band.center().y() - total / 2;
        Icons::paint(painter, QRectF(band.center().x() - iconSide / 2, y, iconSide, iconSide),
                     QStringLiteral("moon.zzz"), Palette::white(0.4));
        y += iconSide + 6;
        emptyTitleStyle.draw(
            painter, QRectF(band.left(), y, band.width(), emptyTitleStyle.lineHeight()),
            Qt::AlignHCenter, QStringLiteral("No agents running"), Palette::white(1));
        y += emptyTitleStyle.lineHeight() + 6;
        emptyMessageStyle.draw(
            painter, QRectF(band.left(), y, band.width(), emptyMessageStyle.lineHeight()),
            Qt::AlignHCenter,
            QStringLiteral("Start Claude Code, Codex or Gemini in a terminal and it appears here."),
            Palette::white(0.55));
    }

    // Footer: the last jump's result, else the hint.
    const QRectF footer = b.footer.adjusted(bandPadding, 0, -bandPadding, 0);
    // The root view repaints this widget on jumpMessageChanged, which is what swaps the hint and
    // the message.
    if (const auto& message = state_.jumpMessage()) {
        const double iconSide = 11;
        Icons::paint(painter,
                     QRectF(footer.left(), footer.center().y() - iconSide / 2, iconSide, iconSide),
                     QStringLiteral("arrow.up.forward.app"), Palette::white(0.75));
        footerStyle.draw(painter, footer.adjusted(iconSide + 5, 0, 0, 0), Qt::AlignLeft, *message,
                         Palette::white(0.75));
    } else {
        footerStyle.draw(painter, footer, Qt::AlignLeft, footerHint(), Palette::white(0.4));
    }
}

}  // namespace corvane
