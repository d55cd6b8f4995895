/*
 * Builds session records from two sources. A chat document is parsed whole, the record is reset,
 * and the messages are replayed in file order: user messages open a turn, model messages add text,
 * usage and tool calls, and error messages add their words, each setting the phase anew. A history
 * line is first read into an entry, copied out of the parser's buffers, and then applied as one
 * more prompt. Texts taken from the JSON are views into the parser's storage, so they must be used
 * or copied before that parser goes away or parses again.
 */
#include "CorvaneKit/Parsers/GeminiLogParser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <map>
#include <unordered_set>
#include <utility>

#include "CorvaneKit/Logs/JSONAccessors.h"
#include "CorvaneKit/Logs/JSONLineScanner.h"
#include "CorvaneKit/Logs/LogTime.h"
#include "CorvaneKit/Parsers/PromptText.h"
#include "CorvaneKit/Parsers/TextLengths.h"
#include "CorvaneKit/Support/Counters.h"
#include "CorvaneKit/Support/TextTruncation.h"
#include "CorvaneKit/Support/UnicodeText.h"

namespace corvane {

namespace {

using simdjson::dom::object;

constexpr std::size_t projectLabelHashLength = 6;
constexpr std::string_view defaultErrorText = "Gemini reported an error.";
// Used when neither the message nor the record names a model.
constexpr std::string_view defaultModel = "gemini";

// Calls to these tools are searched for a path. Only "write_file" counts as creating the file; the
// others count as edits.
constexpr std::array<std::string_view, 4> fileEditTools = {"write_file", "replace", "edit",
                                                           "edit_file"};
// A status outside this list and `approvalStatus` means the call is over, so a new status for a
// call still in progress must be added here.
constexpr std::array<std::string_view, 3> runningStatuses = {"executing", "scheduled",
                                                             "validating"};
constexpr std::string_view approvalStatus = "awaiting_approval";

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isBlank(std::string_view text) { return trimmingWhitespaceAndNewlines(text).empty(); }

// The first of `keys` whose member is a text; with `skipEmpty`, empty texts are passed over.
std::optional<std::string_view> firstString(object o, std::initializer_list<std::string_view> keys,
                                            bool skipEmpty) {
    for (const auto key : keys) {
        const auto text = skipEmpty ? jsonNonEmptyString(key, o) : jsonString(key, o);
        if (text) return text;
    }
    return std::nullopt;
}

std::optional<Date> timestampOf(object o) { return LogTime::parseAny(o["timestamp"]); }

// "content" as a text, or the "text" strings of its parts joined with line feeds (in `joined`).
std::optional<std::string_view> messageText(object message, std::string& joined) {
    simdjson::dom::element content;
    // simdjson's `get` returns an error code, so a true condition here and below means that the
    // value is missing or of another type.
    if (message["content"].get(content)) return std::nullopt;
    if (std::string_view text; !content.get_string().get(text)) return text;
    simdjson::dom::array parts;
    // The result on this path points into `joined` and holds only until that buffer is filled
    // again for the next message.
    if (content.get_array().get(parts) || !jsonJoinedTexts(parts, joined)) return std::nullopt;
    return std::string_view(joined);
}

// The message's seconds since 1970 as the shortest decimal that reads back as the same double,
// always with a fraction ("1700000000.0"); "0.0" without a timestamp.
std::string timestampMessageID(std::optional<Date> timestamp) {
    if (!timestamp) return "0.0";
    // Fixed notation of the tiniest positive double takes a few hundred digits.
    std::array<char, 512> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                            timestamp->secondsSince1970, std::chars_format::fixed);
    std::string id(buffer.data(), error == std::errc() ? end : buffer.data());
    // A whole number of seconds is written without a point, so the fraction is added by hand.
    if (id.find('.') == std::string::npos) id += ".0";
    return id;
}

// The members a history line is read from, each the first of its name, found in one pass.
class HistoryMembers {
public:
    // The order matters. The six text members have the values 0 to 5 and index `texts_`, whose
    // size is `time`, that is 6. A new text member must therefore come before `time`, or its slot
    // would lie outside the array.
    enum Name : unsigned { conversationId, sessionId, display, prompt, workspace, cwd, time, none };

    explicit HistoryMembers(object line) {
        for (const auto member : line) {
            const Name name = nameOf(member.key);
            // The name is marked as seen before its type is checked, so a later duplicate cannot
            // step in for a first one of the wrong type: {"prompt": 5, "prompt": "x"} has no
            // prompt.
            if (name == none || (seen_ & bit(name))) continue;
            seen_ |= bit(name);
            if (name == time) {
                // Kept as an element of whatever type it has; it is turned into a date only when
                // `timestamp` is called.
                time_ = member.value;
            } else if (std::string_view text; !member.value.get_string().get(text)) {
                texts_[name] = {text.data(), text.size()};
                strings_ |= bit(name);
            }
        }
    }

