#pragma once
// Turns Gemini's logs into session records: a chat file (one JSON document that Gemini rewrites
// as the chat grows) rebuilds its record on every read, and each line of the Antigravity prompt
// history becomes an entry applied to the record of its conversation.

#include <simdjson.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "CorvaneKit/Model/SessionRecord.h"
#include "CorvaneKit/Pricing/PricingTable.h"
#include "CorvaneKit/Support/Clock.h"
#include "CorvaneKit/Support/Date.h"

namespace corvane {

class GeminiLogParser {
public:
    // Larger chat files are never read; a file of exactly this size is.
    static constexpr std::uint64_t maxChatFileSize = 50'331'648;

    // One line of the prompt history.
    struct HistoryEntry {
        std::string conversationID;  // never empty
        std::string prompt;          // may be empty
        std::optional<Date> timestamp;
        std::optional<std::string> workspace;

        bool operator==(const HistoryEntry&) const = default;
    };

    // The project folder whose hash a chat records, or nothing when the hash is unknown.
    using ProjectHashResolver = std::function<std::optional<std::string>(const std::string& hash)>;

    // Consulted only for the long-context price tier of a model message.
    PricingTable pricing;

    // `clock` gives the day of usage when neither the message nor the chat has a timestamp; it
    // must outlive the parser. Without one the system clock is used.
    explicit GeminiLogParser(PricingTable pricing, const Clock* clock = nullptr);

    // Rebuilds `record` from the whole chat document (identity and the monitor's own facts
    // kept), parsed in place; bytes that are not a JSON object leave it exactly as it was. The
    // parse buffers go with the parse, so a parser that lives long holds none.
    void parseChat(simdjson::padded_string_view bytes, SessionRecord& record,
                   const ProjectHashResolver& resolveProjectHash);

    // The folder a chat's project hash resolves to becomes its folders; an unknown hash names
    // the project instead.
    static void applyProjectHash(std::string_view hash, const ProjectHashResolver& resolve,
                                 SessionRecord& record);

    // Nothing for a line that is not a JSON object or names no conversation.
    static std::optional<HistoryEntry> historyEntry(simdjson::padded_string_view line);
    // The same into `entry`, whose storage is reused from line to line; false (and `entry`
    // unspecified) where the above gives nothing.
    static bool readHistoryEntry(simdjson::padded_string_view line, HistoryEntry& entry);

    // A history shows prompts only: the record loses its completion signals.
    static void apply(const HistoryEntry& entry, SessionRecord& record);

private:
    // What the parse of one document carries from message to message.
    struct ChatState;

    void applyModelMessage(simdjson::dom::object message, std::optional<Date> timestamp,
                           std::optional<std::string_view> text, SessionRecord& record,
                           ChatState& state) const;

    const Clock* clock_;  // never null
};

}  // namespace corvane
