/*
 * Turns one session snapshot into a scrolling page of freshly made widgets; the texts come from
 * the Facts functions and are laid out here. A snapshot enters through setSession, which refreshes
 * the cached summary text and then calls rebuild. Jumping and writing a summary end in setOutcome,
 * which rebuilds too. The card builders read session_, now_, summaryText_ and outcome_, and parent
 * their widgets to content_, so these have to be up to date before a builder runs. A rebuild
 * replaces the whole tree, so pointers to widgets inside the page must not be kept across one.
 */
#include "CorvanePro/MainWindow/SessionDetailView.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

#include "CorvaneKit/Format/Format.h"
#include "CorvanePro/Components/AgentGlyph.h"
#include "CorvanePro/Components/CardStyle.h"
#include "CorvanePro/Components/StatusBadge.h"
#include "CorvanePro/MainWindow/MarkdownView.h"
#include "CorvanePro/MainWindow/PageParts.h"
#include "CorvanePro/MainWindow/SessionDetailFacts.h"
#include "CorvanePro/MainWindow/TextLabels.h"
#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Services/Jump/DesktopLayer.h"
#include "CorvanePro/Services/Jump/FreedesktopFileManager.h"
#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"

namespace corvane {
namespace {

namespace Facts = SessionDetailFacts;

QString qt(const std::string& text) { return QString::fromStdString(text); }

// False for a missing path, an empty one and one with nothing on disk. The disk is asked on each
// call, so the answer holds only for the moment of the rebuild that asked.
bool exists(const std::optional<std::string>& path) {
    return path && !path->empty() && QFileInfo::exists(qt(*path));
}

// A card whose content is a vertical stack.
QVBoxLayout* card(QWidget* parent, int spacing, QWidget** frame) {
    // The card comes back through frame and its layout as the result, because callers need both:
    // the frame as parent for their labels, the layout to stack them in.
    auto* cardFrame = new CardFrame(parent);
    auto* layout = new QVBoxLayout(cardFrame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    *frame = cardFrame;
    return layout;
}

// A rounded button; the prominent one is filled with the accent colour.
QPushButton* actionButton(const QString& text, const QString& symbol, bool prominent,
                          QWidget* parent) {
    // The colours are read from the parent's palette now and written into the icon and the style
    // sheet as fixed values, so a later palette change reaches the button only when a rebuild
    // makes a new one.
    const QPalette& pal = parent->palette();
    const QColor accent = Palette::accent(pal);
    const QColor foreground = prominent ? QColor(Qt::white) : Palette::primary(pal);
    auto* button = new QPushButton(text, parent);
    button->setIcon(
        QIcon(Icons::pixmap(symbol, QSize(14, 14), foreground, parent->devicePixelRatioF())));
    button->setCursor(Qt::PointingHandCursor);
    const QColor fill = prominent ? accent : pal.color(QPalette::Button);
    const QColor border = prominent ? accent : Palette::separator(pal);
    // HexArgb keeps the alpha channel, which the default name() would drop from a translucent
    // palette colour. The pressed fill is the normal one with its brightness divided by 1.15.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 6px; padding: 4px 12px; }"
                       " QPushButton:pressed { background: %4; }")
            .arg(fill.name(QColor::HexArgb), foreground.name(QColor::HexArgb),
                 border.name(QColor::HexArgb), fill.darker(115).name(QColor::HexArgb)));
    return button;
}

}  // namespace

