/*
 * Drives the settings pages through their real widgets and checks what reaches the stored
 * settings, the monitor, the disk and the desktop hooks. A fixture supplies the model and fills
 * the pages' environment and action callbacks with fakes that read plain fields. A test usually
 * sets those fields, builds a view over the model, clicks or types, then compares the widget text
 * with the model's state. The fields can be changed after the view exists, because the callbacks
 * read them at call time. The pricing tests add a two-model table saved through the model, so that
 * draft, model and file can be compared with each other.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>

#include "CorvaneKit/Format/Format.h"
#include "CorvaneKit/Logs/LogTime.h"
#include "CorvaneKit/Pricing/PricingStore.h"
#include "CorvaneKit/Support/FileContents.h"
#include "CorvanePro/Settings/AboutView.h"
#include "CorvanePro/Settings/FoldersSettingsView.h"
#include "CorvanePro/Settings/GeneralSettingsView.h"
#include "CorvanePro/Settings/NotificationSettingsView.h"
#include "CorvanePro/Settings/PermissionsSettingsView.h"
#include "CorvanePro/Settings/PricingSettingsView.h"
#include "CorvanePro/Settings/SettingsTab.h"
#include "CorvanePro/Settings/SettingsView.h"
#include "tests/CorvanePro/Support/QtPrinters.h"
#include "tests/CorvanePro/Support/Renders.h"
#include "tests/CorvanePro/Support/ViewFixture.h"

namespace corvane {
namespace {

using testing::ViewFixture;
using Status = NotificationService::AuthorizationStatus;

// Answers folder requests from a list and remembers them.
class ScriptedFolderPicker final : public FolderPicker {
public:
    // The request is recorded before the answer is given, so cancelled choices are recorded too.
    // The same answer is returned on each call until a test changes it, and an empty optional
    // plays the part of a cancelled dialog.
    std::optional<QString> chooseFolder(const FolderRequest& request, QWidget*) override {
        requests.push_back(request);
        return answer;
    }
    std::optional<QString> answer;
    std::vector<FolderRequest> requests;
};

// The callbacks capture this, so the object must stay where it was built and outlive the views
// that use them. Tests declare it before the view, and reverse destruction order then takes the
// view down first.
struct Views : ViewFixture {
    Views() {
        environment.folderPicker = picker;
        // A new LaunchAtLogin is built from the current entryPath on each call. This is what lets
        // a test move the autostart entry while a view is already open.
        environment.loginItem = [this] {
            return LaunchAtLogin(entryPath, "/opt/corvane/corvane-pro");
        };
        environment.isWindowControlAvailable = [this] { return trusted; };
        environment.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        environment.reveal = [](const QString&) {};
        actions.setMarletVisible = [this](bool visible) {
            model->settings().setShowMarlet(visible);
        };
        actions.setHotKeyEnabled = [this](bool on) { model->settings().setHotKeyEnabled(on); };
        actions.isHotKeyRegistered = [this] { return hotKeyRegistered; };
        // The answer is delivered before the call returns, so tests can check the widgets straight
        // after a click or a show, without running an event loop.
        actions.notificationStatus = [this](SettingsActions::StatusCompletion done) {
            ++statusQueries;
            done(status);
        };
        // Asking doesn't change the status; it only reports whether the status is already
        // authorized. A test that plays a user granting permission must set status before it
        // clicks.
        actions.requestNotifications = [this](SettingsActions::PermissionCompletion done) {
            ++requests;
            done(status == Status::authorized);
        };
    }

    // Counts the rule sets recorded so far. Tests compare it with an earlier reading instead of a
    // fixed number, since setting up a test or building a view can add pushes of its own.
    std::size_t pushes() const { return calls->rules.size(); }
    QString path(const char* name) const { return QString::fromStdString(folder.path(name)); }

    std::shared_ptr<ScriptedFolderPicker> picker = std::make_shared<ScriptedFolderPicker>();
    // Safe to compute in an initializer because path() needs only folder, which belongs to the
    // base and is built before these members.
    QString entryPath = path("autostart/corvane-pro.desktop");
    SettingsEnvironment environment;
    SettingsActions actions;
    bool trusted = false;
    bool hotKeyRegistered = true;
    Status status = Status::notDetermined;
    int statusQueries = 0;
    int requests = 0;
    std::vector<QUrl> opened;
};

// Matching is case-sensitive and an empty string gives no tab. The joined lists also pin the order
// of the cases, so reordering the tabs fails here even if each name stays right.
TEST(SettingsTab, BuildsOnlyFromItsExactRawValues) {
    EXPECT_EQ(fromRawValue<SettingsTab>("pricing"), SettingsTab::pricing);
    EXPECT_EQ(fromRawValue<SettingsTab>("Pricing"), std::nullopt);
    EXPECT_EQ(fromRawValue<SettingsTab>(""), std::nullopt);
    QStringList labels;
    QStringList symbols;
    for (const SettingsTab tab : allCases<SettingsTab>()) {
        EXPECT_EQ(fromRawValue<SettingsTab>(rawValue(tab)), tab);
        labels << label(tab);
        symbols << symbol(tab);
    }
    EXPECT_EQ(labels, QStringList({"General", "Notifications", "Folders", "Pricing", "Permissions",
                                   "About"}));
    EXPECT_EQ(symbols, QStringList({"gearshape", "bell.badge", "folder", "dollarsign.circle",
                                    "lock.shield", "info.circle"}));
}

// Version and build fall back independently: a missing build gives 1 while the version 2.3 is
// kept. An optional that holds a null QString counts as missing too, as the last case shows.
TEST(AboutView, VersionTextFallsBackPartByPart) {
    EXPECT_EQ(AboutView::versionText(std::nullopt, std::nullopt), "Version 1.0.0 (1)");
    EXPECT_EQ(AboutView::versionText(QString("2.3"), QString("45")), "Version 2.3 (45)");
    EXPECT_EQ(AboutView::versionText(QString("2.3"), std::nullopt), "Version 2.3 (1)");
    EXPECT_EQ(AboutView::versionText(QString(), QString("7")), "Version 1.0.0 (7)");
}

// Zero and no count mean different things: 0 is a folder without sessions, nullopt a folder that
// doesn't exist. Only 1 takes the singular, and 1234 is grouped as 1,234. A root without an agent
// says that the agent is detected from file names.
TEST(FoldersSettingsView, CaptionNamesTheAgentAndCountsOrSaysMissing) {
    const WatchedRoot claude{"/x", AgentKind::claude, true, true};
    const WatchedRoot custom{"/y", std::nullopt, true, false};
    EXPECT_EQ(FoldersSettingsView::caption(claude, 1), "Claude Code · 1 session");
    EXPECT_EQ(FoldersSettingsView::caption(claude, 0), "Claude Code · 0 sessions");
    EXPECT_EQ(FoldersSettingsView::caption(claude, 1234), "Claude Code · 1,234 sessions");
    EXPECT_EQ(FoldersSettingsView::caption(claude, std::nullopt),
              "Claude Code · not on this computer");
    EXPECT_EQ(FoldersSettingsView::caption(custom, 3), "Detected from file names · 3 sessions");
}

// The allowed range is 1 to 60 with both ends included: 0 becomes 1, 61 becomes 60 and 17 passes
// through unchanged.
TEST(NotificationSettingsView, StepperLabelAndClamp) {
    EXPECT_EQ(NotificationSettingsView::waitingLabel(1),
              "When a session has waited for input for more than 1 minute");
    EXPECT_EQ(NotificationSettingsView::waitingLabel(2),
              "When a session has waited for input for more than 2 minutes");
    EXPECT_EQ(NotificationSettingsView::clampedThreshold(0), 1);
    EXPECT_EQ(NotificationSettingsView::clampedThreshold(61), 60);
    EXPECT_EQ(NotificationSettingsView::clampedThreshold(17), 17);
}

// Each stored change of a notification setting reaches the monitor through exactly one push.
struct PushCase {
    // Also used as the suffix of the generated test name, so it must be unique within the list and
    // hold only characters that GoogleTest accepts there, which rules out spaces and dashes.
    const char* name;
    // Stored before the view is built and before the pushes are first counted, so setting it up
    // can't be mistaken for the push under test.
    std::int64_t threshold;
    std::function<void(NotificationSettingsView&)> act;
    std::function<void(const AppSettings&)> check;

    // GoogleTest finds this through argument-dependent lookup when it prints a parameter. Without
    // it, a failing case would be described by the raw bytes of the struct.
    friend void PrintTo(const PushCase& c, std::ostream* os) { *os << c.name; }
};

class NotificationPushes : public ::testing::TestWithParam<PushCase> {};

TEST_P(NotificationPushes, OnePushAfterTheSettingIsStored) {
    Views views;
    views.model->settings().setWaitingThresholdMinutes(GetParam().threshold);
    NotificationSettingsView view(*views.model, views.actions);
    // Read after the view is built, because the constructor may itself correct the stored
    // threshold and push.
    const std::size_t before = views.pushes();
    GetParam().act(view);
    EXPECT_EQ(views.pushes(), before + 1);
    GetParam().check(views.model->settings());
    // Compares the pushed rules with the settings as they stand now. If the push ran before the
    // new value was stored, it would carry the old rules and fail here.
    EXPECT_EQ(views.calls->rules.back(), views.model->settings().notificationRules());
}

// Looks a button up by object name, at any depth below the view. It uses EXPECT_NE because the
// ASSERT macros work only in functions that return void; a missing button is therefore reported by
// name and null is still returned.
QAbstractButton* child(QWidget& view, const char* name) {
    auto* button = view.findChild<QAbstractButton*>(QString::fromLatin1(name));
    EXPECT_NE(button, nullptr) << name;
    return button;
}

// Both switches start on, so one click must leave them off. The stepper turns 3 into 4. At the
// ends, 1 - 1 = 0 is clamped back to 1 and 60 + 1 = 61 back to 60, and those steps still count as
// exactly one push although the value stays the same.
INSTANTIATE_TEST_SUITE_P(
    Changes, NotificationPushes,
    ::testing::Values(
        PushCase{"finish", 3, [](auto& v) { child(v, "notifications-on-finish")->click(); },
                 [](const AppSettings& s) { EXPECT_FALSE(s.notifyOnFinish()); }},
        PushCase{"waiting", 3, [](auto& v) { child(v, "notifications-on-waiting")->click(); },
                 [](const AppSettings& s) { EXPECT_FALSE(s.notifyOnWaiting()); }},
        PushCase{"plus", 3, [](auto& v) { child(v, "stepper-plus")->click(); },
                 [](const AppSettings& s) { EXPECT_EQ(s.waitingThresholdMinutes(), 4); }},
        PushCase{"minusAtOne", 1, [](auto& v) { v.stepThreshold(-1); },
                 [](const AppSettings& s) { EXPECT_EQ(s.waitingThresholdMinutes(), 1); }},
        PushCase{"plusAtSixty", 60, [](auto& v) { v.stepThreshold(1); },
                 [](const AppSettings& s) { EXPECT_EQ(s.waitingThresholdMinutes(), 60); }},
        PushCase{"mute", 3, [](auto& v) { child(v, "notifications-mute")->click(); },
                 [](const AppSettings& s) { EXPECT_TRUE(s.mutedUntil().has_value()); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NotificationSettingsView, MuteShowsTheTimeAndUnmuteRemovesIt) {
    Views views;
    NotificationSettingsView view(*views.model, views.actions);
    auto* quiet = view.findChild<SymbolLabel*>("notifications-quiet");
    EXPECT_EQ(quiet->text(), "Notifications are on");
    child(view, "notifications-mute")->click();
    // Only the prefix is compared, which leaves the format of the time open. The label has
    // followed the click without a refresh call from the test.
    EXPECT_THAT(quiet->text().toStdString(), ::testing::StartsWith("Muted until "));
    EXPECT_EQ(child(view, "notifications-mute")->text(), "Unmute");
    const std::size_t before = views.pushes();
    // The same button now unmutes. This removes the stored time altogether and, like muting, costs
    // one push.
    child(view, "notifications-mute")->click();
    EXPECT_EQ(views.pushes(), before + 1);
    EXPECT_EQ(views.model->settings().mutedUntil(), std::nullopt);
    EXPECT_EQ(quiet->text(), "Notifications are on");

    // A mute in the past reads as not muted.
    views.model->settings().setMutedUntil(views.clock->now().addingTimeInterval(-60));
    EXPECT_EQ(quiet->text(), "Notifications are on");
}

TEST(NotificationSettingsView, AThresholdBeyondTheStepperIsShownAndStoredClamped) {
    Views views;
    views.model->settings().setWaitingThresholdMinutes(90);
    // Counted before the view exists, unlike in the parameterized test, because here the
    // constructor is what is being tested: it finds 90, writes 60 back to the settings and causes
    // one push.
    const std::size_t before = views.pushes();
    NotificationSettingsView view(*views.model, views.actions);
    EXPECT_EQ(views.model->settings().waitingThresholdMinutes(), 60);
    EXPECT_EQ(views.pushes(), before + 1);
    EXPECT_EQ(view.findChild<QLabel*>("notifications-waiting-label")->text(),
              NotificationSettingsView::waitingLabel(60));
}

TEST(NotificationSettingsView, PermissionRowFollowsTheStatus) {
    struct Case {
        Status status;
        QString text;
        std::optional<QString> button;
    };
    for (const Case& c :
         {Case{Status::authorized, "Your desktop allows Corvane to notify you", {}},
          Case{Status::denied, "No notification service answers on this desktop",
               QString("Check Again")},
          Case{Status::notDetermined, "Not set up yet", QString("Allow Notifications")}}) {
        Views views;
        views.status = c.status;
        NotificationSettingsView view(*views.model, views.actions);
        // Building the view doesn't ask for the status, so it still holds its initial value
        // whatever the fake would answer. The query happens when the view is shown.
        EXPECT_EQ(view.status(), Status::notDetermined);
        view.show();
        EXPECT_EQ(view.status(), c.status);
        EXPECT_EQ(view.findChild<SymbolLabel*>("notifications-permission")->text(), c.text);
        auto* button = child(view, "notifications-permission-button");
        // isVisible is true only once the parents are shown as well, so this check depends on the
        // show() above. An authorized status leaves nothing to do, and the button is hidden.
        EXPECT_EQ(button->isVisible(), c.button.has_value());
        if (c.button) {
            EXPECT_EQ(button->text(), *c.button);
        }
    }
}

TEST(GeneralSettingsView, RecentMinutesPickerShowsOnlyItsOptions) {
    // 15 isn't one of the offered choices, so it has no index, while 240 is the fourth entry.
    EXPECT_EQ(GeneralSettingsView::recentOptionIndex(15), std::nullopt);
    EXPECT_EQ(GeneralSettingsView::recentOptionIndex(240), 3);
    Views views;
    views.model->settings().setRecentSessionMinutes(15);
    GeneralSettingsView view(*views.model, views.actions, views.environment);
    auto* picker = view.findChild<QComboBox*>("general-recent-minutes");
    // In Qt, -1 means that no entry is selected. The stored 15 is left as it is rather than being
    // moved to the nearest option.
    EXPECT_EQ(picker->currentIndex(), -1);
    // Emits the signal that Qt sends when a user picks an entry; setCurrentIndex wouldn't send it.
    // Emitting it doesn't move the selection, so the index 2 checked below shows that the view
    // selected the entry for the stored 60.
    picker->activated(2);
    EXPECT_EQ(views.model->settings().recentSessionMinutes(), 60);
    EXPECT_EQ(picker->currentIndex(), 2);
}

TEST(GeneralSettingsView, LoginToggleShowsTheRealStateAndTheLastProblem) {
    Views views;
    GeneralSettingsView view(*views.model, views.actions, views.environment);
    EXPECT_FALSE(view.launchAtLogin());

    view.setLaunchAtLogin(true);
    EXPECT_TRUE(view.launchAtLogin());
    EXPECT_EQ(view.loginProblem(), std::nullopt);
    // The entry file is the state behind the toggle: it appears when the toggle is switched on and
    // is gone after it is switched off.
    EXPECT_TRUE(QFile::exists(views.entryPath));
    view.setLaunchAtLogin(false);
    EXPECT_FALSE(view.launchAtLogin());
    EXPECT_FALSE(QFile::exists(views.entryPath));

    // The autostart folder's place is taken by a file: registering fails.
    const QString blocked = views.path("blocked");
    // The unnamed QFile closes at the end of the statement and leaves an empty file. An entry path
    // below it can't be created, since its parent is not a folder.
    QFile(blocked).open(QIODevice::WriteOnly);
    views.entryPath = blocked + "/corvane-pro.desktop";
    view.setLaunchAtLogin(true);
    // The toggle stays off after the failed attempt, because it reports what was really registered
    // and not what was asked for.
    EXPECT_FALSE(view.launchAtLogin());
    ASSERT_TRUE(view.loginProblem().has_value());
    auto* problem = view.findChild<QLabel*>("general-login-problem");
    EXPECT_EQ(problem->text(), *view.loginProblem());
    // The view is never shown in this test, so isVisible would be false for its children in any
    // case. isHidden reads the label's own flag and works without a window.
    EXPECT_FALSE(problem->isHidden());

    // Moves the entry back to a usable place. A later success must clear the old problem and hide
    // its label.
    views.entryPath = views.path("autostart/corvane-pro.desktop");
    view.setLaunchAtLogin(true);
    EXPECT_TRUE(view.launchAtLogin());
    EXPECT_EQ(view.loginProblem(), std::nullopt);
    EXPECT_TRUE(problem->isHidden());
}

TEST(GeneralSettingsView, HotKeyHeldElsewhereIsSaidUnderItsToggle) {
    Views views;
    views.model->settings().setHotKeyEnabled(true);
    views.hotKeyRegistered = false;
    GeneralSettingsView view(*views.model, views.actions, views.environment);
    auto* busy = view.findChild<QLabel*>("general-hot-key-busy");
    // The message needs both conditions: the setting is on and the registration didn't succeed.
    EXPECT_FALSE(busy->isHidden());
    EXPECT_EQ(busy->text(), "Another application already uses Super+Shift+A.");
    child(view, "general-hot-key")->click();  // off
    // The fake still says that the key isn't registered. With the setting off that is no conflict,
    // so the line goes away.
    EXPECT_TRUE(busy->isHidden());
    // Set before the click, because the view asks for the registration state while it handles the
    // toggle.
    views.hotKeyRegistered = true;
    child(view, "general-hot-key")->click();  // on, grabbed
    EXPECT_TRUE(views.model->settings().hotKeyEnabled());
    EXPECT_TRUE(busy->isHidden());
}

TEST(GeneralSettingsView, SummaryFolderIsChosenAndShown) {
    Views views;
    GeneralSettingsView view(*views.model, views.actions, views.environment);
    // Changed after the view was built: the label follows the setting, and an empty path is shown
    // as a dash.
    views.model->settings().setSummaryFolderPath({});
    EXPECT_EQ(view.findChild<ElidedLabel*>("general-summary-folder")->text(), "—");

    views.picker->answer = views.path("notes/summaries");
    view.chooseSummaryFolder();
    ASSERT_EQ(views.picker->requests.size(), 1u);
    EXPECT_EQ(views.picker->requests[0].acceptLabel, "Use Folder");
    EXPECT_TRUE(views.picker->requests[0].canCreateFolders);
    EXPECT_EQ(views.model->settings().summaryFolderPath(), views.path("notes/summaries"));

    // Plays a cancelled dialog. The folder chosen earlier must survive it.
    views.picker->answer.reset();
    view.chooseSummaryFolder();
    EXPECT_EQ(views.model->settings().summaryFolderPath(), views.path("notes/summaries"));

    view.showSummaryFolder();
    // The scripted picker creates nothing on disk, so the folder exists by now only because the
    // application made it before handing its URL to the desktop.
    EXPECT_TRUE(QDir(views.path("notes/summaries")).exists());
    ASSERT_EQ(views.opened.size(), 1u);
    EXPECT_EQ(views.opened[0], QUrl::fromLocalFile(views.path("notes/summaries")));
}

TEST(FoldersSettingsView, RowsFollowTheRootsAndOnlyUserFoldersGo) {
    Views views;
    // The folder must really exist, because a caption gives a session count only for folders that
    // are present. The Codex folder isn't created, so its row says that it is missing.
    std::filesystem::create_directories(views.folder.path("home/.claude/projects"));
    SessionSnapshot session =
        testing::makeSession("a1", AgentKind::claude, SessionStatus::done, "p", "t", 1);
    // The session is counted for the first row because its file lies below that root.
    session.sourcePath = views.folder.path("home/.claude/projects/p/a1.jsonl");
    views.model->replaceSessions({session});
    FoldersSettingsView view(*views.model, views.environment);
    ASSERT_EQ(view.rows().size(), 6u);
    EXPECT_EQ(view.rows()[0].caption->text(), "Claude Code · 1 session");
    EXPECT_EQ(view.rows()[2].caption->text(), "Codex · not on this computer");
    // A null remove button marks a root that the user can't take out; only added folders get one.
    for (const auto& row : view.rows()) EXPECT_EQ(row.remove, nullptr);

    views.picker->answer = views.path("custom");
    view.addFolder();
    EXPECT_TRUE(views.picker->requests.back().showsHiddenFiles);
    EXPECT_EQ(views.picker->requests.back().acceptLabel, "Watch Folder");
    // The picked folder is appended after the six built-in ones, so it sits at index 6. It gets a
    // row even though it doesn't exist on disk.
    ASSERT_EQ(view.rows().size(), 7u);
    EXPECT_NE(view.rows()[6].remove, nullptr);
    EXPECT_EQ(view.rows()[6].caption->text(), "Detected from file names · not on this computer");
    view.addFolder();  // the same path again
    EXPECT_EQ(view.rows().size(), 7u);

    // Switching a root off keeps its row and its session count; only the enabled flag changes. The
    // rows are read from the view again after each change, so the checks don't rely on earlier row
    // objects.
    view.rows()[0].toggle->click();
    EXPECT_FALSE(views.model->settings().roots()[0].isEnabled);
    EXPECT_EQ(view.rows()[0].caption->text(), "Claude Code · 1 session");
    view.rows()[6].remove->click();
    EXPECT_EQ(view.rows().size(), 6u);
}

TEST(FoldersSettingsView, APathThatLooksLikeMarkupIsShownAsItIs) {
    Views views;
    const std::string odd = views.folder.path("<b>logs</b>");
    views.model->addRoot(odd);
    FoldersSettingsView view(*views.model, views.environment);
    // Guards against an empty pass: if no label carried the path, the loop would check nothing and
    // still succeed.
    bool shown = false;
    for (ElidedLabel* path : view.findChildren<ElidedLabel*>()) {
        if (path->text() != QString::fromStdString(Format::abbreviatedPath(odd))) continue;
        shown = true;
        // Qt tooltips render text that looks like HTML, so the path has to be escaped there.
        // Unescaped, the folder name would show as a bold "logs" without its tags.
        EXPECT_TRUE(path->toolTip().contains("&lt;b&gt;logs&lt;/b&gt;"));
    }
    EXPECT_TRUE(shown);
    for (QLabel* label : view.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            // A QLabel guesses the format by default and would treat the tags as markup. Each
            // label that has text must therefore be fixed to plain text.
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
}

TEST(PermissionsSettingsView, RowsFollowTrustAndTheNotificationStatus) {
    Views views;
    views.status = Status::denied;
    PermissionsSettingsView view(views.actions, views.environment.isWindowControlAvailable);
    view.show();
    // The row pointer is used again after refresh(), which updates the row in place.
    PermissionRow* control = view.windowControlRow();
    EXPECT_EQ(control->symbol(), "circle.dashed");
    EXPECT_FALSE(control->note()->isHidden());
    EXPECT_EQ(view.notificationRow()->button()->text(), "Check Again");

    views.trusted = true;
    views.status = Status::authorized;
    view.refresh();
    EXPECT_EQ(control->symbol(), "checkmark.circle.fill");
    EXPECT_TRUE(control->note()->isHidden());
    view.notificationRow()->button()->click();  // Check Again asks again
    EXPECT_EQ(view.notifications(), Status::authorized);
    EXPECT_TRUE(view.notificationRow()->button()->isHidden());
    // Up to here the page has only read the status. In the denied state the button checks again
    // and doesn't send a permission request.
    EXPECT_EQ(views.requests, 0);

    views.status = Status::notDetermined;
    view.refreshStatus();
    EXPECT_EQ(view.notificationRow()->button()->text(), "Allow Notifications");
    // Set before the click because the fake request answers from this field. In the undetermined
    // state the same button does send a request, and the count goes to 1.
    views.status = Status::authorized;
    view.notificationRow()->button()->click();
    EXPECT_EQ(views.requests, 1);
    EXPECT_EQ(view.notifications(), Status::authorized);
}

// The pricing editor over the model's table and pricing.json in the support folder.
struct Pricing : Views {
    Pricing() {
        PricingTable table;
        table.updated = "2025-01-01";
        ModelPrice opus;
        opus.id = "claude-opus-4";
        opus.displayName = "Claude Opus 4";
        opus.provider = "anthropic";
        opus.input = 15;
        // The first number is the token limit, followed by the two prices that the row shows:
        // "Over 200K prompt tokens: $6 / $22.5". The second model has no such price, and its text
        // stays empty.
        opus.longContext = LongContextPrice{200'000, 6, 22.5, 0, 0, 0};
        ModelPrice gpt;
        gpt.id = "gpt-5";
        gpt.displayName = "GPT-5";
        gpt.provider = "openai";
        gpt.input = 1.25;
        table.models = {opus, gpt};
        model->savePricing(table);
        // Read back from the model instead of being copied from the local table, so later
        // comparisons use exactly what the model holds after saving.
        saved = model->pricing();
    }
    PricingTable saved;
};

TEST(PricingSettingsView, FilterHidesRowsAndKeepsTheirWidgets) {
    Pricing p;
    PricingSettingsView view(*p.model, p.environment);
    view.show();
    const std::vector<PricingRow*> rows = view.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->longContextText(), "Over 200K prompt tokens: $6 / $22.5");
    EXPECT_EQ(rows[1]->longContextText(), "");
    rows[1]->nameField()->setFocus();
    // The leading spaces and the case are ignored. "open" occurs in neither model's id nor name,
    // only in the provider "openai", so just the second row remains.
    QTest::keyClicks(view.filterField(), "  OPEN");
    // The same row pointers in the same order: filtering hides rows and doesn't rebuild them. A
    // rebuild would drop the focus and the cursor of a field being edited.
    EXPECT_EQ(view.rows(), rows);
    EXPECT_TRUE(rows[0]->isHidden());
    EXPECT_FALSE(rows[1]->isHidden());

    QTest::keyClicks(rows[1]->nameField(), " mini");
    EXPECT_EQ(view.draft().currentTable().models[1].displayName, "GPT-5 mini");
    EXPECT_TRUE(view.saveButton()->isEnabled());
    view.addModel();
    // Adding a model clears the filter, since otherwise the new row could be hidden at once. The
    // first row comes back for the same reason.
    EXPECT_EQ(view.filterField()->text(), "");
    EXPECT_FALSE(rows[0]->isHidden());
}

TEST(PricingSettingsView, APriceMustBeAFiniteNumber) {
    Pricing p;
    PricingSettingsView view(*p.model, p.environment);
    PriceField* input = view.rows()[0]->priceFields()[0];
    input->selectAll();
    QTest::keyClicks(input, "nan");
    // The whole text was selected, so an accepted first letter would have replaced it. The
    // validator refuses the letters before the selection is touched.
    EXPECT_EQ(input->text(), "15") << "typing is refused";
    // Pasted or set past the validator.
    for (const char* text : {"nan", "inf", "1e999", "-"}) {
        // setText bypasses the validator and sends neither textEdited nor editingFinished, so both
        // are emitted by hand. "1e999" is too large for a double and a lone "-" is an unfinished
        // number; like the other two, they make the field go back to 15.
        input->setText(text);
        input->textEdited(text);
        input->editingFinished();
        EXPECT_EQ(input->text(), "15") << text;
    }
    EXPECT_EQ(view.draft().currentTable(), p.saved);
    // The field is emptied first, so the "-2.5" seen afterwards can only have been written back
    // from the draft when editing finished. The draft accepts negative prices.
    input->setText({});
    input->textEdited("-2.5");
    input->editingFinished();
    EXPECT_EQ(input->text(), "-2.5");
    EXPECT_EQ(view.draft().currentTable().models[0].input, -2.5);
}

TEST(PricingSettingsView, SaveWritesTheCleanTableAndDisablesItsButtons) {
    Pricing p;
    PricingSettingsView view(*p.model, p.environment);
    view.rows()[0]->idField()->setText("Claude-Opus-4-20250514");
    view.rows()[0]->idField()->textEdited("Claude-Opus-4-20250514");
    // Emitting textEdited alone is enough to change the draft; the field's own text isn't touched.
    view.rows()[0]->priceFields()[1]->textEdited("-3");
    EXPECT_TRUE(view.revertButton()->isEnabled());
    const std::size_t pushed = p.calls->pricing.size();
    QApplication::setActiveWindow(&view);
    view.show();
    // Return goes to the page itself and saves without a click on the button. The view was made
    // the active window first, because Qt matches window shortcuts only there.
    QTest::keyClick(&view, Qt::Key_Return);

    EXPECT_EQ(p.calls->pricing.size(), pushed + 1);
    // Saving cleans the id: "Claude-Opus-4-20250514" is put in lower case and loses its date
    // ending.
    EXPECT_EQ(p.model->pricing().models[0].id, "claude-opus-4");
    EXPECT_EQ(p.model->pricing().models[0].output, 0);
    EXPECT_EQ(p.model->pricing().updated, LogTime::dayKey(p.clock->now()));
    // Reads the file back through the decoder, so the disk and the model must agree on the cleaned
    // table, including its new day stamp.
    EXPECT_EQ(
        PricingStore::decode(*readWholeFile(p.model->configuration().paths.pricingFile().string())),
        p.model->pricing());
    // The field is rewritten with the cleaned id. If it kept the typed text, it would no longer
    // match the saved table.
    EXPECT_EQ(view.rows()[0]->idField()->text(), "claude-opus-4");
    EXPECT_EQ(view.messageLabel()->text(), "Saved");
    EXPECT_FALSE(view.revertButton()->isEnabled());
    EXPECT_FALSE(view.saveButton()->isEnabled());
}

TEST(PricingSettingsView, DuplicateIdsBlockSaveUntilResolved) {
    Pricing p;
    PricingSettingsView view(*p.model, p.environment);
    // Each new row starts with the id "new-model", so adding two is enough to make a clash.
    view.addModel();
    view.addModel();
    EXPECT_FALSE(view.duplicatesLine()->isHidden());
    EXPECT_EQ(view.duplicatesLine()->text(), "Two rows use the same model id: new-model");
    EXPECT_FALSE(view.saveButton()->isEnabled());
    view.rows().back()->deleteButton()->click();
    EXPECT_TRUE(view.duplicatesLine()->isHidden());
    // One added row is still left, so there is something to save once the clash is gone. Reverting
    // then drops that row too and returns to the two saved models.
    EXPECT_TRUE(view.saveButton()->isEnabled());
    view.revert();
    EXPECT_EQ(view.rows().size(), 2u);
}

TEST(PricingSettingsView, ReloadOfABadFileKeepsTheTableAndDiscardsEdits) {
    Pricing p;
    PricingSettingsView view(*p.model, p.environment);
    view.rows()[0]->nameField()->textEdited("Edited");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is reloaded.
    std::ofstream(p.model->configuration().paths.pricingFile()) << "{ not json";
    view.reloadFile();
    EXPECT_EQ(p.model->pricing(), p.saved);
    EXPECT_FALSE(view.problemLine()->isHidden());
    EXPECT_THAT(view.problemLine()->text().toStdString(),
                ::testing::StartsWith("The pricing file could not be read: "));
    // The edit is dropped even though the read failed: the draft goes back to the table that the
    // model kept.
    EXPECT_EQ(view.draft().currentTable(), p.saved);
    EXPECT_TRUE(view.messageLabel()->isHidden());

    // Puts a readable file back. The next reload must then clear the problem line and show the
    // success message.
    PricingStore::save(p.saved, p.model->configuration().paths.pricingFile());
    view.reloadFile();
    EXPECT_TRUE(view.problemLine()->isHidden());
    EXPECT_EQ(view.messageLabel()->text(), "Reloaded from pricing.json");
}

TEST(PricingSettingsView, ResetThenRevertLeavesTheFileAlone) {
    Pricing p;
    PricingSettingsView view(*p.model, p.environment);
    const auto file = p.model->configuration().paths.pricingFile();
    const auto before = readWholeFile(file.string());
    view.resetToDefaults();
    // Resetting fills only the draft. The model and the file keep the saved table until the user
    // saves, which is why reverting can undo it.
    EXPECT_EQ(view.draft().currentTable(), PricingStore::bundledDefaults());
    EXPECT_EQ(p.model->pricing(), p.saved);
    view.revert();
    EXPECT_EQ(view.draft().currentTable(), p.saved);
    EXPECT_EQ(readWholeFile(file.string()), before);
}

TEST(PricingSettingsView, OutsideChangesReplaceOnlyAnUneditedDraft) {
    Pricing p;
    PricingSettingsView view(*p.model, p.environment);
    PricingTable changed = p.saved;
    changed.models[1].input = 9;
    p.model->setPricing(changed);
    // The draft had no edits, so the table set from outside replaces it and the price field shows
    // the new 9.
    EXPECT_EQ(view.draft().currentTable(), changed);
    EXPECT_EQ(view.rows()[1]->priceFields()[0]->text(), "9");

    view.rows()[0]->nameField()->textEdited("Mine");
    const PricingTable mine = view.draft().currentTable();
    PricingTable later = changed;
    later.models[1].input = 10;
    p.model->setPricing(later);
    // After an edit the user's draft wins: it keeps the name "Mine" and the price 9, although the
    // model now holds 10.
    EXPECT_EQ(view.draft().currentTable(), mine);
}

TEST(SettingsView, RendersEveryTab) {
    Views views;
    views.model->replaceSessions(testing::mixedSessions());
    views.status = Status::authorized;
    views.model->settings().setSummaryFolderPath("~/Documents/Corvane/Summaries");
    SettingsView view(*views.model, views.actions, views.environment);
    view.show();
    for (const SettingsTab tab : allCases<SettingsTab>()) {
        view.tabButton(tab)->click();
        EXPECT_EQ(view.tab(), tab);
        EXPECT_EQ(view.currentPage(), view.page(tab));
        const QImage image = testing::render(view);
        // The image is measured in device pixels. On a screen with a ratio of 2, the 720 by 520
        // page gives 1440 by 1040.
        EXPECT_EQ(image.size(), QSize(720, 520) * image.devicePixelRatio());
        // An empty result counts as a failed write. The raw tab value makes the name distinct,
        // such as "settings-pricing".
        EXPECT_FALSE(testing::writeRender(
                         image, QStringLiteral("settings-") + QString::fromUtf8(rawValue(tab)))
                         .isEmpty());
    }
}

}  // namespace
}  // namespace corvane
