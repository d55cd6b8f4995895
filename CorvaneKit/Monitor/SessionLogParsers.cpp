#include "CorvaneKit/Monitor/SessionLogParsers.h"

namespace corvane {

SessionLogParsers::SessionLogParsers(const PricingTable& pricing,
                                     std::shared_ptr<const Clock> clock)
    : clock_(std::move(clock)), claude_(pricing, clock_.get()), codex_(pricing, clock_.get()) {}

void SessionLogParsers::setPricing(const PricingTable& pricing) {
    claude_.setPricing(pricing);
    codex_.pricing = pricing;
}

bool SessionLogParsers::consume(LogSource::Kind kind, simdjson::padded_string_view line,
                                SessionRecord& record) {
    if (kind == LogSource::Kind::codexRollout) return codex_.consume(line, record);
    return claude_.consume(line, record, kind == LogSource::Kind::claudeSubagent);
}

void SessionLogParsers::parseChat(simdjson::padded_string_view bytes, SessionRecord& record,
                                  const ProjectHashResolver& resolveProjectHash) const {
    // A chat parser keeps the document's buffers until it goes, so each chat gets its own.
    GeminiLogParser(claude_.pricing(), clock_.get()).parseChat(bytes, record, resolveProjectHash);
}

}  // namespace corvane
