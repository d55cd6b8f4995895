/*
 * Builds the three onboarding pages once and moves between them through step_, which showStep()
 * turns into the visible page, the dots and the footer buttons. The page builders store the labels
 * and buttons that refreshAgents() and refreshNotifications() later write to, so they must run
 * before either. Signals from the model and its settings lead to those two methods, which work out
 * their texts anew from the current state. On the last page advance() applies the login choice and
 * calls onFinish.
 */
#include "CorvanePro/Onboarding/OnboardingView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "CorvaneKit/Format/Format.h"
#include "CorvanePro/Components/AgentGlyph.h"
#include "CorvanePro/Components/CardStyle.h"
#include "CorvanePro/Model/SessionLists.h"
#include "CorvanePro/Services/HotKeyService.h"
#include "CorvanePro/Settings/FoldersSettingsView.h"
#include "CorvanePro/Settings/FormWidgets.h"
#include "CorvanePro/Style/AppIcon.h"
#include "CorvanePro/Style/Palette.h"

namespace corvane {
namespace {

constexpr TextStyle largeTitle{26, QFont::DemiBold};

// Opens the column with a stretch; each page builder closes it with another, and the two centre
// the content vertically. The bottom margin is 0 because the footer below brings its own.
QVBoxLayout* pageColumn(QWidget* page) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(40, 34, 40, 0);
    column->setSpacing(18);
    column->addStretch(1);
    return column;
}

// The fixed 460 fits the page: the window's 600 less 40 of margin on either side leaves 520.
QLabel* centredText(const QString& text) {
    QLabel* label = secondaryText(text, {13});
    label->setAlignment(Qt::AlignCenter);
    // Wrapped text under a centring layout needs its width fixed, or it shrinks to one word.
    label->setFixedWidth(460);
    return label;
}

// The hot key as a key cap.
class KeyCap : public QLabel {
public:
    explicit KeyCap(const QString& text) {
        // Keeps QLabel from reading the key's text as rich text markup.
        setTextFormat(Qt::PlainText);
        setText(text);
        QFont font = monospacedFont(13);
        font.setWeight(QFont::DemiBold);
        setFont(font);
        // The margins are part of the widget's rectangle, which paintEvent() fills, so they become
        // the cap's border around the text.
        setContentsMargins(8, 3, 8, 3);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::withOpacity(Palette::secondary(palette()), 0.15));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
        // QLabel opens its own painter on this widget, and Qt allows only one active painter per
        // device, so this one has to end first. The background is painted before the text for the
        // text to lie on top.
        painter.end();
        QLabel::paintEvent(event);
    }
};

}  // namespace

// The fixed size policy makes layouts keep to sizeHint(), which is computed from the count.
PageDots::PageDots(int count, QWidget* parent) : QWidget(parent), count_(count) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The index is not checked against the count: one outside the range leaves every dot short and
// pale.
void PageDots::setCurrent(int index) {
    current_ = index;
    update();
}

// One long dot of 18, the others 7 wide, with gaps of 6: three dots need 18 + 14 + 12 = 44 by 7.
// These numbers must stay equal to those in paintEvent().
QSize PageDots::sizeHint() const { return {18 + (count_ - 1) * 7 + (count_ - 1) * 6, 7}; }

void PageDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    double x = 0;
    // Centres the row when a layout makes the widget taller than the dots.
    const double y = (height() - 7) / 2.0;
    for (int i = 0; i < count_; ++i) {
        const double w = i == current_ ? 18 : 7;
        painter.setBrush(i == current_ ? Palette::accent(palette())
                                       : Palette::withOpacity(Palette::secondary(palette()), 0.3));
        painter.drawRoundedRect(QRectF(x, y, w, 7), 3.5, 3.5);
        // Each dot starts where the one before it ended plus the gap. With three dots and the
        // middle one current they start at 0, 13 and 37, and the last ends at 44, the width in
        // sizeHint().
        x += w + 6;
    }
}

// Scans the roots and sessions once per agent and keeps nothing between calls. The entries come
// out in allCases order, which refreshAgents() relies on to match them to the rows.
std::vector<OnboardingView::AgentEntry> OnboardingView::agentEntries(const AppModel& model) {
    const std::vector<WatchedRoot>& roots = watchedRoots(model);
    const AppModel::Snapshots& sessions = model.sessions();
    std::vector<AgentEntry> entries;
    for (const AgentKind agent : allCases<AgentKind>()) {
        AgentEntry entry{agent};
        entry.found = std::any_of(roots.begin(), roots.end(), [agent](const WatchedRoot& root) {
            return root.agent == agent && root.exists();
        });
        // Sub-agents counted in their parent are left out, so a session with two of them adds 1
        // here, not 3.
        entry.count = std::count_if(sessions.begin(), sessions.end(), [agent](const auto& s) {
            return s.agent == agent && SessionLists::isVisible(s);
        });
        entries.push_back(entry);
    }
    return entries;
}

