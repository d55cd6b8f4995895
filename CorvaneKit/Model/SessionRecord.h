#pragma once
// The persisted state of one agent session as its log parser accumulates it, with the bounded,
// de-duplicating mutators the parsers use and the texts derived from it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "CorvaneKit/Model/AgentKind.h"
#include "CorvaneKit/Model/FileChangeList.h"
#include "CorvaneKit/Model/RecordParts.h"
#include "CorvaneKit/Model/SessionStatus.h"
#include "CorvaneKit/Model/TokenUsage.h"
#include "CorvaneKit/Model/UsageLedger.h"
#include "CorvaneKit/Support/Clock.h"
#include "CorvaneKit/Support/Date.h"
#include "CorvaneKit/Support/PersistedFields.h"
#include "CorvaneKit/Support/PropertyValue.h"

namespace corvane {

// Call counts by tool name; looked up by string_view without building a key.
using ToolCounts = std::map<std::string, std::int64_t, std::less<>>;

struct SessionRecord {
    static constexpr std::size_t maxRecentMessages = 96;
    static constexpr std::size_t maxRecentToolIDs = 256;
    static constexpr std::size_t maxFilesTracked = 400;

    std::string id;
    AgentKind agent;
    std::string sessionId;
    std::string sourcePath;
    std::optional<std::string> cwd;
    std::optional<std::string> launchCwd;
    std::optional<std::string> projectLabel;
    std::optional<std::string> gitBranch;
    std::optional<std::string> customTitle;
    std::optional<std::string> aiTitle;
    std::optional<std::string> firstPrompt;
    std::optional<std::string> lastPrompt;
    std::optional<std::string> lastAssistantText;
    std::optional<std::string> lastErrorText;
    std::optional<Date> startedAt;
    std::optional<Date> lastActivityAt;
    std::optional<Date> turnStartedAt;
    ActivityPhase phase = ActivityPhase::unknown;
    std::optional<Date> phaseSince;
    std::vector<PendingTool> pendingTools;
    UsageLedger ledger;
    // Usage from logs that report it without message identities, added by the parser directly.
    UsageLedger fallbackLedger;
    std::optional<std::string> currentModel;
    std::int64_t turnCount = 0;
    ToolCounts toolCounts;
    FileChangeList filesChanged;
    bool isSubagent = false;
    std::optional<std::string> parentSessionId;
    // False for a source that records prompts only and never shows a turn ending.
    bool hasCompletionSignals = true;
    // De-duplication windows, oldest first.
    std::deque<MessageUsage> recentMessages;
    std::deque<std::string> recentToolIDs;
    std::optional<SessionStatus> lastKnownStatus;
    std::optional<Date> finishedAt;
    // Present while the session is finished; dropped when its log grows again.
    std::optional<RecordedFinish> finish;
    std::optional<std::string> summaryPath;
    // The cumulative total of the last usage event that carried one, so that an event repeating
    // that total adds nothing again. Absent in records written before it existed.
    std::optional<TokenUsage> lastCumulativeUsage;
    // How the log's own records are told from history copied in from its parent. Absent until
    // the log shows a sign of either, and in records written before it existed.
    std::optional<CopiedHistory> copiedHistory;

    // A fresh record: nothing known yet beyond its identity and log file.
    SessionRecord(std::string id, AgentKind agent, std::string sessionId, std::string sourcePath);

    // The key of a session in the monitor and the index: agent raw value, ":", session id.
    static std::string recordKey(AgentKind agent, std::string_view sessionId);

    // `ledger` when it holds a bucket, else `fallbackLedger`; what totals and prices read.
    const UsageLedger& effectiveLedger() const;
    // `launchCwd`, else `cwd`.
    const std::optional<std::string>& projectPath() const;
    std::string projectName() const;
    std::string displayTitle() const;

