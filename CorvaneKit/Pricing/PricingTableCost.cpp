/*
 * Turns token counts into dollars. A request's tier follows from its prompt size and speed, and
 * the static cost() does the arithmetic for one usage, one row and one tier; the other cost()
 * functions find the rows and call it. The ledger version takes the tier stored with each entry
 * instead of working it out again, so the entries must already carry the right one.
 */
#include <map>

#include "CorvaneKit/Model/TokenUsage.h"
#include "CorvaneKit/Model/UsageLedger.h"
#include "CorvaneKit/Pricing/CostBreakdown.h"
#include "CorvaneKit/Pricing/PricingTable.h"

namespace corvane {

PriceTier PricingTable::tier(std::string_view model, std::int64_t promptTokens, bool fast) const {
    return tier(longContextThreshold(model), promptTokens, fast);
}

std::optional<std::int64_t> PricingTable::longContextThreshold(std::string_view model) const {
    const auto row = price(model);
    // A model without a row and a row without long-context prices give the same answer, and tier()
    // then never picks a long tier.
    if (!row || !row->longContext) return std::nullopt;
    return row->longContext->thresholdTokens;
}

PriceTier PricingTable::tier(std::optional<std::int64_t> longContextThreshold,
                             std::int64_t promptTokens, bool fast) {
    // With a threshold of 200000, a prompt of exactly 200000 tokens stays out of the long tier and
    // one of 200001 enters it.
    if (longContextThreshold && promptTokens > *longContextThreshold) {
        return fast ? PriceTier::fastLong : PriceTier::long_;
    }
    return fast ? PriceTier::fast : PriceTier::standard;
}

double PricingTable::cost(const TokenUsage& usage, const ModelPrice& price, PriceTier tier,
                          double webSearchPerRequest) {
    const bool isLong = tier == PriceTier::long_ || tier == PriceTier::fastLong;
    const bool isFast = tier == PriceTier::fast || tier == PriceTier::fastLong;
    // The leading 0 fills the threshold, which the calculation does not use. A long tier on a row
    // without long-context prices keeps these values, the row's own.
    LongContextPrice prices{
        0, price.input, price.output, price.cacheWrite5m, price.cacheWrite1h, price.cacheRead};
    if (isLong && price.longContext) prices = *price.longContext;
    // A multiplier that is not positive (NaN included) prices fast requests at nothing.
    const double multiplier = !isFast ? 1.0 : (price.fastMultiplier > 0 ? price.fastMultiplier : 0);

    // 200000 input tokens at $3 and 10000 output tokens at $15 give (600000 + 150000) / 1000000 =
    // $0.75.
    const double tokenCost = (static_cast<double>(usage.input) * prices.input +
                              static_cast<double>(usage.output) * prices.output +
                              static_cast<double>(usage.cacheWrite5m) * prices.cacheWrite5m +
                              static_cast<double>(usage.cacheWrite1h) * prices.cacheWrite1h +
                              static_cast<double>(usage.cacheRead) * prices.cacheRead) /
                             1'000'000;
    // At a fast multiplier of 2, $0.75 becomes $1.50, and three searches at $0.01 then bring it to
    // $1.53.
    return tokenCost * multiplier + static_cast<double>(usage.webSearches) * webSearchPerRequest;
}

std::optional<double> PricingTable::cost(const TokenUsage& usage, std::string_view model,
                                         PriceTier tier) const {
    const auto row = price(model);
    if (!row) return std::nullopt;
    return cost(usage, *row, tier, webSearchPerRequest);
}

CostBreakdown PricingTable::cost(const UsageLedger& ledger) const {
    CostBreakdown breakdown;
    // price() normalises and scans the whole table, so each model is looked up once.
    std::map<std::string, std::optional<ModelPrice>, std::less<>> rows;
    for (const UsageLedger::Entry& entry : ledger.entries()) {
        auto found = rows.find(entry.model);
        // A model without a row is stored as an empty optional, so misses are remembered as well
        // and not searched for again.
        if (found == rows.end()) found = rows.emplace(entry.model, price(entry.model)).first;
        const std::optional<ModelPrice>& row = found->second;
        if (!row) {
            // An entry with neither tokens nor searches costs nothing at any price, so it does not
            // put its model on the unpriced list.
            if (entry.usage.total() != 0 || entry.usage.webSearches != 0) {
                breakdown.unpricedModels.insert(entry.model);
            }
            continue;
        }
        const double c = cost(entry.usage, *row, entry.tier, webSearchPerRequest);
        // The key is the ledger's spelling, so two spellings that resolve to the same row keep
        // separate sums.
        breakdown.byModel[entry.model] += c;
        breakdown.byDay[entry.day] += c;
        breakdown.total += c;
        // The flag follows the row, not the amount: an estimated row sets it even when this entry
        // costs nothing.
        if (row->estimate) breakdown.usesEstimates = true;
    }
    return breakdown;
}

}  // namespace corvane
