/*
 * Checks the self-test window by running a real runner against the simulated application and
 * reading the widgets afterwards. The view is built before the run begins, so its rows and result
 * have to follow the runner's changes. Colours are read from painted pixels rather than from
 * properties, which catches a right name drawn in the wrong colour. The last tests build single
 * rows without a runner to check rounding and line breaking.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>

#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/TestMode/TestModeView.h"
#include "tests/CorvanePro/Support/GoldenPathSimulation.h"
#include "tests/CorvanePro/Support/QtPrinters.h"
#include "tests/CorvanePro/Support/Renders.h"
#include "tests/TestSupport/TemporaryFolder.h"

using namespace corvane;
using corvane::testing::FakeScheduler;
using corvane::testing::GoldenPathSimulation;
using corvane::testing::SchedulerClock;

namespace {

// The colour of the image's fully opaque pixels, which a tinted symbol paints in one colour.
std::optional<QColor> opaqueColor(const QImage& image) {
    // Edge pixels are partly transparent through antialiasing and are skipped. The first full one
    // in row order decides, and an image without any gives no value.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QColor color = argb.pixelColor(x, y);
            if (color.alpha() == 255) return color.toRgb();
        }
    }
    return std::nullopt;
}

// The name must exist in the palette, since the result is dereferenced unchecked. Both sides of a
// comparison use RGB because QColor also compares the colour model.
QColor named(const char* name) { return Palette::named(QString::fromLatin1(name))->toRgb(); }

// The simulation is built on the runner and declared after it, so it is destroyed first. Views are
// locals of each test and go before both.
class TestModeViewTest : public ::testing::Test {
protected:
    TestModeViewTest() {
        TestModeRunner::Environment environment;
        environment.clock = std::make_shared<SchedulerClock>(*scheduler_);
        environment.scheduler = scheduler_;
        // The runs here pass false for exitWhenDone, so the callback has nothing to do.
        environment.exit = [](int) {};
        environment.temporaryDirectory = temporary_.root();
        runner_ = std::make_unique<TestModeRunner>(std::nullopt, std::move(environment));
        app_ = std::make_unique<GoldenPathSimulation>(*runner_, *scheduler_);
    }

    void runToEnd() {
        ::testing::internal::CaptureStdout();
        runner_->run(*app_, false);
        scheduler_->advance(200);
        ::testing::internal::GetCapturedStdout();
    }

    test::TemporaryFolder temporary_;
    std::shared_ptr<FakeScheduler> scheduler_ = std::make_shared<FakeScheduler>();
    std::unique_ptr<TestModeRunner> runner_;
    std::unique_ptr<GoldenPathSimulation> app_;
};

}  // namespace

TEST_F(TestModeViewTest, BeforeTheRunAnHourglassInTheDoneColourAndNoRows) {
    TestModeView view(*runner_);
    // The size is already set at construction; the window has not been shown.
    EXPECT_EQ(view.size(), QSize(460, 420));
    EXPECT_EQ(view.resultText()->text(), "Starting");
    EXPECT_EQ(view.resultText()->objectName(), "golden-path-result");
    EXPECT_EQ(view.resultIcon()->accessibleName(), "hourglass");
    EXPECT_EQ(opaqueColor(view.resultIcon()->pixmap().toImage()), named("DoneColor"));
    EXPECT_TRUE(view.rows().empty());
}

TEST_F(TestModeViewTest, RowsFollowTheStepsAndAFailureShowsInTheErroredColour) {
    TestModeView view(*runner_);
    // Launch passes after one second and the waiting status does not come, so the list holds
    // passed rows and ends with a failed one.
    app_->indexingTime = 1.0;
    app_->ignoresTurnEnd = true;
    ::testing::internal::CaptureStdout();
    runner_->run(*app_, false);
    EXPECT_EQ(view.resultText()->text(), "Launching");
    // Far enough for launch to pass. The count is a lower bound because the session may already
    // have appeared too.
    scheduler_->advance(1.2);
    ASSERT_GE(view.rows().size(), 1u);
    EXPECT_EQ(view.rows()[0]->objectName(), "test-step-launch");
    EXPECT_TRUE(view.isAncestorOf(view.rows()[0]));
    scheduler_->advance(200);
    ::testing::internal::GetCapturedStdout();

    ASSERT_EQ(view.rows().size(), runner_->steps().size());
    // The fourth step is the one that timed out, which makes its row the last.
    EXPECT_EQ(view.rows()[3]->objectName(), "test-step-status-waiting");
    EXPECT_EQ(view.resultText()->text(), "Golden path failed");
    EXPECT_EQ(view.resultIcon()->accessibleName(), "xmark.seal.fill");
    EXPECT_EQ(opaqueColor(view.resultIcon()->pixmap().toImage()), named("ErroredColor"));

    TestStepRow* last = view.rows().back();
    EXPECT_EQ(last->symbol(), "xmark.circle.fill");
    EXPECT_EQ(last->colorName(), "ErroredColor");
    EXPECT_EQ(view.rows()[0]->symbol(), "checkmark.circle.fill");
    EXPECT_EQ(view.rows()[0]->colorName(), "DoneColor");
    // The mark, drawn without the window's background.
    last->resize(420, last->heightForWidth(420));
    // The window was not shown, so the row gets its size by hand. The strip is 16 pixels wide to
    // take in the mark and leave out the text, whose opaque pixels could be found first.
    QImage mark(16, last->height(), QImage::Format_ARGB32_Premultiplied);
    mark.fill(Qt::transparent);
    // Empty flags leave out the window background, which would otherwise fill the strip with
    // opaque pixels.
    last->render(&mark, QPoint(), QRegion(0, 0, 16, last->height()), QWidget::RenderFlags());
    EXPECT_EQ(opaqueColor(mark), named("ErroredColor"));
}

TEST_F(TestModeViewTest, APassedRunShowsTheSealInTheDoneColour) {
    TestModeView view(*runner_);
    runToEnd();
    EXPECT_EQ(view.rows().size(), 9u);
    EXPECT_EQ(view.resultText()->text(), "Golden path passed");
    EXPECT_EQ(view.resultIcon()->accessibleName(), "checkmark.seal.fill");
    EXPECT_EQ(opaqueColor(view.resultIcon()->pixmap().toImage()), named("DoneColor"));
    EXPECT_EQ(view.rows()[8]->objectName(), "test-step-only-two-notifications");
}

TEST_F(TestModeViewTest, RowsKeepTheirFullHeightAndTheListScrollsInASmallWindow) {
    TestModeView view(*runner_);
    // Showing the view makes the layouts run; the heights and scroll range below depend on them.
    view.show();
    runToEnd();
    // The layouts settle as they would between two frames.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(view.rows().size(), 9u);
    const auto* steps = view.findChild<QScrollArea*>("test-mode-steps");
    ASSERT_NE(steps, nullptr);
    for (const TestStepRow* row : view.rows()) {
        // A row squeezed by the layout would be lower than the height its text needs at this
        // width.
        EXPECT_EQ(row->height(), row->heightForWidth(row->width()))
            << row->objectName().toStdString();
        EXPECT_GE(row->height(), 28) << row->objectName().toStdString();
        // Inside the visible width, so no detail runs past the right edge.
        EXPECT_LE(row->mapTo(steps->widget(), QPoint(row->width(), 0)).x(),
                  steps->viewport()->width());
    }
    const TestStepRow* summary = view.findChild<TestStepRow*>("test-step-summary-written");
    ASSERT_NE(summary, nullptr);
    // The detail includes the temporary folder's path, which is too long for a single line.
    EXPECT_EQ(summary->detailLines(summary->width()).size(), 2) << "the path takes two lines";
    EXPECT_GE(summary->height(), 40);

    const QScrollBar* bar = steps->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0) << "nine rows do not fit 420 px";
    const TestStepRow* last = view.rows().back();
    // The scroll range plus the visible height is how far down the content can be seen, so the
    // row's bottom edge must not lie below it.
    EXPECT_GE(bar->maximum() + steps->viewport()->height(),
              last->mapTo(steps->widget(), QPoint(0, last->height())).y())
        << "scrolled to its end, the last row shows whole";
    EXPECT_FALSE(corvane::testing::writeRender(corvane::testing::render(view), "test-mode-window")
                     .isEmpty());
}

TEST(TestStepRow, SecondsShowOneDigitFromTheStartOfTheRun) {
    EXPECT_EQ(TestStepRow::formattedSeconds(3.04), "3.0s");
    EXPECT_EQ(TestStepRow::formattedSeconds(0), "0.0s");
    // The value is rounded, not cut: 12.96 becomes 13.0, while 3.04 becomes 3.0.
    EXPECT_EQ(TestStepRow::formattedSeconds(12.96), "13.0s");
    const TestStepRow row({"launch", true, 3.04, "App started"});
    EXPECT_EQ(row.accessibleName(), "launch, App started, 3.0s");
}

TEST(TestStepRow, ADetailLongerThanTwoLinesIsCutOnTheSecond) {
    // The text has 256 characters and ends in 200 without a space, so it cannot fit two lines by
    // wrapping at words.
    const QString longDetail = QStringLiteral("Summary at ") + QString(40, 'x') +
                               QStringLiteral(" and ") + QString(200, 'y');
    const TestStepRow row({"summary-written", false, 1, longDetail.toStdString()});
    const QStringList lines = row.detailLines(420);
    ASSERT_EQ(lines.size(), 2);
    // The character is an ellipsis, which marks the cut on the second line. The first line stays
    // an unchanged beginning of the text.
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    EXPECT_TRUE(longDetail.startsWith(lines[0]));

    const TestStepRow shortRow({"launch", true, 1, "App started"});
    EXPECT_EQ(shortRow.detailLines(420), QStringList{"App started"});
    // The height follows the number of lines, so the two-line row must be taller at the same
    // width.
    EXPECT_GT(row.heightForWidth(420), shortRow.heightForWidth(420));
}
