/*
 * Turns a session snapshot into a Markdown document and stores it under a name built from the
 * session's date, project and id. `write` drives the work: it creates the folder, asks `fileName`
 * for a name, probes candidates with `isFreeFor`, then hands the text from `markdown` to the
 * atomic writer. The session row ties the two halves together, because `markdown` prints it and
 * `isFreeFor` looks for the same row to recognise a file of that session. The writer keeps just
 * the folder and the home path, and its methods change neither.
 */
#include "CorvaneKit/Summary/SummaryWriter.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "CorvaneKit/Format/Format.h"
#include "CorvaneKit/Support/AtomicFile.h"
#include "CorvaneKit/Support/FileContents.h"
#include "CorvaneKit/Support/LocalTime.h"
#include "CorvaneKit/Support/TextTruncation.h"
#include "CorvaneKit/Support/UnicodeText.h"

namespace corvane {

namespace {

// Limits the list alone: the heading still gives the full number of files, and a closing line says
// how many were left out.
constexpr std::size_t kMaxListedFiles = 200;
constexpr std::size_t kMaxListedTools = 20;
constexpr int kMaxNameSuffix = 100;
// Far above any summary written here; a larger file in the way is not one of ours.
constexpr std::uint64_t kMaxSummaryBytes = 16u << 20;

// Copies the stretches between hits and puts `to` in place of each hit. `from` must not be empty,
// since an empty match would leave `start` where it was and the loop would not end.
std::string replacingAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t start = 0;;) {
        const auto hit = text.find(from, start);
        // After the last hit `hit` is npos, so the length is far too large and `substr` clamps it
        // to the rest of the text.
        out.append(text.substr(start, hit - start));
        if (hit == std::string_view::npos) return out;
        out.append(to);
        start = hit + from.size();
    }
}

// A table cell: a "|" or a line break would end the cell or the row.
std::string cell(std::string_view text) {
    auto out = replacingAll(text, "|", "\\|");
    // The pair goes first so that a "\r\n" becomes one space; the two single replacements below
    // would make it two.
    out = replacingAll(out, "\r\n", " ");
    std::replace(out.begin(), out.end(), '\n', ' ');
    std::replace(out.begin(), out.end(), '\r', ' ');
    return out;
}

// Takes the value as it stands. Callers pass text that may hold a bar or a line break through
// `cell` first.
std::string row(std::string_view label, std::string_view value) {
    return "| " + std::string(label) + " | " + std::string(value) + " |";
}

// "yyyy-MM-dd HH:mm" in the current time zone, "—" when the date has no calendar form.
std::string documentDate(std::optional<Date> date) {
    if (!date) return "—";
    const auto t = localDateTime(*date);
    if (!t) return "—";
    return paddedDecimal(t->year, 4) + "-" + paddedDecimal(t->month, 2) + "-" +
           paddedDecimal(t->day, 2) + " " + paddedDecimal(t->hour, 2) + ":" +
           paddedDecimal(t->minute, 2);
}

std::string slug(std::string_view projectName) {
    // Hyphens serve as separators from here on: the loop keeps the non-empty pieces and joins them
    // with one hyphen each. "my--app-" gives the pieces "my" and "app", so "my-app"; empty pieces
    // at the ends or between hyphens vanish.
    const auto replaced = replacingNonAlphanumerics(lowercased(projectName), "-_", '-');
    std::string joined;
    for (std::size_t start = 0; start <= replaced.size();) {
        auto end = replaced.find('-', start);
        if (end == std::string::npos) end = replaced.size();
        if (end > start) {
            if (!joined.empty()) joined.push_back('-');
            joined.append(replaced, start, end - start);
        }
        start = end + 1;
    }
    // `resize` counts bytes, so the cut falls at the byte length the helper returns for the limit
    // of 48.
    joined.resize(graphemePrefixLength(joined, 48));
    return joined.empty() ? "session" : joined;
}

