#include "CorvanePro/Shell/AboutBox.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

#include "CorvanePro/Style/AppIcon.h"
#include "tests/CorvanePro/Support/Renders.h"

namespace corvane {
namespace {

TEST(AboutBox, ShowsTheIconNameVersionAndPurposeAtASizeThatFitsThem) {
    AboutBox about;
    about.show();
    EXPECT_EQ(about.windowTitle(), "About Corvane Pro");
    EXPECT_EQ(about.windowIcon().cacheKey(), AppIcon::icon().cacheKey());

    const auto* icon = about.findChild<QLabel*>("about-icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());

    QStringList texts;
    for (const QLabel* label : about.findChildren<QLabel*>()) {
        if (label == icon) continue;
        texts << label->text();
        // Every text shows whole: its label is as large as the text needs and inside the box.
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        EXPECT_GE(label->height(), label->sizeHint().height()) << label->text().toStdString();
        EXPECT_TRUE(about.rect().contains(label->geometry())) << label->text().toStdString();
    }
    EXPECT_EQ(texts, (QStringList{"Corvane Pro", "Version 1.0.0", AboutBox::descriptionText()}));
    // Room for the whole title beside the window manager's buttons.
    EXPECT_GT(about.width(), QFontMetrics(about.font()).horizontalAdvance(about.windowTitle()) * 2);
    EXPECT_FALSE(testing::writeRender(testing::render(about), "about-box").isEmpty());
}

}  // namespace
}  // namespace corvane
