/*
 * Reads an agent's log one line at a time and updates the session record with titles, usage,
 * tools, file changes and the current phase. consume filters lines by type, parses those it knows,
 * handles titles and queue entries itself, and passes the rest through the copy check and the
 * common fields to the assistant, user or system handler. The handlers share the record's list of
 * pending tools: assistant lines add calls, user lines remove those that got a result, and the
 * phase follows from what is left. Lines have to arrive in log order, since each phase builds on
 * the record so far.
 */
#include "CorvaneKit/Parsers/ClaudeLogParser.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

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

constexpr int titleLength = 160;
constexpr std::size_t toolResultLength = 400;

constexpr std::string_view apiErrorMessageText = "The agent stopped on an API error.";
constexpr std::string_view apiErrorRetryingText = "API error, retrying";

// Stop reasons after which no more of the turn is expected. "tool_use" is handled separately, and
// any other value counts as still streaming.
constexpr std::array<std::string_view, 5> turnEndingStopReasons = {
    "end_turn", "stop_sequence", "max_tokens", "refusal", "model_context_window_exceeded"};

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool isPending(const SessionRecord& record, std::string_view id) {
    return std::any_of(record.pendingTools.begin(), record.pendingTools.end(),
                       [&](const PendingTool& tool) { return tool.id == id; });
}

// The phase while tools are pending: asking the user when any of them asks something.
ActivityPhase toolPhase(const SessionRecord& record) {
    const auto& asking = StatusEngine::askingTools();
    const bool asks =
        std::any_of(record.pendingTools.begin(), record.pendingTools.end(),
                    [&](const PendingTool& tool) { return asking.contains(tool.name); });
    return asks ? ActivityPhase::askingUser : ActivityPhase::toolRunning;
}

// The text of the first "text" block that says something.
std::optional<std::string_view> firstText(std::optional<simdjson::dom::array> blocks) {
    if (!blocks) return std::nullopt;
    for (const auto element : *blocks) {
        object block;
        if (element.get(block)) continue;
        if (jsonString("type", block) != "text") continue;
        if (const auto text = jsonNonBlankString("text", block)) return text;
    }
    return std::nullopt;
}

// The views point into the parsed line, so a result must not be kept beyond the next parse.
struct ToolResult {
    std::string_view toolUseID;
    bool isError = false;
    std::string_view text;
};

// What a user message holds: its text blocks joined, and its tool results.
struct UserContent {
    std::optional<std::string> text;
    std::vector<ToolResult> results;
};

// Content is either one string, taken whole, or an array of blocks. Any other shape gives neither
// text nor results, and applyUser then ignores the message.
UserContent userContent(object message) {
    UserContent content;
    simdjson::dom::element value;
    // simdjson's get returns an error code, so a true condition here means that the lookup failed.
    if (message.at_key("content").get(value)) return content;
    std::string_view text;
    if (!value.get_string().get(text)) {
        content.text = std::string(text);
        return content;
    }
    simdjson::dom::array blocks;
    if (value.get_array().get(blocks)) return content;
    for (const auto element : blocks) {
        object block;
        if (element.get(block)) continue;
        if (jsonString("type", block) != "tool_result") continue;
        // Only an error's text is ever read: it may say that the user refused the tool.
        const bool isError = jsonBool("is_error", block);
        content.results.push_back(
            {jsonString("tool_use_id", block).value_or(""), isError,
             isError ? ClaudeLogParser::toolResultText(block) : std::string_view()});
    }
    // Text beside tool results is never read.
    if (std::string joined; content.results.empty() && jsonJoinedTexts(blocks, joined, "text")) {
        content.text = std::move(joined);
    }
    return content;
}

// Needs the error flag as well as the phrase, so that ordinary tool output quoting the phrase does
// not count as a refusal.
bool refusesTool(const ToolResult& result) {
    return result.isError && (contains(result.text, "doesn't want to proceed") ||
                              contains(result.text, "tool use was rejected"));
}

// Counts graphemes, not bytes, so that the cut does not split a character.
std::string_view firstCharacters(std::string_view text, std::size_t count) {
    return text.substr(0, graphemePrefixLength(text, count));
}

}  // namespace

ClaudeLogParser::ClaudeLogParser(PricingTable pricing, const Clock* clock)
    : pricing_(std::move(pricing)), clock_(&clockOrSystem(clock)) {}

