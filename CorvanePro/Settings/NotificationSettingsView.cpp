/*
 * Builds the Notifications page and keeps it current with the settings, the mute deadline and the
 * desktop's permission. Switches and stepper write a setting and then push the rules through the
 * model; the settings' change signals lead back to refresh(), which brings the controls up to
 * date. The permission takes a separate path: it is asked for through an action, arrives in a
 * callback, is stored in status_ and is then shown by the same refresh(). Callbacks hold a guarded
 * pointer, since the page may be gone when they run.
 */
#include "CorvanePro/Settings/NotificationSettingsView.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Support/DisplayTime.h"

namespace corvane {

// Holds no number, only the two buttons. The view connects to them, computes and stores the
// threshold, and disables each button at its limit.
MinuteStepper::MinuteStepper(QWidget* parent)
    : QWidget(parent),
      minus_(new QPushButton(QStringLiteral("−"))),
      plus_(new QPushButton(QStringLiteral("+"))) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // The style sheet in applyWindowLook selects these two names to remove the button padding; the
    // usual 12 pixels on each side would leave almost nothing of a width of 26 for the sign.
    minus_->setObjectName(QStringLiteral("stepper-minus"));
    plus_->setObjectName(QStringLiteral("stepper-plus"));
    for (QPushButton* button : {minus_, plus_}) {
        button->setFixedSize(26, 22);
        row->addWidget(button);
    }
}

// Both limits are included, so a value equal to one of them passes unchanged.
std::int64_t NotificationSettingsView::clampedThreshold(std::int64_t minutes) {
    return std::clamp(minutes, minimumThreshold, maximumThreshold);
}

// Only 1 takes the singular: 1 gives "1 minute", 5 gives "5 minutes".
QString NotificationSettingsView::waitingLabel(std::int64_t minutes) {
    return QStringLiteral("When a session has waited for input for more than %1 minute%2")
        .arg(minutes)
        .arg(minutes == 1 ? QString() : QStringLiteral("s"));
}

QString NotificationSettingsView::mutedText(Date mutedUntil) {
    // The date counts seconds with a fraction, while Qt wants whole milliseconds; rounding makes
    // 10.0006 seconds 10001 and not 10000.
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::llround(mutedUntil.secondsSince1970 * 1000)));
    return QStringLiteral("Muted until ") + DisplayTime::shortTime(moment);
}

// The timeline is handed both refreshes because a mute can run out, and the permission can change,
// without any setting signalling it.
NotificationSettingsView::NotificationSettingsView(AppModel& model, SettingsActions actions,
                                                   QWidget* parent)
    : QWidget(parent),
      model_(model),
      actions_(std::move(actions)),
      timeline_(new SecondsWhileShown(
          *this, [this] { refresh(); }, refreshSeconds, [this] { refreshStatus(); })),
      onFinish_(new ToggleSwitch),
      onWaiting_(new ToggleSwitch),
      waitingText_(plainLabel({})),
      stepper_(new MinuteStepper),
      quiet_(new SymbolLabel(QStringLiteral("bell"), {}, std::nullopt)),
      muteButton_(new QPushButton),
      permission_(new SymbolLabel(QStringLiteral("questionmark.circle"), {}, std::nullopt)),
      permissionButton_(new QPushButton) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new FormPage;
    layout->addWidget(page);
    onFinish_->setObjectName(QStringLiteral("notifications-on-finish"));
    onWaiting_->setObjectName(QStringLiteral("notifications-on-waiting"));
    waitingText_->setObjectName(QStringLiteral("notifications-waiting-label"));
    quiet_->setObjectName(QStringLiteral("notifications-quiet"));
    muteButton_->setObjectName(QStringLiteral("notifications-mute"));
    permission_->setObjectName(QStringLiteral("notifications-permission"));
    permissionButton_->setObjectName(QStringLiteral("notifications-permission-button"));

    FormSection* kinds = page->addSection();
    kinds->addRow(secondaryText(
        QStringLiteral("Corvane sends only two kinds of notifications, and nothing else.")));
    kinds->addRow(QStringLiteral("When a session finishes or stops on an error"), onFinish_);
    // Laid out by hand because the row has three parts: the text, the stepper that changes the
    // number in it, and the switch.
    QHBoxLayout* waiting = kinds->addLayoutRow();
    // plainLabel does not wrap by itself, and this sentence would otherwise force a wide window.
    waitingText_->setWordWrap(true);
    waiting->addWidget(waitingText_, 1);
    waiting->addWidget(stepper_);
    waiting->addSpacing(8);
    waiting->addWidget(onWaiting_);

    FormSection* quiet = page->addSection(QStringLiteral("Quiet time"));
    QHBoxLayout* muteRow = quiet->addLayoutRow();
    muteRow->addWidget(quiet_, 1);
    muteRow->addWidget(muteButton_);
    quiet->addRow(secondaryText(
        QStringLiteral("While muted, notifications are dropped, not saved for later."),
        TextStyle::caption()));

    FormSection* permission = page->addSection(QStringLiteral("Permission"));
    QHBoxLayout* permissionRow = permission->addLayoutRow();
    permissionRow->addWidget(permission_, 1);
    permissionRow->addWidget(permissionButton_);

    // pushRules() takes no value, so the setting has to be stored before it is called; the handler
    // below keeps the same order.
    connect(onFinish_, &QAbstractButton::clicked, this, [this](bool checked) {
        model_.settings().setNotifyOnFinish(checked);
        model_.pushRules();
    });
    connect(onWaiting_, &QAbstractButton::clicked, this, [this](bool checked) {
        model_.settings().setNotifyOnWaiting(checked);
        model_.pushRules();
    });
    connect(stepper_->minus(), &QPushButton::clicked, this, [this] { stepThreshold(-1); });
    connect(stepper_->plus(), &QPushButton::clicked, this, [this] { stepThreshold(1); });
    connect(muteButton_, &QPushButton::clicked, this, [this] {
        // Asks the model at the moment of the click and does not go by the button's text, which
        // may date from before the mute ran out.
        if (model_.isMuted(model_.clock().now())) {
            model_.unmute();
        } else {
            model_.muteForOneHour();
        }
        refresh();
    });
    connect(permissionButton_, &QPushButton::clicked, this, [this] {
        // Follows the button's text as refresh() sets it: after a denial it reads "Check Again"
        // and only asks for the status, otherwise it requests permission.
        if (status_ == AuthorizationStatus::denied) {
            refreshStatus();
        } else {
            allowNotifications();
        }
    });

    AppSettings& settings = model_.settings();
    for (auto signal :
         {&AppSettings::notifyOnFinishChanged, &AppSettings::notifyOnWaitingChanged,
          &AppSettings::waitingThresholdMinutesChanged, &AppSettings::mutedUntilChanged})
        connect(&settings, signal, this, [this] { refresh(); });

    // A stored threshold the stepper cannot reach is written back as the one shown.
    const std::int64_t stored = settings.waitingThresholdMinutes();
    // A value already in range is neither written nor pushed.
    if (clampedThreshold(stored) != stored) storeThreshold(clampedThreshold(stored));
    // The write above may have refreshed the page through the signals, but usually nothing is
    // written, so the first fill happens here.
    refresh();
}

