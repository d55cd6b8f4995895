#pragma once
// The tray item: the product glyph with the running count drawn in (tinted while a session
// waits) and the counts in its tooltip, kept current by observing the model; a click opens the
// popup of sessions, whose requests it turns into calls of the model and of the owner's closures.

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "CorvaneKit/Model/SessionSnapshot.h"

class QSystemTrayIcon;

namespace corvane {

class AppModel;
class MenuBarContentView;
class StatusPopup;

class StatusItemController : public QObject {
public:
    // What the item shows for the counts.
    struct Title {
        // One space and the running count (" 3"), empty while none runs.
        QString text;
        bool tinted = false;
        QString toolTip;

        bool operator==(const Title&) const = default;
    };

    explicit StatusItemController(AppModel& model, QObject* parent = nullptr);
    ~StatusItemController() override;

    QSystemTrayIcon& statusItem() const { return *statusItem_; }
    StatusPopup& popover() const { return *popover_; }
    MenuBarContentView& content() const { return *content_; }
    const Title& title() const { return title_; }

    static Title title(std::int64_t working, std::int64_t waiting);
    // The glyph, with the count in a badge while any session runs.
    static QImage iconImage(const Title& title, int side);

    // Closes the popup when shown, else opens it under the item.
    void togglePopover();

    // Set by the owner; unset ones do nothing and isMarletVisible answers false.
    std::function<void()> onOpenMainWindow;
    std::function<void()> onOpenSettings;
    std::function<void()> onToggleMarlet;
    std::function<bool()> isMarletVisible;

private:
    void refreshTitle();
    void closePopover();

    AppModel& model_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    MenuBarContentView* content_;
    std::unique_ptr<StatusPopup> popover_;
    Title title_;
    // Since the popup last closed: the click on the item that closed it is not a request to
    // open it again.
    QElapsedTimer closedAt_;
    QObject* hideWatcher_ = nullptr;
};

}  // namespace corvane
