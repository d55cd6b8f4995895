/*
 * Checks how token usage becomes money, from one usage at one tier up to a whole ledger. Prices
 * are per million tokens, web searches are charged per request, and the tier decides which prices
 * and multiplier apply to the tokens. The ledger tests add usage under a model, day and tier, then
 * check the totals by model and by day, the unpriced models and the estimate flag. The last test
 * merges finished breakdowns.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "CorvaneKit/Model/TokenUsage.h"
#include "CorvaneKit/Model/UsageLedger.h"
#include "CorvaneKit/Pricing/CostBreakdown.h"
#include "CorvaneKit/Pricing/PricingTable.h"

using namespace corvane;

namespace {

// The numbers in order are input 3, output 15, 5 min cache write 3.75, 1 h cache write 6, cache
// read 0.3 and fast multiplier 6. The row has no long-context prices and is no estimate, so tests
// that need either set it on their own copy. Expected values below are worked out from these
// numbers.
ModelPrice sonnetLike() {
    return ModelPrice{"m", "M", "p", {}, 3, 15, 3.75, 6, 0.3, 6, {}, false, {}};
}

// The first number is the prompt size that must be exceeded. The rest follow the order of the
// normal prices: input, output, 5 min write, 1 h write, read.
LongContextPrice longPrices() { return LongContextPrice{200000, 6, 22.5, 7.5, 12, 0.6}; }

PricingTable tableWith(std::vector<ModelPrice> rows) {
    PricingTable table;
    table.models = std::move(rows);
    return table;
}

// input, output, cache write 5 min, cache write 1 h, cache read, web searches
TokenUsage usage(std::int64_t input, std::int64_t output, std::int64_t write5m,
                 std::int64_t write1h, std::int64_t read, std::int64_t webSearches = 0) {
    // The fixed 0 is the reasoning token count, which has its own test below.
    return TokenUsage(input, output, write5m, write1h, read, 0, webSearches);
}

}  // namespace

TEST(Cost, OneUsageAtEachTier) {
    ModelPrice withLong = sonnetLike();
    withLong.longContext = longPrices();
    ModelPrice negative = sonnetLike();
    negative.fastMultiplier = -1;
    ModelPrice zero = sonnetLike();
    zero.fastMultiplier = 0;
    ModelPrice notANumber = sonnetLike();
    // NaN needs its own case because it compares false with everything, so a check for values
    // below 0 alone would not catch it.
    notANumber.fastMultiplier = std::nan("");

    // At standard prices the tokens cost 2 * 3 + 0.5 * 15 + 4 * 0.3 = 14.7, and ten searches at
    // 0.01 add 0.1. Fast gives 14.7 * 6 + 0.1 = 88.3, which shows that the search charge stays
    // outside the multiplier.
    const TokenUsage mixed = usage(2'000'000, 500'000, 0, 0, 4'000'000, 10);
    // Equal amounts of both cache writes, so the sum is right only if both prices are applied.
    const TokenUsage writes = usage(0, 0, 1'000'000, 1'000'000, 0);
    struct Case {
        const char* name;
        TokenUsage usage;
        ModelPrice price;
        PriceTier tier;
        double expected;
    };
    // The tier is passed in directly, so no prompt threshold is involved here. A long tier on a
    // row without long-context prices falls back to the row's own prices instead of failing.
    const Case cases[] = {
        {"standard: 6 + 7.5 + 1.2 for tokens, 0.1 for searches", mixed, sonnetLike(),
         PriceTier::standard, 14.8},
        {"fast multiplies the tokens, not the searches", mixed, sonnetLike(), PriceTier::fast,
         88.3},
        {"a negative fast multiplier counts as 0", mixed, negative, PriceTier::fast, 0.1},
        {"a zero fast multiplier", mixed, zero, PriceTier::fastLong, 0.1},
        {"a fast multiplier that is no number counts as 0", mixed, notANumber, PriceTier::fast,
         0.1},
        {"long without long-context prices: own prices, multiplier 1", mixed, sonnetLike(),
         PriceTier::long_, 14.8},
        {"fastLong without long-context prices: own prices, fast multiplier", mixed, sonnetLike(),
         PriceTier::fastLong, 88.3},
        {"long prices apply to every kind of token", mixed, withLong, PriceTier::long_,
         12 + 11.25 + 2.4 + 0.1},
        {"fastLong: long prices times the fast multiplier", mixed, withLong, PriceTier::fastLong,
         (12 + 11.25 + 2.4) * 6 + 0.1},
        {"standard ignores long-context prices", mixed, withLong, PriceTier::standard, 14.8},
        {"cache writes of 5 min and 1 h are priced apart", writes, sonnetLike(),
         PriceTier::standard, 3.75 + 6},
        {"long cache writes of 5 min and 1 h are priced apart", writes, withLong, PriceTier::long_,
         7.5 + 12},
        {"web searches alone", usage(0, 0, 0, 0, 0, 3), withLong, PriceTier::fastLong, 0.03},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(PricingTable::cost(c.usage, c.price, c.tier, 0.01), c.expected, 1e-9) << c.name;
    }
}

// The two usages differ only in reasoning tokens. Their costs must be exactly equal, without
// tolerance, at each tier.
TEST(Cost, ReasoningTokensAreNeverCharged) {
    const TokenUsage without(1000, 2000, 0, 0, 0, 0, 1);
    const TokenUsage with(1000, 2000, 0, 0, 0, 999'999, 1);
    for (PriceTier tier : allCases<PriceTier>()) {
        EXPECT_EQ(PricingTable::cost(without, sonnetLike(), tier, 0.01),
                  PricingTable::cost(with, sonnetLike(), tier, 0.01));
    }
}

TEST(Cost, OfAModelUsesTheTablesRowAndWebSearchPrice) {
    PricingTable table = tableWith({sonnetLike()});
    table.webSearchPerRequest = 0.02;
    const TokenUsage searches = usage(1'000'000, 0, 0, 0, 0, 5);
    // The uppercase, dated name still finds the row with id "m". One million input tokens cost 3
    // and five searches at the table's 0.02 add 0.1. A model without a row gives an empty result
    // rather than 0, so callers must check before dereferencing.
    EXPECT_NEAR(*table.cost(searches, "M-20260101", PriceTier::standard), 3.1, 1e-12);
    EXPECT_FALSE(table.cost(searches, "other", PriceTier::standard));
}

TEST(Cost, TierOfOneRequest) {
    ModelPrice withLong = sonnetLike();
    withLong.longContext = longPrices();
    ModelPrice flat = sonnetLike();
    flat.id = "flat";
    // Only "m" has a long-context threshold. "flat" and "unknown" can therefore never reach a long
    // tier, however large the prompt, but the fast flag still counts for both.
    const PricingTable table = tableWith({withLong, flat});
    struct Case {
        std::string_view model;
        std::int64_t promptTokens;
        bool fast;
        PriceTier expected;
    };
    // The "m[1m]" row shows that the bracketed suffix does not hide the model's row or its
    // threshold.
    const Case cases[] = {
        {"m", 200'000, false, PriceTier::standard},  // exactly the threshold is not long
        {"m", 200'000, true, PriceTier::fast},
        {"m", 200'001, false, PriceTier::long_},
        {"m", 200'001, true, PriceTier::fastLong},
        {"m[1m]", 900'000, false, PriceTier::long_},
        {"m", 0, false, PriceTier::standard},
        {"flat", 10'000'000, false, PriceTier::standard},
        {"flat", 10'000'000, true, PriceTier::fast},
        {"unknown", 10'000'000, false, PriceTier::standard},
        {"unknown", 10'000'000, true, PriceTier::fast},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table.tier(c.model, c.promptTokens, c.fast), c.expected)
            << c.model << " " << c.promptTokens << (c.fast ? " fast" : "");
    }
}

TEST(Cost, OfAnEmptyLedgerIsTheEmptyBreakdown) {
    EXPECT_EQ(tableWith({sonnetLike()}).cost(UsageLedger()), CostBreakdown());
}

TEST(Cost, OfALedgerByModelAndByDay) {
    ModelPrice estimated = sonnetLike();
    estimated.id = "guess";
    estimated.estimate = true;
    const PricingTable table = tableWith({sonnetLike(), estimated});

    // The ledger keeps the tier given at add time, and pricing uses it: the million cache reads
    // marked fast cost 0.3 * 6 = 1.8.
    UsageLedger ledger;
    ledger.add(usage(1'000'000, 0, 0, 0, 0), "m", "2026-12-01", PriceTier::standard);
    ledger.add(usage(0, 1'000'000, 0, 0, 0), "m", "2026-12-02", PriceTier::standard);
    ledger.add(usage(0, 0, 0, 0, 1'000'000), "m", "2026-12-02", PriceTier::fast);
    // Another form of the same model prices alike but stays an entry of its own.
    ledger.add(usage(1'000'000, 0, 0, 0, 0), "M-20261201", "2026-12-01", PriceTier::standard);
    ledger.add(usage(5, 5, 0, 0, 0), "nobody", "2026-12-01", PriceTier::standard);
    // Searches have a table-wide price, yet without a row for the model they are not charged
    // either, and the model is listed as unpriced.
    ledger.add(usage(0, 0, 0, 0, 0, 2), "searcher", "2026-12-03", PriceTier::standard);

    const CostBreakdown cost = table.cost(ledger);
    EXPECT_NEAR(cost.byModel.at("m"), 3 + 15 + 0.3 * 6, 1e-9);
    EXPECT_NEAR(cost.byModel.at("M-20261201"), 3, 1e-9);
    // Unpriced models get no entry of 0 in byModel. In the same way 2026-12-03, which so far has
    // only unpriced usage, is absent from byDay.
    EXPECT_EQ(cost.byModel.size(), 2u);
    EXPECT_NEAR(cost.byDay.at("2026-12-01"), 6, 1e-9);
    EXPECT_NEAR(cost.byDay.at("2026-12-02"), 15 + 0.3 * 6, 1e-9);
    EXPECT_EQ(cost.byDay.size(), 2u);
    EXPECT_NEAR(cost.total, 3 + 15 + 1.8 + 3, 1e-9);
    EXPECT_EQ(cost.unpricedModels, (std::set<std::string, std::less<>>{"nobody", "searcher"}));
    // The table already holds an estimated row, but the flag is set only once usage is priced with
    // it.
    EXPECT_FALSE(cost.usesEstimates);

    ledger.add(usage(1'000'000, 0, 0, 0, 0), "guess", "2026-12-03", PriceTier::standard);
    const CostBreakdown withEstimate = table.cost(ledger);
    EXPECT_TRUE(withEstimate.usesEstimates);
    EXPECT_NEAR(withEstimate.total, cost.total + 3, 1e-9);
}

// The same model appears on three days, so a lookup result could be reused within one computation.
// It must not outlive that computation, since rows can be edited or added between calls.
TEST(Cost, LooksRowsUpAfreshInEachComputation) {
    PricingTable table = tableWith({sonnetLike()});
    UsageLedger ledger;
    for (const char* day : {"2026-12-01", "2026-12-02", "2026-12-03"}) {
        ledger.add(usage(1'000'000, 0, 0, 0, 0), "m", day, PriceTier::standard);
        ledger.add(usage(1, 0, 0, 0, 0), "gone", day, PriceTier::standard);
    }
    const CostBreakdown first = table.cost(ledger);
    EXPECT_NEAR(first.total, 9, 1e-9);
    EXPECT_EQ(first.unpricedModels.size(), 1u);

    // The new input price gives 3 * 1 = 3 for "m" instead of 9. "gone" now has a row, so its three
    // single tokens cost 3 * 3 / 1,000,000 = 9e-6 and it leaves the unpriced set.
    table.models[0].input = 1;
    ModelPrice gone = sonnetLike();
    gone.id = "gone";
    gone.estimate = true;
    table.models.push_back(gone);
    const CostBreakdown second = table.cost(ledger);
    EXPECT_NEAR(second.byModel.at("m"), 3, 1e-9);
    EXPECT_NEAR(second.byModel.at("gone"), 9e-6, 1e-12);
    EXPECT_TRUE(second.unpricedModels.empty());
    EXPECT_TRUE(second.usesEstimates);
}

// Amounts under the same key are summed, new keys are inserted, the unpriced sets are united and
// the estimate flag stays true once either side has it. The amounts are exact in binary, which is
// why EXPECT_EQ works on doubles here.
TEST(CostBreakdown, AddSumsEntriesAndJoinsTheRest) {
    CostBreakdown a;
    a.total = 1;
    a.byModel = {{"m", 1}};
    a.byDay = {{"2026-12-01", 1}};
    a.unpricedModels = {"x"};
    CostBreakdown b;
    b.total = 2.5;
    b.byModel = {{"m", 2}, {"n", 0.5}};
    b.byDay = {{"2026-12-02", 2.5}};
    b.unpricedModels = {"x", "y"};
    b.usesEstimates = true;

    a.add(b);
    EXPECT_EQ(a.total, 3.5);
    EXPECT_EQ(a.byModel, (std::map<std::string, double, std::less<>>{{"m", 3}, {"n", 0.5}}));
    EXPECT_EQ(a.byDay,
              (std::map<std::string, double, std::less<>>{{"2026-12-01", 1}, {"2026-12-02", 2.5}}));
    EXPECT_EQ(a.unpricedModels, (std::set<std::string, std::less<>>{"x", "y"}));
    EXPECT_TRUE(a.usesEstimates);

    CostBreakdown none;
    // Adding an empty breakdown to an empty one must change nothing, including the flag.
    none.add(CostBreakdown());
    EXPECT_EQ(none, CostBreakdown());
    EXPECT_FALSE(none.usesEstimates);

    CostBreakdown reordered;
    reordered.add(b);
    // Written out again because a already contains b by now. Merging in the opposite order must
    // give an equal value, and equal values must have equal hashes. Adding a breakdown whose flag
    // is false also must not clear the true one taken from b.
    reordered.add(CostBreakdown{1, {{"m", 1}}, {{"2026-12-01", 1}}, {"x"}, false});
    EXPECT_EQ(reordered, a);
    EXPECT_EQ(std::hash<CostBreakdown>()(reordered), std::hash<CostBreakdown>()(a));
}