void ClaudeLogParser::setPricing(PricingTable pricing) {
    pricing_ = std::move(pricing);
    // The remembered threshold came from the old table and would misprice the next message of the
    // same model.
    lastPriced_.reset();
}

// Remembers the threshold of the last model, so a run of messages from one model needs one table
// lookup. The method is const yet writes this memory, so one parser must not be used from two
// threads at once.
PriceTier ClaudeLogParser::priceTier(std::string_view model, std::int64_t promptTokens,
                                     bool fast) const {
    if (!lastPriced_ || lastPriced_->model != model)
        lastPriced_ = PricedModel{std::string(model), pricing_.longContextThreshold(model)};
    return PricingTable::tier(lastPriced_->longContextThreshold, promptTokens, fast);
}

// The transparent comparator lets a string view be looked up without building a string.
const std::set<std::string, std::less<>>& ClaudeLogParser::knownTypes() {
    static const std::set<std::string, std::less<>> types = {
        "user", "assistant", "system", "ai-title", "custom-title", "summary", "queue-operation"};
    return types;
}

// Maps a tool to the input member that holds its path, as the notebook tool names that member
// differently. Tools not listed here are counted but record no file change.
const std::map<std::string, ClaudeLogParser::FileEditTool, std::less<>>&
ClaudeLogParser::fileEditTools() {
    static const std::map<std::string, FileEditTool, std::less<>> tools = {
        {"Edit", {"file_path", FileChange::Kind::edited}},
        {"MultiEdit", {"file_path", FileChange::Kind::edited}},
        {"Write", {"file_path", FileChange::Kind::edited}},
        {"NotebookEdit", {"notebook_path", FileChange::Kind::edited}},
    };
    return tools;
}

// Returns whether the line was taken up: false for an unknown type, a line that does not parse or
// a title that was not set. A message line returns true even when its handler finds nothing to
// use.
bool ClaudeLogParser::consume(simdjson::padded_string_view line, SessionRecord& record,
                              bool isAuxiliary) {
    // Scans for the type before the full parse, so lines of unknown types cost no parse.
    const auto type = JSONLineScanner::topLevelString("type", line);
    if (!type || !knownTypes().contains(*type)) return false;
    // The parser is reused for each line, which invalidates the previous line's views; whatever
    // the record keeps is therefore copied into strings.
    const auto parsed = JSONLineScanner::object(parser_, line);
    if (!parsed) return false;
    const object entry = *parsed;

    std::optional<Date> timestamp;
    if (const auto text = jsonString("timestamp", entry)) timestamp = LogTime::parse(*text);

    // Leaves the title as it was when the key is missing or empty.
    const auto setTitle = [&](std::string_view key, std::optional<std::string>& title) {
        const auto text = jsonNonEmptyString(key, entry);
        if (!text) return false;
        title = truncated(*text, titleLength);
        return true;
    };

    // An auxiliary log must not rename the session.
    if (*type == "ai-title") return !isAuxiliary && setTitle("aiTitle", record.aiTitle);
    if (*type == "custom-title") return !isAuxiliary && setTitle("customTitle", record.customTitle);
    // A summary shares the field of the generated title but only fills it when empty: the first
    // summary stays until an "ai-title" line overwrites it, and later summaries are ignored.
    if (*type == "summary") {
        return !isAuxiliary && !record.aiTitle && setTitle("summary", record.aiTitle);
    }
    if (*type == "queue-operation") {
        // Queued prompts show activity but are no part of the session's start.
        record.noteTimestamp(timestamp, true);
        return true;
    }

    // A copied line still tells the folder and branch, but its time is the parent's.
    const bool copied = isCopied(entry, timestamp, record);
    applyCommonFields(entry, copied ? std::nullopt : timestamp, isAuxiliary, record);
    if (copied) return true;
    // Everything in an auxiliary log is a sidechain. Such lines still add usage, tool counts and
    // file changes, but leave the phase, the pending tools, the current model and the last text
    // alone.
    const bool isSidechain = isAuxiliary || jsonBool("isSidechain", entry);
    if (*type == "assistant") {
        applyAssistant(entry, timestamp, isSidechain, record);
    } else if (*type == "user") {
        applyUser(entry, timestamp, isSidechain, record);
    } else {
        applySystem(entry, timestamp, isSidechain, record);
    }
    return true;
}

