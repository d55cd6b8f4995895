/*
 * Exercises the editable copy of a price table: a draft takes in a table, gives its rows ids of
 * their own, and hands back a table for comparing or saving. Edits go through the pointer that
 * price(id) returns, while the search narrows what is shown and leaves the table whole. Unsaved
 * edits are judged against a table the caller passes in, so the sample table stands for the saved
 * state throughout. Two parameterized suites cover the search and the parsing of typed prices.
 */
#include "CorvaneKit/Pricing/PricingDraft.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "CorvaneKit/Pricing/PricingStore.h"

using namespace corvane;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The output price is five times the input price at the moment of building, so a later change to
// the input leaves it alone. The first sample row therefore has 15 and 75.
ModelPrice price(std::string id, std::string name, std::string provider, double input = 1) {
    ModelPrice p;
    p.id = std::move(id);
    p.displayName = std::move(name);
    p.provider = std::move(provider);
    p.input = input;
    p.output = input * 5;
    return p;
}

PricingTable sampleTable() {
    PricingTable table;
    table.updated = "2025-01-01";
    table.notes = "kept";
    table.models = {price("claude-opus-4", "Claude Opus 4", "anthropic", 15),
                    price("gpt-5", "GPT-5", "openai", 1.25),
                    price("gemini-2.5-pro", "Gemini 2.5 Pro", "google", 2.5)};
    return table;
}

// Asks isShown row by row, which gives the filter tests a second answer to hold against
// filteredRowIds.
std::vector<std::string> shownIds(const PricingDraft& draft) {
    std::vector<std::string> ids;
    for (const EditableRow& row : draft.rows()) {
        if (draft.isShown(row)) ids.push_back(row.price.id);
    }
    return ids;
}

TEST(PricingDraft, StartsEqualToItsTableWithRowsInOrder) {
    const PricingDraft draft(sampleTable());
    EXPECT_EQ(draft.currentTable(), sampleTable());
    EXPECT_FALSE(draft.hasUnsavedEdits(sampleTable()));
    // A draft equal to the saved table has nothing to save, so saving is off even though no ids
    // clash.
    EXPECT_FALSE(draft.canSave(sampleTable()));
    ASSERT_EQ(draft.rows().size(), 3u);
    EXPECT_NE(draft.rows()[0].id, draft.rows()[1].id);
    EXPECT_EQ(draft.message(), std::nullopt);
}

TEST(PricingDraft, LoadingGivesFreshRowIds) {
    PricingDraft draft(sampleTable());
    const std::uint64_t before = draft.rows()[0].id;
    draft.load(sampleTable());
    // Ids from before a load must not match a row after it, or an id still held by a caller could
    // reach a different model.
    for (const EditableRow& row : draft.rows()) EXPECT_NE(row.id, before);
}

struct FilterCase {
    std::string search;
    std::vector<std::string> shown;

    // Lets GoogleTest print the search text when a case fails, instead of the raw bytes of the
    // struct.
    friend void PrintTo(const FilterCase& c, std::ostream* os) { *os << '"' << c.search << '"'; }
};

class PricingDraftFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(PricingDraftFilter, MatchesIdNameOrProviderWithoutCase) {
    // The draft is not const because the lookup below uses the same price(id) that edits go
    // through.
    PricingDraft draft(sampleTable());
    draft.setSearch(GetParam().search);
    EXPECT_EQ(shownIds(draft), GetParam().shown);
    std::vector<std::string> filtered;
    for (std::uint64_t id : draft.filteredRowIds()) filtered.push_back(draft.price(id)->id);
    EXPECT_EQ(filtered, GetParam().shown);
}

// Blanks and tabs around the search are dropped, so a search made of nothing else shows all rows,
// like an empty one. A match in any one of id, name or provider is enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, PricingDraftFilter,
    ::testing::Values(FilterCase{"", {"claude-opus-4", "gpt-5", "gemini-2.5-pro"}},
                      FilterCase{" \t ", {"claude-opus-4", "gpt-5", "gemini-2.5-pro"}},
                      FilterCase{"claude", {"claude-opus-4"}},
                      FilterCase{"  CLAUDE\t", {"claude-opus-4"}},
                      FilterCase{"openai", {"gpt-5"}},            // the provider alone
                      FilterCase{"2.5 PRO", {"gemini-2.5-pro"}},  // the name
                      FilterCase{"nothing", {}}));

TEST(PricingDraft, EditingAFilteredRowChangesTheTableAndDeletingRemovesItEverywhere) {
    PricingDraft draft(sampleTable());
    draft.setSearch("gpt");
    const std::uint64_t gpt = draft.filteredRowIds().at(0);
    // The row is the sole one shown under the filter but keeps its place in the full table, hence
    // index 1 in the next check.
    draft.price(gpt)->output = 99;
    EXPECT_EQ(draft.currentTable().models[1].output, 99);
    EXPECT_TRUE(draft.hasUnsavedEdits(sampleTable()));

    draft.remove(gpt);
    // The search has to be cleared first, or the filter would hide the two remaining rows as well.
    draft.setSearch("");
    EXPECT_THAT(shownIds(draft), ElementsAre("claude-opus-4", "gemini-2.5-pro"));
    EXPECT_EQ(draft.price(gpt), nullptr);
}

