/*
 * Accumulates what a log parser reports about one session, derives the session's names and title
 * from it, and saves and restores the whole. Repeated reports are recognised by id in two bounded
 * windows, one for message usage and one for tool calls. An id that has been pushed out of its
 * window counts as new if it turns up again. Counts go up through counterSum, and changed files
 * are kept in a list that snapshots may share.
 */
#include "CorvaneKit/Model/SessionRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "CorvaneKit/Logs/LogTime.h"
#include "CorvaneKit/Parsers/TextLengths.h"
#include "CorvaneKit/Support/Counters.h"
#include "CorvaneKit/Support/PathComponents.h"
#include "CorvaneKit/Support/TextTruncation.h"
#include "CorvaneKit/Support/UnicodeText.h"

namespace corvane {

namespace {

bool isPresent(const std::optional<std::string>& text) { return text && !text->empty(); }

// The rest of a comparison once lengths and last bytes agree: the last eight bytes as one
// number, then the whole text.
bool equalBytesEndFirst(std::string_view a, std::string_view b) {
    // Both texts must have the same length, which equalEndFirst has checked; only the length of
    // the first is tested here. Shorter texts go straight to the full comparison.
    if (a.size() >= sizeof(std::uint64_t)) {
        std::uint64_t aTail = 0;
        std::uint64_t bTail = 0;
        // memcpy reads the eight bytes at any alignment, which a cast pointer would not allow.
        std::memcpy(&aTail, a.data() + a.size() - sizeof aTail, sizeof aTail);
        std::memcpy(&bTail, b.data() + b.size() - sizeof bTail, sizeof bTail);
        if (aTail != bTail) return false;
    }
    return a == b;
}

// Ids and paths of one log mostly differ in length or in their last bytes (paths share their
// folders): checking those first passes over most of a window without a call.
inline bool equalEndFirst(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The empty test has to come first, since back() on an empty view is undefined.
    return a.empty() || (a.back() == b.back() && equalBytesEndFirst(a, b));
}

template <class Window>
void dropOldest(Window& window, std::size_t bound) {
    while (window.size() > bound) window.pop_front();
}

}  // namespace

SessionRecord::SessionRecord(std::string id, AgentKind agent, std::string sessionId,
                             std::string sourcePath)
    : id(std::move(id)),
      agent(agent),
      sessionId(std::move(sessionId)),
      sourcePath(std::move(sourcePath)) {}

std::string SessionRecord::recordKey(AgentKind agent, std::string_view sessionId) {
    std::string key(rawValue(agent));
    key += ':';
    key += sessionId;
    return key;
}

const UsageLedger& SessionRecord::effectiveLedger() const {
    // The two ledgers are never summed: a single bucket in the main one hides the fallback
    // entirely.
    return ledger.isEmpty() ? fallbackLedger : ledger;
}

const std::optional<std::string>& SessionRecord::projectPath() const {
    return launchCwd ? launchCwd : cwd;
}

std::string SessionRecord::projectName() const {
    if (const auto& path = projectPath(); isPresent(path)) {
        const auto name = lastComponent(*path);
        // The root folder gives no usable name, so the search goes on to the label.
        if (!name.empty() && name != "/") return std::string(name);
    }
    if (isPresent(projectLabel)) return *projectLabel;
    // The folder that holds the log comes next: /logs/app/a.jsonl gives "app". The agent's name is
    // the last resort.
    if (const auto folder = lastComponent(withoutLastComponent(sourcePath)); !folder.empty()) {
        return std::string(folder);
    }
    return std::string(displayName(agent));
}

std::string SessionRecord::displayTitle() const {
    if (isPresent(customTitle)) return *customTitle;
    if (isPresent(aiTitle)) return *aiTitle;
    // Only a prompt is shortened here; the two titles are returned at full length.
    if (isPresent(firstPrompt)) return truncated(*firstPrompt, 80);
    return projectName();
}

void SessionRecord::noteTimestamp(std::optional<Date> date, bool auxiliary) {
    // An infinite time would stay the latest activity for good, as no later date could exceed it.
    if (!date || !std::isfinite(date->secondsSince1970)) return;
    if (!lastActivityAt || *lastActivityAt < *date) lastActivityAt = date;
    // With a range of 100 to 200, a date of 50 moves the start to 50 unless it is auxiliary, and
    // 150 changes nothing.
    if (!auxiliary && (!startedAt || *startedAt > *date)) startedAt = date;
}

void SessionRecord::recordUsage(std::string_view messageID, const TokenUsage& usage,
                                std::string_view model, std::string_view day, PriceTier tier,
                                bool fallback) {
    // The window does not store which ledger took a report, so all reports of one message id have
    // to come with the same fallback flag.
    UsageLedger& target = fallback ? fallbackLedger : ledger;
    // Copied first: the arguments may refer into the window that is about to change.
    MessageUsage report{std::string(messageID), std::string(model), std::string(day), tier, usage};
    const auto found =
        std::find_if(recentMessages.begin(), recentMessages.end(),
                     [&](const MessageUsage& m) { return equalEndFirst(m.id, report.id); });
    if (found == recentMessages.end()) {
        target.add(report.usage, report.model, report.day, report.tier);
        recentMessages.push_back(std::move(report));
        dropOldest(recentMessages, maxRecentMessages);
    } else {
        // The earlier report is taken back from its own bucket, wherever the new one goes.
        target.subtract(found->usage, found->model, found->day, found->tier);
        // If a message first reports 10 tokens and then 25, its total goes from 10 to 0 to 25, not
        // to 35. The window entry is overwritten last, because the subtraction still needs the old
        // values, and it keeps its place in the window rather than becoming the newest.
        target.add(report.usage, report.model, report.day, report.tier);
        *found = std::move(report);
    }
}

bool SessionRecord::recordToolUse(std::string_view name, std::optional<std::string_view> id) {
    // An absent or empty id cannot be compared, so such a call skips the window and goes straight
    // to the count.
    if (id && !id->empty()) {
        if (std::any_of(recentToolIDs.begin(), recentToolIDs.end(),
                        [&](const std::string& seen) { return equalEndFirst(seen, *id); })) {
            return false;
        }
        recentToolIDs.emplace_back(*id);
        // The new id is already in the window here, so at 257 entries the oldest one goes.
        dropOldest(recentToolIDs, maxRecentToolIDs);
    }
    auto count = toolCounts.find(name);
    // A key string is built only for the first call of a tool; it starts at 0 and the next line
    // makes it 1.
    if (count == toolCounts.end()) count = toolCounts.emplace(std::string(name), 0).first;
    count->second = counterSum(count->second, 1);
    return true;
}

void SessionRecord::recordFileChange(std::string_view path, FileChange::Kind kind) {
    const auto trimmed = trimmingWhitespaceAndNewlines(path);
    if (trimmed.empty()) return;
    // Searched read-only: a list still shared with a snapshot is copied only to be changed.
    const FileChangeList& files = filesChanged;
    const auto found = std::find_if(files.begin(), files.end(), [&](const FileChange& f) {
        return equalEndFirst(f.path, trimmed);
    });
    if (found != files.end()) {
        // The position is carried over, not the iterator: mutable access may move this list to a
        // buffer of its own, while the iterator would still point into the shared one.
        FileChange& file = filesChanged[static_cast<std::size_t>(found - files.begin())];
        file.edits = counterSum(file.edits, 1);
        // Deletion is the only later change of kind that is taken over: a created file that is
        // edited stays created, and a deleted one stays deleted.
        if (kind == FileChange::Kind::deleted) file.kind = kind;
        return;
    }
    // A full list turns away new paths only; files already in it have been counted above.
    if (filesChanged.size() >= maxFilesTracked) return;
    filesChanged.push_back({std::string(trimmed), kind, 1});
}

void SessionRecord::setPhase(ActivityPhase newPhase, std::optional<Date> timestamp) {
    phase = newPhase;
    if (timestamp) phaseSince = timestamp;
}

bool SessionRecord::recordPrompt(std::string_view cleaned) {
    if (cleaned.empty()) return false;
    turnCount = counterSum(turnCount, 1);
    // Reuses the last prompt's storage: a history sets it once a line.
    if (!lastPrompt) lastPrompt.emplace();
    assignTruncated(*lastPrompt, cleaned, TextLengths::prompt);
    // Copies the text after truncation, so both prompts keep to the same length limit.
    if (!firstPrompt) firstPrompt = lastPrompt;
    return true;
}

std::string SessionRecord::usageDay(std::optional<Date> timestamp, const Clock& clock) const {
    if (timestamp) return LogTime::dayKey(*timestamp);
    if (lastActivityAt) return LogTime::dayKey(*lastActivityAt);
    return LogTime::dayKey(clock.now());
}

void SessionRecord::resetKeepingIdentity() {
    // The identity is moved out, which leaves this record incomplete until the assignment at the
    // end. Any field not carried over below falls back to its default, so a new field that should
    // survive a reset needs a line here.
    SessionRecord fresh(std::move(id), agent, std::move(sessionId), std::move(sourcePath));
    fresh.summaryPath = std::move(summaryPath);
    fresh.finishedAt = finishedAt;
    fresh.finish = std::move(finish);
    fresh.lastKnownStatus = lastKnownStatus;
    fresh.isSubagent = isSubagent;
    fresh.parentSessionId = std::move(parentSessionId);
    fresh.hasCompletionSignals = hasCompletionSignals;
    *this = std::move(fresh);
}

// Saving and loading both rest on the PersistedFields table, so a member without an entry there is
// not saved.
PropertyValue SessionRecord::encode() const { return encodePersisted(*this); }

SessionRecord SessionRecord::decode(const PropertyValue& value) {
    return KeyedDecoder::decodePersisted<SessionRecord>(value);
}

}  // namespace corvane
