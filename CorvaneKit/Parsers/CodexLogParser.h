#pragma once
// Turns the lines of a Codex rollout log, one at a time, into changes of the session's record:
// times, folders, sub-agent link, prompts, texts, errors, token usage, tool calls, the files their
// patches touch and the phase of the current turn.

#include <simdjson.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "CorvaneKit/Model/SessionRecord.h"
#include "CorvaneKit/Model/TokenUsage.h"
#include "CorvaneKit/Parsers/CodexPatchReader.h"
#include "CorvaneKit/Pricing/PricingTable.h"
#include "CorvaneKit/Support/Clock.h"
#include "CorvaneKit/Support/Date.h"

namespace corvane {

// Everything it knows between lines lives in the record. Holds its reusable JSON parser, so it
// moves but does not copy; use one instance on one thread.
class CodexLogParser {
public:
    using TypeNames = std::set<std::string, std::less<>>;

    // Model under which usage is booked when neither the line nor the record names one.
    static constexpr std::string_view defaultModel = "gpt-6";

    // Consulted only to decide the long-context price tier.
    PricingTable pricing;

    // `clock` gives "now" for the day of usage from a log that has shown no timestamp yet; it
    // must outlive the parser. Without one the system clock is used.
    explicit CodexLogParser(PricingTable pricing, const Clock* clock = nullptr);

    // The accepted top-level "type" values; lines of any other type are left aside unparsed.
    static const TypeNames& knownTypes();

    // One line of the log, without its line feed, parsed in place in its padded buffer. True for
    // every line of an accepted type that is a JSON object (the record may have changed); false,
    // leaving the record untouched, for any other line. Never throws.
    bool consume(simdjson::padded_string_view line, SessionRecord& record);

    // Token counts of a Codex usage object; input excludes cached and cache-written tokens.
    static TokenUsage tokenUsage(simdjson::dom::object usage);
    static std::vector<CodexPatchChange> parsePatch(std::string_view patch) {
        return CodexPatchReader::parse(patch);
    }

private:
    static void applySessionMeta(simdjson::dom::object meta, SessionRecord& record);
    static void applyTurnContext(simdjson::dom::object context, SessionRecord& record);
    void applyEvent(simdjson::dom::object event, std::optional<Date> timestamp,
                    SessionRecord& record) const;
    void applyTokenCount(simdjson::dom::object event, std::optional<Date> timestamp,
                         SessionRecord& record) const;
    void applyTokenUsageRecord(simdjson::dom::object usageRecord, std::optional<Date> timestamp,
                               SessionRecord& record) const;
    static void applyCompletedItem(simdjson::dom::object item, SessionRecord& record);
    static void applyResponseItem(simdjson::dom::object item, std::optional<Date> timestamp,
                                  SessionRecord& record);
    static void applyToolCall(simdjson::dom::object call, std::string_view type,
                              std::optional<Date> timestamp, SessionRecord& record);

    // The tier under which one usage report is booked.
    PriceTier usageTier(std::string_view model, const TokenUsage& usage) const;

    const Clock* clock_;  // never null
    simdjson::dom::parser parser_;
};

}  // namespace corvane