TEST(PricingDraft, TwoNewModelsAreDuplicatesUntilOneGoes) {
    PricingDraft draft(sampleTable());
    draft.setSearch("claude");
    const std::uint64_t first = draft.addModel();
    // Adding a model clears the search; under "claude" the new row would not match and would stay
    // hidden.
    EXPECT_EQ(draft.search(), "");
    draft.addModel();
    // Taken after both additions and last read before the removal below, since changing the rows
    // may leave a reference into them dangling.
    const ModelPrice& added = draft.rows().back().price;
    EXPECT_EQ(added.id, "new-model");
    EXPECT_EQ(added.displayName, "New model");
    EXPECT_EQ(added.provider, "other");
    EXPECT_EQ(added.fastMultiplier, 1);
    EXPECT_FALSE(added.estimate);
    EXPECT_THAT(draft.duplicateIDs(), ElementsAre("new-model"));
    EXPECT_FALSE(draft.canSave(sampleTable()));

    draft.remove(first);
    // Removing one of the pair ends the clash. The other new row is still an edit, so the draft
    // can now be saved.
    EXPECT_THAT(draft.duplicateIDs(), IsEmpty());
    EXPECT_TRUE(draft.canSave(sampleTable()));
}

TEST(PricingDraft, IdsThatNormalizeAlikeAreListedOnceSorted) {
    PricingTable table;
    // Case, outer blanks, the part before the slash and the date suffix do not count, so the first
    // four ids are one and the same and are reported once. The result is sorted: "b-model" comes
    // first although its rows come later in the table.
    table.models = {price("Claude-Opus-4", "a", "x"),
                    price(" claude-opus-4 ", "b", "x"),
                    price("anthropic/claude-opus-4", "c", "x"),
                    price("claude-opus-4-20250514", "d", "x"),
                    price("b-model", "e", "x"),
                    price("B-Model", "f", "x"),
                    price("unique", "g", "x")};
    const PricingDraft draft(table);
    EXPECT_THAT(draft.duplicateIDs(), ElementsAre("b-model", "claude-opus-4"));
}

