#pragma once
// The agents' log parsers as the monitor drives them. Each thread that reads logs keeps its own
// set; the parsers are reused from file to file.

#include <simdjson.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "CorvaneKit/Model/SessionRecord.h"
#include "CorvaneKit/Monitor/LogSource.h"
#include "CorvaneKit/Parsers/ClaudeLogParser.h"
#include "CorvaneKit/Parsers/CodexLogParser.h"
#include "CorvaneKit/Parsers/GeminiLogParser.h"
#include "CorvaneKit/Pricing/PricingTable.h"
#include "CorvaneKit/Support/Clock.h"

namespace corvane {

class SessionLogParsers {
public:
    static constexpr std::uint64_t maxChatFileSize = GeminiLogParser::maxChatFileSize;
    using HistoryEntry = GeminiLogParser::HistoryEntry;
    using ProjectHashResolver = GeminiLogParser::ProjectHashResolver;

    // `clock` dates usage on lines that carry no timestamp.
    SessionLogParsers(const PricingTable& pricing, std::shared_ptr<const Clock> clock);

    void setPricing(const PricingTable& pricing);

    // One line of a Claude Code session or sub-agent log, or of a Codex rollout.
    bool consume(LogSource::Kind kind, simdjson::padded_string_view line, SessionRecord& record);

    // Rebuilds a chat record from the whole document.
    void parseChat(simdjson::padded_string_view bytes, SessionRecord& record,
                   const ProjectHashResolver& resolveProjectHash);

    static bool readHistoryEntry(simdjson::padded_string_view line, HistoryEntry& entry) {
        return GeminiLogParser::readHistoryEntry(line, entry);
    }
    static void apply(const HistoryEntry& entry, SessionRecord& record) {
        GeminiLogParser::apply(entry, record);
    }

private:
    std::shared_ptr<const Clock> clock_;
    ClaudeLogParser claude_;
    CodexLogParser codex_;
    GeminiLogParser gemini_;
};

}  // namespace corvane
