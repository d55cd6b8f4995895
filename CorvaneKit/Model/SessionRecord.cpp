#include "CorvaneKit/Model/SessionRecord.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <type_traits>
#include <utility>

#include "CorvaneKit/Logs/LogTime.h"
#include "CorvaneKit/Parsers/TextLengths.h"
#include "CorvaneKit/Support/Counters.h"
#include "CorvaneKit/Support/PathComponents.h"
#include "CorvaneKit/Support/TextTruncation.h"
#include "CorvaneKit/Support/UnicodeText.h"

namespace corvane {

namespace {

template <class T>
struct Field {
    const char* key;
    T SessionRecord::*member;
};
// Spelled out for compilers without deduction for aggregates (clang before 17).
template <class T>
Field(const char*, T SessionRecord::*) -> Field<T>;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The persisted keys, one per field, in key order so that encoding appends. Fields of optional
// type are written only when present and may be missing on decoding; every other key is
// required.
// clang-format off
constexpr auto recordFields = std::make_tuple(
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

static_assert(std::apply(
                  [](const auto&... field) {
                      const std::string_view keys[] = {field.key...};
                      return std::is_sorted(std::begin(keys), std::end(keys)) &&
                             std::adjacent_find(std::begin(keys), std::end(keys)) == std::end(keys);
                  },
                  recordFields),
              "record keys out of order");

bool isPresent(const std::optional<std::string>& text) { return text && !text->empty(); }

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
    return ledger.isEmpty() ? fallbackLedger : ledger;
}

const std::optional<std::string>& SessionRecord::projectPath() const {
    return launchCwd ? launchCwd : cwd;
}

std::string SessionRecord::projectName() const {
    if (const auto& path = projectPath(); isPresent(path)) {
        const auto name = lastPathComponent(*path);
        if (!name.empty() && name != "/") return std::string(name);
    }
    if (isPresent(projectLabel)) return *projectLabel;
    if (const auto folder = lastPathComponent(deletingLastPathComponent(sourcePath));
        !folder.empty()) {
        return std::string(folder);
    }
    return std::string(displayName(agent));
}

std::string SessionRecord::displayTitle() const {
    if (isPresent(customTitle)) return *customTitle;
    if (isPresent(aiTitle)) return *aiTitle;
    if (isPresent(firstPrompt)) return truncated(*firstPrompt, 80);
    return projectName();
}

void SessionRecord::noteTimestamp(std::optional<Date> date, bool auxiliary) {
    if (!date || !std::isfinite(date->secondsSince1970)) return;
    if (!lastActivityAt || *lastActivityAt < *date) lastActivityAt = date;
    if (!auxiliary && (!startedAt || *startedAt > *date)) startedAt = date;
}

void SessionRecord::recordUsage(std::string_view messageID, const TokenUsage& usage,
                                std::string_view model, std::string_view day, PriceTier tier,
                                bool fallback) {
    UsageLedger& target = fallback ? fallbackLedger : ledger;
    // Copied first: the arguments may refer into the window that is about to change.
    MessageUsage report{std::string(messageID), std::string(model), std::string(day), tier, usage};
    const auto found = std::find_if(recentMessages.begin(), recentMessages.end(),
                                    [&](const MessageUsage& m) { return m.id == report.id; });
    if (found == recentMessages.end()) {
        target.add(report.usage, report.model, report.day, report.tier);
        recentMessages.push_back(std::move(report));
        dropOldest(recentMessages, maxRecentMessages);
    } else {
        // The earlier report is taken back from its own bucket, wherever the new one goes.
        target.subtract(found->usage, found->model, found->day, found->tier);
        target.add(report.usage, report.model, report.day, report.tier);
        *found = std::move(report);
    }
}

bool SessionRecord::recordToolUse(std::string_view name, std::optional<std::string_view> id) {
    if (id && !id->empty()) {
        if (std::find(recentToolIDs.begin(), recentToolIDs.end(), *id) != recentToolIDs.end()) {
            return false;
        }
        recentToolIDs.emplace_back(*id);
        dropOldest(recentToolIDs, maxRecentToolIDs);
    }
    auto count = toolCounts.find(name);
    if (count == toolCounts.end()) count = toolCounts.emplace(std::string(name), 0).first;
    count->second = counterSum(count->second, 1);
    return true;
}

void SessionRecord::recordFileChange(std::string_view path, FileChange::Kind kind) {
    const auto trimmed = trimmingWhitespaceAndNewlines(path);
    if (trimmed.empty()) return;
    const auto found = std::find_if(filesChanged.begin(), filesChanged.end(),
                                    [&](const FileChange& f) { return f.path == trimmed; });
    if (found != filesChanged.end()) {
        found->edits = counterSum(found->edits, 1);
        if (kind == FileChange::Kind::deleted) found->kind = kind;
        return;
    }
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
    lastPrompt = truncated(cleaned, TextLengths::prompt);
    if (!firstPrompt) firstPrompt = lastPrompt;
    return true;
}

std::string SessionRecord::usageDay(std::optional<Date> timestamp, const Clock& clock) const {
    if (timestamp) return LogTime::dayKey(*timestamp);
    if (lastActivityAt) return LogTime::dayKey(*lastActivityAt);
    return LogTime::dayKey(clock.now());
}

void SessionRecord::resetKeepingIdentity() {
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

PropertyValue SessionRecord::encode() const {
    PropertyValue::Dictionary d;
    d.reserve(std::tuple_size_v<decltype(recordFields)>);
    std::apply(
        [&](const auto&... field) {
            auto put = [&](const auto& f) {
                const auto& value = this->*f.member;
                if constexpr (IsOptional<std::decay_t<decltype(value)>>::value) {
                    if (value) d.emplace(f.key, encodeProperty(*value));
                } else {
                    d.emplace(f.key, encodeProperty(value));
                }
            };
            (put(field), ...);
        },
        recordFields);
    return d;
}

SessionRecord SessionRecord::decode(const PropertyValue& value) {
    const KeyedDecoder d(value);
    SessionRecord record({}, AgentKind::claude, {}, {});
    std::apply(
        [&](const auto&... field) {
            auto take = [&](const auto& f) {
                auto& member = record.*f.member;
                using T = std::decay_t<decltype(member)>;
                if constexpr (IsOptional<T>::value) {
                    member = d.optional<typename T::value_type>(f.key);
                } else {
                    member = d.required<T>(f.key);
                }
            };
            (take(field), ...);
        },
        recordFields);
    return record;
}

}  // namespace corvane