TEST(PricingDraft, SavedTableHasNormalIdsNoNegativePricesAndToday) {
    PricingDraft draft(sampleTable());
    // The edits are made on the draft as typed, and the cleaning happens in tableToSave. An input
    // of -3 becomes 0 and the dated id is shortened, while the output keeps its 75.
    ModelPrice* row = draft.price(draft.rows()[0].id);
    row->id = "Claude-Opus-4-20250514";
    row->input = -3;
    row->cacheRead = -0.5;
    row->longContext = LongContextPrice{200'000, 6, 22.5, -1, 0, 0};
    draft.setWebSearchPerRequest(-0.01);

    const PricingTable saved = draft.tableToSave("2026-12-19");
    EXPECT_EQ(saved.models[0].id, "claude-opus-4");
    EXPECT_EQ(saved.models[0].input, 0);
    EXPECT_EQ(saved.models[0].cacheRead, 0);
    EXPECT_EQ(saved.models[0].output, 75);
    EXPECT_EQ(saved.models[0].longContext->cacheWrite5m, -1);  // carried as it is
    EXPECT_EQ(saved.webSearchPerRequest, 0);
    EXPECT_EQ(saved.updated, "2026-12-19");
    EXPECT_EQ(saved.notes, "kept");

    // The draft takes over the cleaned table. Otherwise its rows would still hold the raw id and
    // negative prices and count as unsaved edits.
    draft.saved(saved);
    EXPECT_EQ(draft.message(), "Saved");
    EXPECT_FALSE(draft.hasUnsavedEdits(saved));
    EXPECT_EQ(draft.rows()[0].price.id, "claude-opus-4");
}

TEST(PricingDraft, ResetLoadsTheDefaultsOnlyWhenTheyCanBeHad) {
    PricingDraft draft(sampleTable());
    // The exception stays inside the draft, which keeps its rows as they were.
    draft.resetToDefaults([]() -> PricingTable { throw std::runtime_error("no resource"); });
    EXPECT_EQ(draft.currentTable(), sampleTable());

    draft.resetToDefaults([] { return PricingStore::bundledDefaults(); });
    EXPECT_EQ(draft.currentTable(), PricingStore::bundledDefaults());
    // Resetting changes the draft alone. Against the table last saved it counts as an edit, and
    // loading that table again undoes it.
    EXPECT_TRUE(draft.hasUnsavedEdits(sampleTable()));
    draft.load(sampleTable());  // Revert
    EXPECT_EQ(draft.currentTable(), sampleTable());
    EXPECT_EQ(draft.message(), std::nullopt);
}

TEST(PricingDraft, ReloadDiscardsEditsAndReportsOnlySuccess) {
    PricingDraft draft(sampleTable());
    draft.setSearch("gpt");
    draft.addModel();
    // The table is taken in even when the flag is false, so the added model is gone; the flag
    // decides whether a message appears. A later plain load leaves that message standing.
    draft.reloaded(sampleTable(), false);
    EXPECT_EQ(draft.currentTable(), sampleTable());
    EXPECT_EQ(draft.message(), std::nullopt);
    draft.reloaded(sampleTable(), true);
    EXPECT_EQ(draft.message(), "Reloaded from pricing.json");
    draft.load(sampleTable());
    EXPECT_EQ(draft.message(), "Reloaded from pricing.json");
}

TEST(PricingDraft, AdoptsOutsideChangesOnlyWithoutEditsOfItsOwn) {
    PricingTable changed = sampleTable();
    changed.models[1].input = 7;

    PricingDraft unedited(sampleTable());
    // The first argument is the table the draft was last in step with. If the draft still equals
    // it, the second table is taken and the result is true; after an edit of its own the draft
    // stays as it is and the result is false.
    EXPECT_TRUE(unedited.adopt(sampleTable(), changed));
    EXPECT_EQ(unedited.currentTable(), changed);

    PricingDraft edited(sampleTable());
    edited.price(edited.rows()[0].id)->displayName = "Mine";
    const PricingTable mine = edited.currentTable();
    EXPECT_FALSE(edited.adopt(sampleTable(), changed));
    EXPECT_EQ(edited.currentTable(), mine);
}

struct PriceTextCase {
    std::string text;
    std::optional<double> value;

    friend void PrintTo(const PriceTextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class PricingDraftParse : public ::testing::TestWithParam<PriceTextCase> {};

TEST_P(PricingDraftParse, TakesFiniteDecimalsOnly) {
    EXPECT_EQ(PricingDraft::parsePrice(GetParam().text), GetParam().value) << GetParam().text;
}

// Digits may be missing on one side of the point but not on both. 0.0001 is taken and 0.00001 is
// refused. Exponents, hexadecimal, a leading plus and a decimal comma are refused too, as are the
// names for infinity and NaN.
INSTANTIATE_TEST_SUITE_P(
    Cases, PricingDraftParse,
    ::testing::Values(PriceTextCase{"3", 3}, PriceTextCase{"0.3", 0.3},
                      PriceTextCase{" 22.5 ", 22.5}, PriceTextCase{".25", 0.25},
                      PriceTextCase{"4.", 4}, PriceTextCase{"-1.5", -1.5},
                      PriceTextCase{"0.0001", 0.0001}, PriceTextCase{"0.00001", std::nullopt},
                      PriceTextCase{"", std::nullopt}, PriceTextCase{"-", std::nullopt},
                      PriceTextCase{".", std::nullopt}, PriceTextCase{"nan", std::nullopt},
                      PriceTextCase{"inf", std::nullopt}, PriceTextCase{"-inf", std::nullopt},
                      PriceTextCase{"1e999", std::nullopt}, PriceTextCase{"1e3", std::nullopt},
                      PriceTextCase{"1,5", std::nullopt}, PriceTextCase{"+2", std::nullopt},
                      PriceTextCase{"--2", std::nullopt}, PriceTextCase{"0x10", std::nullopt}));

// Values are rounded to four fraction digits unless told otherwise, and trailing zeros are
// dropped. -0.00001 rounds to zero and loses its sign, and large values are written out without an
// exponent or separators.
TEST(PricingDraft, PriceTextShowsUpToTheGivenFractionDigits) {
    EXPECT_EQ(PricingDraft::priceText(15), "15");
    EXPECT_EQ(PricingDraft::priceText(0.3), "0.3");
    EXPECT_EQ(PricingDraft::priceText(1.23456), "1.2346");
    EXPECT_EQ(PricingDraft::priceText(-0.00001), "0");
    EXPECT_EQ(PricingDraft::priceText(-2.5), "-2.5");
    EXPECT_EQ(PricingDraft::priceText(1e12), "1000000000000");
    EXPECT_EQ(PricingDraft::priceText(1.23456, 3), "1.235");
}

TEST(PricingDraft, LongContextLine) {
    // Thousands are shown without a fraction and a million with one digit. Prices get up to three
    // fraction digits here, so 1.2346 reads 1.235.
    EXPECT_EQ(PricingDraft::longContextLine({200'000, 6, 22.5, 0, 0, 0}),
              "Over 200K prompt tokens: $6 / $22.5");
    EXPECT_EQ(PricingDraft::longContextLine({1'000'000, 0.125, 1.2346, 0, 0, 0}),
              "Over 1.0M prompt tokens: $0.125 / $1.235");
}

}  // namespace
