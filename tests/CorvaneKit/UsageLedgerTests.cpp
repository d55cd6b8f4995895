/*
 * Checks the arithmetic and storage rules of token accounting. The first tests build seven-counter
 * TokenUsage values and check sums, clamped differences, saturation, equality and decoding. The
 * later ones file such values in a UsageLedger under a text key joined from model, day and tier.
 * The ledger leans on the same rules: a bucket whose value counts as zero is not kept, and a
 * subtraction cannot push one below zero.
 */
#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

#include "CorvaneKit/Model/UsageLedger.h"

using namespace corvane;

namespace {
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Fills just the first counter, so that ledger tests can compare whole TokenUsage values while
// following a single number.
TokenUsage inputOnly(std::int64_t n) { return TokenUsage(n, 0, 0, 0, 0, 0, 0); }
}  // namespace

TEST(TokenUsage, DerivedCountsLeaveOutReasoningAndSearches) {
    // The total is 10 + 5 + 2 + 2 + 100 = 119, and the prompt side drops the output of 5 to give
    // 114. The 7 and the 3 enter neither sum.
    const TokenUsage u(10, 5, 2, 2, 100, 7, 3);
    EXPECT_EQ(u.total(), 119);
    EXPECT_EQ(u.promptTokens(), 114);
    EXPECT_EQ(u.cacheWrite(), 4);
    EXPECT_FALSE(u.isZero());
}

TEST(TokenUsage, ZeroMeansNoCountedTokensAndNoSearches) {
    EXPECT_TRUE(TokenUsage::zero.isZero());
    // Reasoning alone still counts as zero, while a single search does not.
    EXPECT_TRUE(TokenUsage(0, 0, 0, 0, 0, 50, 0).isZero());
    EXPECT_FALSE(TokenUsage(0, 0, 0, 0, 0, 0, 1).isZero());
}

TEST(TokenUsage, DifferenceClampsEachCounterAtZero) {
    const TokenUsage a(4, 9, 0, 0, 0, 0, 1);
    const TokenUsage b(10, 3, 0, 0, 0, 0, 2);
    // Each counter is clamped by itself: 4 - 10 becomes 0, 9 - 3 stays 6 and 1 - 2 becomes 0. A
    // shortfall in one is not taken from another.
    EXPECT_EQ(a - b, TokenUsage(0, 6, 0, 0, 0, 0, 0));
}

TEST(TokenUsage, HostileCountsNeverGoNegativeOrOverflow) {
    EXPECT_EQ(TokenUsage(-5, -1, -kMax, 0, 0, -3, -9), TokenUsage::zero);

    const TokenUsage huge(kMax, kMax, kMax, kMax, kMax, kMax, kMax);
    EXPECT_EQ(huge + huge, huge);
    EXPECT_EQ(huge.total(), kMax);
    EXPECT_EQ(huge.promptTokens(), kMax);

    // Writing the field directly bypasses the constructor's clamp, so the operators must cope with
    // a negative operand themselves. The minimum plus 3 is raised to 0; 3 minus the minimum is 3 +
    // 2^63, beyond the type's range, and stops at kMax.
    TokenUsage negative;
    negative.input = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ((negative + inputOnly(3)).input, 0);
    EXPECT_EQ((inputOnly(3) - negative).input, kMax);
}

TEST(TokenUsage, EqualityAndHashCoverEveryCounter) {
    const TokenUsage base(1, 2, 3, 4, 5, 6, 7);
    std::unordered_set<TokenUsage> seen{base};
    EXPECT_TRUE(seen.count(TokenUsage(1, 2, 3, 4, 5, 6, 7)));
    EXPECT_NE(base, TokenUsage(1, 2, 3, 4, 5, 0, 7));
    EXPECT_NE(base, TokenUsage(1, 2, 3, 4, 5, 6, 8));
}

TEST(TokenUsage, DecodingNeedsAllSevenKeysAndClampsNegatives) {
    const TokenUsage u(1, 2, 3, 4, 5, 6, 7);
    EXPECT_EQ(TokenUsage::decode(u.encode()), u);

    // This is a copy, changed step by step: a key absent, then of the wrong type, both of which
    // throw. At the end all seven keys are back, so -6 is clamped and the unknown key is ignored.
    auto dictionary = *u.encode().asDictionary();
    dictionary.erase("reasoning");
    EXPECT_THROW(TokenUsage::decode(dictionary), PropertyDecodeError);

    dictionary["reasoning"] = "six";
    EXPECT_THROW(TokenUsage::decode(dictionary), PropertyDecodeError);

    dictionary["reasoning"] = std::int64_t{-6};
    dictionary["extra"] = true;
    EXPECT_EQ(TokenUsage::decode(dictionary).reasoning, 0);
}

TEST(PriceTier, RawValuesAreCaseNames) {
    EXPECT_EQ(rawValue(PriceTier::long_), "long");
    EXPECT_EQ(fromRawValue<PriceTier>("fastLong"), PriceTier::fastLong);
    EXPECT_FALSE(fromRawValue<PriceTier>("Fast").has_value());
    EXPECT_EQ(allCases<PriceTier>(), (std::array{PriceTier::standard, PriceTier::fast,
                                                 PriceTier::long_, PriceTier::fastLong}));
}

TEST(UsageLedger, KeyJoinsModelDayAndTier) {
    EXPECT_EQ(UsageLedger::key("m", "2025-01-31", PriceTier::standard), "m|2025-01-31|standard");
}

struct ParseKeyCase {
    const char* key;
    std::optional<UsageLedger::Key> expected;
};