    // The first of `candidates` that is a text; with `skipEmpty`, empty texts are passed over.
    std::optional<std::string_view> firstString(std::initializer_list<Name> candidates,
                                                bool skipEmpty) const {
        // The order of the candidates decides, not the order in the line: with {"sessionId": "s",
        // "conversationId": "c"}, asking for the conversation id first gives "c".
        for (const Name name : candidates) {
            if ((strings_ & bit(name)) && (!skipEmpty || texts_[name].size > 0))
                return std::string_view(texts_[name].data, texts_[name].size);
        }
        return std::nullopt;
    }

    std::optional<Date> timestamp() const {
        // Without this check a default-constructed element, tied to no document, would be read.
        if (!(seen_ & bit(time))) return std::nullopt;
        return LogTime::parseAny(simdjson::dom::element(time_));
    }

private:
    static constexpr unsigned bit(Name name) { return 1u << name; }

    static Name nameOf(std::string_view key) {
        // The length picks the few names worth comparing, so most other keys are dismissed without
        // looking at their text. A new name must be filed under its exact length, or it will never
        // match.
        switch (key.size()) {
            case 14:
                return key == "conversationId" ? conversationId : none;
            case 9:
                return key == "sessionId"   ? sessionId
                       : key == "timestamp" ? time
                       : key == "workspace" ? workspace
                                            : none;
            case 7:
                return key == "display" ? display : none;
            case 6:
                return key == "prompt" ? prompt : none;
            case 3:
                return key == "cwd" ? cwd : none;
            default:
                return none;
        }
    }

    // Left unset where no text was found: `strings_` tells, and a line is read in a few hundred
    // nanoseconds, so even clearing them shows.
    struct Text {
        const char* data;
        std::size_t size;
    };

    // `seen_` marks names met with a value of any type; `strings_` marks those whose value was a
    // text, and only their slots in `texts_` may be read.
    unsigned seen_ = 0;
    unsigned strings_ = 0;
    Text texts_[time];
    simdjson::dom::element time_;
};

// Cached tokens are taken out of the input and passed on their own, while thoughts are added to
// the output and also passed separately. With input 1000, tool 50, cached 300, output 200 and
// thoughts 80, the input is 750 and the output 280. Negative counts are taken as zero first.
TokenUsage tokenUsage(object tokens) {
    const auto count = [&](std::string_view key) {
        return std::max<std::int64_t>(0, jsonInt(key, tokens));
    };
    const std::int64_t cached = count("cached");
    const std::int64_t thoughts = count("thoughts");
    const std::int64_t input = counterDifference(counterSum(count("input"), count("tool")), cached);
    const std::int64_t output = counterSum(count("output"), thoughts);
    return TokenUsage(input, output, 0, 0, cached, thoughts, 0);
}

}  // namespace

// Lives for one call of `parseChat`. The finished ids are views into the parsed document, so the
// state must not outlive the parser that holds it.
struct GeminiLogParser::ChatState {
    // Ids of the tool calls whose status said they were over.
    std::unordered_set<std::string_view> finishedCalls;
    // The long-context threshold of each model's price row: one table lookup per model.
    std::map<std::string, std::optional<std::int64_t>, std::less<>> longContextThresholds;
    // The joined text parts of the current message.
    std::string joined;
    // The current prompt, cleaned.
    std::string cleaned;
};

GeminiLogParser::GeminiLogParser(PricingTable pricing, const Clock* clock)
    : pricing(std::move(pricing)), clock_(&clockOrSystem(clock)) {}

