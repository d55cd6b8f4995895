/*
 * Builds a demo model in a private run folder at a fixed local time, renders its captures and
 * scenes to PNG, and checks contents, sizes and pixels. The fixture gets its model from
 * makeDemoModel, which reports the folder it made through its first argument. Entries taken from
 * that model carry a view factory, a size and an appearance; renderPNG turns these into bytes and
 * decoded turns the bytes back into an image. Calendar times depend on the process time zone, so a
 * scoped zone has to be in force before localTime is called.
 */
#include "CorvanePro/Screenshots/ScreenshotRunner.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <ctime>

#include "CorvaneKit/Logs/LogTime.h"
#include "CorvanePro/MainWindow/MainWindowState.h"
#include "CorvanePro/Marlet/MarletRootView.h"
#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Screenshots/DemoData.h"
#include "CorvanePro/Screenshots/MarletScene.h"
#include "CorvanePro/Screenshots/MenuBarMock.h"
#include "CorvanePro/Screenshots/MenuBarScene.h"
#include "CorvanePro/Settings/AppSettings.h"
#include "CorvanePro/StatusItem/MenuBarContentView.h"
#include "CorvanePro/Support/DisplayTime.h"
#include "tests/CorvanePro/Support/Renders.h"
#include "tests/TestSupport/ScopedTimeZone.h"
#include "tests/TestSupport/TemporaryFolder.h"

namespace corvane {
namespace {

// Reads the calendar fields in the zone now in force. std::tm counts years from 1900 and months
// from 0, so March 2026 goes in as 126 and 2.
Date localTime(int year, int month, int day, int hour, int minute) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    // A negative value lets mktime decide about summer time from the zone's rules. Zero would put
    // 23:00 on 8 March 2026 in New York one hour off.
    parts.tm_isdst = -1;
    return Date(static_cast<double>(std::mktime(&parts)));
}

// A failed render becomes a null image, so it shows up as a wrong size in the caller's assertion
// and an empty optional is not dereferenced.
QImage decoded(const std::optional<QByteArray>& png) {
    return png ? QImage::fromData(*png, "PNG") : QImage();
}

// The demo model at 10:24 on a Thursday, over folders of the test's own.
class DemoModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set through a static call and not on the model, so it would outlast this test if
        // TearDown did not turn it off.
        DisplayTime::pinTwelveHourForm(true);
        // Fills runFolder_ with the folder made below "tmp". That parent has to exist first, since
        // a missing one yields no model.
        model_ = ScreenshotRunner::makeDemoModel(runFolder_, now_,
                                                 {temporary_.makeFolder("tmp"), settingsFolder()});
        // A fatal failure in SetUp keeps the test body from running, so the tests can use model_
        // without checking it.
        ASSERT_TRUE(model_);
    }
    void TearDown() override {
        // The model goes while its folders still exist; temporary_ is destroyed later, with the
        // fixture.
        model_.reset();
        DisplayTime::pinTwelveHourForm(false);
    }

    QString settingsFolder() const { return QString::fromStdString(temporary_.path("config")); }

    // Must stay above now_: members are initialised in declaration order, and localTime needs this
    // zone. 10:24 in New York on that day is 14:24 UTC.
    test::ScopedTimeZone zone_{"America/New_York"};
    test::TemporaryFolder temporary_;
    Date now_ = localTime(2026, 3, 12, 10, 24);
    std::filesystem::path runFolder_;
    std::unique_ptr<AppModel> model_;
};

// On 8 March 2026 New York skips from 2:00 to 3:00. Adding 10 hours 24 minutes to midnight would
// give 11:24 there, so the moment has to be found by calendar fields.
TEST(ScreenshotRunnerTest, TheDemoMomentIs1024OfTheSameDay) {
    struct Case {
        const char* zone;
        int day, hour, minute;
    };
    const Case cases[] = {
        {"UTC", 12, 0, 0},
        {"UTC", 12, 23, 59},
        // The day the clocks go forward, before and after the change.
        {"America/New_York", 8, 1, 30},
        {"America/New_York", 8, 23, 0},
    };
    for (const Case& c : cases) {
        test::ScopedTimeZone zone(c.zone);
        const Date now = localTime(2026, 3, c.day, c.hour, c.minute);
        // The demo moment may lie on either side of the given one: from 0:00 it is later the same
        // day, from 23:59 it is earlier.
        EXPECT_EQ(ScreenshotRunner::demoNow(now), localTime(2026, 3, c.day, 10, 24))
            << c.zone << " " << c.hour << ":" << c.minute;
    }
}

TEST(ScreenshotRunnerTest, TheMockStatusItemCountsOnlyActiveSessions) {
    // Zero and negative counts give no text at all, not "0".
    const std::pair<std::int64_t, const char*> cases[] = {{0, ""}, {-2, ""}, {1, "1"}, {3, "3"}};
    for (const auto& [count, text] : cases) {
        EXPECT_EQ(MenuBarMock::countText(count), QString::fromLatin1(text)) << count;
    }
    test::ScopedTimeZone zone("Europe/Berlin");
    // Nothing pins the twelve-hour form in this test, yet 17:05 must still read 5:05 PM, with no
    // leading zero on the hour.
    EXPECT_EQ(MenuBarMock::clockText(localTime(2026, 3, 12, 10, 24)), "Thu 10:24 AM");
    EXPECT_EQ(MenuBarMock::clockText(localTime(2026, 3, 15, 17, 5)), "Sun 5:05 PM");
}

