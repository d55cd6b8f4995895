/*
 * Checks how AppSettings loads, keeps and stores its values through a QSettings INI file in a
 * temporary folder. Tests either plant values in the file and open the settings on it, or change
 * them through the setters, destroy the object and open a second one to see what lasted. That file
 * is the state the objects share, and the inner scopes matter because a QSettings writes its
 * pending changes when destroyed. The later tests cover list merging, the cap on remembered hosts
 * and the separate suites for test mode and screenshots.
 */
#include "CorvanePro/Settings/AppSettings.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QVariantMap>
#include <limits>

#include "CorvaneKit/Summary/SummaryWriter.h"
#include "tests/CorvanePro/Support/QtPrinters.h"
#include "tests/TestSupport/TemporaryFolder.h"

namespace corvane {
namespace {

// A fixed home folder keeps the built-in roots the same on whatever machine runs the tests;
// nothing has to exist there.
const QString home = "/home/ada";

class AppSettingsTest : public ::testing::Test {
protected:
    QString file() const { return QString::fromStdString(folder_.path("settings.ini")); }
    // Raw INI text, as another program (or an older version) might have left it.
    void writeFile(const std::string& ini) { folder_.write("settings.ini", "[General]\n" + ini); }
    // Each call makes a separate QSettings on the same file. As a temporary it is destroyed at the
    // end of the statement, which writes the change out before the next open().
    std::unique_ptr<QSettings> store() const {
        return std::make_unique<QSettings>(file(), QSettings::IniFormat);
    }
    std::unique_ptr<AppSettings> open() const {
        return std::make_unique<AppSettings>(store(), home);
    }
    // Stores the JSON as bytes, the type the setter also leaves under this key.
    static void storeRoots(QSettings& store, const std::string& json) {
        store.setValue("watchedRoots", QByteArray::fromStdString(json));
    }