// Only characters that can never change which file or folder the name points at.
std::string safeSessionPart(std::string_view sessionId) {
    // Characters that are skipped do not count towards the eight: "ab-cd-ef-gh-ij" gives
    // "abcdefgh". An id with no usable character gives "session", so the file name keeps its third
    // part.
    std::string part;
    for (char c : sessionId) {
        const bool safe =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (safe) part.push_back(c);
        if (part.size() == 8) break;
    }
    return part.empty() ? "session" : part;
}

// Every line marked, so no later line reads as a heading or a table.
std::string quotedLines(std::string_view text) { return "> " + replacingAll(text, "\n", "\n> "); }

// Truncates before the marks are added, so the limit applies to the text and not to the "> "
// prefixes.
std::string quoted(std::string_view text, int limit) { return quotedLines(truncated(text, limit)); }

// Shared by `markdown` and `isFreeFor`, which compares whole lines. A change in the wording makes
// summaries already on disk look like those of another session, and new ones then get a suffix.
std::string sessionRow(std::string_view sessionId) {
    return row("Session", "`" + cell(sessionId) + "`");
}

// Whether the file at `path` is a summary of the session `sessionId` (or not there at all).
bool isFreeFor(const std::filesystem::path& path, std::string_view sessionId) {
    std::error_code error;
    // `exists` returns false both for a missing file and for a failed check; `error` tells them
    // apart. A path that cannot be examined is not free.
    if (!std::filesystem::exists(path, error)) return !error;
    // Anything but a summary of ours (a folder, a pipe, a file far larger) is someone else's.
    const auto bytes = readFileBytes(path, kMaxSummaryBytes);
    if (!bytes) return false;
    const auto wanted = sessionRow(sessionId);
    // Walks line by line and stops at the first "## " heading. The session row stands above it, so
    // a prompt or message quoted further down cannot pass for the row. The whole line must match,
    // so the id "ab" does not claim the file of "abc".
    for (std::string_view rest = bytes->view(); !rest.empty();) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        if (line == wanted) return true;
        if (line.starts_with("## ") || end == std::string_view::npos) break;  // the facts are over
        rest.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace

// An empty home folder is allowed: `markdown` then leaves the choice of home to
// `Format::abbreviatedPath`.
SummaryWriter::SummaryWriter(std::filesystem::path directory, std::string homeFolder)
    : directory_(std::move(directory)), homeFolder_(std::move(homeFolder)) {}

std::filesystem::path SummaryWriter::defaultDirectory(
    const std::filesystem::path& documentsFolder) {
    return documentsFolder / "Corvane" / "Summaries";
}

std::string SummaryWriter::fileName(const SessionSnapshot& snapshot, Date now) {
    auto t = localDateTime(snapshot.startedAt.value_or(snapshot.lastActivityAt.value_or(now)));
    // A recorded date without a calendar form gives way to `now`. If that has none either, the
    // default fields are used, so a name results in any case.
    if (!t) t = localDateTime(now);
    const auto fields = t.value_or(LocalDateTime{});
    const auto date = paddedDecimal(fields.year, 4) + "-" + paddedDecimal(fields.month, 2) + "-" +
                      paddedDecimal(fields.day, 2) + "_" + paddedDecimal(fields.hour, 2) +
                      paddedDecimal(fields.minute, 2);
    return date + "_" + slug(snapshot.projectName) + "_" + safeSessionPart(snapshot.sessionId) +
           ".md";
}

// Collects the document as lines and joins them at the end. The facts table must stay above the
// first "## " heading, because `isFreeFor` reads no further than that.
std::string SummaryWriter::markdown(const SessionSnapshot& s, Date generatedAt) const {
    const auto abbreviated = [&](std::optional<std::string_view> path) {
        return homeFolder_.empty() ? Format::abbreviatedPath(path)
                                   : Format::abbreviatedPath(path, homeFolder_);
    };
    std::vector<std::string> lines;
    auto add = [&](std::string line) { lines.push_back(std::move(line)); };

    // A line break in the title would end the heading and spill the rest into the body.
    add("# " + s.projectName + ": " + replacingAll(s.title, "\n", " "));
    add("");
    add("| | |");
    add("|---|---|");
    add(row("Agent", displayName(s.agent)));
    std::string status(label(s.status));
    if (s.statusDetail) status += " (" + *s.statusDetail + ")";
    add(row("Status", cell(status)));
    std::string model = "—";
    // The list of models takes precedence over the single `model`, which counts only when the list
    // is empty. Two entries "a" and "b" read "a, b"; with neither source the dash stays.
    if (!s.models.empty()) {
        model.clear();
        for (const auto& m : s.models) model += (model.empty() ? "" : ", ") + m;
    } else if (s.model) {
        model = *s.model;
    }
    add(row("Model", cell(model)));
    const bool hasProjectPath = s.projectPath && !s.projectPath->empty();
    add(row("Project", "`" + cell(hasProjectPath ? abbreviated(*s.projectPath) : "—") + "`"));
    if (s.gitBranch) add(row("Branch", cell(*s.gitBranch)));
    add(sessionRow(s.sessionId));
    add(row("Started", documentDate(s.startedAt)));
    // A session with no finish time shows its last activity as the end.
    add(row("Ended", documentDate(s.finishedAt ? s.finishedAt : s.lastActivityAt)));
    add(row("Duration", Format::duration(s.duration(generatedAt))));
    add(row("Prompts", std::to_string(s.turnCount)));
    if (s.subagentCount > 0) add(row("Sub-agents", std::to_string(s.subagentCount)));

    const auto& u = s.usage;
    add("");
    add("## Tokens");
    add("");
    add("| Type | Tokens |");
    add("|---|---:|");
    add(row("Input", Format::grouped(u.input)));
    add(row("Output", Format::grouped(u.output)));
    if (u.reasoning > 0) add(row("of which reasoning", Format::grouped(u.reasoning)));
    add(row("Cache write", Format::grouped(u.cacheWrite())));
    add(row("Cache read", Format::grouped(u.cacheRead)));
    add("| **Total** | **" + Format::grouped(u.total()) + "** |");
    if (u.webSearches > 0) add(row("Web searches", std::to_string(u.webSearches)));

    add("");
    add("## Estimated cost: " + Format::cost(s.cost));
    add("");
    if (!s.costByModel.empty()) {
        // Copied because the snapshot is const and sorting needs random access. The stable sort
        // puts the dearest model first and leaves equal costs in the order they had: 0.2, 1.5, 0.2
        // becomes 1.5 and then the two 0.2 entries as before.
        std::vector<std::pair<std::string, double>> byCost(s.costByModel.begin(),
                                                           s.costByModel.end());
        std::stable_sort(byCost.begin(), byCost.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        add("| Model | Cost |");
        add("|---|---:|");
        for (const auto& [id, cost] : byCost) add(row(cell(id), Format::cost(cost)));
        add("");
    }
    std::string note = "Estimated from the local pricing table";
    if (s.usesEstimatedPrices) note += "; some prices are estimates";
    if (!s.unpricedModels.empty()) {
        note += "; no price for ";
        for (std::size_t i = 0; i < s.unpricedModels.size(); ++i) {
            note += (i ? ", " : "") + s.unpricedModels[i];
        }
    }
    add("_" + note + "._");
    add("");

    add("## Files changed (" + std::to_string(s.filesChanged.size()) + ")");
    add("");
    if (s.filesChanged.empty()) {
        add("No file edits were recorded in the log.");
    } else {
        // The root ends in a slash so that only whole folder names match. With "/work/app/" as
        // root, "/work/app/src/a.cpp" is listed as "src/a.cpp", while "/work/app2/a.cpp" is
        // outside the project and gets the abbreviated form. Without a project path the root stays
        // empty and each path is abbreviated.
        std::string root;
        if (hasProjectPath)
            root = s.projectPath->ends_with('/') ? *s.projectPath : *s.projectPath + "/";
        const auto shown = std::min(s.filesChanged.size(), kMaxListedFiles);
        for (std::size_t i = 0; i < shown; ++i) {
            const auto& file = s.filesChanged[i];
            const auto path = !root.empty() && file.path.starts_with(root)
                                  ? file.path.substr(root.size())
                                  : abbreviated(file.path);
            std::string line = "- `" + path + "` (" + std::string(rawValue(file.kind));
            // One edit goes without saying; the count appears from two on.
            if (file.edits >= 2) line += " ×" + std::to_string(file.edits);
            add(line + ")");
        }
        // With 203 changed files, 200 are listed and this line reports 3 more.
        if (s.filesChanged.size() > kMaxListedFiles) {
            add("- …and " + std::to_string(s.filesChanged.size() - kMaxListedFiles) + " more");
        }
    }
    add("");

    if (!s.toolCounts.empty()) {
        std::vector<std::pair<std::string, std::int64_t>> tools(s.toolCounts.begin(),
                                                                s.toolCounts.end());
        // The map is ordered by name, so a stable sort by count keeps names ascending within ties.
        std::stable_sort(tools.begin(), tools.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        std::string line;
        // The cut comes after the sort, so the tools that remain are the ones used most.
        for (std::size_t i = 0; i < std::min(tools.size(), kMaxListedTools); ++i) {
            line += (i ? " · " : "") + tools[i].first + " ×" + std::to_string(tools[i].second);
        }
        add("## Tools used");
        add("");
        add(line);
        add("");
    }
    if (s.firstPrompt && !s.firstPrompt->empty()) {
        add("## First request");
        add("");
        add(quoted(*s.firstPrompt, 500));
        add("");
    }
    if (s.lastMessage && !s.lastMessage->empty()) {
        add("## Last message from the agent");
        add("");
        add(quoted(*s.lastMessage, 700));
        add("");
    }
    // An error left in the snapshot of a session with another status is not printed. The text is
    // given in full, unlike the prompt and the message above.
    if (s.status == SessionStatus::errored && s.lastError) {
        add("## Error");
        add("");
        add(quotedLines(*s.lastError));
        add("");
    }
    // The blank line that closes each section matters here: in Markdown, "---" directly under a
    // line of text would turn that text into a heading.
    add("---");
    add("_Generated by Corvane Pro on " + documentDate(generatedAt) +
        ". Built from the local session log; nothing left this computer._");
    // The empty last line makes the joined document end in a line break.
    add("");

    std::string document;
    for (std::size_t i = 0; i < lines.size(); ++i) document += (i ? "\n" : "") + lines[i];
    return document;
}

std::filesystem::path SummaryWriter::write(const SessionSnapshot& snapshot, Date now) const {
    std::filesystem::create_directories(directory_);
    const auto name = fileName(snapshot, now);
    // Drops the three characters of ".md" that `fileName` puts at the end, so a number can go
    // before the extension.
    const auto stem = name.substr(0, name.size() - 3);
    std::filesystem::path target;
    // Tries the plain name, then "-2" up to "-100", and stops at the first free one. A file that
    // already holds this session's row counts as free, so writing the session again under the same
    // name replaces its summary instead of adding a copy.
    for (int n = 1; n <= kMaxNameSuffix && target.empty(); ++n) {
        const auto candidate =
            directory_ / (n == 1 ? name : stem + "-" + std::to_string(n) + ".md");
        if (isFreeFor(candidate, snapshot.sessionId)) target = candidate;
    }
    // Besides running out of suffixes, this refuses a name that would put the file anywhere but
    // directly in the folder.
    if (target.empty() || target.parent_path() != directory_) {
        throw std::filesystem::filesystem_error("no free summary file name", directory_ / name,
                                                std::make_error_code(std::errc::file_exists));
    }
    writeFileAtomically(target, markdown(snapshot, now));
    return target;
}

}  // namespace corvane