TEST_F(DemoModelTest, IsPrivateAndFilledWithTheDemoSessions) {
    // The struct keyword is required because stat names both a type and a function.
    struct stat info {};
    ASSERT_EQ(::stat(runFolder_.c_str(), &info), 0);
    // The mask drops the file type bits, which leaves the permissions: full access for the owner
    // and none for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(runFolder_.parent_path(), temporary_.path("tmp"));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The prefix has 22 characters, and a suffix of 6 follows it.
    EXPECT_EQ(runFolder_.filename().string().rfind("CorvaneProScreenshots-", 0), 0u);
    EXPECT_EQ(runFolder_.filename().string().size(), 22u + 6u);

    EXPECT_EQ(model_->sessions().size(), 93u);
    EXPECT_FALSE(model_->started());
    EXPECT_EQ(model_->workingCount(), 2);
    EXPECT_EQ(model_->waitingCount(), 1);
    // The cost is a floating-point value, so it is compared with a tolerance.
    EXPECT_NEAR(model_->cost(now_), 7.64, 1e-9);
    std::vector<std::string> shown;
    for (const SessionSnapshot& s : *model_->displayedSessions(now_))
        shown.push_back(s.projectName);
    // Comparing whole vectors checks the order as well as the choice: 5 of the 93 sessions are
    // shown.
    EXPECT_EQ(shown, (std::vector<std::string>{"weather-app", "marketing-site", "api-server",
                                               "ios-checkout", "data-pipeline"}));
    std::size_t summaries = 0;
    for (const SessionSnapshot& s : model_->sessions()) {
        // Sessions without a summary are passed over. The count afterwards makes sure the folder
        // check ran for three and not for none.
        if (!s.summaryPath) continue;
        ++summaries;
        EXPECT_EQ(std::filesystem::path(*s.summaryPath).parent_path(), runFolder_ / "Summaries");
    }
    EXPECT_EQ(summaries, 3u);
    EXPECT_EQ(model_->settings().roots(), WatchedRoot::defaults(DemoData::home));
    // Two constants hold the same home folder and must change together. The view is built from
    // pointer and length, so no terminating zero is needed.
    EXPECT_EQ(AppSettings::demoHome,
              QLatin1StringView(DemoData::home.data(), DemoData::home.size()));
}

// The second model uses the same settings folder as the first. A value left over from the first
// run would read 5 here instead of 30.
TEST_F(DemoModelTest, StartsFromEmptiedSettingsEveryRun) {
    model_->settings().setRecentSessionMinutes(5);
    // The first model is released before the second opens the same settings folder.
    model_.reset();
    std::filesystem::path second;
    model_ =
        ScreenshotRunner::makeDemoModel(second, now_, {temporary_.path("tmp"), settingsFolder()});
    ASSERT_TRUE(model_);
    // The parent folder is the same, yet each run gets a folder of its own.
    EXPECT_NE(second, runFolder_);
    EXPECT_EQ(model_->settings().recentSessionMinutes(), 30);
    EXPECT_EQ(model_->displayedSessions(now_)->size(), 5u);
}

TEST_F(DemoModelTest, AnUnusableSuiteFallsBackToTheRunFolderNeverTheUsersSettings) {
    model_.reset();
    // A file where the settings folder should be.
    const std::string blocked = temporary_.write("blocked");
    std::filesystem::path folder;
    model_ = ScreenshotRunner::makeDemoModel(
        folder, now_, {temporary_.path("tmp"), QString::fromStdString(blocked)});
    ASSERT_TRUE(model_);
    model_->settings().setShowMarlet(false);
    // The change is written out before the location is read, so the check covers settings that
    // have been in use.
    model_->settings().defaults().sync();
    EXPECT_EQ(model_->settings().defaults().fileName().toStdString(),
              (folder / "app.corvane.pro.screenshots.ini").string());
}

// The parent of the run folder is not created on demand. Failure shows in both results: no model,
// and a folder argument left empty.
TEST(ScreenshotRunnerTest, NoModelWithoutAFolderOfItsOwn) {
    test::TemporaryFolder temporary;
    std::filesystem::path folder;
    EXPECT_FALSE(ScreenshotRunner::makeDemoModel(
        folder, Date(0),
        {temporary.path("missing/deeper"), QString::fromStdString(temporary.root())}));
    EXPECT_TRUE(folder.empty());
}