void NotificationSettingsView::stepThreshold(int delta) {
    // Clamped after the step, so stepping down at the minimum stores the minimum again.
    storeThreshold(clampedThreshold(model_.settings().waitingThresholdMinutes() + delta));
}

void NotificationSettingsView::storeThreshold(std::int64_t minutes) {
    model_.settings().setWaitingThresholdMinutes(minutes);
    model_.pushRules();
}

void NotificationSettingsView::allowNotifications() {
    if (!actions_.requestNotifications) return;
    // The answer may come after the page is closed. The guarded pointer is null by then, where a
    // captured this would dangle.
    const QPointer self(this);
    // The granted flag is ignored and the status is asked for again, so status_ is set in one
    // place only.
    actions_.requestNotifications([self](bool) {
        if (self) self->refreshStatus();
    });
}

void NotificationSettingsView::refreshStatus() {
    // Without this action status_ keeps the value it has.
    if (!actions_.notificationStatus) return;
    const QPointer self(this);
    actions_.notificationStatus([self](AuthorizationStatus status) {
        if (!self) return;
        // Stored before refresh(), which chooses the permission row from it.
        self->status_ = status;
        self->refresh();
    });
}

// setChecked does not emit clicked, so filling in the switches cannot write the settings or push
// the rules again.
void NotificationSettingsView::refresh() {
    const AppSettings& settings = model_.settings();
    onFinish_->setChecked(settings.notifyOnFinish());
    onWaiting_->setChecked(settings.notifyOnWaiting());
    // Clamped here as well as in the constructor, because the setting can change elsewhere while
    // the page exists.
    const std::int64_t threshold = clampedThreshold(settings.waitingThresholdMinutes());
    waitingText_->setText(waitingLabel(threshold));
    // At a limit the button that would go past it is disabled, so the user sees that no further
    // step is possible.
    stepper_->minus()->setEnabled(threshold > minimumThreshold);
    stepper_->plus()->setEnabled(threshold < maximumThreshold);

    const QPalette& colors = palette();
    if (model_.isMuted(model_.clock().now())) {
        // The deadline is dereferenced without a test, which relies on isMuted() being true only
        // while one is set.
        quiet_->set(QStringLiteral("bell.slash.fill"), mutedText(*settings.mutedUntil()),
                    Palette::named(u"WaitingColor"));
        muteButton_->setText(QStringLiteral("Unmute"));
    } else {
        quiet_->set(QStringLiteral("bell"), QStringLiteral("Notifications are on"), std::nullopt);
        muteButton_->setText(QStringLiteral("Mute for 1 Hour"));
    }

    // The button is shared by the three states, so each case sets its visibility, and a visible
    // button gets its text anew.
    switch (status_) {
        case AuthorizationStatus::authorized:
            permission_->set(QStringLiteral("checkmark.circle.fill"),
                             QStringLiteral("Your desktop allows Corvane to notify you"),
                             Palette::named(u"DoneColor"));
            // Nothing is left to ask for, so the button goes; the other cases show it again if the
            // status changes later.
            permissionButton_->hide();
            break;
        case AuthorizationStatus::denied:
            permission_->set(QStringLiteral("xmark.circle.fill"),
                             QStringLiteral("No notification service answers on this desktop"),
                             Palette::named(u"ErroredColor"));
            permissionButton_->setText(QStringLiteral("Check Again"));
            permissionButton_->show();
            break;
        case AuthorizationStatus::notDetermined:
            permission_->set(QStringLiteral("questionmark.circle"),
                             QStringLiteral("Not set up yet"), Palette::primary(colors));
            permissionButton_->setText(QStringLiteral("Allow Notifications"));
            permissionButton_->show();
            break;
    }
}

}  // namespace corvane
