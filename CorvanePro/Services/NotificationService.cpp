/*
 * Sends notifications to the desktop's D-Bus notification server and maps its answers back to
 * sessions. deliver() holds intents until the server's capabilities are known, post() sends them,
 * and the reply's server id goes into posted_, where actionInvoked() later looks it up to reach
 * handleAction() and the callbacks. Calls are asynchronous and their watchers are children of the
 * service, so replies that come after its destruction run nothing. A change of server empties both
 * the capabilities and the table.
 */
#include "CorvanePro/Services/NotificationService.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>
#include <algorithm>

namespace corvane {
namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
constexpr int callTimeoutMs = 5000;
// Servers that never report closings must not make the table grow without end.
constexpr std::size_t maxRemembered = 64;

QDBusMessage methodCall(const QString& method) {
    return QDBusMessage::createMethodCall(service, path, interface, method);
}

// D-Bus strings cannot carry NUL.
QString busText(const std::string& text) {
    QString result = QString::fromStdString(text);
    result.remove(QChar(u'\0'));
    return result;
}

}  // namespace

NotificationService::NotificationService(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    // Naming the service makes the bus accept these signals only from its current owner.
    bus_.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString)));
    bus_.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
    // Fires when a server appears, leaves or is replaced; without it, ids and capabilities of the
    // former server would be applied to the next one.
    auto* watcher =
        new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &NotificationService::serverChanged);
}

void NotificationService::deliver(const NotificationIntent& intent) {
    if (capabilities_) {
        post(intent);
        return;
    }
    waitingForCapabilities_.push_back(intent);
    // More than one waiting intent means an earlier call has already started the query, and its
    // callback will post this one too.
    if (waitingForCapabilities_.size() > 1) return;  // the query is on its way
    queryCapabilities([this](bool) {
        // The list is emptied before posting, so the next deliver() starts from a clean state. The
        // answer is ignored: after a failed query the intents are still posted, and capabilities_
        // stays unset, so a later deliver() asks again.
        for (const NotificationIntent& waiting : std::exchange(waitingForCapabilities_, {})) {
            post(waiting);
        }
    });
}

void NotificationService::queryCapabilities(std::function<void(bool answered)> done) {
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(methodCall(QStringLiteral("GetCapabilities")), callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, done = std::move(done)](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QStringList> reply = *call;
                // A failed query leaves the capabilities that were known before in place.
                if (reply.isValid()) capabilities_ = reply.value();
                if (done) done(reply.isValid());
            });
}

void NotificationService::post(const NotificationIntent& intent) {
    Posted posted{QString::fromStdString(intent.id()), busText(intent.sessionID)};
    // An identifier already shown is replaced, not shown twice.
    const auto earlier = std::find_if(posted_.begin(), posted_.end(), [&](const Posted& p) {
        return p.requestID == posted.requestID;
    });
    // 0 asks for a new notification; a server id, say 7, asks the server to replace that one.
    const uint replaces = earlier == posted_.end() ? 0 : earlier->serverID;

    // Without known capabilities, escaping is the safe side: markup is never interpreted.
    const bool markup = !capabilities_ || capabilities_->contains(QStringLiteral("body-markup"));
    const QString body = busText(intent.body);
    const QVariantMap hints{
        {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))},
        {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
        {QStringLiteral("image-path"), icon},
        {QStringLiteral("desktop-entry"), AppIcon::themeName()},
    };
    QDBusMessage call = methodCall(QStringLiteral("Notify"));
    // Order and types must match the Notify signature, which is why replaces is a uint. Actions
    // alternate between identifier and label, and the final -1 leaves the expiry time to the
    // server.
    call << QStringLiteral("Corvane Pro") << replaces << icon << busText(intent.title)
         << (markup ? body.toHtmlEscaped() : body)
         << QStringList{defaultActionIdentifier, QStringLiteral("Open"), muteActionIdentifier,
                        muteActionTitle}
         << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, posted = std::move(posted)](QDBusPendingCallWatcher* call) mutable {
                call->deleteLater();
                const QDBusPendingReply<uint> reply = *call;
                if (!reply.isValid()) return;  // nobody is told, as with a refused request
                // The entry can be stored only now, as the server assigns the id in its reply. The
                // lambda is mutable so that it can fill in and move its captured copy.
                posted.serverID = reply.value();
                remember(std::move(posted));
            });
}

void NotificationService::remember(Posted posted) {
    // Removes entries that share either id, so that each server id and each request id occurs at
    // most once in the table.
    std::erase_if(posted_, [&](const Posted& p) {
        return p.serverID == posted.serverID || p.requestID == posted.requestID;
    });
    posted_.push_back(std::move(posted));
    // One entry is added per call, so dropping one is enough: the 65th pushes out the oldest, and
    // clicks on that notification are ignored from then on.
    if (posted_.size() > maxRemembered) posted_.pop_front();
}

// The pointer leads into posted_ and is good only until the table changes.
const NotificationService::Posted* NotificationService::find(uint serverID) const {
    const auto found = std::find_if(posted_.begin(), posted_.end(),
                                    [&](const Posted& p) { return p.serverID == serverID; });
    return found == posted_.end() ? nullptr : &*found;
}

void NotificationService::actionInvoked(uint id, const QString& action) {
    const Posted* posted = find(id);
    // Other programs' notifications raise this signal too; an id that is not in the table is not
    // ours.
    if (!posted) return;
    // The session id is copied out of the table here, so a callback that changes posted_ does not
    // pull it away from handleAction().
    handleAction(action, posted->sessionID.isEmpty() ? std::nullopt
                                                     : std::optional<QString>(posted->sessionID));
}

void NotificationService::notificationClosed(uint id, uint) {
    std::erase_if(posted_, [&](const Posted& p) { return p.serverID == id; });
}

void NotificationService::serverChanged() {
    // A new server numbers its notifications afresh and may differ in what it supports.
    capabilities_.reset();
    posted_.clear();
}

void NotificationService::handleAction(const QString& action,
                                       const std::optional<QString>& sessionID) {
    // Muting needs no session, while a click on a notification without a session id does nothing.
    if (action == muteActionIdentifier) {
        if (onMute) onMute();
    } else if (action == defaultActionIdentifier && sessionID) {
        if (onOpenSession) onOpenSession(*sessionID);
    }
}

void NotificationService::requestAuthorization(std::function<void(bool granted)> completion) {
    // No permission is asked of the user: granted means that the server answered GetCapabilities.
    // A valid answer also fills capabilities_, so later posts go out directly.
    queryCapabilities(std::move(completion));
}

void NotificationService::authorizationStatus(
    std::function<void(AuthorizationStatus status)> completion) {
    queryCapabilities([completion = std::move(completion)](bool answered) {
        if (completion)
            completion(answered ? AuthorizationStatus::authorized : AuthorizationStatus::denied);
    });
}

}  // namespace corvane
