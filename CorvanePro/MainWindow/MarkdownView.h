#pragma once
// Renders the small, line-based Markdown of the session summaries: headings, paragraphs, bullets,
// quotes, tables and rules, with bold, italic, code and links inside them. Unknown syntax shows as
// paragraph text; no HTML or image from the text passes through, and only web and mail links are
// live.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

namespace corvane {

struct MarkdownBlock {
    enum class Kind { heading, paragraph, bullet, quote, table, rule };

    Kind kind = Kind::paragraph;
    // Headings only: 1 to 6.
    int level = 0;
    // Still in inline Markdown; empty for tables and rules.
    QString text;
    // Tables only; the header is empty when its row had no text.
    QStringList header;
    QList<QStringList> rows;

    static MarkdownBlock heading(int level, QString text) {
        return {Kind::heading, level, std::move(text), {}, {}};
    }
    static MarkdownBlock paragraph(QString text) {
        return {Kind::paragraph, 0, std::move(text), {}, {}};
    }
    static MarkdownBlock bullet(QString text) { return {Kind::bullet, 0, std::move(text), {}, {}}; }
    static MarkdownBlock quote(QString text) { return {Kind::quote, 0, std::move(text), {}, {}}; }
    static MarkdownBlock table(QStringList header, QList<QStringList> rows) {
        return {Kind::table, 0, {}, std::move(header), std::move(rows)};
    }
    static MarkdownBlock rule() { return {Kind::rule, 0, {}, {}, {}}; }

    bool operator==(const MarkdownBlock&) const = default;
};

class MarkdownView : public QWidget {
    Q_OBJECT

public:
    explicit MarkdownView(const QString& text, QWidget* parent = nullptr);

    // The blocks in document order; line ends may be LF or CRLF.
    static std::vector<MarkdownBlock> parse(const QString& text);
    // 1 to 6 for "#" to "######" followed by a space, else none.
    static std::optional<int> headingLevel(QStringView line);
    static QStringList tableCells(QStringView line);
    // A block's text as rich text of our own: everything from the text is escaped, line feeds
    // become line breaks.
    static QString inlineText(QStringView text);
    static bool isOpenableLink(const QString& url);

private:
    QWidget* blockView(const MarkdownBlock& block);
};

}  // namespace corvane
