#include "CorvaneKit/Parsers/CodexLogParser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "CorvaneKit/Logs/JSONAccessors.h"
#include "CorvaneKit/Logs/JSONLineScanner.h"
#include "CorvaneKit/Logs/LogTime.h"
#include "CorvaneKit/Parsers/PromptText.h"
#include "CorvaneKit/Parsers/TextLengths.h"
#include "CorvaneKit/Status/StatusEngine.h"
#include "CorvaneKit/Support/Counters.h"
#include "CorvaneKit/Support/RandomUUID.h"
#include "CorvaneKit/Support/TextTruncation.h"
#include "CorvaneKit/Support/UnicodeText.h"

namespace corvane {

namespace {

using simdjson::dom::object;

enum class LineKind { sessionMeta, turnContext, event, tokenUsageRecord, responseItem };

constexpr std::array<std::pair<std::string_view, LineKind>, 10> lineKinds{{
    {"session_meta", LineKind::sessionMeta},
    {"turn_context", LineKind::turnContext},
    {"event_msg", LineKind::event},
    {"response_item", LineKind::responseItem},
    {"token_usage_record", LineKind::tokenUsageRecord},
    {"message", LineKind::responseItem},
    {"function_call", LineKind::responseItem},
    {"function_call_output", LineKind::responseItem},
    {"custom_tool_call", LineKind::responseItem},
    {"custom_tool_call_output", LineKind::responseItem},
}};

std::optional<LineKind> lineKind(std::string_view type) {
    for (const auto& [name, kind] : lineKinds) {
        if (name == type) return kind;
    }
    return std::nullopt;
}

constexpr std::string_view errorText = "Codex reported an error.";
constexpr std::string_view streamErrorText = "Connection problem, retrying";

constexpr int nicknameLimit = 80;

void setAssistantText(SessionRecord& record, std::string_view text) {
    if (!text.empty()) record.lastAssistantText = truncated(text, TextLengths::assistantText);
}

// An item's own "text" (even when empty), else the texts of its "content" parts.
std::optional<std::string> contentText(object item) {
    if (const auto text = jsonString("text", item)) return std::string(*text);
    std::string joined;
    if (const auto content = jsonArray("content", item);
        content && jsonJoinedTexts(*content, joined)) {
        return joined;
    }
    return std::nullopt;
}

// Shortest decimal form that reads back as the same value, always with a fraction: 2.5, 0.0.
std::string decimalSeconds(double seconds) {
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (error != std::errc()) return "0.0";
    std::string text(buffer, end);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

// Rewritten timestamps of a copied history lie within about this many seconds of each other.
constexpr double copyStampSpread = 1.0;

void endCopy(CopiedHistory& history) {
    history.copying = false;
    history.sectionBegan.reset();
    history.firstCopiedAt.reset();
}

// A fork or a sub-agent may begin its rollout with its parent's history. What tells the copy
// from the log's own records:
// - The first session metadata names the log's session; when it carries "forked_from_id", the
//   records after it are a copy. A later session metadata naming another session (the parent's,
//   replayed) begins a copy.
// - Copied records keep the parent's timestamps, all older than the copy, or carry timestamps
//   rewritten to the moment of the fork, all within about a second. The first copied record
//   shows which: one more than that second older than the log's latest own time keeps old
//   timestamps.
// - The copy ends at the first record stamped at or after the moment the copy began (old
//   timestamps) or a second or more after the first copied record (rewritten ones), and at any
//   record without a timestamp. When in doubt a record is the log's own and counts.
// Whether the line belongs to history copied in from another session; moves the record into and
// out of copied sections.
bool isCopied(LineKind kind, object payload, std::optional<Date> timestamp, SessionRecord& record) {
    auto& history = record.copiedHistory;
    if (kind == LineKind::sessionMeta && history && history->sessionId && !history->copying) {
        const auto id = jsonNonEmptyString("id", payload);
        if (id && !history->sessionId->empty() && *id != *history->sessionId) {
            history->copying = true;
            history->sectionBegan = record.lastActivityAt;
        }
    }
    if (!history || !history->copying) return false;
    if (!timestamp) {
        endCopy(*history);
        return false;
    }
    if (!history->firstCopiedAt) {
        // A copy begins at once, with old timestamps or the fork's moment.
        if (history->sectionBegan &&
            *timestamp >= history->sectionBegan->addingTimeInterval(copyStampSpread)) {
            endCopy(*history);
            return false;
        }
        history->firstCopiedAt = timestamp;
        return true;
    }
    const bool keepsOldStamps =
        history->sectionBegan &&
        *history->firstCopiedAt < history->sectionBegan->addingTimeInterval(-copyStampSpread);
    const bool copied =
        keepsOldStamps ? *timestamp < *history->sectionBegan
                       : *timestamp < history->firstCopiedAt->addingTimeInterval(copyStampSpread);
    if (!copied) endCopy(*history);
    return copied;
}

// The running total of a "token_count" event.
std::optional<TokenUsage> cumulativeTotal(object event) {
    const auto info = jsonDictionary("info", event);
    if (!info) return std::nullopt;
    const auto total = jsonDictionary("total_token_usage", *info);
    if (!total) return std::nullopt;
    return CodexLogParser::tokenUsage(*total);
}

}  // namespace

CodexLogParser::CodexLogParser(PricingTable pricing, const Clock* clock)
    : pricing(std::move(pricing)), clock_(&clockOrSystem(clock)) {}

const CodexLogParser::TypeNames& CodexLogParser::knownTypes() {
    static const TypeNames names = [] {
        TypeNames set;
        for (const auto& entry : lineKinds) set.emplace(entry.first);
        return set;
    }();
    return names;
}

bool CodexLogParser::consume(simdjson::padded_string_view line, SessionRecord& record) {
    const auto type = JSONLineScanner::topLevelString("type", line);
    if (!type) return false;
    const auto kind = lineKind(*type);
    if (!kind) return false;
    const auto parsed = JSONLineScanner::object(parser_, line);
    if (!parsed) return false;

    const auto timestamp = LogTime::parseAny((*parsed)["timestamp"]);
    const object payload = jsonDictionary("payload", *parsed).value_or(*parsed);
    if (isCopied(*kind, payload, timestamp, record)) {
        // The parent's usage, counted in its own log: it only moves the running total on.
        if (*kind == LineKind::event && jsonString("type", payload) == "token_count") {
            if (const auto total = cumulativeTotal(payload)) record.lastCumulativeUsage = total;
        }
        return true;
    }
    record.noteTimestamp(timestamp, false);
    switch (*kind) {
        case LineKind::sessionMeta:
            applySessionMeta(payload, record);
            break;
        case LineKind::turnContext:
            applyTurnContext(payload, record);
            break;
        case LineKind::event:
            applyEvent(payload, timestamp, record);
            break;
        case LineKind::tokenUsageRecord:
            applyTokenUsageRecord(payload, timestamp, record);
            break;
        case LineKind::responseItem:
            applyResponseItem(payload, timestamp, record);
            break;
    }
    return true;
}

TokenUsage CodexLogParser::tokenUsage(object usage) {
    const auto count = [&](std::string_view key) {
        return std::max<std::int64_t>(jsonInt(key, usage), 0);
    };
    const std::int64_t cached = count("cached_input_tokens");
    const std::int64_t written = count("cache_write_input_tokens");
    const std::int64_t input =
        counterDifference(counterDifference(count("input_tokens"), cached), written);
    return TokenUsage(input, count("output_tokens"), written, 0, cached,
                      count("reasoning_output_tokens"), 0);
}

void CodexLogParser::applySessionMeta(object meta, SessionRecord& record) {
    // Only the first session metadata is the log's own: later ones are replayed from a parent
    // (and set nothing) or repeat it.
    if (record.copiedHistory && record.copiedHistory->sessionId) return;
    auto& history = record.copiedHistory.emplace();
    history.sessionId.emplace(jsonNonEmptyString("id", meta).value_or(""));
    if (jsonNonEmptyString("forked_from_id", meta)) {
        history.copying = true;
        history.sectionBegan = record.lastActivityAt;
    }
    if (const auto started = LogTime::parseAny(meta["timestamp"])) {
        if (!record.startedAt || *started < *record.startedAt) record.startedAt = started;
    }
    if (const auto cwd = jsonNonEmptyString("cwd", meta)) {
        if (!record.launchCwd) record.launchCwd.emplace(*cwd);
        if (!record.cwd) record.cwd.emplace(*cwd);
    }
    if (const auto git = jsonDictionary("git", meta)) {
        if (const auto branch = jsonNonEmptyString("branch", *git)) {
            record.gitBranch.emplace(*branch);
        }
    }
    if (const auto parent = jsonNonEmptyString("parent_thread_id", meta)) {
        record.isSubagent = true;
        record.parentSessionId.emplace(*parent);
    } else if (const auto source = jsonDictionary("source", meta);
               source && !source->at_key("subagent").error()) {
        record.isSubagent = true;
    }
    if (const auto nickname = jsonNonEmptyString("agent_nickname", meta);
        nickname && !record.customTitle) {
        record.customTitle = truncated(*nickname, nicknameLimit);
    }
}

void CodexLogParser::applyTurnContext(object context, SessionRecord& record) {
    if (const auto model = jsonNonEmptyString("model", context)) {
        record.currentModel.emplace(*model);
    }
    if (const auto cwd = jsonNonEmptyString("cwd", context)) {
        if (!record.launchCwd) record.launchCwd.emplace(*cwd);
        record.cwd.emplace(*cwd);
    }
}

void CodexLogParser::applyEvent(object event, std::optional<Date> timestamp,
                                SessionRecord& record) const {
    const auto type = jsonString("type", event);
    if (!type) return;
    if (*type == "task_started") {
        record.pendingTools.clear();
        record.lastErrorText.reset();
        if (timestamp) record.turnStartedAt = timestamp;
        record.setPhase(ActivityPhase::awaitingModel, timestamp);
    } else if (*type == "task_complete") {
        record.pendingTools.clear();
        if (const auto message = jsonString("last_agent_message", event)) {
            setAssistantText(record, *message);
        }
        record.setPhase(ActivityPhase::turnEnded, timestamp);
    } else if (*type == "turn_aborted") {
        record.pendingTools.clear();
        record.setPhase(ActivityPhase::interrupted, timestamp);
    } else if (*type == "token_count") {
        applyTokenCount(event, timestamp, record);
    } else if (*type == "item_completed") {
        if (const auto item = jsonDictionary("item", event)) applyCompletedItem(*item, record);
    } else if (*type == "user_message") {
        if (const auto message = jsonString("message", event))
            record.recordPrompt(PromptText::clean(*message));
    } else if (*type == "agent_message") {
        if (const auto message = jsonString("message", event)) setAssistantText(record, *message);
    } else if (*type == "error") {
        record.lastErrorText =
            truncated(jsonNonBlankString("message", event).value_or(errorText), TextLengths::error);
        record.pendingTools.clear();
        record.setPhase(ActivityPhase::apiError, timestamp);
    } else if (*type == "stream_error") {
        record.lastErrorText = truncated(
            jsonNonBlankString("message", event).value_or(streamErrorText), TextLengths::error);
    } else if (*type == "exec_approval_request" || *type == "apply_patch_approval_request" ||
               *type == "request_user_input" || *type == "elicitation_request") {
        record.setPhase(ActivityPhase::askingUser, timestamp);
    } else if (*type == "exec_command_begin") {
        record.setPhase(ActivityPhase::toolRunning, timestamp);
    } else if (*type == "exec_command_end" || *type == "patch_apply_end") {
        record.setPhase(ActivityPhase::awaitingModel, timestamp);
    }
}

void CodexLogParser::applyTokenCount(object event, std::optional<Date> timestamp,
                                     SessionRecord& record) const {
    const auto info = jsonDictionary("info", event);
    if (!info) return;
    const auto last = jsonDictionary("last_token_usage", *info);
    if (!last) return;
    // The same event is often logged more than once: a running total equal to the previous one
    // is a repeat. One that went back is a restarted count whose request is new.
    if (const auto total = cumulativeTotal(event)) {
        if (record.lastCumulativeUsage == total) return;
        record.lastCumulativeUsage = total;
    }
    const TokenUsage usage = tokenUsage(*last);
    if (usage.isZero()) return;
    const std::string model = record.currentModel.value_or(std::string(defaultModel));
    record.fallbackLedger.add(usage, model, record.usageDay(timestamp, *clock_),
                              usageTier(model, usage));
}

void CodexLogParser::applyTokenUsageRecord(object usageRecord, std::optional<Date> timestamp,
                                           SessionRecord& record) const {
    const auto usageObject = jsonDictionary("usage", usageRecord);
    if (!usageObject) return;
    const TokenUsage usage = tokenUsage(*usageObject);
    const auto named = jsonNonEmptyString("model", usageRecord);
    const std::string model =
        named ? std::string(*named) : record.currentModel.value_or(std::string(defaultModel));
    std::string messageID;
    if (const auto response = jsonNonEmptyString("response_id", usageRecord)) {
        messageID = *response;
    } else {
        messageID = jsonNonEmptyString("turn_id", usageRecord).value_or("turn");
        messageID += '-';
        messageID += decimalSeconds(timestamp ? timestamp->secondsSince1970 : 0.0);
    }
    record.recordUsage(messageID, usage, model, record.usageDay(timestamp, *clock_),
                       usageTier(model, usage), false);
}

void CodexLogParser::applyCompletedItem(object item, SessionRecord& record) {
    const auto type = jsonString("type", item);
    if (!type) return;
    if (*type == "UserMessage") {
        if (const auto text = contentText(item)) record.recordPrompt(PromptText::clean(*text));
    } else if (*type == "AgentMessage") {
        if (const auto text = contentText(item)) setAssistantText(record, *text);
    } else if (*type == "FileChange") {
        const auto changes = jsonDictionary("changes", item);
        if (!changes) return;
        std::vector<std::pair<std::string_view, FileChange::Kind>> files;
        for (const auto [path, value] : *changes) {
            std::optional<std::string_view> change;
            if (object details; !value.get(details)) change = jsonString("type", details);
            const auto kind = change == "add"      ? FileChange::Kind::created
                              : change == "delete" ? FileChange::Kind::deleted
                                                   : FileChange::Kind::edited;
            files.emplace_back(path, kind);
        }
        std::stable_sort(files.begin(), files.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [path, kind] : files) record.recordFileChange(path, kind);
    }
}

void CodexLogParser::applyResponseItem(object item, std::optional<Date> timestamp,
                                       SessionRecord& record) {
    const auto type = jsonString("type", item);
    if (!type) return;
    if (*type == "function_call" || *type == "custom_tool_call" || *type == "local_shell_call") {
        applyToolCall(item, *type, timestamp, record);
    } else if (*type == "function_call_output" || *type == "custom_tool_call_output" ||
               *type == "local_shell_call_output") {
        if (const auto callID = jsonString("call_id", item)) {
            std::erase_if(record.pendingTools,
                          [&](const PendingTool& tool) { return tool.id == *callID; });
        }
        if (record.pendingTools.empty()) {
            record.setPhase(ActivityPhase::awaitingModel, timestamp);
        }
    } else if (*type == "message") {
        if (jsonString("role", item) != "assistant") return;
        std::string text;
        if (const auto content = jsonArray("content", item);
            content && jsonJoinedTexts(*content, text)) {
            setAssistantText(record, text);
        }
    }
}

void CodexLogParser::applyToolCall(object call, std::string_view type,
                                   std::optional<Date> timestamp, SessionRecord& record) {
    const std::string_view fallbackName = type == "local_shell_call" ? "shell" : "tool";
    const std::string_view name = jsonString("name", call).value_or(fallbackName);
    auto id = jsonNonEmptyString("call_id", call);
    if (!id) id = jsonNonEmptyString("id", call);
    // A call logged again, even after its result came back, was counted and answered already:
    // pending it again would leave a finished tool waiting for approval.
    if (!record.recordToolUse(name, id)) return;

    if (name == "apply_patch") {
        auto patch = jsonString("input", call);
        if (!patch) patch = jsonString("arguments", call);
        for (const auto& change : parsePatch(patch.value_or(""))) {
            record.recordFileChange(change.path, change.kind);
        }
    }
    const std::string_view pendingID = id.value_or("");
    if (std::none_of(record.pendingTools.begin(), record.pendingTools.end(),
                     [&](const PendingTool& tool) { return tool.id == pendingID; })) {
        record.pendingTools.push_back(
            {id ? std::string(*id) : randomUUIDString(), std::string(name), timestamp});
    }
    const bool asks =
        StatusEngine::askingTools().contains(name) || name.starts_with("request_user_input");
    record.setPhase(asks ? ActivityPhase::askingUser : ActivityPhase::toolRunning, timestamp);
}

PriceTier CodexLogParser::usageTier(std::string_view model, const TokenUsage& usage) const {
    // Codex reports no fast mode.
    return pricing.tier(model, usage.promptTokens(), false);
}

}  // namespace corvane
