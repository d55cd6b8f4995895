/*
 * Routes log input to the parser of the agent that wrote it, and gives the three parsers the same
 * prices and clock. Logs read by line go through consume, whole chat documents through parseChat.
 */
#include "CorvaneKit/Monitor/SessionLogParsers.h"

namespace corvane {

// The parsers receive a raw clock pointer. Because clock_ is declared before them, it is set first
// and destroyed last.
SessionLogParsers::SessionLogParsers(const PricingTable& pricing,
                                     std::shared_ptr<const Clock> clock)
    : clock_(std::move(clock)),
      claude_(pricing, clock_.get()),
      codex_(pricing, clock_.get()),
      gemini_(pricing, clock_.get()) {}

void SessionLogParsers::setPricing(const PricingTable& pricing) {
    claude_.setPricing(pricing);
    codex_.pricing = pricing;
    gemini_.pricing = pricing;
}

bool SessionLogParsers::consume(LogSource::Kind kind, simdjson::padded_string_view line,
                                SessionRecord& record) {
    if (kind == LogSource::Kind::codexRollout) return codex_.consume(line, record);
    return claude_.consume(line, record, kind == LogSource::Kind::claudeSubagent);
}

void SessionLogParsers::parseChat(simdjson::padded_string_view bytes, SessionRecord& record,
                                  const ProjectHashResolver& resolveProjectHash) {
    gemini_.parseChat(bytes, record, resolveProjectHash);
}

}  // namespace corvane