void GeminiLogParser::parseChat(simdjson::padded_string_view bytes, SessionRecord& record,
                                const ProjectHashResolver& resolveProjectHash) {
    // A chat may be tens of megabytes: its buffers are not kept for the next one.
    simdjson::dom::parser parser;
    const auto root = JSONLineScanner::object(parser, bytes);
    if (!root) return;

    // Comes only after the document has proved to be an object. The messages below are all
    // replayed from the first one, so without the reset a chat read again after it grew would be
    // added on top of its earlier reading.
    record.resetKeepingIdentity();
    if (const auto start = LogTime::parseAny((*root)["startTime"])) {
        record.startedAt = start;
        record.noteTimestamp(start, false);
    }
    record.noteTimestamp(LogTime::parseAny((*root)["lastUpdated"]), false);

    if (const auto hash = jsonNonEmptyString("projectHash", *root)) {
        applyProjectHash(*hash, resolveProjectHash, record);
    }

    const auto messages = jsonArray("messages", *root);
    // A chat without a message array still keeps the times and the project set above.
    if (!messages) return;
    ChatState state;
    for (const auto element : *messages) {
        object message;
        if (element.get_object().get(message)) continue;
        const auto timestamp = timestampOf(message);
        // Noted before the type is looked at, so a message of a type not handled below still
        // counts towards the record's times.
        record.noteTimestamp(timestamp, false);

        const auto type = jsonString("type", message);
        if (!type) continue;
        if (*type == "user") {
            // A user message without readable content records no prompt, but it still begins a new
            // turn below.
            if (const auto text = messageText(message, state.joined)) {
                PromptText::clean(*text, state.cleaned);
                record.recordPrompt(state.cleaned);
            }
            // A new turn starts clean: the error and the pending tools of the previous one no
            // longer apply. The turn's start changes only when the message has a time.
            record.lastErrorText.reset();
            if (timestamp) record.turnStartedAt = timestamp;
            record.pendingTools.clear();
            record.setPhase(ActivityPhase::awaitingModel, timestamp);
        } else if (*type == "gemini" || *type == "model" || *type == "assistant") {
            // The text may be a view into `state.joined`, and the same state is passed along, so
            // the callee must not refill that buffer while it uses the text.
            applyModelMessage(message, timestamp, messageText(message, state.joined), record,
                              state);
        } else if (*type == "error") {
            const auto text = messageText(message, state.joined);
            // A blank message would leave the error without words.
            record.lastErrorText =
                truncated(text && !isBlank(*text) ? *text : defaultErrorText, TextLengths::error);
            record.setPhase(ActivityPhase::apiError, timestamp);
        }
    }
}

// Takes over model, text and usage, then goes through the tool calls and sets the phase once, from
// what all of them together say.
void GeminiLogParser::applyModelMessage(object message, std::optional<Date> timestamp,
                                        std::optional<std::string_view> text, SessionRecord& record,
                                        ChatState& state) const {
    const auto named = jsonNonBlankString("model", message);
    const std::string model = named                 ? std::string(*named)
                              : record.currentModel ? *record.currentModel
                                                    : std::string(defaultModel);
    // Remembered so that later messages without a model inherit it, both for booking usage and for
    // choosing the price tier.
    record.currentModel = model;

    // A blank message, such as one that only calls tools, leaves the previous answer in place.
    if (text && !isBlank(*text))
        record.lastAssistantText = truncated(*text, TextLengths::assistantText);

    if (const auto tokens = jsonDictionary("tokens", message)) {
        // The long tier needs more prompt tokens than the threshold: at a threshold of 1000, a
        // message with 1000 is standard and one with 1001 is long. Each message is judged by its
        // own usage, not by the sum of the chat.
        const TokenUsage usage = tokenUsage(*tokens);
        auto threshold = state.longContextThresholds.find(model);
        // A model without a price row or a long-context price is stored too, as an empty
        // threshold, so it is not looked up again for every message.
        if (threshold == state.longContextThresholds.end()) {
            const auto row = pricing.price(model);
            threshold = state.longContextThresholds
                            .emplace(model, row && row->longContext
                                                ? std::optional(row->longContext->thresholdTokens)
                                                : std::nullopt)
                            .first;
        }
        // Never fast: Gemini logs no service speed.
        const PriceTier tier = threshold->second && usage.promptTokens() > *threshold->second
                                   ? PriceTier::long_
                                   : PriceTier::standard;
        const auto id = jsonString("id", message);
        // The fallback comes from the message's own time, so reading the same chat again gives the
        // same id.
        const std::string messageID =
            id && !id->empty() ? std::string(*id) : timestampMessageID(timestamp);
        record.recordUsage(messageID, usage, model, record.usageDay(timestamp, *clock_), tier,
                           false);
    }

    bool awaitsApproval = false;
    bool running = false;
    if (const auto calls = jsonArray("toolCalls", message)) {
        for (const auto element : *calls) {
            object call;
            if (element.get_object().get(call)) continue;
            const std::string_view name = jsonNonBlankString("name", call).value_or("tool");
            auto id = jsonString("id", call);
            // An empty id counts as none. Otherwise all calls with an empty id would share one
            // entry among the finished calls, and one that ended would hide the others.
            if (id && id->empty()) id.reset();
            // `recordToolUse` stands first in the condition because it must run for every call,
            // whatever the tool. A file change is recorded only when it returns true.
            if (record.recordToolUse(name, id) && contains(fileEditTools, name)) {
                const auto args = jsonDictionary("args", call);
                const auto path =
                    args ? firstString(*args, {"file_path", "absolute_path", "path"}, true)
                         : std::nullopt;
                if (path) {
                    record.recordFileChange(*path, name == "write_file" ? FileChange::Kind::created
                                                                        : FileChange::Kind::edited);
                }
            }
            const auto status = jsonString("status", call);
            // Without a status the call is recorded as used, but has no say in the phase.
            if (!status) continue;
            const bool isRunning = contains(runningStatuses, *status);
            const bool isAwaiting = *status == approvalStatus;
            // Remembers the id for the rest of the document, not just this message. If a call is
            // logged as "success" and later as "awaiting_approval", the second status is ignored
            // and the phase does not become `askingUser` because of it.
            if (!isRunning && !isAwaiting) {
                if (id) state.finishedCalls.insert(*id);
                continue;
            }
            // A call logged again after it was over is not running again, or a finished call
            // would read as a request for approval.
            if (id && state.finishedCalls.count(*id)) continue;
            running = running || isRunning;
            awaitsApproval = awaitsApproval || isAwaiting;
        }
    }
    // Approval outranks running: with one call executing and another awaiting approval, the phase
    // is `askingUser`. When no call is open, the turn has ended.
    record.setPhase(awaitsApproval ? ActivityPhase::askingUser
                    : running      ? ActivityPhase::toolRunning
                                   : ActivityPhase::turnEnded,
                    timestamp);
}

