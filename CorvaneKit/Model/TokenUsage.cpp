#include "CorvaneKit/Model/TokenUsage.h"

#include <array>

#include "CorvaneKit/Support/Counters.h"
#include "CorvaneKit/Support/Hashing.h"

namespace corvane {

namespace {

// Every counter, for the operations that treat all seven alike.
constexpr std::array<std::int64_t TokenUsage::*, 7> counters{
    &TokenUsage::input,        &TokenUsage::output,    &TokenUsage::cacheWrite5m,
    &TokenUsage::cacheWrite1h, &TokenUsage::cacheRead, &TokenUsage::reasoning,
    &TokenUsage::webSearches};

}  // namespace

std::int64_t TokenUsage::cacheWrite() const { return counterSum(cacheWrite5m, cacheWrite1h); }

std::int64_t TokenUsage::total() const { return counterSum(output, promptTokens()); }

std::int64_t TokenUsage::promptTokens() const {
    return counterSum(counterSum(input, cacheWrite()), cacheRead);
}

bool TokenUsage::isZero() const { return total() == 0 && webSearches <= 0; }

TokenUsage& TokenUsage::operator+=(const TokenUsage& other) {
    for (auto counter : counters) this->*counter = counterSum(this->*counter, other.*counter);
    return *this;
}

TokenUsage& TokenUsage::operator-=(const TokenUsage& other) {
    for (auto counter : counters) {
        this->*counter = counterDifference(this->*counter, other.*counter);
    }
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
