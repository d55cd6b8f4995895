#include "CorvanePro/MainWindow/MarkdownView.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "CorvaneKit/Summary/SummaryWriter.h"
#include "tests/CorvanePro/Support/QtPrinters.h"
#include "tests/CorvanePro/Support/Sessions.h"

namespace corvane {

void PrintTo(const MarkdownBlock& b, std::ostream* os) {
    *os << "{kind " << static_cast<int>(b.kind) << ", level " << b.level << ", \""
        << b.text.toStdString() << "\", header [" << b.header.join('|').toStdString() << "], "
        << b.rows.size() << " rows}";
}

namespace {

using Block = MarkdownBlock;
using Blocks = std::vector<MarkdownBlock>;

TEST(MarkdownViewTest, BlockTextsArriveWholeAsUnicode) {
    const Blocks blocks =
        MarkdownView::parse("# Café ✓\n| naïve | 日本 |\n> «quoted» 🙂");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].text, QString("Café ✓"));
    EXPECT_EQ(blocks[1].header, (QStringList{"naïve", "日本"}));
    EXPECT_EQ(blocks[2].text, QString("«quoted» 🙂"));
}

TEST(MarkdownViewTest, InlineSpansAreOursAndTheTextStaysText) {
    const std::vector<std::pair<QString, QString>> cases{
        {"**Total** and *some* `code`", "<b>Total</b> and <i>some</i> <code>code</code>"},
        {"__strong__ _em_ snake_case_name", "<b>strong</b> <i>em</i> snake_case_name"},
        {"[site](https://example.com/a?b=1&c=2)",
         "<a href=\"https://example.com/a?b=1&amp;c=2\">site</a>"},
        {"[mail](mailto:dev@example.com)", "<a href=\"mailto:dev@example.com\">mail</a>"},
        {"[local](file:///etc/passwd) [js](javascript:alert)", "local js"},
        {"<b>bold</b> <img src=x>", "&lt;b&gt;bold&lt;/b&gt; &lt;img src=x&gt;"},
        {"![image](https://example.com/x.png)", "!<a href=\"https://example.com/x.png\">image</a>"},
        {"2 * 3 * 4 and a lone ` tick", "2 * 3 * 4 and a lone ` tick"},
        {"\\*not em\\*", "*not em*"},
        {"line one\nline two", "line one<br>line two"},
        {"`<tag>`", "<code>&lt;tag&gt;</code>"},
    };
    for (const auto& [text, html] : cases)
        EXPECT_EQ(MarkdownView::inlineText(text), html) << text.toStdString();
}

TEST(MarkdownViewTest, ASummaryAndItsCrlfCopyGiveTheSameBlocks) {
    auto s = testing::makeSession("5e77b0", AgentKind::claude, SessionStatus::errored, "handbook",
                                  "Rewrite the onboarding guide", 1.92);
    s.firstPrompt = "Rewrite the guide\n# not a heading\n| not | a table |";
    s.lastError = "Request failed\n| status | 429 |";
    s.filesChanged = {{"/home/dev/handbook/guide.md", FileChange::Kind::edited, 3}};
    const QString summary = QString::fromStdString(
        SummaryWriter("/tmp/unused", "/home/dev").markdown(s, testing::referenceNow));
    const Blocks blocks = MarkdownView::parse(summary);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front().kind, MarkdownBlock::Kind::heading);
    // Quoted texts stay quotes, whatever their later lines look like.
    const auto quoteHolding = [&](const QString& part) {
        return std::any_of(blocks.begin(), blocks.end(), [&](const Block& b) {
            return b.kind == MarkdownBlock::Kind::quote && b.text.contains(part);
        });
    };
    EXPECT_TRUE(quoteHolding("# not a heading"));
    EXPECT_TRUE(quoteHolding("| status | 429 |"));
    EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(), [](const Block& b) {
        return b.kind == MarkdownBlock::Kind::table && b.header.isEmpty() && !b.rows.isEmpty();
    }));
    QString crlf = summary;
    crlf.replace("\n", "\r\n");
    EXPECT_EQ(MarkdownView::parse(crlf), blocks);
}

TEST(MarkdownViewTest, LabelsShowOnlyOurMarkupAndOpenWebLinksOnly) {
    const MarkdownView view("Hello <img src=x> **you**\n\n| **Total** | **3** |");
    const auto labels = view.findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (const QLabel* label : labels) EXPECT_FALSE(label->openExternalLinks());
    EXPECT_EQ(labels.front()->text(), "Hello &lt;img src=x&gt; <b>you</b>");
    EXPECT_TRUE(MarkdownView::isOpenableLink("HTTPS://example.com"));
    EXPECT_FALSE(MarkdownView::isOpenableLink("file:///home/dev/.ssh/id_rsa"));
}

}  // namespace
}  // namespace corvane
