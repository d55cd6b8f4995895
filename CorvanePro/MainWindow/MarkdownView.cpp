/*
 * Turns Markdown text into a column of widgets. The text is parsed into blocks, each block becomes
 * one widget through blockView, and the inline markup of its text goes through InlineScanner,
 * which writes the rich text that the labels show. The scanner escapes every piece of source text
 * it emits, so the only tags in the result are its own. Links are filtered by isOpenableLink both
 * when the rich text is written and when one is clicked.
 */
#include "CorvanePro/MainWindow/MarkdownView.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "CorvanePro/MainWindow/PageParts.h"
#include "CorvanePro/MainWindow/TextLabels.h"
#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Style/Typography.h"

namespace corvane {
namespace {

// Line feeds do not count as blank, so trimming a code span leaves them in place.
bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Text of blanks only gives an empty view: the first loop moves start up to end and the second
// then has nothing to do.
QStringView trimmed(QStringView text) {
    qsizetype start = 0, end = text.size();
    while (start < end && isBlank(text[start])) ++start;
    while (end > start && isBlank(text[end - 1])) --end;
    return text.sliced(start, end - start);
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QStringList fromUtf8(const std::vector<std::string>& texts) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(texts.size()));
    for (const std::string& text : texts) out.push_back(fromUtf8(text));
    return out;
}

// The inline scanner: code spans, strong and plain emphasis, links and backslash escapes. What it
// does not recognise stays literal text.
class InlineScanner {
public:
    explicit InlineScanner(QStringView text) : text_(text) {}

    // Scans the half-open range from..to and returns its rich text. Positions count from the start
    // of the whole text, not of the range, so that a nested call for the inside of an emphasis or
    // link can still look at the characters around it.
    QString html(qsizetype from, qsizetype to) const {
        QString out;
        qsizetype i = from;
        while (i < to) {
            const QChar c = text_[i];
            if (c == u'\\' && i + 1 < to && text_[i + 1].unicode() < 128 &&
                text_[i + 1].isPunct()) {
                // The escaped character is emitted here and skipped, so it cannot open markup:
                // "\*" gives a plain star. A backslash at the end of the range stays literal.
                out += escaped(text_.sliced(i + 1, 1));
                i += 2;
            } else if (c == u'`') {
                // 0 can stand for "none" because a closing run lies after the opening one. For
                // "``a`b``" the opening run is 2 long, the single backtick at 3 is passed over,
                // the end is 5 and the code is "a`b"; scanning goes on at 5 + 2 = 7.
                if (const qsizetype end = closingRun(i, to, u'`'); end > 0) {
                    const qsizetype run = runLength(i, to, u'`');
                    out += QStringLiteral("<code>") +
                           escaped(trimmed(text_.sliced(i + run, end - i - run))) +
                           QStringLiteral("</code>");
                    i = end + run;
                } else {
                    // Without a closing run the whole run is literal. Stepping over all of it
                    // keeps its tail from being tried as a shorter opening run.
                    const qsizetype run = runLength(i, to, u'`');
                    out += escaped(text_.sliced(i, run));
                    i += run;
                }
            } else if ((c == u'*' || c == u'_') && emphasis(i, to, out)) {
                i = consumed_;
            } else if (c == u'[' && link(i, to, out)) {
                i = consumed_;
            } else if (c == u'\n') {
                out += QStringLiteral("<br>");
                ++i;
            } else {
                // Any marker that opened nothing ends up here as one literal character, and the
                // scan resumes right after it.
                out += escaped(text_.sliced(i, 1));
                ++i;
            }
        }
        return out;
    }

private:
    static QString escaped(QStringView text) { return text.toString().toHtmlEscaped(); }

    qsizetype runLength(qsizetype at, qsizetype to, QChar marker) const {
        qsizetype n = 0;
        while (at + n < to && text_[at + n] == marker) ++n;
        return n;
    }

    // The start of the next run of exactly the same length as the one at `at`, or 0.
    qsizetype closingRun(qsizetype at, qsizetype to, QChar marker) const {
        const qsizetype run = runLength(at, to, marker);
        for (qsizetype i = at + run; i < to;) {
            const qsizetype n = runLength(i, to, marker);
            if (n == run) return i;
            // A character that is not the marker gives a run of 0, so at least one step is forced
            // to keep the loop moving.
            i += std::max<qsizetype>(n, 1);
        }
        return 0;
    }

