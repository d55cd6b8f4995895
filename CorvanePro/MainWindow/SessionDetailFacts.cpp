/*
 * Turns a session snapshot into the texts and rows of its details, without widgets or stored
 * state. The functions only read the snapshot and can be called in any order; the current time
 * comes in as an argument. A missing value becomes a dash, a skipped row or an empty optional, so
 * the caller knows which parts to leave out. Reading a text file is the one step that touches the
 * disk.
 */
#include "CorvanePro/MainWindow/SessionDetailFacts.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>

#include "CorvaneKit/Format/Format.h"
#include "CorvaneKit/Model/ModelNames.h"
#include "CorvaneKit/Support/Counters.h"
#include "CorvaneKit/Support/TextTruncation.h"
#include "CorvanePro/Support/DisplayTime.h"

namespace corvane::SessionDetailFacts {
namespace {

// The length is passed along because a string_view need not end in a null character.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString modelName(const std::string& id) { return qt(ModelNames::displayName(id)); }

QString modelText(const SessionSnapshot& s) {
    // The full list of models wins; the single model is only the fallback, and with neither a dash
    // is shown.
    if (!s.models.empty()) {
        QStringList names;
        for (const std::string& id : s.models) names.push_back(modelName(id));
        return names.join(QStringLiteral(", "));
    }
    return s.model ? modelName(*s.model) : QStringLiteral("—");
}

}  // namespace

std::vector<Fact> facts(const SessionSnapshot& s, Date now) {
    // These rows are present for every session; the branch and sub-agent rows below appear only
    // when there is something to show. Duration and last activity use the same `now`, so they
    // agree with each other.
    std::vector<Fact> list{
        {QStringLiteral("Agent"), qt(displayName(s.agent))},
        {QStringLiteral("Model"), modelText(s)},
        {QStringLiteral("Started"),
         s.startedAt ? DisplayTime::dateAtTime(*s.startedAt) : QStringLiteral("—")},
        {QStringLiteral("Duration"), qt(Format::duration(s.duration(now)))},
        {QStringLiteral("Last activity"), qt(Format::ago(s.lastActivityAt, now))},
    };
    if (s.gitBranch) list.push_back({QStringLiteral("Branch"), qt(*s.gitBranch)});
    list.push_back({QStringLiteral("Folder"), qt(Format::abbreviatedPath(s.projectPath))});
    list.push_back({QStringLiteral("Prompts"), QString::number(s.turnCount)});
    if (s.subagentCount >= 1) {
        list.push_back({QStringLiteral("Sub-agents"), QString::number(s.subagentCount) +
                                                          QStringLiteral(" (included in totals)")});
    }
    list.push_back({QStringLiteral("Session"), qt(s.sessionId)});
    return list;
}

std::vector<Figure> tokenFigures(const SessionSnapshot& s) {
    const TokenUsage& u = s.usage;
    // The two cache write counters are joined into one row, so the rows do not map one to one to
    // the usage fields.
    return {
        {QStringLiteral("Input"), u.input},
        {QStringLiteral("Output"), u.output},
        {QStringLiteral("Cache write"), counterSum(u.cacheWrite5m, u.cacheWrite1h)},
        {QStringLiteral("Cache read"), u.cacheRead},
        {QStringLiteral("Total"), u.total()},
    };
}

std::vector<ModelCost> modelCosts(const SessionSnapshot& s) {
    // A single cost needs no breakdown unless some model has no price. One priced model alone
    // gives an empty list, one priced plus one unpriced gives one row, and unpriced models alone
    // again give an empty list.
    if (s.costByModel.size() <= 1 && s.unpricedModels.empty()) return {};
    std::vector<ModelCost> list;
    for (const auto& [id, cost] : s.costByModel) list.push_back({modelName(id), cost});
    // Stable, so models of equal cost keep the order of costByModel and do not swap places between
    // calls.
    std::stable_sort(list.begin(), list.end(),
                     [](const ModelCost& a, const ModelCost& b) { return a.cost > b.cost; });
    return list;
}

std::optional<QString> unpricedWarning(const SessionSnapshot& s) {
    if (s.unpricedModels.empty()) return std::nullopt;
    // Shows the raw ids instead of display names.
    QStringList ids;
    for (const std::string& id : s.unpricedModels) ids.push_back(qt(id));
    return QStringLiteral("No price for %1. Add it in Settings › Pricing.")
        .arg(ids.join(QStringLiteral(", ")));
}

QString costCaption(const SessionSnapshot& s) {
    return s.usesEstimatedPrices ? QStringLiteral("estimated · some prices guessed")
                                 : QStringLiteral("estimated cost");
}

// Shortens a path to the part below the project folder, or abbreviates it when it lies elsewhere
// or no folder is known. With the project "/work/app//", "/work/app/src/a.c" becomes "src/a.c".
QString displayPath(const std::string& path, const std::optional<std::string>& projectPath) {
    if (projectPath && !projectPath->empty()) {
        // Trailing slashes are dropped down to a last character, so the root folder stays "/".
        std::string folder = *projectPath;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        // The closing slash keeps "/work/app" from matching "/work/app2/a.c". The root already
        // ends in one, and "//" would match no ordinary path.
        const std::string prefix = folder == "/" ? folder : folder + "/";
        // Strictly longer, so a path equal to the prefix is not reduced to an empty text.
        if (path.size() > prefix.size() && path.starts_with(prefix))
            return qt(std::string_view(path).substr(prefix.size()));
    }
    return qt(Format::abbreviatedPath(path));
}

std::vector<FileRow> fileRows(const SessionSnapshot& s) {
    std::vector<FileRow> rows;
    for (const FileChange& file : s.filesChanged) {
        // The same limit as in moreFilesText, so the rows and the "and … more" line add up to all
        // files.
        if (rows.size() == filesShown) break;
        rows.push_back({file.kind, displayPath(file.path, s.projectPath),
                        file.edits >= 2 ? QStringLiteral("×%1").arg(file.edits) : QString()});
    }
    return rows;
}

std::optional<QString> moreFilesText(const SessionSnapshot& s) {
    if (s.filesChanged.size() <= filesShown) return std::nullopt;
    return QStringLiteral("and %1 more").arg(s.filesChanged.size() - filesShown);
}

// There is no default label, so compilers that check switches can point out a new kind. The empty
// result covers values outside the enum; the two functions below work the same way.
QString fileKindSymbol(FileChange::Kind kind) {
    switch (kind) {
        case FileChange::Kind::created:
            return QStringLiteral("plus.circle.fill");
        case FileChange::Kind::edited:
            return QStringLiteral("pencil.circle.fill");
        case FileChange::Kind::deleted:
            return QStringLiteral("minus.circle.fill");
    }
    return {};
}

QString fileKindColorName(FileChange::Kind kind) {
    switch (kind) {
        case FileChange::Kind::created:
            return QStringLiteral("DoneColor");
        case FileChange::Kind::edited:
            return QStringLiteral("WorkingColor");
        case FileChange::Kind::deleted:
            return QStringLiteral("ErroredColor");
    }
    return {};
}

QString fileKindHelp(FileChange::Kind kind) {
    switch (kind) {
        case FileChange::Kind::created:
            return QStringLiteral("Created");
        case FileChange::Kind::edited:
            return QStringLiteral("Edited");
        case FileChange::Kind::deleted:
            return QStringLiteral("Deleted");
    }
    return {};
}

std::vector<Message> messages(const SessionSnapshot& s) {
    std::vector<Message> list;
    // Skips absent and empty texts alike, so no title stands over a blank message, and limits the
    // length of the rest.
    const auto add = [&](const char* title, const std::optional<std::string>& text, bool error) {
        if (text && !text->empty())
            list.push_back({QString::fromUtf8(title), qt(truncated(*text, messageLength)), error});
    };
    add("First request", s.firstPrompt, false);
    add("Last message from the agent", s.lastMessage, false);
    // An error text still stored in a session that is no longer errored stays out of the list.
    if (s.status == SessionStatus::errored) add("Error", s.lastError, true);
    return list;
}

QString summaryPlaceholder(const SessionSnapshot& s) {
    if (isActive(s.status))
        return QStringLiteral(
            "A summary is written to your Summaries folder when this session finishes.");
    return QStringLiteral(
        "No summary yet. Summaries are written automatically for sessions that finish while "
        "Corvane runs; use Write Summary for older ones.");
}

QString savedText(const std::string& path) {
    return QStringLiteral("Saved to ") + qt(Format::abbreviatedPath(path));
}

QString writeFailedText(const QString& reason) {
    return QStringLiteral("Could not write the summary: ") + reason;
}

// An empty optional means the file could not be opened, read or decoded; an empty file gives an
// empty text instead.
std::optional<QString> readUtf8(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so only the error state tells a partial
    // read from a complete one.
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    // Stateless makes a character cut off at the end count as an error rather than wait for more
    // bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens in the conversion to QString, so the type must be spelled out and hasError
    // asked only afterwards.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace corvane::SessionDetailFacts
