#include "CorvaneKit/Model/TokenUsage.h"

#include "CorvaneKit/Support/Counters.h"
#include "CorvaneKit/Support/Hashing.h"

namespace corvane {

std::int64_t TokenUsage::cacheWrite() const { return counterSum(cacheWrite5m, cacheWrite1h); }

std::int64_t TokenUsage::total() const { return counterSum(output, promptTokens()); }

std::int64_t TokenUsage::promptTokens() const {
    return counterSum(counterSum(input, cacheWrite()), cacheRead);
}

bool TokenUsage::isZero() const { return total() == 0 && webSearches <= 0; }

TokenUsage& TokenUsage::operator+=(const TokenUsage& other) {
    input = counterSum(input, other.input);
    output = counterSum(output, other.output);
    cacheWrite5m = counterSum(cacheWrite5m, other.cacheWrite5m);
    cacheWrite1h = counterSum(cacheWrite1h, other.cacheWrite1h);
    cacheRead = counterSum(cacheRead, other.cacheRead);
    reasoning = counterSum(reasoning, other.reasoning);
    webSearches = counterSum(webSearches, other.webSearches);
    return *this;
}

TokenUsage& TokenUsage::operator-=(const TokenUsage& other) {
    input = counterDifference(input, other.input);
    output = counterDifference(output, other.output);
    cacheWrite5m = counterDifference(cacheWrite5m, other.cacheWrite5m);
    cacheWrite1h = counterDifference(cacheWrite1h, other.cacheWrite1h);
    cacheRead = counterDifference(cacheRead, other.cacheRead);
    reasoning = counterDifference(reasoning, other.reasoning);
    webSearches = counterDifference(webSearches, other.webSearches);
    return *this;
}

// Emplaced in key order, which appends; a listed initializer would copy every value.
PropertyValue TokenUsage::encode() const {
    PropertyValue::Dictionary d;
    d.reserve(7);
    d.emplace("cacheRead", cacheRead);
    d.emplace("cacheWrite1h", cacheWrite1h);
    d.emplace("cacheWrite5m", cacheWrite5m);
    d.emplace("input", input);
    d.emplace("output", output);
    d.emplace("reasoning", reasoning);
    d.emplace("webSearches", webSearches);
    return d;
}

TokenUsage TokenUsage::decode(const PropertyValue& value) {
    KeyedDecoder d(value);
    return TokenUsage(d.required<std::int64_t>("input"), d.required<std::int64_t>("output"),
                      d.required<std::int64_t>("cacheWrite5m"),
                      d.required<std::int64_t>("cacheWrite1h"),
                      d.required<std::int64_t>("cacheRead"), d.required<std::int64_t>("reasoning"),
                      d.required<std::int64_t>("webSearches"));
}

}  // namespace corvane

std::size_t std::hash<corvane::TokenUsage>::operator()(
    const corvane::TokenUsage& u) const noexcept {
    return corvane::hashValues(u.input, u.output, u.cacheWrite5m, u.cacheWrite1h, u.cacheRead,
                               u.reasoning, u.webSearches);
}
