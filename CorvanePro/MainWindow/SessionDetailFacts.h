#pragma once
// The texts of the session detail page: its facts, token figures, per-model costs, changed files
// and quoted messages, derived from one snapshot. No widgets.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "CorvaneKit/Model/RecordParts.h"
#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvaneKit/Support/Date.h"

namespace corvane::SessionDetailFacts {

inline constexpr std::size_t filesShown = 25;
inline constexpr int messageLength = 900;

struct Fact {
    QString label;
    QString value;
    bool operator==(const Fact&) const = default;
};

struct Figure {
    QString label;
    std::int64_t count = 0;
    bool operator==(const Figure&) const = default;
};

struct ModelCost {
    QString name;
    double cost = 0;
    bool operator==(const ModelCost&) const = default;
};

struct FileRow {
    FileChange::Kind kind = FileChange::Kind::edited;
    QString path;
    // "×3" from two edits on; empty otherwise.
    QString edits;
    bool operator==(const FileRow&) const = default;
};

struct Message {
    QString title;
    QString text;
    bool isError = false;
    bool operator==(const Message&) const = default;
};

// "Agent", "Model", "Started", … "Session", the optional rows only when they apply.
std::vector<Fact> facts(const SessionSnapshot& session, Date now);
// "Input", "Output", "Cache write", "Cache read", "Total".
std::vector<Figure> tokenFigures(const SessionSnapshot& session);
// Most expensive first; empty when a single priced model and no unpriced one make it redundant.
std::vector<ModelCost> modelCosts(const SessionSnapshot& session);
// "No price for <models>. Add it in Settings › Pricing."; none when every model is priced.
std::optional<QString> unpricedWarning(const SessionSnapshot& session);
// "estimated · some prices guessed" or "estimated cost".
QString costCaption(const SessionSnapshot& session);

// Relative to the project folder when inside it, else with "~" for the home folder.
QString displayPath(const std::string& path, const std::optional<std::string>& projectPath);
// The first 25 files.
std::vector<FileRow> fileRows(const SessionSnapshot& session);
// "and <n> more" beyond the first 25; none otherwise.
std::optional<QString> moreFilesText(const SessionSnapshot& session);
QString fileKindSymbol(FileChange::Kind kind);
QString fileKindColorName(FileChange::Kind kind);
QString fileKindHelp(FileChange::Kind kind);

// The quoted blocks that show: non-empty texts only, the error only for an errored session.
std::vector<Message> messages(const SessionSnapshot& session);

// The summary, loading and writing texts.
QString summaryPlaceholder(const SessionSnapshot& session);
QString savedText(const std::string& path);
QString writeFailedText(const QString& reason);

// A file's text read as strict UTF-8; none when it cannot be read or is not valid UTF-8.
std::optional<QString> readUtf8(const QString& path);

}  // namespace corvane::SessionDetailFacts