// A branch's log (or a forked session's) begins with the parent's messages, marked with
// "forkedFrom" and keeping their ids and timestamps; their usage, turns, tools and files are
// in the parent's log. Some versions write each copied line once more without the mark: a line
// stamped no later than the latest marked one is such a copy, as the branch's own lines all come
// after the branch was made. The record's message-id check alone would count those again: it
// looks back over a window of recent messages only, and the marked copies never enter it.
bool ClaudeLogParser::isCopied(object line, std::optional<Date> timestamp, SessionRecord& record) {
    auto& history = record.copiedHistory;
    // A mark that is present but null does not make the line a copy.
    if (simdjson::dom::element mark; !line.at_key("forkedFrom").get(mark) && !mark.is_null()) {
        if (!history) history.emplace();
        // Keeps the latest marked time. After marked lines at 10:00 and 10:05, an unmarked line at
        // 10:05 is a copy, and one at 10:06 is the branch's own.
        if (timestamp && (!history->lastCopiedAt || *history->lastCopiedAt < *timestamp)) {
            history->lastCopiedAt = timestamp;
        }
        return true;
    }
    // An unmarked line without a timestamp cannot be compared and counts as the session's own.
    return history && history->lastCopiedAt && timestamp && *timestamp <= *history->lastCopiedAt;
}

void ClaudeLogParser::applyCommonFields(object line, std::optional<Date> timestamp,
                                        bool isAuxiliary, SessionRecord& record) {
    // Comes before the auxiliary check, so activity in an auxiliary log reaches the record while
    // its folder and branch do not.
    record.noteTimestamp(timestamp, isAuxiliary);
    if (isAuxiliary) return;
    if (const auto cwd = jsonNonEmptyString("cwd", line)) {
        record.cwd = std::string(*cwd);
        // Set once, from the first folder seen; cwd goes on following later lines.
        if (!record.launchCwd) record.launchCwd = record.cwd;
    }
    if (const auto branch = jsonNonEmptyString("gitBranch", line))
        record.gitBranch = std::string(*branch);
}