// The order of the tests matters: a missing root wins over any count, and a count above 0 is shown
// even while indexing runs. A found agent with no sessions reads "Reading…" until indexing is
// complete and "0 sessions" afterwards.
QString OnboardingView::entryText(const AgentEntry& entry, bool indexingComplete) {
    if (!entry.found) return QStringLiteral("Not found");
    if (entry.count <= 0 && !indexingComplete) return QStringLiteral("Reading…");
    return QString::fromStdString(Format::grouped(entry.count)) +
           (entry.count == 1 ? QStringLiteral(" session") : QStringLiteral(" sessions"));
}

QString OnboardingView::waitingTitle(std::int64_t minutes) {
    // The first arg() fills %1 and the second %2: 1 gives "1 minute" with an empty suffix, 3 gives
    // "3 minutes".
    return QStringLiteral("A session has waited for you for %1 minute%2")
        .arg(minutes)
        .arg(minutes == 1 ? QString() : QStringLiteral("s"));
}

// The model is held by reference and must outlive the view. An empty loginItem is replaced by the
// current user's login item, so loginItem_ can be called without a check, whereas the other two
// callbacks may be empty and are tested before use.
OnboardingView::OnboardingView(
    AppModel& model,
    std::function<void(SettingsActions::PermissionCompletion)> requestNotifications,
    std::function<void()> onFinish, std::function<LaunchAtLogin()> loginItem, QWidget* parent)
    : QWidget(parent),
      model_(model),
      requestNotifications_(std::move(requestNotifications)),
      onFinish_(std::move(onFinish)),
      loginItem_(loginItem ? std::move(loginItem) : std::function<LaunchAtLogin()>([] {
          return LaunchAtLogin::forCurrentUser();
      })),
      pages_(new QStackedWidget),
      dots_(new PageDots(lastStep + 1)),
      back_(new QPushButton(QStringLiteral("Back"))),
      continue_(new QPushButton(QStringLiteral("Continue"))) {
    setObjectName(QStringLiteral("onboarding"));
    applyWindowLook(*this);
    setFixedSize(width, height);
    // Shown again after onboarding: start from the login item as it is, so clicking through
    // never brings back an entry the user removed.
    if (model_.settings().hasCompletedOnboarding())
        openAtLogin_ = loginItem_().status() == LaunchAtLogin::Status::enabled;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The order of these calls gives the pages their indexes 0 to 2, which step_ uses directly; a
    // page added or removed means changing lastStep too.
    pages_->addWidget(makeWelcomePage());
    pages_->addWidget(makeNotificationsPage());
    pages_->addWidget(makeMarletPage());
    column->addWidget(pages_, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 20, 20, 20);
    footer->addWidget(dots_, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    footer->addWidget(back_);
    footer->addWidget(continue_);
    continue_->setObjectName(QStringLiteral("onboarding-continue"));
    continue_->setAccessibleName(QStringLiteral("onboarding-continue"));
    continue_->setDefault(true);
    continue_->setMinimumWidth(110);
    back_->setObjectName(QStringLiteral("onboarding-back"));
    column->addLayout(footer);

    connect(back_, &QPushButton::clicked, this, [this] { back(); });
    connect(continue_, &QPushButton::clicked, this, [this] { advance(); });
    // Not a dialog: Return reaches the continue button through a shortcut.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Qt treats Return and the keypad's Enter as different keys, so each needs its own
        // shortcut.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this] { advance(); });
    }
    connect(&model_, &AppModel::sessionsChanged, this, [this] { refreshAgents(); });
    // The end of indexing changes the texts even if no session does: an agent without sessions
    // goes from "Reading…" to "0 sessions".
    connect(&model_, &AppModel::progressChanged, this, [this] { refreshAgents(); });
    connect(&model_.settings(), &AppSettings::rootsChanged, this, [this] { refreshAgents(); });
    connect(&model_.settings(), &AppSettings::waitingThresholdMinutesChanged, this,
            [this] { refreshNotifications(); });
    // The signals report only later changes, so the first state is filled in by hand.
    refreshAgents();
    refreshNotifications();
    showStep();
}

