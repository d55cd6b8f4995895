/*
 * Checks that the small parts of a session record survive being written to property values and
 * read back, and that damaged input is refused. Each type's encode() gives a dictionary; the tests
 * decode it again, or first remove or change an entry and expect PropertyDecodeError. Optional
 * data is left out when absent, while a required key that is missing or has the wrong type throws.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "CorvaneKit/Model/RecordParts.h"

using namespace corvane;

TEST(ActivityPhase, RawValuesAreCaseNames) {
    // Going through every case means that a newly added one is checked as well.
    for (auto phase : allCases<ActivityPhase>()) {
        EXPECT_EQ(fromRawValue<ActivityPhase>(rawValue(phase)), phase);
    }
    EXPECT_EQ(rawValue(ActivityPhase::awaitingModel), "awaitingModel");
    EXPECT_FALSE(fromRawValue<ActivityPhase>("AwaitingModel").has_value());
    EXPECT_FALSE(fromRawValue<FileChange::Kind>("Created").has_value());
    EXPECT_EQ(fromRawValue<FileChange::Kind>("deleted"), FileChange::Kind::deleted);
}

TEST(PendingTool, WithoutSinceWritesNoSinceKeyAndReadsBackEqual) {
    const PendingTool tool{"toolu_1", "Bash", std::nullopt};
    const auto encoded = tool.encode();
    // An absent time is written as no key at all, not as an empty value.
    EXPECT_FALSE(encoded.asDictionary()->count("since"));
    EXPECT_EQ(PendingTool::decode(encoded), tool);

    // The half second shows that fractions survive the round trip.
    const PendingTool timed{"toolu_2", "Edit", Date(1'700'000'000.5)};
    EXPECT_EQ(PendingTool::decode(timed.encode()), timed);
    EXPECT_NE(std::hash<PendingTool>()(tool), std::hash<PendingTool>()(timed));
}

TEST(PendingTool, RequiresIdAndName) {
    EXPECT_THROW(PendingTool::decode(PropertyValue::Dictionary{{"id", "x"}}), PropertyDecodeError);
    EXPECT_THROW(PendingTool::decode(PropertyValue::Dictionary{{"id", "x"}, {"name", 3}}),
                 PropertyDecodeError);
    // An optional key may be missing, but if it is there it must have the right type: text for a
    // date throws instead of counting as absent.
    EXPECT_THROW(PendingTool::decode(
                     PropertyValue::Dictionary{{"id", "x"}, {"name", "n"}, {"since", "today"}}),
                 PropertyDecodeError);
    EXPECT_THROW(PendingTool::decode("not a container"), PropertyDecodeError);
}

TEST(FileChange, RoundTripsAndRequiresEveryKey) {
    const FileChange change{"src/a.cpp", FileChange::Kind::created, 3};
    EXPECT_EQ(change.id(), "src/a.cpp");
    // The dictionary is copied out before the temporary from encode() is destroyed, so the test
    // can alter its own copy.
    auto encoded = *change.encode().asDictionary();
    EXPECT_EQ(encoded.at("kind"), PropertyValue("created"));
    EXPECT_EQ(FileChange::decode(encoded), change);

    encoded["kind"] = "renamed";
    EXPECT_THROW(FileChange::decode(encoded), PropertyDecodeError);
    // Restores a valid kind first, so the missing "edits" is the one thing left to refuse.
    encoded["kind"] = "edited";
    encoded.erase("edits");
    EXPECT_THROW(FileChange::decode(encoded), PropertyDecodeError);
}

TEST(MessageUsage, EqualityAndHashCoverEveryCounter) {
    const MessageUsage a{"msg_1", "claude-opus-5", "2025-01-31", PriceTier::long_,
                         TokenUsage(1, 2, 3, 4, 5, 6, 7)};
    MessageUsage b = a;
    // No counter in a is 8, so this makes b differ in exactly one of them.
    b.usage.webSearches = 8;
    EXPECT_NE(a, b);
    std::unordered_set<MessageUsage> set{a, b};
    EXPECT_EQ(set.size(), 2u);

    auto encoded = *a.encode().asDictionary();
    // Unknown keys are ignored on reading, whereas the missing "day" below is an error.
    encoded["unknown"] = "ignored";
    EXPECT_EQ(MessageUsage::decode(encoded), a);
    encoded.erase("day");
    EXPECT_THROW(MessageUsage::decode(encoded), PropertyDecodeError);
}
