#pragma once
// Turns the lines of a Claude Code session log, or of one of its sub-agents' logs, one at a time
// into changes of the session's record: titles, folder and branch, prompts, model, usage per
// model, day and tier, tool calls and changed files, last texts, errors and the turn's phase.

#include <simdjson.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "CorvaneKit/Model/RecordParts.h"
#include "CorvaneKit/Model/SessionRecord.h"
#include "CorvaneKit/Model/TokenUsage.h"
#include "CorvaneKit/Pricing/PricingTable.h"
#include "CorvaneKit/Support/Clock.h"
#include "CorvaneKit/Support/Date.h"

namespace corvane {

class ClaudeLogParser {
public:
    // The input member holding the path a file-editing tool changes, and the change it makes.
    struct FileEditTool {
        std::string_view pathMember;
        FileChange::Kind kind;
    };

    // `clock` gives the day of usage on a line when neither it nor the record has a timestamp;
    // it must outlive the parser. Without one the system clock is used.
    explicit ClaudeLogParser(PricingTable pricing, const Clock* clock = nullptr);

    // Consulted only to choose the long-context price tier.
    const PricingTable& pricing() const { return pricing_; }
    void setPricing(PricingTable pricing);

    // Applies one log line (without its line feed, parsed in place in its padded buffer) to
    // `record`. `isAuxiliary`: the line is from a sub-agent's own file, so it counts as a
    // sidechain and its timestamps never move the record's start. False when the line is left
    // aside (not JSON, not an object, an ignored type, a title the record does not take), true
    // when the record may have changed. Never throws.
    bool consume(simdjson::padded_string_view line, SessionRecord& record, bool isAuxiliary);

    // The values of a line's "type" that the parser reads; every other line is ignored.
    static const std::set<std::string, std::less<>>& knownTypes();
    static const std::map<std::string, FileEditTool, std::less<>>& fileEditTools();

    // The token counts of a message's "usage" object.
    static TokenUsage tokenUsage(simdjson::dom::object usage);
    // The first 400 characters of a tool result block's text content, else empty.
    static std::string_view toolResultText(simdjson::dom::object block);

private:
    // Whether a message line is a copy of the parent's, made when the session was branched.
    static bool isCopied(simdjson::dom::object line, std::optional<Date> timestamp,
                         SessionRecord& record);
    static void applyCommonFields(simdjson::dom::object line, std::optional<Date> timestamp,
                                  bool isAuxiliary, SessionRecord& record);
    void applyAssistant(simdjson::dom::object line, std::optional<Date> timestamp, bool isSidechain,
                        SessionRecord& record) const;
    void applyUser(simdjson::dom::object line, std::optional<Date> timestamp, bool isSidechain,
                   SessionRecord& record) const;
    void applySystem(simdjson::dom::object line, std::optional<Date> timestamp, bool isSidechain,
                     SessionRecord& record) const;

    PriceTier priceTier(std::string_view model, std::int64_t promptTokens, bool fast) const;

    PricingTable pricing_;
    // The long-context threshold of the model priced last: a log names the same model on most
    // of its lines, and finding a model's row takes a normalised name and a walk of the table.
    struct PricedModel {
        std::string model;
        std::optional<std::int64_t> longContextThreshold;
    };
    mutable std::optional<PricedModel> lastPriced_;
    const Clock* clock_;  // never null
    simdjson::dom::parser parser_;
};

}  // namespace corvane
