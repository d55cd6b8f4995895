/*
 * Runs NotificationService against a fake notification server on a private session bus and checks
 * both directions: intents become Notify calls, and the server's signals become onOpenSession and
 * onMute callbacks. The traffic is asynchronous, so the fixture's helpers run the event loop until
 * an expected result arrives. A test that invokes an action first waits for the notification and
 * then does a round trip, because the service can match an id only after the reply that carries
 * it. The last test needs no bus and calls handleAction directly.
 */
#include "CorvanePro/Services/NotificationService.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <memory>

#include "CorvanePro/Style/AppIcon.h"
#include "tests/CorvanePro/Support/FakeNotificationServer.h"
#include "tests/CorvanePro/Support/PrivateSessionBus.h"
#include "tests/CorvanePro/Support/QtPrinters.h"

namespace corvane {
namespace {

using testing::FakeNotificationServer;
using testing::PrivateSessionBus;
using Status = NotificationService::AuthorizationStatus;

// Kind and title are fixed, so tests vary just the session, the date in seconds and the body.
// Session and date matter most, as they decide whether a later intent replaces an earlier one.
NotificationIntent intent(const std::string& sessionID, double date,
                          std::string body = "Claude Code has waited 3m.") {
    return {NotificationKind::waitingForInput, sessionID, "web is waiting for you", std::move(body),
            Date(date)};
}

class NotificationServiceTest : public ::testing::Test {
protected:
    // The server must be on the bus before the service is created, so that its first questions
    // find someone to answer. Without a bus the test is skipped, but TearDown still runs, with
    // server_ and service_ null.
    void SetUp() override {
        bus_ = std::make_unique<PrivateSessionBus>();
        if (bus_->address().isEmpty()) {
            GTEST_SKIP() << "no private session bus: " << bus_->error().toStdString();
        }
        server_ = std::make_unique<FakeNotificationServer>();
        ASSERT_TRUE(server_->serveOn(bus_->connect("server")));
        service_ = makeService("app");
    }

    // Releases things in reverse order of creation, so the service and the server let go before
    // their bus does. Doing it here also ends the service while opened_ and mutes_, which its
    // callbacks use, are still alive.
    void TearDown() override {
        service_.reset();
        server_.reset();
        bus_.reset();
    }

    // The callbacks capture the fixture, so services made here all report into the same opened_
    // and mutes_.
    std::shared_ptr<NotificationService> makeService(const QString& connectionName) {
        auto service = std::make_shared<NotificationService>(bus_->connect(connectionName));
        service->onOpenSession = [this](const QString& id) { opened_.push_back(id); };
        service->onMute = [this] { ++mutes_; };
        return service;
    }

    // The count is the server's total so far, not the number of new arrivals. The wait ends at
    // that many or after five seconds, and the exact comparison then fails if too many came in.
    bool waitForNotifications(std::size_t count) {
        return QTest::qWaitFor([&] { return server_->notifications.size() >= count; }, 5000) &&
               server_->notifications.size() == count;
    }
    // Replies come back in order, so once this one is in, the service has every earlier answer.
    void roundTrip(NotificationService& service) {
        bool answered = false;
        service.authorizationStatus([&](Status) { answered = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
    }
    // Signals from one sender arrive in order, so once this click is in, every earlier one is.
    void expectOpened(const QStringList& expected) {
        // Waiting stops at the expected length, and the full comparison then catches extra or
        // misordered ids. Tests use this as a barrier: they send the signals that must be ignored
        // first and one genuine click last.
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened_.size() >= expected.size(); }, 5000));
        EXPECT_EQ(opened_, expected);
    }