    // Checked against the whole text rather than the current range; positions before the start or
    // past the end, which emphasis can pass, count as no word character.
    bool isWordCharacter(qsizetype at) const {
        return at >= 0 && at < text_.size() && text_[at].isLetterOrNumber();
    }

    // Tries to read an emphasis that opens at this position. On success it appends the tagged
    // text, stores the position after the closing marker in consumed_ and returns true; on failure
    // out is untouched and the marker is left to the caller.
    bool emphasis(qsizetype at, qsizetype to, QString& out) const {
        const QChar marker = text_[at];
        const qsizetype run = std::min<qsizetype>(runLength(at, to, marker), 2);
        // Underscores inside words (snake_case) are no emphasis.
        if (marker == u'_' && isWordCharacter(at - 1)) return false;
        const qsizetype open = at + run;
        // A marker followed by a space opens nothing, so the star in "2 * 3" stays literal.
        if (open >= to || text_[open].isSpace()) return false;
        const QStringView delimiter = text_.sliced(at, run);
        // Starting one past the opening position means the emphasis holds at least one character.
        for (qsizetype i = open + 1; i + run <= to; ++i) {
            if (text_.sliced(i, run) != delimiter || text_[i - 1].isSpace()) continue;
            // A single marker must not be the start of a double one.
            if (run == 1 && i + 1 < to && text_[i + 1] == marker) {
                // Together with the loop's own step this passes both markers. In "*a**b*" the pair
                // at 2 and 3 is skipped and the star at 5 closes, giving an italic "a**b".
                ++i;
                continue;
            }
            // In "_a_b_" the underscore at 2 stands before a letter and is passed over, so the one
            // at 4 closes.
            if (marker == u'_' && isWordCharacter(i + run)) continue;
            const char* tag = run == 2 ? "b" : "i";
            out += QStringLiteral("<%1>").arg(QLatin1String(tag)) + html(open, i) +
                   QStringLiteral("</%1>").arg(QLatin1String(tag));
            // Set after the nested html call, because matches inside it write the same field.
            consumed_ = i + run;
            return true;
        }
        return false;
    }

    // Reads a bracketed label directly followed by a target in round brackets. The label ends at
    // the first closing bracket and the target at the first closing parenthesis. For "[a](b)"
    // textEnd is 2, urlEnd is 1 and consumed_ becomes 2 + 2 + 1 + 1 = 6.
    bool link(qsizetype at, qsizetype to, QString& out) const {
        const qsizetype close = text_.sliced(at, to - at).indexOf(u']');
        if (close < 0) return false;
        const qsizetype textEnd = at + close;
        if (textEnd + 1 >= to || text_[textEnd + 1] != u'(') return false;
        const qsizetype urlEnd = text_.sliced(textEnd + 2, to - textEnd - 2).indexOf(u')');
        if (urlEnd < 0) return false;
        const QString url = trimmed(text_.sliced(textEnd + 2, urlEnd)).toString();
        const QString label = html(at + 1, textEnd);
        // A target that may not be opened leaves only its label. The label is already rich text
        // and goes in as it is, while the address is escaped so that a quote cannot end the
        // attribute. Both values go to one arg call: with two chained calls, the "%20" of an
        // encoded address could be taken for the second placeholder.
        if (MarkdownView::isOpenableLink(url)) {
            out += QStringLiteral("<a href=\"%1\">%2</a>")
                       .arg(QUrl(url).toString(QUrl::FullyEncoded).toHtmlEscaped(), label);
        } else {
            out += label;
        }
        consumed_ = textEnd + 2 + urlEnd + 1;
        return true;
    }

    QStringView text_;
    // Where the scan resumes after emphasis or link returned true; meaningless after false. It is
    // mutable because those methods are const.
    mutable qsizetype consumed_ = 0;
};

}  // namespace

MarkdownBlock MarkdownBlock::from(const MarkdownBlocks::Block& block) {
    QList<QStringList> rows;
    rows.reserve(static_cast<qsizetype>(block.rows.size()));
    for (const auto& row : block.rows) rows.push_back(fromUtf8(row));
    return {block.kind, block.level, fromUtf8(block.text), fromUtf8(block.header), std::move(rows)};
}

std::vector<MarkdownBlock> MarkdownView::parse(const QString& text) {
    // Kept in a variable because the string_view given to the parser only borrows these bytes.
    const QByteArray utf8 = text.toUtf8();
    std::vector<MarkdownBlock> blocks;
    for (const MarkdownBlocks::Block& block :
         MarkdownBlocks::parse(std::string_view(utf8.constData(), utf8.size())))
        blocks.push_back(MarkdownBlock::from(block));
    return blocks;
}

