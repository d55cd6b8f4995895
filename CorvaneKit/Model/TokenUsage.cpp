/*
 * Does the arithmetic on token counts, plus their persisted form and hash. Sums and differences go
 * through the counter helpers one counter at a time, so each counter saturates or clamps
 * independently of the others.
 */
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

// Built from the same parts as total(), minus the output: input 10, writes 3 and 2, reads 5 give a
// prompt of 20, and output 4 makes the total 24.
std::int64_t TokenUsage::promptTokens() const {
    return counterSum(counterSum(input, cacheWrite()), cacheRead);
}

// Comparing the sum with zero is enough because counters are not negative and the sum saturates
// instead of wrapping round to 0.
bool TokenUsage::isZero() const { return total() == 0 && webSearches <= 0; }

TokenUsage& TokenUsage::operator+=(const TokenUsage& other) {
    for (auto counter : counters) this->*counter = counterSum(this->*counter, other.*counter);
    return *this;
}

TokenUsage& TokenUsage::operator-=(const TokenUsage& other) {
    for (auto counter : counters) {
        // Clamping loses the excess, so subtracting and adding back need not restore the value: 5
        // - 8 gives 0, and + 8 then gives 8.
        this->*counter = counterDifference(this->*counter, other.*counter);
    }
    return *this;
}

// Emplaced in key order, which appends; a listed initializer would copy every value.
PropertyValue TokenUsage::encode() const { return encodePersisted(*this); }

TokenUsage TokenUsage::decode(const PropertyValue& value) {
    return KeyedDecoder::decodePersisted<TokenUsage>(value);
}

}  // namespace corvane

std::size_t std::hash<corvane::TokenUsage>::operator()(
    const corvane::TokenUsage& u) const noexcept {
    return corvane::hashValues(u.input, u.output, u.cacheWrite5m, u.cacheWrite1h, u.cacheRead,
                               u.reasoning, u.webSearches);
}