    std::unique_ptr<PrivateSessionBus> bus_;
    std::unique_ptr<FakeNotificationServer> server_;
    std::shared_ptr<NotificationService> service_;
    QStringList opened_;
    int mutes_ = 0;
};

TEST_F(NotificationServiceTest, PostsTheIntentWithTheMuteAndDefaultActions) {
    service_->deliver(intent("claude:s1", 90.7));
    ASSERT_TRUE(waitForNotifications(1));

    const FakeNotificationServer::Notification& posted = server_->notifications[0];
    EXPECT_EQ(posted.appName, "Corvane Pro");
    // Zero asks the server for a new notification instead of replacing a shown one.
    EXPECT_EQ(posted.replacesID, 0u);
    EXPECT_EQ(posted.summary, "web is waiting for you");
    EXPECT_EQ(posted.body, "Claude Code has waited 3m.");
    // The list alternates between an action's key, which comes back in the signal, and the label
    // shown to the user.
    EXPECT_EQ(posted.actions, (QStringList{"default", "Open", "MUTE_HOUR", "Mute for 1 hour"}));
    EXPECT_EQ(posted.hints.value("urgency").toInt(), 1);
    // Minus one leaves the display time to the server.
    EXPECT_EQ(posted.expireTimeout, -1);
    // Our icon, by theme name until a file is given, and the desktop entry that names us.
    EXPECT_EQ(posted.appIcon, "app.corvane.pro");
    EXPECT_EQ(posted.hints.value("image-path").toString(), "app.corvane.pro");
    EXPECT_EQ(posted.hints.value("desktop-entry").toString(), "app.corvane.pro");
}

TEST_F(NotificationServiceTest, CarriesTheIconFileItIsGiven) {
    QTemporaryDir support;
    service_->icon = AppIcon::fileURI(support.path());
    ASSERT_FALSE(service_->icon.isEmpty());
    const QString file = QUrl(service_->icon).toLocalFile();
    // Loading the file proves that the address leads to a readable drawing, not merely to some
    // path.
    EXPECT_TRUE(QSvgRenderer(file).isValid()) << file.toStdString();

    service_->deliver(intent("claude:s1", 90.7));
    ASSERT_TRUE(waitForNotifications(1));
    EXPECT_EQ(server_->notifications[0].appIcon, service_->icon);
    EXPECT_EQ(server_->notifications[0].hints.value("image-path").toString(), service_->icon);
    EXPECT_EQ(AppIcon::fileURI(support.path()), service_->icon) << "the copy is kept";
}

TEST_F(NotificationServiceTest, IntentsDeliveredBeforeTheServerAnswersKeepTheirOrder) {
    // The test does not run the event loop between these three calls, so they pile up before it
    // handles any reply. The first two share the default body, which is why the position of
    // "third" is what gets checked. The fourth is sent later, over the already answered path.
    service_->deliver(intent("claude:a", 1));
    service_->deliver(intent("claude:b", 2));
    service_->deliver(intent("claude:c", 3, "third"));
    ASSERT_TRUE(waitForNotifications(3));
    EXPECT_EQ(server_->notifications[2].body, "third");
    service_->deliver(intent("claude:d", 4, "fourth"));
    ASSERT_TRUE(waitForNotifications(4));
    EXPECT_EQ(server_->notifications[3].body, "fourth");
}

TEST_F(NotificationServiceTest, BodyIsEscapedOnlyWhenTheServerReadsMarkup) {
    const std::string body = "a < b && <b>c</b>\nline two";
    const struct {
        QStringList capabilities;
        QString expected;
    } cases[] = {
        {{"actions", "body"}, "a < b && <b>c</b>\nline two"},
        {{"actions", "body", "body-markup"}, "a &lt; b &amp;&amp; &lt;b&gt;c&lt;/b&gt;\nline two"},
    };
    int round = 0;
    for (const auto& c : cases) {
        server_->capabilities = c.capabilities;
        // The capabilities are set before a new service is made, so each case starts with a
        // service that has not yet asked for them. The one from SetUp stays idle and adds nothing
        // to the count.
        const auto service = makeService(QStringLiteral("app%1").arg(++round));
        service->deliver(intent("claude:s1", 1, body));
        // The server keeps the notifications of earlier rounds, so round two waits for a total of
        // two and looks at the last one.
        ASSERT_TRUE(waitForNotifications(std::size_t(round)));
        EXPECT_EQ(server_->notifications.back().body, c.expected)
            << c.capabilities.join(',').toStdString();
    }
}

TEST_F(NotificationServiceTest, ClicksAndActionsComeBackAsCallbacksOnTheMainThread) {
    bool onMainThread = true;
    // Replaces the fixture's callback but still appends to opened_, which expectOpened depends on.
    service_->onOpenSession = [&](const QString& id) {
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        opened_.push_back(id);
    };
    service_->deliver(intent("claude:a", 1));
    service_->deliver(intent("codex:b", 2));
    ASSERT_TRUE(waitForNotifications(2));
    roundTrip(*service_);
    const uint a = server_->notifications[0].id;
    const uint b = server_->notifications[1].id;

    // The order matters: the mute and the unknown action go first, so once the final click on b
    // has arrived both have been handled, and mutes_ can be compared without another wait.
    server_->invokeAction(a, "MUTE_HOUR");
    server_->invokeAction(b, "some-other-action");
    server_->invokeAction(b, "default");
    expectOpened({"codex:b"});
    EXPECT_EQ(mutes_, 1);
    EXPECT_TRUE(onMainThread);
}

TEST_F(NotificationServiceTest, SignalsAboutOtherNotificationsAreIgnored) {
    service_->deliver(intent("claude:ours", 1));
    ASSERT_TRUE(waitForNotifications(1));
    roundTrip(*service_);
    const uint ours = server_->notifications[0].id;

    // Another application's notification on the same server.
    const uint theirs = server_->Notify("Other", 0, {}, "s", "b", {}, {}, -1);

    // A client that does not own the server's name cannot fake a click either. The bus handles
    // one client's messages in order: once it has answered GetId, the spoof has been routed.
    QDBusConnection spoofer = bus_->connect("spoofer");
    // The forged signal has the genuine path, interface and name, and below it carries an id the
    // service does know, so only its sender gives it away.
    QDBusMessage spoof = QDBusMessage::createSignal(
        "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
    spoof << ours << QString("MUTE_HOUR");
    ASSERT_TRUE(spoofer.send(spoof));
    ASSERT_EQ(
        spoofer
            .call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetId"))
            .type(),
        QDBusMessage::ReplyMessage);

    server_->invokeAction(theirs, "default");
    server_->invokeAction(theirs, "MUTE_HOUR");
    server_->invokeAction(9999, "default");
    // The one click that must count goes last. When it arrives, the others have already been
    // passed over, and mutes_ at zero covers both the forged mute and the foreign one.
    server_->invokeAction(ours, "default");
    expectOpened({"claude:ours"});
    EXPECT_EQ(mutes_, 0);
}

TEST_F(NotificationServiceTest, ClosedNotificationsAreForgotten) {
    service_->deliver(intent("claude:a", 1));
    ASSERT_TRUE(waitForNotifications(1));
    roundTrip(*service_);
    const uint a = server_->notifications[0].id;
    // The id was valid until this point. The action sent right after must find it gone, or
    // "claude:a" would show up ahead of "claude:b" in the final list.
    server_->close(a);
    server_->invokeAction(a, "default");

    service_->deliver(intent("claude:b", 2));
    ASSERT_TRUE(waitForNotifications(2));
    roundTrip(*service_);
    server_->invokeAction(server_->notifications[1].id, "default");
    expectOpened({"claude:b"});
}

TEST_F(NotificationServiceTest, SameRequestIdentifierReplacesTheShownNotification) {
    service_->deliver(intent("claude:a", 90.2));
    ASSERT_TRUE(waitForNotifications(1));
    // The service needs the first id in hand before it can send it as replacesID.
    roundTrip(*service_);
    service_->deliver(intent("claude:a", 90.9, "again"));  // same whole second: same identifier
    // The identifier uses whole seconds: 90.2 and 90.9 both fall in second 90, so the second post
    // replaces the first, while 91.0 starts a new notification.
    service_->deliver(intent("claude:a", 91.0));
    ASSERT_TRUE(waitForNotifications(3));
    EXPECT_EQ(server_->notifications[1].replacesID, server_->notifications[0].id);
    EXPECT_EQ(server_->notifications[2].replacesID, 0u);
}

TEST_F(NotificationServiceTest, AuthorizedWhileAServerAnswers) {
    // Empty optionals keep "no answer yet" apart from a refusal, which a plain false could not.
    std::optional<bool> granted;
    std::optional<Status> status;
    bool onMainThread = false;
    service_->requestAuthorization([&](bool answer) {
        onMainThread = QThread::currentThread() == qApp->thread();
        granted = answer;
    });
    service_->authorizationStatus([&](Status answer) { status = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return granted && status; }, 5000));
    EXPECT_TRUE(*granted);
    EXPECT_EQ(*status, Status::authorized);
    EXPECT_TRUE(onMainThread);

    server_->stopServing();
    // Cleared so that the next wait cannot be satisfied by the answers from the first half.
    granted.reset();
    status.reset();
    // With no server on the bus both callbacks must still be called, with a refusal, rather than
    // be left pending.
    service_->requestAuthorization([&](bool answer) { granted = answer; });
    service_->authorizationStatus([&](Status answer) { status = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return granted && status; }, 5000));
    EXPECT_FALSE(*granted);
    EXPECT_EQ(*status, Status::denied);
}