// The last separator precedes the tier and the one before it the day, so the model keeps whatever
// is left, separators included. Two separators are the minimum; an empty model or day passes, an
// empty or unknown tier does not.
TEST(UsageLedger, ParseKeySplitsFromTheRight) {
    const ParseKeyCase cases[] = {
        {"m|2025-01-31|fast", UsageLedger::Key{"m", "2025-01-31", PriceTier::fast}},
        {"a|b|2025-01-31|long", UsageLedger::Key{"a|b", "2025-01-31", PriceTier::long_}},
        {"||standard", UsageLedger::Key{"", "", PriceTier::standard}},
        {"2025-01-31|standard", std::nullopt},
        {"m|2025-01-31|turbo", std::nullopt},
        {"m|2025-01-31|", std::nullopt},
        {"|standard", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(UsageLedger::parseKey(c.key), c.expected) << c.key;
}

TEST(UsageLedger, AddNeverCreatesZeroBucketsAndSubtractRemovesEmptiedOnes) {
    UsageLedger ledger;
    ledger.add(TokenUsage(0, 0, 0, 0, 0, 9, 0), "m", "d", PriceTier::standard);
    EXPECT_TRUE(ledger.isEmpty());

    ledger.add(inputOnly(10), "m", "d", PriceTier::standard);
    ledger.add(inputOnly(5), "m", "d", PriceTier::standard);
    EXPECT_EQ(ledger.buckets.at("m|d|standard"), inputOnly(15));

    // There is no bucket for this day, so nothing may change: the bucket of day d still holds 15
    // and then drops by 4 to 11.
    ledger.subtract(inputOnly(20), "m", "other", PriceTier::standard);
    ledger.subtract(inputOnly(4), "m", "d", PriceTier::standard);
    EXPECT_EQ(ledger.buckets.at("m|d|standard"), inputOnly(11));

    ledger.subtract(inputOnly(100), "m", "d", PriceTier::standard);
    EXPECT_TRUE(ledger.isEmpty());
}

TEST(UsageLedger, MergeAddsEveryBucket) {
    UsageLedger a, b;
    a.add(inputOnly(1), "m", "d", PriceTier::standard);
    b.add(inputOnly(2), "m", "d", PriceTier::standard);
    b.add(inputOnly(3), "n", "d", PriceTier::fast);
    // The shared key adds up to 1 + 2 = 3, and the key found only in b is created.
    a.merge(b);
    EXPECT_EQ(a.buckets.size(), 2u);
    EXPECT_EQ(a.buckets.at("m|d|standard"), inputOnly(3));
    EXPECT_EQ(a.total(), inputOnly(6));
}

TEST(UsageLedger, TotalCountsMalformedBucketsButModelsAndEntriesSkipThem) {
    UsageLedger ledger;
    // Written straight into the map, because add() builds well-formed keys. total() still sums its
    // value, 7 + 3 = 10, whereas the listings need a key that parses.
    ledger.buckets["broken"] = inputOnly(7);
    ledger.add(inputOnly(3), "m", "d", PriceTier::standard);
    EXPECT_EQ(ledger.total(), inputOnly(10));
    EXPECT_EQ(ledger.models(), std::vector<std::string>{"m"});
    const std::vector<UsageLedger::Entry> entries{{"m", "d", PriceTier::standard, inputOnly(3)}};
    EXPECT_EQ(ledger.entries(), entries);
    EXPECT_EQ(UsageLedger().total(), TokenUsage::zero);
}

TEST(UsageLedger, ModelsByTokensThenByName) {
    UsageLedger ledger;
    ledger.add(inputOnly(150), "a", "2025-01-01", PriceTier::standard);
    ledger.add(inputOnly(150), "a", "2025-01-02", PriceTier::fast);
    ledger.add(inputOnly(400), "b", "2025-01-01", PriceTier::standard);
    // Model a sums to 300 over its days and tiers, behind b with 400. Model c has no tokens, but
    // its searches keep its bucket alive, so it comes last.
    ledger.add(TokenUsage(0, 0, 0, 0, 0, 0, 2), "c", "2025-01-01", PriceTier::standard);
    EXPECT_EQ(ledger.models(), (std::vector<std::string>{"b", "a", "c"}));

    UsageLedger tied;
    tied.add(inputOnly(5), "zeta", "d", PriceTier::standard);
    tied.add(inputOnly(5), "alpha", "d", PriceTier::standard);
    EXPECT_EQ(tied.models(), (std::vector<std::string>{"alpha", "zeta"}));
}

TEST(UsageLedger, RoundTripsAndRejectsAMissingBucketsKey) {
    UsageLedger ledger;
    ledger.add(TokenUsage(1, 2, 3, 4, 5, 6, 7), "m", "2025-01-31", PriceTier::fastLong);
    // A model name containing the separator must survive the round trip as well.
    ledger.add(inputOnly(9), "n|x", "2025-02-01", PriceTier::standard);
    EXPECT_EQ(UsageLedger::decode(ledger.encode()), ledger);
    EXPECT_EQ(std::hash<UsageLedger>()(UsageLedger::decode(ledger.encode())),
              std::hash<UsageLedger>()(ledger));

    EXPECT_THROW(UsageLedger::decode(PropertyValue::Dictionary{}), PropertyDecodeError);
    EXPECT_THROW(UsageLedger::decode(PropertyValue::Dictionary{{"buckets", "none"}}),
                 PropertyDecodeError);
}

TEST(UsageLedger, DecodingDropsZeroBuckets) {
    // Built by hand, since add() would not store the zero bucket.
    PropertyValue::Dictionary buckets{{"m|d|standard", TokenUsage::zero.encode()},
                                      {"n|d|standard", inputOnly(2).encode()}};
    const auto ledger = UsageLedger::decode(PropertyValue::Dictionary{{"buckets", buckets}});
    EXPECT_EQ(ledger.buckets.size(), 1u);
    EXPECT_TRUE(ledger.buckets.count("n|d|standard"));
}