TEST_F(DemoModelTest, TheHistoryPresetSelectsTheLatestFinishedSessionWithASummary) {
    const auto preset = MainWindowState::historyPreset(*model_);
    EXPECT_EQ(preset->section(), MainSection::history);
    EXPECT_EQ(preset->selectedSessionID(), "gemini:9e8d7c60-5b4a-4f3e-8d2c-1b0a9f8e7d04");
    EXPECT_TRUE(preset->searchText().isEmpty());

    // Without written summaries nothing qualifies.
    model_->replaceSessions(DemoData::snapshots(now_, std::nullopt));
    EXPECT_EQ(MainWindowState::historyPreset(*model_)->selectedSessionID(), std::nullopt);

    const MainWindowState costs(MainSection::costs);
    EXPECT_EQ(costs.section(), MainSection::costs);
    EXPECT_EQ(costs.selectedSessionID(), std::nullopt);
}

TEST_F(DemoModelTest, TheMarletCaptureIsTheExpandedPanelOfFiveRows) {
    // The size is in logical units. The render has two pixels to each, so 468 by 348 becomes 936
    // by 696 below.
    EXPECT_EQ(ScreenshotRunner::captureMarletSize(*model_, now_), QSizeF(468, 348));
    const auto entries = ScreenshotRunner::captureEntries(*model_, now_);
    ASSERT_FALSE(entries.empty());
    const auto& marlet = entries.front();
    ASSERT_EQ(marlet.fileName, "marlet.png");
    const auto view = marlet.view();
    // The last argument is true for this capture alone, whose corners must come out transparent.
    // The other renders pass false and are checked for opaque pixels.
    const QImage image =
        decoded(ScreenshotRunner::renderPNG(*view, marlet.size, marlet.appearance, true));
    ASSERT_EQ(image.size(), QSize(936, 696));
    EXPECT_EQ(image.pixelColor(0, image.height() - 1).alpha(), 0);
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 0);
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).alpha(), 255);
    EXPECT_FALSE(testing::writeRender(image, "capture-marlet").isEmpty());
}

TEST_F(DemoModelTest, ThePopupCaptureTakesItsFittingSize) {
    const auto entries = ScreenshotRunner::captureEntries(*model_, now_);
    ASSERT_GE(entries.size(), 2u);
    const auto& popup = entries[1];
    ASSERT_EQ(popup.fileName, "menu-bar.png");
    // No size is given, so renderPNG has to take the one the view asks for.
    EXPECT_FALSE(popup.size);
    const auto view = popup.view();
    const QImage image =
        decoded(ScreenshotRunner::renderPNG(*view, popup.size, popup.appearance, false));
    // A second view over the same model and moment gives the expected size, so the test holds no
    // height that changes with the content.
    MenuBarContentView fitting(*model_, {}, now_);
    fitting.adjustSize();
    EXPECT_EQ(image.size(), fitting.size() * 2);
    EXPECT_EQ(image.width(), MenuBarContentView::width * 2);
    EXPECT_TRUE(image.pixelColor(0, 0).alpha() == 255 &&
                image.pixelColor(image.width() / 2, image.height() / 2).alpha() == 255);
    // Light: dark text on a light window.
    EXPECT_GT(image.pixelColor(2, 2).lightness(), 200);
    EXPECT_FALSE(testing::writeRender(image, "capture-menu-bar").isEmpty());
}

TEST_F(DemoModelTest, ScenesRenderTheSameTwiceAndTheMenuBarSceneStaysLight) {
    const auto entries = ScreenshotRunner::screenshotEntries(*model_, now_);
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.fileName.toStdString());
        const auto first = entry.view();
        const QImage image =
            decoded(ScreenshotRunner::renderPNG(*first, entry.size, entry.appearance, false));
        ASSERT_EQ(image.size(), QSize(2560, 1600));
        EXPECT_TRUE(image.pixelColor(0, 0).alpha() == 255 &&
                    image.pixelColor(2559, 1599).alpha() == 255);
        // A new view is made for the second render, so equal images show that the result does not
        // depend on the view instance.
        const auto second = entry.view();
        EXPECT_EQ(image, decoded(ScreenshotRunner::renderPNG(*second, entry.size, entry.appearance,
                                                             false)));
        // Dropping four characters takes the file ending off the name.
        EXPECT_FALSE(testing::writeRender(image, "scene-" + entry.fileName.chopped(4)).isEmpty());
    }

    // Rendered dark, the popup scene keeps its light desktop, bar and popup.
    MenuBarScene scene(*model_, now_);
    const QImage dark = decoded(ScreenshotRunner::renderPNG(
        scene, QSizeF(1280, 800), ScreenshotRunner::Appearance::dark, false));
    EXPECT_GT(dark.pixelColor(40, 400).lightness(), 180);
    // Widget geometry is in logical units relative to the parent, so it is doubled to address
    // pixels in the render.
    const QPoint popupMiddle = scene.popup()->geometry().center() * 2;
    EXPECT_GT(dark.pixelColor(popupMiddle.x(), popupMiddle.y() + 60).lightness(), 180);
}

TEST_F(DemoModelTest, TheMarletSceneShowsTheExpandedPanelAtRest) {
    MarletScene scene(*model_, now_);
    // Checked straight after construction, with no event loop run in between: the scene must start
    // in its final state, or a capture could catch it halfway.
    EXPECT_FALSE(scene.marlet()->isTransitioning());
    EXPECT_EQ(scene.marlet()->sessions().size(), 5u);
}

}  // namespace
}  // namespace corvane