    // Widens [startedAt, lastActivityAt] to `date`; an auxiliary date never touches `startedAt`.
    // Absent and non-finite dates are ignored.
    void noteTimestamp(std::optional<Date> date, bool auxiliary);
    // Within the window of recent messages the last report of a message id wins.
    void recordUsage(std::string_view messageID, const TokenUsage& usage, std::string_view model,
                     std::string_view day, PriceTier tier, bool fallback);
    // False, changing nothing, when the id was seen recently; calls without an id always count.
    bool recordToolUse(std::string_view name, std::optional<std::string_view> id);
    void recordFileChange(std::string_view path, FileChange::Kind kind);
    // The phase moves now; its start moves only with a timestamp.
    void setPhase(ActivityPhase newPhase, std::optional<Date> timestamp);
    // A cleaned prompt counts a turn and becomes the last prompt (and the first while there is
    // none); an empty one counts nothing and returns false.
    bool recordPrompt(std::string_view cleaned);
    // The day under which usage is booked: the line's time, else the last activity, else now.
    std::string usageDay(std::optional<Date> timestamp, const Clock& clock) const;
    // Back to a fresh record, keeping identity and the monitor's own facts (summary path, finish
    // time and how it ended, last status, sub-agent link, completion signals).
    void resetKeepingIdentity();

    PropertyValue encode() const;
    // Throws PropertyDecodeError when a required key is missing or any value has the wrong type.
    static SessionRecord decode(const PropertyValue& value);
};

// The persisted keys, one per field, in key order.
template <>
struct PersistedFields<SessionRecord> {
    // clang-format off
    static constexpr auto fields = std::make_tuple(
        Field{"agent", &SessionRecord::agent},
        Field{"aiTitle", &SessionRecord::aiTitle},
        Field{"copiedHistory", &SessionRecord::copiedHistory},
        Field{"currentModel", &SessionRecord::currentModel},
        Field{"customTitle", &SessionRecord::customTitle},
        Field{"cwd", &SessionRecord::cwd},
        Field{"fallbackLedger", &SessionRecord::fallbackLedger},
        Field{"filesChanged", &SessionRecord::filesChanged},
        Field{"finish", &SessionRecord::finish},
        Field{"finishedAt", &SessionRecord::finishedAt},
        Field{"firstPrompt", &SessionRecord::firstPrompt},
        Field{"gitBranch", &SessionRecord::gitBranch},
        Field{"hasCompletionSignals", &SessionRecord::hasCompletionSignals},
        Field{"id", &SessionRecord::id},
        Field{"isSubagent", &SessionRecord::isSubagent},
        Field{"lastActivityAt", &SessionRecord::lastActivityAt},
        Field{"lastAssistantText", &SessionRecord::lastAssistantText},
        Field{"lastCumulativeUsage", &SessionRecord::lastCumulativeUsage},
        Field{"lastErrorText", &SessionRecord::lastErrorText},
        Field{"lastKnownStatus", &SessionRecord::lastKnownStatus},
        Field{"lastPrompt", &SessionRecord::lastPrompt},
        Field{"launchCwd", &SessionRecord::launchCwd},
        Field{"ledger", &SessionRecord::ledger},
        Field{"parentSessionId", &SessionRecord::parentSessionId},
        Field{"pendingTools", &SessionRecord::pendingTools},
        Field{"phase", &SessionRecord::phase},
        Field{"phaseSince", &SessionRecord::phaseSince},
        Field{"projectLabel", &SessionRecord::projectLabel},
        Field{"recentMessages", &SessionRecord::recentMessages},
        Field{"recentToolIDs", &SessionRecord::recentToolIDs},
        Field{"sessionId", &SessionRecord::sessionId},
        Field{"sourcePath", &SessionRecord::sourcePath},
        Field{"startedAt", &SessionRecord::startedAt},
        Field{"summaryPath", &SessionRecord::summaryPath},
        Field{"toolCounts", &SessionRecord::toolCounts},
        Field{"turnCount", &SessionRecord::turnCount},
        Field{"turnStartedAt", &SessionRecord::turnStartedAt});
    // clang-format on
    static SessionRecord blank() { return SessionRecord({}, AgentKind::claude, {}, {}); }
};

static_assert(persistedKeysAreSorted<SessionRecord>(), "record keys out of order");

}  // namespace corvane