SessionDetailView::SessionDetailView(AppModel& model, SessionSnapshot session, Date now,
                                     std::shared_ptr<const FileManager> files, QWidget* parent)
    : QWidget(parent),
      model_(model),
      session_(std::move(session)),
      now_(now),
      files_(std::move(files)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("session-detail"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is what makes the long labels wrap. With the
    // horizontal bar off, text that did not wrap would be cut at the edge.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll_);
    // Loading comes before the first rebuild because summaryCard shows whatever summaryText_ holds
    // at that time.
    loadSummary();
    rebuild();
}

void SessionDetailView::setSession(SessionSnapshot session, Date now) {
    // The ids are compared before session_ is overwritten. The same session with the same content
    // and the same time returns early; a changed time alone still rebuilds, since facts takes now_
    // as input.
    const bool another = session.id != session_.id;
    if (!another && session == session_ && now == now_) return;
    session_ = std::move(session);
    now_ = now;
    // The outcome line belongs to the session it was made for: it survives refreshes of that
    // session and goes when another one is shown.
    if (another) outcome_.reset();
    loadSummary();
    rebuild();
}

void SessionDetailView::loadSummary() {
    // The key joins id and path, so the file is read again only when one of them changes, not on
    // each refresh. A session "a" without a path gives "a|", which differs from the initially
    // empty summaryKey_, so the first call always loads. New content under an unchanged path is
    // not noticed here; writeSummary therefore reads the file itself.
    const QString key = qt(session_.id) + u'|' + qt(session_.summaryPath.value_or(""));
    if (key == summaryKey_) return;
    summaryKey_ = key;
    summaryText_ = session_.summaryPath ? Facts::readUtf8(qt(*session_.summaryPath)) : std::nullopt;
}

void SessionDetailView::setOutcome(std::optional<QString> text) {
    outcome_ = std::move(text);
    rebuild();
}

void SessionDetailView::jump() {
    // The id is copied because session_ may have been replaced by the time the answer comes, and
    // the QPointer turns null if the view is destroyed first. Without the two checks the callback
    // could use a dead object or show one session's outcome under another.
    const std::string id = session_.id;
    QPointer<SessionDetailView> self(this);
    model_.jump(session_, [self, id](const JumpOutcome& outcome) {
        // An answer for a session no longer shown is dropped.
        if (self && self->session_.id == id) self->setOutcome(outcome.message());
    });
}

void SessionDetailView::writeSummary() {
    try {
        const std::filesystem::path path = model_.writeSummary(session_);
        // The text is read back before setOutcome, since that call rebuilds the page and would
        // otherwise draw the previous summary. loadSummary would not help here: after a rewrite
        // its key is the same as before. If the model throws, summaryText_ keeps its old value and
        // only the outcome line changes.
        summaryText_ = Facts::readUtf8(QString::fromStdString(path.string()));
        setOutcome(Facts::savedText(path.string()));
    } catch (const std::exception& error) {
        setOutcome(Facts::writeFailedText(QString::fromLocal8Bit(error.what())));
    }
}

void SessionDetailView::openSummary() {
    if (session_.summaryPath)
        QDesktopServices::openUrl(QUrl::fromLocalFile(qt(*session_.summaryPath)));
}

void SessionDetailView::reveal(const std::optional<std::string>& path) {
    if (!path || path->empty()) return;
    // The injected manager wins; the desktop's own one is created only when none was given. Both
    // the manager and the path are captured by value, so the pool thread never touches this view
    // and the shared pointer keeps the manager alive even if the view is destroyed meanwhile.
    std::shared_ptr<const FileManager> files = files_;
    if (!files) files = FreedesktopFileManager::forThisDesktop();
    const QString item = qt(*path);
    // The file manager's D-Bus call may block for two seconds.
    QThreadPool::globalInstance()->start([files, item] { files->reveal(item); });
}

void SessionDetailView::revealLog() { reveal(session_.sourcePath); }
void SessionDetailView::revealProject() { reveal(session_.projectPath); }

void SessionDetailView::rebuild() {
    // The position is read while the old content is still in place, because taking the widget out
    // resets the scroll range and with it the value.
    const int scrolled = scroll_->verticalScrollBar()->value();
    auto* content = new QWidget(scroll_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);
    // Taken out rather than replaced: the button that asked for this may still be on the stack.
    QWidget* old = scroll_->takeWidget();
    // Must be set before the builders below run, as each of them uses content_ as the parent of
    // its top widget.
    content_ = content;
    column->addWidget(header());
    column->addWidget(actions());
    column->addWidget(factsCard());
    column->addWidget(tokensCard());
    if (!session_.filesChanged.empty()) column->addWidget(filesCard());
    column->addWidget(summaryCard());
    if (!Facts::messages(session_).empty()) column->addWidget(messagesCard());
    column->addStretch(1);
    scroll_->setWidget(content);
    // takeWidget handed ownership to this method, so the old page has to be deleted here;
    // deleteLater waits until control is back in the event loop.
    if (old) old->deleteLater();
    // setValue clamps to the range of the new content, so a page that became shorter ends at its
    // bottom instead of beyond it.
    scroll_->verticalScrollBar()->setValue(scrolled);
}

QWidget* SessionDetailView::header() {
    auto* row = new QWidget(content_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* glyph = new AgentGlyph(session_.agent, 40, row);
    glyph->setFixedSize(40, 40);
    line->addWidget(glyph, 0, Qt::AlignTop);
    auto* who = new QVBoxLayout;
    who->setSpacing(4);
    QLabel* project = TextLabels::plain(qt(session_.projectName),
                                        TextStyle::title2().weighted(QFont::DemiBold), row);
    who->addWidget(project);
    QLabel* title = TextLabels::plain(qt(session_.title), TextStyle::callout(), row);
    title->setWordWrap(true);
    // Room for two lines plus two spare pixels: a line height of 15.5 gives ceil(31) + 2 = 33. A
    // longer title is cut off there without an ellipsis.
    title->setMaximumHeight(static_cast<int>(std::ceil(TextStyle::callout().lineHeight() * 2)) + 2);
    TextLabels::setColor(title, Palette::secondary(palette()));
    who->addWidget(title);
    StatusBadge::Props badge{
        session_.status,
        session_.statusDetail ? std::optional(qt(*session_.statusDetail)) : std::nullopt, false,
        false};
    who->addWidget(new StatusBadge(badge, row), 0, Qt::AlignLeft);
    // The stretch of 1 gives this column all spare width, which keeps the cost column at the right
    // edge and lets the title wrap as late as possible.
    line->addLayout(who, 1);
    auto* costs = new QVBoxLayout;
    costs->setSpacing(2);
    QLabel* cost = TextLabels::plain(qt(Format::cost(session_.cost)),
                                     TextStyle{22, QFont::DemiBold, true, true}, row);
    cost->setAlignment(Qt::AlignRight);
    costs->addWidget(cost);
    QLabel* caption = TextLabels::plain(Facts::costCaption(session_), TextStyle::caption(), row);
    caption->setAlignment(Qt::AlignRight);
    TextLabels::setColor(caption, Palette::secondary(palette()));
    costs->addWidget(caption);
    costs->addStretch(1);
    line->addLayout(costs);
    return row;
}

QWidget* SessionDetailView::actions() {
    auto* holder = new QWidget(content_);
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    QPushButton* jumpButton = actionButton(QStringLiteral("Jump to Session"),
                                           QStringLiteral("arrow.up.forward.app"), true, holder);
    jumpButton->setObjectName(QStringLiteral("jump-to-session"));
    connect(jumpButton, &QPushButton::clicked, this, &SessionDetailView::jump);
    buttons->addWidget(jumpButton);

    // Tested once so that the button and the menu agree. With a file on disk the button opens it
    // and rewriting moves into the menu; without one the button writes it and the menu has no such
    // entry.
    const bool hasSummary = exists(session_.summaryPath);
    const QColor iconColor = Palette::primary(palette());
    QPushButton* summary = hasSummary
                               ? actionButton(QStringLiteral("Open Summary"),
                                              QStringLiteral("doc.text"), false, holder)
                               : actionButton(QStringLiteral("Write Summary"),
                                              QStringLiteral("square.and.pencil"), false, holder);
    summary->setObjectName(QStringLiteral("summary-action"));
    connect(summary, &QPushButton::clicked, this,
            hasSummary ? &SessionDetailView::openSummary : &SessionDetailView::writeSummary);
    buttons->addWidget(summary);

    auto* more = PageParts::symbolButton(QStringLiteral("ellipsis"), 16, iconColor,
                                         QStringLiteral("More actions"), holder);
    more->setObjectName(QStringLiteral("more-actions"));
    // Parented to the button, so the menu goes away with the page on the next rebuild. Its entries
    // call methods of this view, which outlives the page.
    auto* menu = new QMenu(more);
    if (hasSummary)
        menu->addAction(QStringLiteral("Rewrite Summary"), this, &SessionDetailView::writeSummary);
    menu->addAction(QStringLiteral("Show Log in the File Manager"), this,
                    &SessionDetailView::revealLog);
    if (exists(session_.projectPath))
        menu->addAction(QStringLiteral("Show Project in the File Manager"), this,
                        &SessionDetailView::revealProject);
    more->setMenu(menu);
    // A plain click opens the menu, as the button has no action of its own; the style sheet below
    // hides the arrow Qt would draw over the symbol.
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    buttons->addWidget(more);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    // Absent until a jump or a summary action has reported something, so the line takes no space
    // before that.
    if (outcome_) {
        QLabel* line = TextLabels::plain(*outcome_, TextStyle::caption(), holder);
        line->setObjectName(QStringLiteral("outcome"));
        line->setWordWrap(true);
        TextLabels::setColor(line, Palette::secondary(palette()));
        stack->addWidget(line);
    }
    return holder;
}

QWidget* SessionDetailView::factsCard() {
    auto* frame = new CardFrame(content_);
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    int row = 0;
    for (const auto& fact : Facts::facts(session_, now_)) {
        QLabel* label = TextLabels::plain(fact.label, TextStyle::callout(), frame);
        TextLabels::setColor(label, Palette::secondary(palette()));
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        QLabel* value = TextLabels::plain(fact.value, TextStyle::callout(), frame);
        value->setWordWrap(true);
        value->setMaximumHeight(static_cast<int>(std::ceil(TextStyle::callout().lineHeight() * 2)) +
                                2);
        TextLabels::makeSelectable(value);
        grid->addWidget(label, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
    }
    // The value column takes the remaining width; the label column stays as wide as its longest
    // label, which lines up the right-aligned labels.
    grid->setColumnStretch(1, 1);
    return frame;
}

QWidget* SessionDetailView::tokensCard() {
    QWidget* frame = nullptr;
    QVBoxLayout* stack = card(content_, 10, &frame);
    stack->addWidget(TextLabels::plain(QStringLiteral("Tokens"), TextStyle::headline(), frame));
    auto* figures = new QHBoxLayout;
    figures->setSpacing(18);
    for (const auto& figure : Facts::tokenFigures(session_)) {
        auto* pair = new QVBoxLayout;
        pair->setSpacing(2);
        QLabel* label = TextLabels::plain(figure.label, TextStyle::caption(), frame);
        TextLabels::setColor(label, Palette::secondary(palette()));
        pair->addWidget(label);
        // The total is recognised by its label alone, so this text must stay equal to the one
        // tokenFigures uses, or the total loses its bold weight.
        const bool total = figure.label == u"Total";
        pair->addWidget(TextLabels::plain(
            qt(Format::tokens(figure.count)),
            TextStyle{15, total ? QFont::Bold : QFont::Medium, true, true}, frame));
        figures->addLayout(pair);
    }
    figures->addStretch(1);
    stack->addLayout(figures);
    const auto models = Facts::modelCosts(session_);
    const auto warning = Facts::unpricedWarning(session_);
    // Either part can appear alone: the costs may be left out as redundant, and the warning is
    // there only for unpriced models. The divider is drawn only if something follows it.
    if (!models.empty() || warning) {
        stack->addWidget(PageParts::divider(frame));
        for (const auto& model : models) {
            auto* line = new QHBoxLayout;
            line->addWidget(TextLabels::plain(model.name, TextStyle::callout(), frame));
            line->addStretch(1);
            line->addWidget(TextLabels::plain(qt(Format::cost(model.cost)),
                                              TextStyle::callout().withMonospacedDigits(), frame));
            stack->addLayout(line);
        }
        if (warning) {
            const QColor waiting = *Palette::named(u"WaitingColor");
            auto* line = new QHBoxLayout;
            line->setSpacing(6);
            line->addWidget(
                PageParts::symbol(QStringLiteral("exclamationmark.triangle"), 12, waiting, frame));
            QLabel* text = TextLabels::plain(*warning, TextStyle::caption(), frame);
            text->setWordWrap(true);
            TextLabels::setColor(text, waiting);
            line->addWidget(text, 1);
            stack->addLayout(line);
        }
    }
    return frame;
}

QWidget* SessionDetailView::filesCard() {
    QWidget* frame = nullptr;
    QVBoxLayout* stack = card(content_, 6, &frame);
    // The headline counts all changed files while the rows stop at filesShown: with 40 files it
    // says 40, 25 rows follow, and the closing line stands for the other 15.
    stack->addWidget(
        TextLabels::plain(QStringLiteral("Files changed (%1)").arg(session_.filesChanged.size()),
                          TextStyle::headline(), frame));
    const TextStyle mono{12, QFont::Normal};
    QFont monoFont = mono.font();
    monoFont.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    for (const auto& file : Facts::fileRows(session_)) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        QLabel* kind =
            PageParts::symbol(Facts::fileKindSymbol(file.kind), 13,
                              *Palette::named(Facts::fileKindColorName(file.kind)), frame);
        kind->setToolTip(Facts::fileKindHelp(file.kind));
        line->addWidget(kind);
        auto* path = new QLabel(frame);
        path->setTextFormat(Qt::PlainText);
        path->setFont(monoFont);
        // Measured with the same font the label uses, otherwise the 320 pixel limit would not fit
        // the drawn text. Eliding in the middle keeps the start of the path and the file name
        // readable.
        path->setText(QFontMetrics(monoFont).elidedText(file.path, Qt::ElideMiddle, 320));
        line->addWidget(path, 1);
        if (!file.edits.isEmpty()) {
            QLabel* edits = TextLabels::plain(file.edits, TextStyle::caption(), frame);
            TextLabels::setColor(edits, Palette::secondary(palette()));
            line->addWidget(edits);
        }
        stack->addLayout(line);
    }
    if (const auto more = Facts::moreFilesText(session_)) {
        QLabel* text = TextLabels::plain(*more, TextStyle::caption(), frame);
        TextLabels::setColor(text, Palette::secondary(palette()));
        stack->addWidget(text);
    }
    return frame;
}

QWidget* SessionDetailView::summaryCard() {
    QWidget* frame = nullptr;
    QVBoxLayout* stack = card(content_, 8, &frame);
    stack->addWidget(TextLabels::plain(QStringLiteral("Summary"), TextStyle::headline(), frame));
    // Tests whether a text is present, not whether it has content: an empty but readable file gets
    // an empty Markdown view, and the placeholder stands for a file that is absent or could not be
    // read.
    if (summaryText_) {
        stack->addWidget(new MarkdownView(*summaryText_, frame));
    } else {
        QLabel* text =
            TextLabels::plain(Facts::summaryPlaceholder(session_), TextStyle::callout(), frame);
        text->setWordWrap(true);
        TextLabels::setColor(text, Palette::secondary(palette()));
        stack->addWidget(text);
    }
    return frame;
}

QWidget* SessionDetailView::messagesCard() {
    QWidget* frame = nullptr;
    QVBoxLayout* stack = card(content_, 10, &frame);
    frame->setObjectName(QStringLiteral("messages"));
    for (const auto& message : Facts::messages(session_)) {
        auto* block = new QVBoxLayout;
        block->setSpacing(4);
        QLabel* title =
            TextLabels::plain(message.title, TextStyle::caption().weighted(QFont::DemiBold), frame);
        TextLabels::setColor(title, Palette::secondary(palette()));
        block->addWidget(title);
        auto* quote = new QHBoxLayout;
        quote->setSpacing(8);
        // Only the bar carries the error colour, at half opacity; the quoted text keeps the normal
        // colour.
        const QColor color =
            message.isError ? *Palette::named(u"ErroredColor") : Palette::secondary(palette());
        quote->addWidget(PageParts::quoteBar(Palette::withOpacity(color, 0.5), frame));
        QLabel* text = TextLabels::plain(message.text, TextStyle::callout(), frame);
        text->setWordWrap(true);
        TextLabels::makeSelectable(text);
        quote->addWidget(text, 1);
        block->addLayout(quote);
        stack->addLayout(block);
    }
    return frame;
}

}  // namespace corvane