void ClaudeLogParser::applyAssistant(object line, std::optional<Date> timestamp, bool isSidechain,
                                     SessionRecord& record) const {
    const auto message = jsonDictionary("message", line);
    if (!message) return;
    const auto model = jsonString("model", *message);
    const auto stopReason = jsonString("stop_reason", *message);
    const auto blocks = jsonArray("content", *message);

    // A synthetic message is written by the agent program, not by a model, so it returns before
    // usage and model are recorded. It closes the turn, either as an API error or as a plain end.
    if (model == "<synthetic>") {
        if (isSidechain) return;
        record.pendingTools.clear();
        if (jsonBool("isApiErrorMessage", line)) {
            record.lastErrorText =
                truncated(firstText(blocks).value_or(apiErrorMessageText), TextLengths::error);
            record.setPhase(ActivityPhase::apiError, timestamp);
        } else {
            record.setPhase(ActivityPhase::turnEnded, timestamp);
        }
        return;
    }

    // A message that names no model records no usage.
    if (model && !model->empty()) {
        if (!isSidechain) record.currentModel = std::string(*model);
        if (const auto usageObject = jsonDictionary("usage", *message)) {
            const TokenUsage usage = tokenUsage(*usageObject);
            const bool fast = jsonString("speed", *usageObject) == "fast";
            const PriceTier tier = priceTier(*model, usage.promptTokens(), fast);
            // An empty id would merge every message without one into a single report.
            std::optional<std::string_view> messageID = jsonNonEmptyString("id", *message);
            // Falls back from the message's own id to the request's and then to the line's.
            if (!messageID) messageID = jsonNonEmptyString("requestId", line);
            if (!messageID) messageID = jsonNonEmptyString("uuid", line);
            // A random id matches no earlier report, so a message without any id is counted by
            // itself.
            record.recordUsage(messageID ? std::string(*messageID) : randomUUIDString(), usage,
                               *model, record.usageDay(timestamp, *clock_), tier, false);
        }
    }

    // Only calls whose result is still to come keep the turn open: a server-side tool has no
    // result line, and a call logged again after its result is finished.
    bool sawOpenToolCall = false;
    if (blocks) {
        for (const auto element : *blocks) {
            object block;
            if (element.get(block)) continue;
            const auto blockType = jsonString("type", block);
            if (!blockType) continue;
            if (*blockType == "text") {
                const auto text = jsonString("text", block);
                if (!isSidechain && text && !trimmingWhitespaceAndNewlines(*text).empty()) {
                    // Each text block replaces the one before, so the last non-blank text remains.
                    record.lastAssistantText = truncated(*text, TextLengths::assistantText);
                }
                continue;
            }
            const bool isClientCall = *blockType == "tool_use";
            if (!isClientCall && *blockType != "server_tool_use") continue;

            const std::string_view name = jsonString("name", block).value_or("tool");
            const auto id = jsonString("id", block);
            const bool isNew = record.recordToolUse(name, id);
            // A call logged twice must not record its file change twice.
            if (isNew) {
                const auto edit = fileEditTools().find(name);
                if (edit != fileEditTools().end()) {
                    if (const auto input = jsonDictionary("input", block)) {
                        if (const auto path = jsonString(edit->second.pathMember, *input)) {
                            record.recordFileChange(*path, edit->second.kind);
                        }
                    }
                }
            }
            // File changes are recorded above this line, so sidechain and server-side calls still
            // contribute theirs.
            if (!isClientCall || isSidechain) continue;
            const bool pending = isPending(record, id.value_or(""));
            if (isNew && !pending) {
                // A call without an id gets a random one that no result will name, so it leaves
                // the list only when the whole list is cleared.
                record.pendingTools.push_back(
                    {id ? std::string(*id) : randomUUIDString(), std::string(name), timestamp});
            }
            // A repeated call whose result is still due is not new but is pending, so it keeps the
            // turn open. After its result it is neither, and the turn may end.
            sawOpenToolCall = sawOpenToolCall || isNew || pending;
        }
    }
    if (isSidechain) return;

    // Computed after the loop, so that the calls just added count too.
    const ActivityPhase whileTools = toolPhase(record);
    if (stopReason == "tool_use") {
        record.setPhase(whileTools, timestamp);
    } else if (stopReason && std::find(turnEndingStopReasons.begin(), turnEndingStopReasons.end(),
                                       *stopReason) != turnEndingStopReasons.end()) {
        // With no open call in this message, whatever is still pending is left over and would make
        // a later phase look like a running tool. With one, even "end_turn" keeps the tool phase
        // until the result arrives.
        if (!sawOpenToolCall) record.pendingTools.clear();
        record.setPhase(sawOpenToolCall ? whileTools : ActivityPhase::turnEnded, timestamp);
    } else {
        // Reached without a stop reason or with one not listed: the message counts as unfinished.
        record.setPhase(sawOpenToolCall ? whileTools : ActivityPhase::streaming, timestamp);
    }
}

// A message counts either as tool results or as text, never both. The text checks run from the
// most specific marker to a plain prompt, and each returns once it has set the phase.
void ClaudeLogParser::applyUser(object line, std::optional<Date> timestamp, bool isSidechain,
                                SessionRecord& record) const {
    if (isSidechain) return;
    const auto message = jsonDictionary("message", line);
    if (!message) return;
    const UserContent content = userContent(*message);

    if (!content.results.empty()) {
        // With calls A and B pending, the result of A leaves B and the tool phase stays. The
        // result of B empties the list, and the model is next.
        std::erase_if(record.pendingTools, [&](const PendingTool& tool) {
            return std::any_of(
                content.results.begin(), content.results.end(),
                [&](const ToolResult& result) { return result.toolUseID == tool.id; });
        });
        // One refusal stops the whole turn, so the other pending calls are dropped as well.
        if (std::any_of(content.results.begin(), content.results.end(), refusesTool)) {
            record.pendingTools.clear();
            record.setPhase(ActivityPhase::interrupted, timestamp);
        } else if (!record.pendingTools.empty()) {
            record.setPhase(toolPhase(record), timestamp);
        } else {
            record.setPhase(ActivityPhase::awaitingModel, timestamp);
        }
        return;
    }

    if (!content.text) return;
    const std::string_view trimmed = trimmingWhitespaceAndNewlines(*content.text);
    if (trimmed.empty()) return;
    // Checked before the meta flag, so an interruption on a meta line still ends the turn.
    if (trimmed.starts_with("[Request interrupted by user")) {
        record.pendingTools.clear();
        record.setPhase(ActivityPhase::interrupted, timestamp);
        return;
    }
    if (jsonBool("isMeta", line)) return;
    // Output of a local command calls for no model reply, so the turn is over.
    if (contains(trimmed, "<local-command-stdout>") ||
        contains(trimmed, "<local-command-stderr>") || trimmed.starts_with("<local-command")) {
        record.setPhase(ActivityPhase::turnEnded, timestamp);
        return;
    }
    // A command starts a turn but is not recorded as a prompt.
    if (trimmed.starts_with("<command-name>") || trimmed.starts_with("<command-message>")) {
        if (timestamp) record.turnStartedAt = timestamp;
        record.setPhase(ActivityPhase::awaitingModel, timestamp);
        return;
    }

    // A prompt that the record does not accept leaves pending tools, error and phase untouched.
    if (!record.recordPrompt(PromptText::clean(trimmed))) return;
    record.pendingTools.clear();
    // A new prompt makes the previous turn's error out of date.
    record.lastErrorText.reset();
    if (timestamp) record.turnStartedAt = timestamp;
    record.setPhase(ActivityPhase::awaitingModel, timestamp);
}