TEST_F(NotificationServiceTest, ANewServerStartsAFreshTableOfIds) {
    service_->deliver(intent("claude:old", 1));
    ASSERT_TRUE(waitForNotifications(1));
    roundTrip(*service_);
    server_->stopServing();

    // The new server numbers from 1 again: its id 1 is not the old notification.
    server_ = std::make_unique<FakeNotificationServer>();
    ASSERT_TRUE(server_->serveOn(bus_->connect("server2")));
    // Sent before the new server has shown anything. If the service still held the old table, id 1
    // would open "claude:old" and the final list would have two entries.
    server_->invokeAction(1, "default");
    service_->deliver(intent("claude:new", 2));
    // The count is back to one because the new fake starts with an empty list.
    ASSERT_TRUE(waitForNotifications(1));
    roundTrip(*service_);
    server_->invokeAction(server_->notifications[0].id, "default");
    expectOpened({"claude:new"});
}

TEST(NotificationService, HandlesActionsByIdentifier) {
    // A connection name that was never opened gives a disconnected object, so this test also runs
    // where the fixture has to skip.
    NotificationService service(QDBusConnection(QStringLiteral("not connected")));
    service.handleAction("default", QString("claude:a"));  // unset callbacks do nothing
    service.handleAction("MUTE_HOUR", std::nullopt);

    QStringList opened;
    int mutes = 0;
    service.onOpenSession = [&](const QString& id) { opened.push_back(id); };
    service.onMute = [&] { ++mutes; };
    service.handleAction("default", QString("claude:a"));
    service.handleAction("default", std::nullopt);
    service.handleAction("MUTE_HOUR", std::nullopt);
    service.handleAction("MUTE_HOUR", QString("claude:a"));
    service.handleAction("dismiss", QString("claude:a"));
    EXPECT_EQ(opened, QStringList{"claude:a"});
    // Muting works with or without a session, hence two. Opening needs a session id, so the
    // default action without one is dropped, and the unknown "dismiss" does nothing.
    EXPECT_EQ(mutes, 2);
}

}  // namespace
}  // namespace corvane
