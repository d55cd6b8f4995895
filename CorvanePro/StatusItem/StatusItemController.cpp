/*
 * Ties a tray icon to a popup that shows MenuBarContentView. Changes in the session list pass
 * through title() and iconImage() to become the icon and tooltip, while clicks on the icon go to
 * togglePopover. The popup's content calls back into the controller, which closes the popup before
 * it jumps to a session or opens a window. closedAt_ links closing and opening: the hide watcher
 * starts it, closePopover clears it, and togglePopover ignores a click that comes too soon after a
 * hide.
 */
#include "CorvanePro/StatusItem/StatusItemController.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>

#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/StatusItem/MenuBarContentView.h"
#include "CorvanePro/StatusItem/StatusPopup.h"
#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Style/Typography.h"

namespace corvane {
namespace {

constexpr qint64 reopenGuardMs = 250;

// Tells when the popup window closes, however it was closed.
class HideWatcher : public QObject {
public:
    HideWatcher(QObject* parent, std::function<void()> onHide)
        : QObject(parent), onHide_(std::move(onHide)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) onHide_();
        // Watches without consuming, so the popup still handles its own events.
        return false;
    }

private:
    std::function<void()> onHide_;
};

}  // namespace

StatusItemController::StatusItemController(AppModel& model, QObject* parent)
    : QObject(parent), model_(model), statusItem_(std::make_unique<QSystemTrayIcon>()) {
    statusItem_->setObjectName(QStringLiteral("corvane-status-item"));
    // The callbacks hold a guarded pointer and do nothing once the controller is gone.
    QPointer<StatusItemController> self(this);
    MenuBarContentView::Callbacks callbacks{
        [self](const SessionSnapshot& session) {
            if (!self) return;
            self->closePopover();
            self->model_.jump(session);
        },
        [self] {
            if (!self) return;
            self->closePopover();
            if (self->onOpenMainWindow) self->onOpenMainWindow();
        },
        [self] {
            if (!self) return;
            self->closePopover();
            if (self->onOpenSettings) self->onOpenSettings();
        },
        [self] {
            // Unlike the entries above, this one leaves the popup open.
            if (self && self->onToggleMarlet) self->onToggleMarlet();
        },
        [self] { return self && self->isMarletVisible && self->isMarletVisible(); }};
    content_ = new MenuBarContentView(model_, std::move(callbacks));
    popover_ = std::make_unique<StatusPopup>(content_);
    hideWatcher_ = new HideWatcher(this, [self] {
        if (self) self->closedAt_.start();
    });
    popover_->installEventFilter(hideWatcher_);

    connect(statusItem_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A right click belongs to the item's menu when it has one.
                const bool menuClick =
                    reason == QSystemTrayIcon::Context && statusItem_->contextMenu();
                if (reason == QSystemTrayIcon::Trigger ||
                    (reason == QSystemTrayIcon::Context && !menuClick))
                    togglePopover();
            });
    // The counts come from the session list: each change refreshes the title once.
    connect(&model_, &AppModel::sessionsChanged, this, [this] { refreshTitle(); });
    // Draws the icon before the item is shown, so that it never appears blank.
    refreshTitle();
    statusItem_->show();
}

StatusItemController::~StatusItemController() {
    // A popup closed by its own teardown is no news to anybody.
    popover_->removeEventFilter(hideWatcher_);
    popover_.reset();
}

StatusItemController::Title StatusItemController::title(std::int64_t working,
                                                        std::int64_t waiting) {
    // 2 working and 1 waiting give the text " 3", tinted, with the tooltip "Corvane: 3 running, 1
    // waiting".
    const std::int64_t running = working + waiting;
    if (running <= 0) return {QString(), false, QStringLiteral("Corvane: no agents running")};
    return {QStringLiteral(" %1").arg(running), waiting >= 1,
            QStringLiteral("Corvane: %1 running, %2 waiting").arg(running).arg(waiting)};
}

QImage StatusItemController::iconImage(const Title& title, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // All measures are fractions of the side, so one drawing serves every icon size.
    const double s = side;
    const QColor glyph(0xf2, 0xf2, 0xf5);
    const QString count = title.text.trimmed();
    if (count.isEmpty()) {
        Icons::paint(painter, QRectF(0, s * 0.2, s, s * 0.6), Icons::productGlyph, glyph);
        return image;
    }
    Icons::paint(painter, QRectF(0, s * 0.04, s * 0.8, s * 0.5), Icons::productGlyph, glyph);
    // The count in a badge at the lower right: the waiting colour while any session waits.
    const TextStyle digits{s * (count.size() > 2 ? 0.34 : 0.44), QFont::Bold, true, true};
    const double height = s * 0.58;
    // Never narrower than high, so a short count gets a circle, and never wider than the icon. At
    // a side of 32 the height is 18.56: digits 10 wide need 16.4 and get 18.56, digits 20 wide get
    // 26.4.
    const double width = std::min(s, std::max(height, digits.width(count) + s * 0.2));
    const QRectF badge(s - width, s - height, width, height);
    QPainterPath pill;
    pill.addRoundedRect(badge, height / 2, height / 2);
    painter.fillPath(pill, title.tinted ? Palette::status(SessionStatus::waiting) : glyph);
    digits.draw(painter, badge, Qt::AlignHCenter, count, QColor(0x16, 0x16, 0x1a));
    return image;
}

void StatusItemController::refreshTitle() {
    const Title next = title(model_.workingCount(), model_.waitingCount());
    // Without the icon test, a first title equal to the initial title_ would leave the item
    // without an icon.
    if (next == title_ && !statusItem_->icon().isNull()) return;
    title_ = next;
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(iconImage(title_, side)));
    statusItem_->setIcon(icon);
    statusItem_->setToolTip(title_.toolTip);
}

void StatusItemController::togglePopover() {
    if (popover_->isVisible()) {
        closePopover();
        return;
    }
    // The click on the icon that dismissed the popup may also arrive here; without this pause it
    // would open the popup again.
    if (closedAt_.isValid() && closedAt_.elapsed() < reopenGuardMs) return;
    // The content may be out of date after being hidden. Refresh and resize come before placing,
    // which needs the final size.
    content_->refresh();
    popover_->adjustSize();
    const QPoint pointer = QCursor::pos();
    const QRect icon = statusItem_->geometry();
    // Some platforms report no geometry for the tray icon; the pointer then picks the screen.
    QScreen* screen = QGuiApplication::screenAt(icon.isValid() ? icon.center() : pointer);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    popover_->move(StatusPopup::placement(icon, pointer, popover_->size(), available));
    popover_->show();
    popover_->activateWindow();
}

void StatusItemController::closePopover() {
    // Hiding makes the watcher start closedAt_, so clearing it has to come afterwards.
    popover_->hide();
    // Closed on purpose: the next click opens it again at once.
    closedAt_.invalidate();
}

}  // namespace corvane