QWidget* OnboardingView::makeWelcomePage() {
    auto* page = new QWidget;
    QVBoxLayout* column = pageColumn(page);
    auto* icon = new QLabel;
    // Drawn for the screen's pixel ratio, while the label keeps its 84 logical pixels.
    icon->setPixmap(AppIcon::pixmap(84, devicePixelRatioF()));
    icon->setFixedSize(84, 84);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(plainLabel(QStringLiteral("Welcome to Corvane"), largeTitle), 0,
                      Qt::AlignHCenter);
    column->addWidget(centredText(QStringLiteral(
                          "See every AI coding agent on your computer at a glance: who is "
                          "working, who needs you, and what it costs. Everything stays on this "
                          "computer.")),
                      0, Qt::AlignHCenter);
    auto* card = new CardFrame;
    card->setFixedWidth(380);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (const AgentKind agent : allCases<AgentKind>()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new AgentGlyph(agent, 24));
        row->addWidget(plainLabel(QString::fromUtf8(displayName(agent)), TextStyle::headline()));
        row->addStretch(1);
        // Created blank; refreshAgents() supplies the symbol, text and colour.
        auto* state = new SymbolLabel({}, {}, std::nullopt, TextStyle::callout());
        state->setObjectName(QStringLiteral("onboarding-agent-") +
                             QString::fromUtf8(rawValue(agent)));
        // The labels are stored in allCases order, the same as agentEntries(), because the two
        // lists are matched by index alone.
        agentStates_.push_back(state);
        row->addWidget(state);
        rows->addLayout(row);
    }
    column->addWidget(card, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QWidget* OnboardingView::makeNotificationsPage() {
    auto* page = new QWidget;
    QVBoxLayout* column = pageColumn(page);
    column->addWidget(symbolImage(QStringLiteral("bell.badge"), Palette::accent(palette()), 48), 0,
                      Qt::AlignHCenter);
    column->addWidget(plainLabel(QStringLiteral("Only the alerts that matter"), largeTitle), 0,
                      Qt::AlignHCenter);
    auto* list = new QWidget;
    list->setFixedWidth(420);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    // An empty title marks the row whose title depends on the waiting threshold and is filled in
    // later. Only one row may have one, since a single label is remembered for it.
    struct Kind {
        const char* symbol;
        std::optional<QColor> color;
        QString title;
        const char* text;
    };
    const Kind kinds[] = {
        {"checkmark.circle.fill", Palette::named(u"DoneColor"),
         QStringLiteral("A session finished"), "With how long it took and what it cost."},
        {"hand.raised.fill", Palette::named(u"WaitingColor"), QString(),
         "So an agent never sits idle on a question."},
        {"bell.slash.fill", Palette::secondary(palette()), QStringLiteral("Nothing else, ever"),
         "Mute everything for an hour from the marlet or the tray."},
    };
    for (const Kind& kind : kinds) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* mark =
            symbolImage(QString::fromLatin1(kind.symbol), kind.color.value_or(Qt::gray), 20);
        // One width for all the symbols lines up the texts beside them.
        mark->setFixedWidth(24);
        mark->setAlignment(Qt::AlignCenter);
        row->addWidget(mark, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* title = plainLabel(kind.title, TextStyle::headline());
        // Remembers the label so that refreshNotifications() can set its text now and whenever the
        // threshold changes.
        if (kind.title.isEmpty()) waitingTitle_ = title;
        texts->addWidget(title);
        texts->addWidget(secondaryText(QString::fromLatin1(kind.text), TextStyle::callout()));
        row->addLayout(texts, 1);
        rows->addLayout(row);
    }
    column->addWidget(list, 0, Qt::AlignHCenter);

    allow_ = new QPushButton(QStringLiteral("Allow Notifications"));
    allow_->setObjectName(QStringLiteral("onboarding-allow"));
    allow_->setMinimumHeight(32);
    allow_->setMinimumWidth(180);
    // Shares its place with the allow button: refreshNotifications() shows one and hides the
    // other.
    allowed_ = new SymbolLabel({}, {}, std::nullopt);
    column->addWidget(allow_, 0, Qt::AlignHCenter);
    column->addWidget(allowed_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(allow_, &QPushButton::clicked, this, [this] { allowNotifications(); });
    return page;
}

QWidget* OnboardingView::makeMarletPage() {
    auto* page = new QWidget;
    QVBoxLayout* column = pageColumn(page);
    column->addWidget(
        symbolImage(QStringLiteral("capsule.tophalf.filled"), Palette::accent(palette()), 48), 0,
        Qt::AlignHCenter);
    column->addWidget(plainLabel(QStringLiteral("Look up"), largeTitle), 0, Qt::AlignHCenter);
    column->addWidget(centredText(QStringLiteral(
                          "The marlet lives at the top of your screen. Hover over it to see "
                          "every session; click one to jump to its window.")),
                      0, Qt::AlignHCenter);
    auto* list = new QWidget;
    list->setFixedWidth(420);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    auto* keyRow = new QHBoxLayout;
    keyRow->setSpacing(8);
    keyRow->addWidget(new KeyCap(QString(HotKeyService::panelHotKeyText)));
    keyRow->addWidget(plainLabel(QStringLiteral("shows or hides the marlet")));
    keyRow->addStretch(1);
    rows->addLayout(keyRow);
    auto* loginRow = new QHBoxLayout;
    login_ = new ToggleSwitch;
    login_->setObjectName(QStringLiteral("onboarding-login"));
    // Set before the signal is connected, so only later changes of the switch write to
    // openAtLogin_.
    login_->setChecked(openAtLogin_);
    loginRow->addWidget(plainLabel(QStringLiteral("Open Corvane Pro at login")));
    loginRow->addStretch(1);
    loginRow->addWidget(login_);
    rows->addLayout(loginRow);
    rows->addWidget(secondaryText(
        QStringLiteral("Optional: jumping to the exact window needs an X11 desktop with an EWMH "
                       "window manager; Settings › Permissions shows whether this one has it."),
        TextStyle::caption()));
    column->addWidget(list, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Only notes the choice; the login item is not touched until advance() finishes the last page.
    connect(login_, &QAbstractButton::toggled, this, [this](bool on) { openAtLogin_ = on; });
    return page;
}

QStringList OnboardingView::agentTexts() const {
    QStringList texts;
    for (const SymbolLabel* state : agentStates_) texts << state->text();
    return texts;
}

void OnboardingView::refreshAgents() {
    const std::vector<AgentEntry> entries = agentEntries(model_);
    const bool complete = model_.progress().isComplete;
    // Bounded by both lists, so a difference in length leaves rows unchanged instead of reading
    // past an end.
    for (std::size_t i = 0; i < entries.size() && i < agentStates_.size(); ++i) {
        const AgentEntry& entry = entries[i];
        const QString text = entryText(entry, complete);
        if (entry.found) {
            agentStates_[i]->set(QStringLiteral("checkmark.circle.fill"), text,
                                 Palette::named(u"DoneColor"));
        } else {
            agentStates_[i]->set({}, text, Palette::secondary(palette()));
        }
    }
}

void OnboardingView::refreshNotifications() {
    if (waitingTitle_)
        waitingTitle_->setText(waitingTitle(model_.settings().waitingThresholdMinutes()));
    // Tests whether there is an answer, not what it is: a refusal hides the button just as a grant
    // does, and the label takes its place.
    allow_->setVisible(!notificationsAllowed_);
    allowed_->setVisible(notificationsAllowed_.has_value());
    // An optional without a value equals neither true nor false, so before the answer neither
    // branch runs and the label stays hidden.
    if (notificationsAllowed_ == true) {
        allowed_->set(QStringLiteral("checkmark.circle.fill"),
                      QStringLiteral("Notifications allowed"), Palette::named(u"DoneColor"));
    } else if (notificationsAllowed_ == false) {
        allowed_->set(QStringLiteral("info.circle"),
                      QStringLiteral("You can turn them on later in Settings"),
                      Palette::secondary(palette()));
    }
}

// Must follow every change of step_, since the page, dots and buttons are updated nowhere else.
void OnboardingView::showStep() {
    pages_->setCurrentIndex(step_);
    dots_->setCurrent(step_);
    back_->setVisible(step_ >= 1);
    // Set on each step, not just the last, so that going back from the last page restores
    // "Continue".
    continue_->setText(step_ == lastStep ? QStringLiteral("Start Using Corvane")
                                         : QStringLiteral("Continue"));
}

void OnboardingView::back() {
    // The button is hidden on the first page, but this method is public and can still be called
    // there.
    if (step_ <= 0) return;
    --step_;
    showStep();
}

void OnboardingView::advance() {
    // From the first page two calls lead to page 2 and the third finishes. step_ then stays at
    // lastStep, so another call would finish again.
    if (step_ < lastStep) {
        ++step_;
        showStep();
        return;
    }
    // A failure to register is not shown: onboarding finishes all the same.
    if (openAtLogin_) loginItem_().setEnabled(true);
    // Kept last, so that no member is used here after the callback, which may close or destroy the
    // view.
    if (onFinish_) onFinish_();
}

// Without a request callback the click does nothing and the button stays.
void OnboardingView::allowNotifications() {
    if (!requestNotifications_) return;
    // The answer may arrive after the view is gone. A QPointer turns null when its widget is
    // destroyed, where a captured `this` would dangle.
    const QPointer self(this);
    requestNotifications_([self](bool granted) {
        if (!self) return;
        // Stored before the refresh, which reads it to swap the button for the result.
        self->notificationsAllowed_ = granted;
        self->refreshNotifications();
    });
}

}  // namespace corvane