void ClaudeLogParser::applySystem(object line, std::optional<Date> timestamp, bool isSidechain,
                                  SessionRecord& record) const {
    if (isSidechain) return;
    const auto subtype = jsonString("subtype", line);
    if (!subtype) return;
    if (*subtype == "turn_duration" || *subtype == "stop_hook_summary") {
        // The turn-end record follows an interruption or an error too; those phases stay.
        if (record.phase == ActivityPhase::interrupted || record.phase == ActivityPhase::apiError) {
            return;
        }
        record.pendingTools.clear();
        record.setPhase(ActivityPhase::turnEnded, timestamp);
    } else if (*subtype == "local_command") {
        // Unlike the turn-end record above, this replaces an interrupted or error phase and keeps
        // the pending tools.
        record.setPhase(ActivityPhase::turnEnded, timestamp);
    } else if (*subtype == "api_error") {
        // Stores the text without changing the phase, as the agent is taken to be retrying; a
        // synthetic error message is what sets the error phase.
        std::optional<std::string_view> text;
        if (const auto error = jsonDictionary("error", line))
            text = jsonNonBlankString("message", *error);
        if (!text) text = jsonNonBlankString("content", line);
        record.lastErrorText = truncated(text.value_or(apiErrorRetryingText), TextLengths::error);
    }
}

// Prefers the split of cache writes by lifetime over the single total. A split of 200 and 300 is
// used as it is and the total is ignored; with no split, or one of zeros, a total of 500 counts
// wholly as five-minute writes.
TokenUsage ClaudeLogParser::tokenUsage(object usage) {
    std::int64_t write5m = 0;
    std::int64_t write1h = 0;
    bool split = false;
    if (const auto creation = jsonDictionary("cache_creation", usage)) {
        write5m = jsonInt("ephemeral_5m_input_tokens", *creation);
        write1h = jsonInt("ephemeral_1h_input_tokens", *creation);
        split = counterSum(write5m, write1h) > 0;
    }
    if (!split) {
        write5m = jsonInt("cache_creation_input_tokens", usage);
        write1h = 0;
    }
    const auto server = jsonDictionary("server_tool_use", usage);
    const auto details = jsonDictionary("output_tokens_details", usage);
    return TokenUsage(jsonInt("input_tokens", usage), jsonInt("output_tokens", usage), write5m,
                      write1h, jsonInt("cache_read_input_tokens", usage),
                      details ? jsonInt("thinking_tokens", *details) : 0,
                      server ? jsonInt("web_search_requests", *server) : 0);
}

// Accepts a plain string or an array of parts, of which the first with a text string is used.
// Other shapes give an empty view, which refusesTool does not match.
std::string_view ClaudeLogParser::toolResultText(object block) {
    simdjson::dom::element content;
    if (block.at_key("content").get(content)) return {};
    std::string_view text;
    if (!content.get_string().get(text)) return firstCharacters(text, toolResultLength);
    simdjson::dom::array parts;
    if (content.get_array().get(parts)) return {};
    for (const auto element : parts) {
        object part;
        if (element.get(part)) continue;
        if (const auto partText = jsonString("text", part)) {
            return firstCharacters(*partText, toolResultLength);
        }
    }
    return {};
}

}  // namespace corvane