void GeminiLogParser::applyProjectHash(std::string_view hash, const ProjectHashResolver& resolve,
                                       SessionRecord& record) {
    const std::string hashText(hash);
    // An empty resolver is handled like an unknown hash, since calling an empty `std::function`
    // would throw.
    if (auto folder = resolve ? resolve(hashText) : std::nullopt) {
        // Copied before the next line moves the folder away; the two assignments cannot change
        // places.
        record.launchCwd = *folder;
        record.cwd = std::move(folder);
        record.projectLabel.reset();
    } else {
        // Length is measured with `graphemePrefixLength`, so the cut falls between whole
        // characters. The hash "0123456789ab" gives "Gemini project 012345". The record's folders
        // are left as they are.
        record.projectLabel =
            "Gemini project " +
            hashText.substr(0, graphemePrefixLength(hashText, projectLabelHashLength));
    }
}

std::optional<GeminiLogParser::HistoryEntry> GeminiLogParser::historyEntry(
    simdjson::padded_string_view line) {
    HistoryEntry entry;
    if (!readHistoryEntry(line, entry)) return std::nullopt;
    return entry;
}

bool GeminiLogParser::readHistoryEntry(simdjson::padded_string_view line, HistoryEntry& entry) {
    // Lines are small and arrive one at a time; one parser per thread serves them all.
    thread_local simdjson::dom::parser parser;
    const auto root = JSONLineScanner::object(parser, line);
    if (!root) return false;
    const HistoryMembers members(*root);
    const auto conversationID =
        members.firstString({HistoryMembers::conversationId, HistoryMembers::sessionId}, true);
    if (!conversationID) return false;

    // The texts are copied because the views end with the next parse on this thread. Assigning,
    // rather than building new strings, lets the entry's storage be used again.
    entry.conversationID.assign(*conversationID);
    // An empty "display" is accepted and hides "prompt": {"display": "", "prompt": "x"} gives an
    // empty prompt. Only the conversation id skips empty texts.
    entry.prompt.assign(
        members.firstString({HistoryMembers::display, HistoryMembers::prompt}, false).value_or(""));
    entry.timestamp = members.timestamp();
    if (const auto workspace =
            members.firstString({HistoryMembers::workspace, HistoryMembers::cwd}, false)) {
        // Created only when absent, so that a string left from the previous line keeps its
        // storage.
        if (!entry.workspace) entry.workspace.emplace();
        entry.workspace->assign(*workspace);
    } else {
        entry.workspace.reset();
    }
    return true;
}

void GeminiLogParser::apply(const HistoryEntry& entry, SessionRecord& record) {
    record.hasCompletionSignals = false;
    record.noteTimestamp(entry.timestamp, false);
    // An empty workspace can come out of `readHistoryEntry`; it must not overwrite a folder
    // already known.
    if (entry.workspace && !entry.workspace->empty()) {
        // The launch folder stays the first one known while the current folder follows each entry:
        // with "/a" and then "/b", the record ends with "/a" as launch folder and "/b" as current
        // one.
        if (!record.launchCwd) record.launchCwd = entry.workspace;
        record.cwd = entry.workspace;
    }
    // One buffer per thread: a history cleans a prompt a line.
    thread_local std::string cleaned;
    PromptText::clean(entry.prompt, cleaned);
    record.recordPrompt(cleaned);
    // An entry without a time keeps the start of the earlier turn.
    if (entry.timestamp) record.turnStartedAt = entry.timestamp;
    record.setPhase(ActivityPhase::awaitingModel, entry.timestamp);
}

}  // namespace corvane