QString MarkdownView::inlineText(QStringView text) {
    return InlineScanner(text).html(0, text.size());
}

bool MarkdownView::isOpenableLink(const QString& url) {
    // An address without a scheme gives an empty string here and is refused, so relative targets
    // never become links.
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

MarkdownView::MarkdownView(const QString& text, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const MarkdownBlock& block : parse(text)) {
        if (block.kind == MarkdownBlock::Kind::heading)
            layout->addSpacing(block.level <= 2 ? 6 : 2);
        layout->addWidget(blockView(block));
    }
}

QWidget* MarkdownView::blockView(const MarkdownBlock& block) {
    // Labels start as children of this widget; adding one to a row's or grid's layout moves it to
    // that row or grid.
    const auto label = [this](const QString& inlineMarkdown, TextStyle style) {
        QLabel* shown = TextLabels::rich(inlineText(inlineMarkdown), style, this);
        connect(shown, &QLabel::linkActivated, this, [](const QString& url) {
            if (isOpenableLink(url)) QDesktopServices::openUrl(QUrl(url));
        });
        return shown;
    };
    const QColor secondary = Palette::secondary(palette());
    switch (block.kind) {
        case MarkdownBlock::Kind::heading: {
            const TextStyle style = block.level == 1 ? TextStyle::title3().weighted(QFont::DemiBold)
                                    : block.level == 2
                                        ? TextStyle::headline()
                                        : TextStyle::subheadline().weighted(QFont::DemiBold);
            return label(block.text, style);
        }
        case MarkdownBlock::Kind::paragraph:
            return label(block.text, TextStyle::callout());
        case MarkdownBlock::Kind::bullet: {
            auto* row = new QWidget(this);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            QLabel* dot = TextLabels::plain(QStringLiteral("•"), TextStyle::callout(), row);
            TextLabels::setColor(dot, secondary);
            line->addWidget(dot, 0, Qt::AlignTop);
            line->addWidget(label(block.text, TextStyle::callout()), 1);
            return row;
        }
        case MarkdownBlock::Kind::quote: {
            auto* row = new QWidget(this);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(8);
            line->addWidget(PageParts::quoteBar(Palette::withOpacity(secondary, 0.4), row));
            QLabel* text = label(block.text, TextStyle::callout());
            TextLabels::setColor(text, secondary);
            line->addWidget(text, 1);
            return row;
        }
        case MarkdownBlock::Kind::table: {
            auto* grid = new QWidget(this);
            auto* cells = new QGridLayout(grid);
            cells->setContentsMargins(0, 0, 0, 0);
            cells->setHorizontalSpacing(14);
            cells->setVerticalSpacing(4);
            // The widest of the header and all rows, since rows may differ in length. It sets the
            // span of the divider and the index of the stretched column: with three columns the
            // cells use 0 to 2 and the empty column 3 takes the spare width.
            qsizetype columns = block.header.size();
            for (const QStringList& r : block.rows) columns = std::max(columns, r.size());
            int row = 0;
            if (!block.header.isEmpty()) {
                for (qsizetype c = 0; c < block.header.size(); ++c) {
                    QLabel* head =
                        label(block.header[c], TextStyle::caption().weighted(QFont::DemiBold));
                    TextLabels::setColor(head, secondary);
                    cells->addWidget(head, row, static_cast<int>(c));
                }
                // With a header, its cells are in grid row 0, the divider in row 1 and the body
                // starts at row 2; without one the body starts at row 0.
                cells->addWidget(PageParts::divider(grid), ++row, 0, 1, static_cast<int>(columns));
                ++row;
            }
            for (const QStringList& r : block.rows) {
                for (qsizetype c = 0; c < r.size(); ++c)
                    cells->addWidget(label(r[c], TextStyle::callout()), row, static_cast<int>(c));
                ++row;
            }
            // The last column takes the rest, so the table keeps to the leading side.
            cells->setColumnStretch(static_cast<int>(std::max<qsizetype>(columns, 1)), 1);
            return grid;
        }
        case MarkdownBlock::Kind::rule:
            return PageParts::divider(this);
    }
    // Reached only for a kind outside the enum; the constructor still gets a widget to add.
    return new QWidget(this);
}

}  // namespace corvane
