#pragma once
// Renders the blocks of a session summary (see MarkdownBlocks) with bold, italic, code and links
// inside them. No HTML or image from the text passes through, and only web and mail links are live.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "CorvaneKit/Summary/MarkdownBlocks.h"

namespace corvane {

// A block of the core's parse with its texts as the widget shows them.
struct MarkdownBlock {
    using Kind = MarkdownBlocks::Kind;

    Kind kind = Kind::paragraph;
    // Headings only: 1 to 6.
    int level = 0;
    // Still in inline Markdown; empty for tables and rules.
    QString text;
    // Tables only; the header is empty when its row had no text.
    QStringList header;
    QList<QStringList> rows;

    static MarkdownBlock from(const MarkdownBlocks::Block& block);

    bool operator==(const MarkdownBlock&) const = default;
};

class MarkdownView : public QWidget {
    Q_OBJECT

public:
    explicit MarkdownView(const QString& text, QWidget* parent = nullptr);

    // The blocks in document order; line ends may be LF or CRLF.
    static std::vector<MarkdownBlock> parse(const QString& text);
    // A block's text as rich text of our own: everything from the text is escaped, line feeds
    // become line breaks.
    static QString inlineText(QStringView text);
    static bool isOpenableLink(const QString& url);

private:
    QWidget* blockView(const MarkdownBlock& block);
};

}  // namespace corvane
