/*
 * Builds the page of permission rows and keeps two of them, window control and notifications, up
 * to date. refreshStatus() asks for the notification status, its answer is kept in notifications_,
 * and refresh() draws both rows from that value and a fresh call of isWindowControlAvailable_. The
 * timer repeats refresh(), while the status is asked again on showing, on activation and from the
 * notification button. A row draws its own mark; the page decides when its note and button are
 * visible.
 */
#include "CorvanePro/Settings/PermissionsSettingsView.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"

namespace corvane {
namespace {

// Row for a topic without a live state, so it has neither mark nor button. It is returned without
// a parent, and the caller has to place it.
QWidget* infoRow(const QString& title, const QString& text) {
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setSpacing(4);
    column->addWidget(plainLabel(title, TextStyle::headline()));
    column->addWidget(secondaryText(text, TextStyle::callout()));
    return row;
}

}  // namespace

PermissionRow::PermissionRow(const QString& title, const QString& explanation, QWidget* parent)
    : QWidget(parent),
      mark_(new QLabel),
      note_(secondaryText({}, TextStyle::caption())),
      button_(new QPushButton) {
    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    row->addWidget(mark_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(plainLabel(title, TextStyle::headline()));
    texts->addWidget(secondaryText(explanation, TextStyle::callout()));
    texts->addWidget(note_);
    row->addLayout(texts, 1);
    row->addWidget(button_, 0, Qt::AlignTop);
    note_->hide();
    button_->hide();
    // Draws the first mark; until this call the label has no pixmap and no fixed size.
    setGranted(false);
}

QString PermissionRow::symbol() const {
    return granted_ ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.dashed");
}

void PermissionRow::setGranted(bool granted) {
    // Stored before the mark is drawn, because symbol() reads granted_.
    granted_ = granted;
    const QColor color = granted ? Palette::named(u"DoneColor").value_or(Qt::darkGreen)
                                 : Palette::secondary(palette());
    mark_->setPixmap(Icons::pixmap(symbol(), QSize(20, 20), color, devicePixelRatioF()));
    mark_->setFixedSize(20, 20);
}

// Either function may be empty. The callbacks given to timeline_ use rows that are created after
// it, so they must not run before construction is complete.
PermissionsSettingsView::PermissionsSettingsView(SettingsActions actions,
                                                 std::function<bool()> isWindowControlAvailable,
                                                 QWidget* parent)
    : QWidget(parent),
      actions_(std::move(actions)),
      isWindowControlAvailable_(std::move(isWindowControlAvailable)),
      timeline_(new SecondsWhileShown(
          *this, [this] { refresh(); }, refreshSeconds, [this] { refreshStatus(); })),
      windowControl_(new PermissionRow(
          QStringLiteral("Jump to the exact window"),
          QStringLiteral("Lets a click on a session bring forward the window that runs it. "
                         "Corvane only raises windows; it never clicks or types for you."))),
      notificationRow_(new PermissionRow(
          QStringLiteral("Finished and waiting alerts"),
          QStringLiteral("The two notifications described in the Notifications tab."))) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new FormPage;
    layout->addWidget(page);
    windowControl_->setObjectName(QStringLiteral("permissions-window-control"));
    notificationRow_->setObjectName(QStringLiteral("permissions-notifications"));
    windowControl_->note()->setText(
        QStringLiteral("Needs an X11 desktop with an EWMH window manager."));

    page->addSection()->addRow(secondaryText(QStringLiteral(
        "Corvane works without any of these. Each one makes a single feature better.")));
    page->addSection(QStringLiteral("Window control"))->addRow(windowControl_);
    page->addSection(QStringLiteral("Automation"))
        ->addRow(infoRow(QStringLiteral("Terminal tabs"),
                         QStringLiteral("Sessions inside tmux, kitty (with remote control "
                                        "allowed) or WezTerm get their exact tab or pane; in "
                                        "other terminals the window comes forward.")));
    page->addSection(QStringLiteral("Notifications"))->addRow(notificationRow_);
    page->addSection(QStringLiteral("Documents folder"))
        ->addRow(
            infoRow(QStringLiteral("Session summaries"),
                    QStringLiteral("Summaries are saved in Documents › Corvane › Summaries.")));

    connect(notificationRow_->button(), &QPushButton::clicked, this, [this] {
        // After a denial, or without a request function, the button just reads the status again,
        // which picks up a change made in the desktop's settings.
        if (notifications_ == AuthorizationStatus::denied || !actions_.requestNotifications) {
            refreshStatus();
            return;
        }
        // The answer may come after the tab is destroyed, so the callback holds a guarded pointer.
        // Its bool is ignored; the status is asked for instead, so that refreshStatus() stays the
        // one place that sets notifications_.
        const QPointer self(this);
        actions_.requestNotifications([self](bool) {
            if (self) self->refreshStatus();
        });
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                // The user may have changed the setting in another program. A hidden tab can skip
                // this, since showing it asks again.
                if (state == Qt::ApplicationActive && isVisible()) refreshStatus();
            });
    refresh();
}

// Without a status function the last known value stays.
void PermissionsSettingsView::refreshStatus() {
    if (!actions_.notificationStatus) return;
    const QPointer self(this);
    actions_.notificationStatus([self](AuthorizationStatus status) {
        if (!self) return;
        self->notifications_ = status;
        self->refresh();
    });
}

void PermissionsSettingsView::refresh() {
    // A missing function counts as not available, so the row keeps its note.
    const bool trusted = isWindowControlAvailable_ && isWindowControlAvailable_();
    windowControl_->setGranted(trusted);
    windowControl_->note()->setVisible(!trusted);

    const bool allowed = notifications_ == AuthorizationStatus::authorized;
    notificationRow_->setGranted(allowed);
    notificationRow_->button()->setVisible(!allowed);
    // For denied the row has a dashed mark and "Check Again"; for notDetermined it has the same
    // mark and "Allow Notifications". For authorized the text is set too, but the button is
    // hidden.
    notificationRow_->button()->setText(notifications_ == AuthorizationStatus::denied
                                            ? QStringLiteral("Check Again")
                                            : QStringLiteral("Allow Notifications"));
}

}  // namespace corvane
