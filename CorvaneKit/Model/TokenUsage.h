#pragma once
// The token counts of one message, one ledger bucket or one session, and the price tier a message
// was billed at.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <tuple>
#include <utility>

#include "CorvaneKit/Support/PersistedFields.h"
#include "CorvaneKit/Support/PropertyValue.h"
#include "CorvaneKit/Support/RawValue.h"

namespace corvane {

// Counters never go below zero: the member-wise constructor and decoding clamp negative counts,
// sums saturate at INT64_MAX and differences clamp at 0.
struct TokenUsage {
    std::int64_t input = 0;
    std::int64_t output = 0;
    std::int64_t cacheWrite5m = 0;
    std::int64_t cacheWrite1h = 0;
    std::int64_t cacheRead = 0;
    // Shown only: never part of `total()` and never priced.
    std::int64_t reasoning = 0;
    std::int64_t webSearches = 0;

    static const TokenUsage zero;

    constexpr TokenUsage() = default;
    constexpr TokenUsage(std::int64_t input, std::int64_t output, std::int64_t cacheWrite5m,
                         std::int64_t cacheWrite1h, std::int64_t cacheRead, std::int64_t reasoning,
                         std::int64_t webSearches)
        : input(clamp(input)),
          output(clamp(output)),
          cacheWrite5m(clamp(cacheWrite5m)),
          cacheWrite1h(clamp(cacheWrite1h)),
          cacheRead(clamp(cacheRead)),
          reasoning(clamp(reasoning)),
          webSearches(clamp(webSearches)) {}

    std::int64_t cacheWrite() const;
    // input + output + both cache writes + cache reads.
    std::int64_t total() const;
    // The size of the prompt: input + both cache writes + cache reads.
    std::int64_t promptTokens() const;
    // No tokens counted in `total()` and no web searches; reasoning alone counts as zero.
    bool isZero() const;

    TokenUsage& operator+=(const TokenUsage& other);
    TokenUsage& operator-=(const TokenUsage& other);
    friend TokenUsage operator+(TokenUsage a, const TokenUsage& b) { return a += b; }
    friend TokenUsage operator-(TokenUsage a, const TokenUsage& b) { return a -= b; }

    bool operator==(const TokenUsage&) const = default;

    PropertyValue encode() const;
    static TokenUsage decode(const PropertyValue& value);

private:
    static constexpr std::int64_t clamp(std::int64_t count) { return count < 0 ? 0 : count; }
};

inline constexpr TokenUsage TokenUsage::zero{};

template <>
struct PersistedFields<TokenUsage> {
    static constexpr auto fields = std::make_tuple(
        Field{"cacheRead", &TokenUsage::cacheRead},
        Field{"cacheWrite1h", &TokenUsage::cacheWrite1h},
        Field{"cacheWrite5m", &TokenUsage::cacheWrite5m}, Field{"input", &TokenUsage::input},
        Field{"output", &TokenUsage::output}, Field{"reasoning", &TokenUsage::reasoning},
        Field{"webSearches", &TokenUsage::webSearches});
    // Stored counts below zero come only from a damaged file.
    static void normalize(TokenUsage& usage) {
        usage = TokenUsage(usage.input, usage.output, usage.cacheWrite5m, usage.cacheWrite1h,
                           usage.cacheRead, usage.reasoning, usage.webSearches);
    }
};

enum class PriceTier { standard, fast, long_, fastLong };

template <>
struct EnumCases<PriceTier> {
    static constexpr std::array<std::pair<PriceTier, std::string_view>, 4> cases{{
        {PriceTier::standard, "standard"},
        {PriceTier::fast, "fast"},
        {PriceTier::long_, "long"},
        {PriceTier::fastLong, "fastLong"},
    }};
};

}  // namespace corvane

template <>
struct std::hash<corvane::TokenUsage> {
    std::size_t operator()(const corvane::TokenUsage& usage) const noexcept;
};