    test::TemporaryFolder folder_;
};

TEST_F(AppSettingsTest, AnEmptyStoreReadsAsTheDefaults) {
    const auto settings = open();
    EXPECT_TRUE(settings->showMarlet());
    EXPECT_TRUE(settings->expandMarletOnHover());
    EXPECT_TRUE(settings->hotKeyEnabled());
    EXPECT_TRUE(settings->notifyOnFinish());
    EXPECT_TRUE(settings->notifyOnWaiting());
    EXPECT_EQ(settings->waitingThresholdMinutes(), 3);
    EXPECT_EQ(settings->mutedUntil(), std::nullopt);
    EXPECT_EQ(settings->roots(), WatchedRoot::defaults(home.toStdString()));
    // Comparing with defaults() alone would not notice if that list itself lost an entry, so its
    // size is pinned as well.
    EXPECT_EQ(settings->roots().size(), 6u);
    EXPECT_FALSE(settings->hasCompletedOnboarding());
    EXPECT_EQ(settings->recentSessionMinutes(), 30);
    EXPECT_TRUE(settings->writeSummaries());
    const auto documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The expected folder is computed from the platform's documents location, which differs
    // between machines.
    EXPECT_EQ(settings->summaryFolderPath().toStdString(),
              SummaryWriter::defaultDirectory(documents.toStdString()).string());
    EXPECT_FALSE(settings->accessibilityGuideShown());
    EXPECT_TRUE(settings->rememberedHostApps().empty());

    const NotificationRules rules = settings->notificationRules();
    // The rules count in seconds: the default of 3 minutes becomes 180.
    EXPECT_EQ(rules, (NotificationRules{true, true, 180, std::nullopt}));
}

TEST_F(AppSettingsTest, ValuesWrittenAreReadBackAtTheNextLaunch) {
    // The quarter second shows that fractions are stored, and it is exact in binary, so the date
    // can be compared for equality after the round trip.
    const Date muted(1'700'003'600.25);
    {
        const auto settings = open();
        settings->setShowMarlet(false);
        settings->setExpandMarletOnHover(false);
        settings->setHotKeyEnabled(false);
        settings->setNotifyOnFinish(false);
        settings->setNotifyOnWaiting(false);
        settings->setWaitingThresholdMinutes(45);
        settings->setMutedUntil(muted);
        settings->setHasCompletedOnboarding(true);
        settings->setRecentSessionMinutes(90);
        settings->setWriteSummaries(false);
        settings->setSummaryFolderPath("~/Notes/Agents");
        settings->setAccessibilityGuideShown(true);
        // The host comes first and the session second, but the map is keyed by session, as the
        // check after reopening shows.
        settings->rememberHostApp("org.gnome.Terminal", "claude:one");
        auto roots = settings->roots();
        roots[2].isEnabled = false;
        // Added folders come after the six built-ins, so this one is found at index 6 after
        // reopening.
        roots.push_back({"~/work/logs", std::nullopt, true, false});
        settings->setRoots(roots);
    }
    const auto settings = open();
    EXPECT_FALSE(settings->showMarlet());
    EXPECT_FALSE(settings->expandMarletOnHover());
    EXPECT_FALSE(settings->hotKeyEnabled());
    EXPECT_FALSE(settings->notifyOnFinish());
    EXPECT_FALSE(settings->notifyOnWaiting());
    EXPECT_EQ(settings->waitingThresholdMinutes(), 45);
    EXPECT_EQ(settings->mutedUntil(), muted);
    EXPECT_TRUE(settings->hasCompletedOnboarding());
    EXPECT_EQ(settings->recentSessionMinutes(), 90);
    EXPECT_FALSE(settings->writeSummaries());
    EXPECT_EQ(settings->summaryFolderPath(), "~/Notes/Agents");
    EXPECT_TRUE(settings->accessibilityGuideShown());
    EXPECT_EQ(settings->rememberedHostApps(),
              (AppSettings::HostApps{{"claude:one", "org.gnome.Terminal"}}));
    ASSERT_EQ(settings->roots().size(), 7u);
    EXPECT_FALSE(settings->roots()[2].isEnabled);
    EXPECT_EQ(settings->roots()[6], (WatchedRoot{"~/work/logs", std::nullopt, true, false}));
    // 45 minutes become 2700 seconds, and the mute date is passed on unchanged.
    EXPECT_EQ(settings->notificationRules(), (NotificationRules{false, false, 2700, muted}));
}

TEST_F(AppSettingsTest, ValuesOfTheWrongTypeReadAsTheirFallback) {
    // Reading is stricter than QVariant's own conversions, which would turn "yes" into true; here
    // it counts as unreadable and the default of false stays. Likewise 2 is no boolean, 12.5 no
    // whole number of minutes and a written date no number of seconds. The @ByteArray form is how
    // QSettings marks bytes, so that folder path has the wrong type although its text looks
    // usable.
    writeFile(
        "showMarlet=banana\n"
        "hotKeyEnabled=2\n"
        "hasCompletedOnboarding=yes\n"
        "waitingThresholdMinutes=soon\n"
        "recentSessionMinutes=12.5\n"
        "mutedUntil=2030-01-01T00:00:00Z\n"
        "summaryFolderPath=@ByteArray(/tmp/x)\n"
        "watchedRoots=@ByteArray(not json)\n");
    const auto settings = open();
    EXPECT_TRUE(settings->showMarlet());
    EXPECT_TRUE(settings->hotKeyEnabled());
    EXPECT_FALSE(settings->hasCompletedOnboarding());
    EXPECT_EQ(settings->waitingThresholdMinutes(), 3);
    EXPECT_EQ(settings->recentSessionMinutes(), 30);
    EXPECT_EQ(settings->mutedUntil(), std::nullopt);
    // Only the rejected value is ruled out here, because the actual default depends on the
    // machine's documents folder.
    EXPECT_NE(settings->summaryFolderPath(), "/tmp/x");
    EXPECT_EQ(settings->roots(), WatchedRoot::defaults(home.toStdString()));
}

TEST_F(AppSettingsTest, PlainTextValuesFromTheFileAreRead) {
    // An INI file holds plain text, so numbers and switches arrive as strings. Both the words true
    // and false and the digits 1 and 0 must work for switches, or values set by hand would be
    // lost.
    writeFile(
        "showMarlet=false\n"
        "hotKeyEnabled=0\n"
        "hasCompletedOnboarding=true\n"
        "accessibilityGuideShown=1\n"
        "waitingThresholdMinutes=7\n"
        "recentSessionMinutes=120\n"
        "summaryFolderPath=/srv/summaries\n");
    const auto settings = open();
    EXPECT_FALSE(settings->showMarlet());
    EXPECT_FALSE(settings->hotKeyEnabled());
    EXPECT_TRUE(settings->hasCompletedOnboarding());
    EXPECT_TRUE(settings->accessibilityGuideShown());
    EXPECT_EQ(settings->waitingThresholdMinutes(), 7);
    EXPECT_EQ(settings->recentSessionMinutes(), 120);
    EXPECT_EQ(settings->summaryFolderPath(), "/srv/summaries");
}

TEST_F(AppSettingsTest, MinuteCountsBelowOneReadAsTheirDefaultButAreStoredAsGiven) {
    for (const qint64 stored : {qint64{0}, qint64{-5}}) {
        store()->setValue("waitingThresholdMinutes", stored);
        store()->setValue("recentSessionMinutes", stored);
        const auto settings = open();
        EXPECT_EQ(settings->waitingThresholdMinutes(), 3) << stored;
        EXPECT_EQ(settings->recentSessionMinutes(), 30) << stored;
    }
    {
        const auto settings = open();
        settings->setWaitingThresholdMinutes(0);
        // The limit applies when loading, not when setting: this object goes on answering 0 and
        // the store holds 0, while the next object to open the file reads 3.
        EXPECT_EQ(settings->waitingThresholdMinutes(), 0);
        EXPECT_EQ(settings->defaults().value("waitingThresholdMinutes").toLongLong(), 0);
    }
    EXPECT_EQ(open()->waitingThresholdMinutes(), 3);
}

TEST_F(AppSettingsTest, AnEqualAssignmentWritesTheKeyWithoutNotifying) {
    const auto settings = open();
    QSignalSpy shown(settings.get(), &AppSettings::showMarletChanged);
    QSignalSpy roots(settings.get(), &AppSettings::rootsChanged);
    // True is already the value in force, so no signal is due, but the key must still appear in
    // the store. That records the choice explicitly instead of leaving it to the default.
    settings->setShowMarlet(true);
    settings->setRoots(settings->roots());
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(roots.count(), 0);
    EXPECT_TRUE(settings->defaults().contains("showMarlet"));
    EXPECT_TRUE(settings->defaults().contains("watchedRoots"));

    settings->setShowMarlet(false);
    settings->setShowMarlet(false);
    // Of the two equal assignments just above, only the first changes anything.
    EXPECT_EQ(shown.count(), 1);
}

TEST_F(AppSettingsTest, AnAbsentMuteRemovesTheKey) {
    const auto settings = open();
    QSignalSpy changed(settings.get(), &AppSettings::mutedUntilChanged);
    settings->setMutedUntil(Date(1'700'000'000));
    EXPECT_TRUE(settings->defaults().contains("mutedUntil"));
    settings->setMutedUntil(std::nullopt);
    EXPECT_FALSE(settings->defaults().contains("mutedUntil"));
    // Setting the mute and clearing it are one change each.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(AppSettingsTest, StoredRootsMergeWithTheBuiltIns) {
    // This is the path of the third built-in root, which is why the expected switches below use
    // index 2.
    const std::string builtIn = home.toStdString() + "/.codex/sessions";
    struct Case {
        const char* name;
        std::string stored;
        // Pairs of an index into the default list and the state expected there; built-ins not
        // mentioned keep their default.
        std::vector<std::pair<std::size_t, bool>> builtInSwitches;
        std::vector<WatchedRoot> added;
    };
    // Built-ins are matched by path and take only their switch from the store. In the twins case
    // the codex path is stored first as off and then as on, so it ends up off, while both "/a"
    // entries survive because added folders are not deduplicated. In the last case an unknown
    // agent, a numeric path and a bare string are each skipped, and the two folders around them
    // remain.
    const std::vector<Case> cases = {
        {"bytes that are no JSON array", "{\"path\":\"/x\"}", {}, {}},
        {"one built-in off and one folder added",
         "[{\"path\":\"" + builtIn +
             "\",\"agent\":\"codex\",\"isEnabled\":false,\"isBuiltIn\":true},"
             "{\"path\":\"/srv/logs\",\"isEnabled\":true,\"isBuiltIn\":false}]",
         {{2, false}},
         {{"/srv/logs", std::nullopt, true, false}}},
        {"an added root on a built-in path is dropped, its switch still applies",
         "[{\"path\":\"" + builtIn + "\",\"isEnabled\":false,\"isBuiltIn\":false}]",
         {{2, false}},
         {}},
        {"a built-in of another home folder is dropped",
         "[{\"path\":\"/home/bob/.codex/sessions\",\"agent\":\"codex\",\"isEnabled\":false,"
         "\"isBuiltIn\":true}]",
         {},
         {}},
        {"the first stored twin decides; added duplicates stay",
         "[{\"path\":\"" + builtIn + "\",\"isEnabled\":false,\"isBuiltIn\":true}," +
             "{\"path\":\"" + builtIn + "\",\"isEnabled\":true,\"isBuiltIn\":true}," +
             "{\"path\":\"/a\",\"agent\":\"gemini\",\"isEnabled\":false,\"isBuiltIn\":false}," +
             "{\"path\":\"/a\",\"isEnabled\":true,\"isBuiltIn\":false}]",
         {{2, false}},
         {{"/a", AgentKind::gemini, false, false}, {"/a", std::nullopt, true, false}}},
        // One unreadable entry must not cost the user every folder they added.
        {"entries that do not decode are skipped alone",
         "[{\"path\":\"/srv/one\",\"isEnabled\":true,\"isBuiltIn\":false},"
         "{\"path\":\"/srv/bad\",\"agent\":\"copilot\",\"isEnabled\":true,\"isBuiltIn\":false},"
         "{\"path\":42,\"isEnabled\":true,\"isBuiltIn\":false},"
         "\"stray text\","
         "{\"path\":\"/srv/two\",\"isEnabled\":false,\"isBuiltIn\":false}]",
         {},
         {{"/srv/one", std::nullopt, true, false}, {"/srv/two", std::nullopt, false, false}}},
    };
    for (const Case& c : cases) {
        // A folder per case keeps one case's stored list from reaching the next.
        test::TemporaryFolder folder;
        QSettings store(QString::fromStdString(folder.path("s.ini")), QSettings::IniFormat);
        storeRoots(store, c.stored);
        auto expected = WatchedRoot::defaults(home.toStdString());
        // The expected list is built the way loading should behave: all the defaults in their
        // order, switches applied, then added folders in stored order.
        for (const auto& [index, enabled] : c.builtInSwitches) expected[index].isEnabled = enabled;
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(AppSettings::loadRoots(store, home), expected) << c.name;
    }
}

TEST_F(AppSettingsTest, RootsThatCannotBeEncodedLeaveTheStoredList) {
    const auto settings = open();
    auto roots = settings->roots();
    roots.push_back({"/srv/logs", std::nullopt, true, false});
    // A valid list is stored first, so there is something that the failing write could damage.
    settings->setRoots(roots);
    const QByteArray stored = settings->defaults().value("watchedRoots").toByteArray();
    // The byte 0xff never occurs in valid UTF-8, so this path cannot be written as JSON text.
    roots.push_back({"/srv/\xff", std::nullopt, true, false});
    settings->setRoots(roots);
    // Memory and store part ways here: the running program uses the new list, while the file keeps
    // the last one that could be encoded.
    EXPECT_EQ(settings->roots(), roots);
    EXPECT_EQ(settings->defaults().value("watchedRoots").toByteArray(), stored);
}

TEST_F(AppSettingsTest, RememberedHostsWithAnyNonTextValueReadAsNone) {
    QVariantMap hosts;
    hosts.insert("claude:one", "org.gnome.Terminal");
    // One number among the values discards the whole map, including the valid first pair. This
    // differs from the watched roots, where a bad entry is skipped alone.
    hosts.insert("codex:two", 5);
    store()->setValue("rememberedHostApps", hosts);
    EXPECT_TRUE(open()->rememberedHostApps().empty());

    // A single string where a map belongs also reads as no hosts.
    store()->setValue("rememberedHostApps", "org.gnome.Terminal");
    EXPECT_TRUE(open()->rememberedHostApps().empty());
}

TEST_F(AppSettingsTest, RememberingAKnownPairWritesNothing) {
    const auto settings = open();
    QSignalSpy changed(settings.get(), &AppSettings::rememberedHostAppsChanged);
    settings->rememberHostApp("org.gnome.Terminal", "claude:one");
    EXPECT_EQ(changed.count(), 1);
    // Removing the key behind the object's back makes a write visible: had the repeated pair been
    // stored again, the key would be back.
    settings->defaults().remove("rememberedHostApps");
    settings->rememberHostApp("org.gnome.Terminal", "claude:one");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(settings->defaults().contains("rememberedHostApps"));

    // The same session with another host is a real change: it replaces the entry and signals once
    // more.
    settings->rememberHostApp("org.kde.konsole", "claude:one");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(settings->rememberedHostApps().at("claude:one"), "org.kde.konsole");
}

TEST_F(AppSettingsTest, TheCapOfRememberedHostsDropsTheOldestAndKeepsTheNewest) {
    const auto key = [](int i) { return "claude:" + std::to_string(i); };
    {
        const auto settings = open();
        // Keys set in an order unlike their sorted order.
        for (int i = 400; i >= 1; --i) settings->rememberHostApp("term", key(i));
        // Exactly 400 entries still fit. Session 400 was set first and is therefore the oldest, so
        // adding session 0 pushes it out, whatever its place in the sorted keys.
        EXPECT_EQ(settings->rememberedHostApps().size(), 400u);
        settings->rememberHostApp("term", key(0));
        EXPECT_EQ(settings->rememberedHostApps().size(), 400u);
        EXPECT_TRUE(settings->rememberedHostApps().count(key(0)));
        EXPECT_FALSE(settings->rememberedHostApps().count(key(400)));
        // A changed host counts as newly set.
        settings->rememberHostApp("code", key(399));
    }
    // The age order outlives the run.
    const auto settings = open();
    // Session 399 was the oldest until its host changed, which made it the newest. The next two
    // additions therefore drop 398 and then 397, leaving 396 as the oldest. Had the order been
    // lost on reopening, other sessions would disappear.
    ASSERT_EQ(settings->rememberedHostApps().size(), 400u);
    settings->rememberHostApp("term", key(1000));
    settings->rememberHostApp("term", key(1001));
    EXPECT_EQ(settings->rememberedHostApps().size(), 400u);
    EXPECT_TRUE(settings->rememberedHostApps().count(key(1001)));
    EXPECT_TRUE(settings->rememberedHostApps().count(key(1000)));
    EXPECT_TRUE(settings->rememberedHostApps().count(key(399)));
    EXPECT_FALSE(settings->rememberedHostApps().count(key(398)));
    EXPECT_FALSE(settings->rememberedHostApps().count(key(397)));
    EXPECT_TRUE(settings->rememberedHostApps().count(key(396)));
}

TEST_F(AppSettingsTest, TheWaitingThresholdSaturatesInSeconds) {
    const auto settings = open();
    // Turning minutes into seconds multiplies by 60, which cannot fit in 64 bits here. The result
    // must stop at the limit rather than wrap round, which could make a huge threshold negative.
    settings->setWaitingThresholdMinutes(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(settings->notificationRules().waitingThreshold,
              static_cast<double>(std::numeric_limits<std::int64_t>::max()));
    // The same holds at the lower end, and it shows that the setter accepts negative values.
    settings->setWaitingThresholdMinutes(std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(settings->notificationRules().waitingThreshold,
              static_cast<double>(std::numeric_limits<std::int64_t>::min()));
}

TEST_F(AppSettingsTest, APrivateSuiteStartsEmpty) {
    const QString suites = QString::fromStdString(folder_.makeFolder("config"));
    {
        // Leaves values from an earlier run in the very file the suite will use. The scope closes
        // it so that they are on disk before the suite opens.
        QSettings stale(suites + "/" + AppSettings::testModeSuite + ".ini", QSettings::IniFormat);
        stale.setValue("showMarlet", false);
        stale.setValue("waitingThresholdMinutes", 9);
    }
    const auto settings = AppSettings::forTestMode(suites);
    // The leftovers were false and 9, so seeing true and 3 proves that they were cleared.
    EXPECT_TRUE(settings->showMarlet());
    EXPECT_EQ(settings->waitingThresholdMinutes(), 3);
    // Test mode is not simply the defaults: onboarding is normally unfinished and the hot key on,
    // and both are reversed here.
    EXPECT_TRUE(settings->hasCompletedOnboarding());
    EXPECT_TRUE(settings->writeSummaries());
    EXPECT_FALSE(settings->hotKeyEnabled());
    EXPECT_EQ(settings->defaults().fileName(), suites + "/" + AppSettings::testModeSuite + ".ini");

    const auto demo = AppSettings::forScreenshots(suites);
    // The screenshot suite takes its roots from a made-up home folder, so the paths do not depend
    // on who runs it.
    EXPECT_EQ(demo->roots(), WatchedRoot::defaults("/home/demo"));
    EXPECT_EQ(demo->defaults().fileName(), suites + "/" + AppSettings::screenshotsSuite + ".ini");
}

TEST_F(AppSettingsTest, APrivateSuiteThatCannotBeWrittenFailsInsteadOfFallingBack) {
    // A folder below a plain file cannot be created, whoever runs the test.
    const QString blocked = QString::fromStdString(folder_.write("plain-file")) + "/Corvane";
    // Both factories must throw. Quietly opening another store would let a test or demo run read
    // and change settings it was meant to stay away from.
    EXPECT_THROW(AppSettings::forTestMode(blocked), AppSettings::SuiteError);
    EXPECT_THROW(AppSettings::forScreenshots(blocked), AppSettings::SuiteError);
}

}  // namespace
}  // namespace corvane
