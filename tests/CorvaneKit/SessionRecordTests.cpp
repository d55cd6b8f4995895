/*
 * Checks how a session record gathers titles, times, token usage, tool calls and file changes, and
 * how it survives encoding and decoding. Most tests take a record from makeRecord, feed it through
 * its mutators, then read both the totals and the bounded windows that decide whether a repeat
 * counts again. The codec tests mostly start from fullyPopulated and compare the encoded
 * dictionary with requiredKeys and optionalKeys. A newly stored field therefore has to be set in
 * fullyPopulated and listed in one of the two arrays, and the expected key count raised with it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CorvaneKit/Model/SessionRecord.h"

using namespace corvane;

namespace {

// The folder in the default path matters: "proj" is what projectName and displayTitle fall back to
// when nothing better is set.
SessionRecord makeRecord(std::string sourcePath = "/logs/proj/abc.jsonl") {
    return SessionRecord(SessionRecord::recordKey(AgentKind::claude, "abc"), AgentKind::claude,
                         "abc", std::move(sourcePath));
}

// Sets the input counter alone, so that expected sums can be worked out as single numbers.
TokenUsage inputOnly(std::int64_t n) { return TokenUsage(n, 0, 0, 0, 0, 0, 0); }

const std::string day = "2025-01-31";

}  // namespace

TEST(SessionRecord, FreshRecord) {
    const auto r = makeRecord();
    EXPECT_EQ(r.id, "claude:abc");
    EXPECT_EQ(r.phase, ActivityPhase::unknown);
    // This flag starts out true, unlike isSubagent, so a test that wants to see it preserved has
    // to set it to false.
    EXPECT_TRUE(r.hasCompletionSignals);
    EXPECT_FALSE(r.isSubagent);
    EXPECT_EQ(r.turnCount, 0);
    EXPECT_FALSE(r.startedAt.has_value());
    EXPECT_TRUE(r.ledger.isEmpty());
    // A colon inside the session id is kept as it is, so only the first colon of a key separates
    // the agent from the id.
    EXPECT_EQ(SessionRecord::recordKey(AgentKind::gemini, "x:y"), "gemini:x:y");
}

TEST(SessionRecord, ProjectName) {
    auto r = makeRecord();
    // The launch folder wins over cwd, and its trailing slash is ignored: "/work/corvane/" gives
    // "corvane", not an empty name.
    r.launchCwd = "/work/corvane/";
    r.cwd = "/elsewhere";
    EXPECT_EQ(r.projectName(), "corvane");

    r.launchCwd.reset();
    // The root folder has no last component to use as a name, so the search moves on to the label.
    r.cwd = "/";
    r.projectLabel = "label";
    EXPECT_EQ(r.projectName(), "label");

    // Empty strings count as absent. What remains is the folder that holds the log:
    // "/logs/proj/abc.jsonl" gives "proj".
    r.cwd = "";
    r.projectLabel = "";
    EXPECT_EQ(r.projectName(), "proj");

    // With no path, or a file name without a folder, the agent's display name is the last resort.
    auto bare = makeRecord("");
    EXPECT_EQ(bare.projectName(), "Claude Code");
    auto flat = makeRecord("abc.jsonl");
    EXPECT_EQ(flat.projectName(), "Claude Code");
}

TEST(SessionRecord, ProjectPathPrefersTheLaunchFolder) {
    auto r = makeRecord();
    r.cwd = "/b";
    EXPECT_EQ(r.projectPath(), "/b");
    r.launchCwd = "/a";
    EXPECT_EQ(r.projectPath(), "/a");
}

TEST(SessionRecord, DisplayTitle) {
    auto r = makeRecord();
    EXPECT_EQ(r.displayTitle(), "proj");
    r.firstPrompt = std::string(100, 'p');
    // A prompt of 100 characters is cut to 79 plus the ellipsis, which makes 80 characters in all,
    // though more bytes because the ellipsis is multi-byte in UTF-8.
    EXPECT_EQ(r.displayTitle(), std::string(79, 'p') + "…");
    r.aiTitle = "AI title";
    // An empty custom title must not hide the AI title. The order is custom title, AI title, first
    // prompt, project name.
    r.customTitle = "";
    EXPECT_EQ(r.displayTitle(), "AI title");
    r.customTitle = "Mine";
    EXPECT_EQ(r.displayTitle(), "Mine");
}

TEST(SessionRecord, NoteTimestamp) {
    auto r = makeRecord();
    // With the flag set, a time moves the last activity but does not count as the start of the
    // session.
    r.noteTimestamp(Date(100), true);
    EXPECT_EQ(r.lastActivityAt, Date(100));
    EXPECT_FALSE(r.startedAt.has_value());

    // Times may arrive out of order. 50 does not pull the last activity back from 100, yet it
    // becomes the start, because the call before it left the start unset.
    r.noteTimestamp(Date(50), false);
    EXPECT_EQ(r.lastActivityAt, Date(100));
    EXPECT_EQ(r.startedAt, Date(50));

    r.noteTimestamp(Date(200), false);
    r.noteTimestamp(std::nullopt, false);
    // Absent and non-finite times are dropped. An infinite last activity could never be overtaken
    // by a real time, and NaN compares false with everything.
    r.noteTimestamp(Date(std::numeric_limits<double>::quiet_NaN()), false);
    r.noteTimestamp(Date(std::numeric_limits<double>::infinity()), false);
    EXPECT_EQ(r.lastActivityAt, Date(200));
    EXPECT_EQ(r.startedAt, Date(50));
}

TEST(SessionRecord, RepeatedMessageIdLeavesOnlyTheLastReport) {
    auto r = makeRecord();
    r.recordUsage("m1", inputOnly(10), "opus", day, PriceTier::standard, false);
    // The second report replaces the first, so the total is 25 and not 35. This works because the
    // window remembers what m1 added before.
    r.recordUsage("m1", inputOnly(25), "opus", day, PriceTier::standard, false);
    EXPECT_EQ(r.ledger.total(), inputOnly(25));
    EXPECT_EQ(r.recentMessages.size(), 1u);

    // A zero report takes the 25 out again and leaves no empty bucket behind. The message itself
    // stays in the window, so a later report would still be treated as a repeat.
    r.recordUsage("m1", TokenUsage::zero, "opus", day, PriceTier::standard, false);
    EXPECT_TRUE(r.ledger.isEmpty());
    EXPECT_EQ(r.recentMessages.size(), 1u);
}

TEST(SessionRecord, ReportUnderAnotherModelMovesTheUsage) {
    auto r = makeRecord();
    r.recordUsage("m0", inputOnly(5), "a", day, PriceTier::standard, false);
    r.recordUsage("m1", inputOnly(10), "a", day, PriceTier::standard, false);
    // Bucket "a" holds 5 + 10 = 15 at this point. Moving m1 takes its 10 out of there and puts 7
    // into the bucket for the new model, day and tier.
    r.recordUsage("m1", inputOnly(7), "b", "2025-02-01", PriceTier::fast, false);
    EXPECT_EQ(r.ledger.buckets.at("a|2025-01-31|standard"), inputOnly(5));
    EXPECT_EQ(r.ledger.buckets.at("b|2025-02-01|fast"), inputOnly(7));

    // Moving m0 brings bucket "a" to 5 - 5 = 0, so its key is erased, and bucket "b" grows to 7 +
    // 3 = 10.
    r.recordUsage("m0", inputOnly(3), "b", "2025-02-01", PriceTier::fast, false);
    EXPECT_FALSE(r.ledger.buckets.count("a|2025-01-31|standard"));
    EXPECT_EQ(r.ledger.buckets.at("b|2025-02-01|fast"), inputOnly(10));
    // Overwritten in place: the window keeps first-sight order.
    EXPECT_EQ(r.recentMessages.front().id, "m0");
    // The remembered model has to follow the move, or the next correction would be taken from the
    // wrong bucket.
    EXPECT_EQ(r.recentMessages.front().model, "b");
}

TEST(SessionRecord, ZeroFirstReportEntersTheWindowWithoutABucket) {
    auto r = makeRecord();
    r.recordUsage("m1", TokenUsage::zero, "a", day, PriceTier::standard, false);
    EXPECT_TRUE(r.ledger.isEmpty());
    EXPECT_EQ(r.recentMessages.size(), 1u);
    // The 4 replaces the remembered zero. Had the first report not entered the window, this one
    // would count as the first sight of m1.
    r.recordUsage("m1", inputOnly(4), "a", day, PriceTier::standard, false);
    EXPECT_EQ(r.ledger.total(), inputOnly(4));
}

TEST(SessionRecord, MessageLeavingTheWindowCountsAgain) {
    auto r = makeRecord();
    // The loop runs to 96 inclusive, so 97 messages overfill the window of 96 by one and m0 drops
    // out.
    for (int i = 0; i <= 96; ++i) {
        r.recordUsage("m" + std::to_string(i), inputOnly(1), "a", day, PriceTier::standard, false);
    }
    EXPECT_EQ(r.recentMessages.size(), SessionRecord::maxRecentMessages);
    EXPECT_EQ(r.recentMessages.front().id, "m1");
    // m0 is no longer remembered, so its report is added instead of replacing the old one: 97 + 1
    // = 98. Leaving the window takes nothing out of the ledger.
    r.recordUsage("m0", inputOnly(1), "a", day, PriceTier::standard, false);
    EXPECT_EQ(r.ledger.total().input, 98);
}

TEST(SessionRecord, FallbackFlagTargetsTheFallbackLedger) {
    auto r = makeRecord();
    r.recordUsage("m1", inputOnly(4), "a", day, PriceTier::standard, true);
    EXPECT_TRUE(r.ledger.isEmpty());
    // Addresses are compared because effectiveLedger picks one of the two ledgers and returns a
    // reference to it, not a merged copy.
    EXPECT_EQ(&r.effectiveLedger(), &r.fallbackLedger);
    // A single entry in the main ledger is enough to switch over. The 4 in the fallback ledger is
    // then left out, not added on top.
    r.recordUsage("m2", inputOnly(1), "a", day, PriceTier::standard, false);
    EXPECT_EQ(&r.effectiveLedger(), &r.ledger);
}

TEST(SessionRecord, RecordToolUseDeduplicatesRecentIDs) {
    auto r = makeRecord();
    EXPECT_TRUE(r.recordToolUse("Bash", "t1"));
    EXPECT_FALSE(r.recordToolUse("Bash", "t1"));
    // Calls without an id, or with an empty one, cannot be matched with each other, so each counts
    // and none enters the window. With t1 that makes four.
    EXPECT_TRUE(r.recordToolUse("Bash", std::nullopt));
    EXPECT_TRUE(r.recordToolUse("Bash", ""));
    EXPECT_TRUE(r.recordToolUse("Bash", ""));
    EXPECT_EQ(r.toolCounts.at("Bash"), 4);
    EXPECT_EQ(r.recentToolIDs, std::deque<std::string>{"t1"});

    // t1 and r0 to r255 are 257 ids, one more than the window holds, so the oldest, t1, is pushed
    // out.
    for (int i = 0; i < 256; ++i) r.recordToolUse("Read", "r" + std::to_string(i));
    EXPECT_EQ(r.recentToolIDs.size(), SessionRecord::maxRecentToolIDs);
    EXPECT_EQ(r.recentToolIDs.front(), "r0");
    EXPECT_TRUE(r.recordToolUse("Bash", "t1"));  // evicted, so counted again
}

// Ids and paths are compared from their ends: texts alike in length and in their last bytes are
// still told apart by any byte before.
TEST(SessionRecord, WindowsTellApartTextsThatDifferOnlyEarly) {
    // The two texts of a pair have equal length and differ in exactly one byte, placed at the
    // front, in the middle or at the end.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"a1", "b1"},
        {"call-12-1", "call-13-1"},
        {"x-0123456789abcdef", "y-0123456789abcdef"},
        {"0123456789abcdef-x", "0123456789abcdef-y"},
        {"1234567", "1234568"},
        {"12345678", "02345678"},
    };
    for (const auto& [first, second] : pairs) {
        auto r = makeRecord();
        EXPECT_TRUE(r.recordToolUse("Read", first));
        EXPECT_TRUE(r.recordToolUse("Read", second)) << second;
        EXPECT_FALSE(r.recordToolUse("Read", second)) << second;
        r.recordUsage(first, inputOnly(1), "a", day, PriceTier::standard, false);
        r.recordUsage(second, inputOnly(2), "a", day, PriceTier::standard, false);
        // If the second id were taken for the first, its 2 would replace the 1 and the total would
        // be 2.
        EXPECT_EQ(r.ledger.total(), inputOnly(3)) << second;
        r.recordFileChange("/src/" + first, FileChange::Kind::edited);
        r.recordFileChange("/src/" + second, FileChange::Kind::edited);
        r.recordFileChange("/src/" + second, FileChange::Kind::edited);
        // This has to stop the test on failure, since the next check indexes the second row.
        ASSERT_EQ(r.filesChanged.size(), 2u) << second;
        EXPECT_EQ(r.filesChanged[1].edits, 2) << second;
    }
}

TEST(SessionRecord, ToolCountSaturates) {
    auto r = makeRecord();
    // One more call would overflow the signed counter, which is undefined behaviour in C++, so the
    // count has to stay at its maximum.
    r.toolCounts["Bash"] = std::numeric_limits<std::int64_t>::max();
    r.recordToolUse("Bash", std::nullopt);
    EXPECT_EQ(r.toolCounts.at("Bash"), std::numeric_limits<std::int64_t>::max());
}

TEST(SessionRecord, RecordFileChangeMergesByTrimmedPath) {
    auto r = makeRecord();
    // Nothing is left of this path after trimming, so no row is made.
    r.recordFileChange(" \n", FileChange::Kind::edited);
    EXPECT_TRUE(r.filesChanged.empty());

    // A later deletion overrides "created", but a later edit overrides neither "deleted" nor
    // "created". The edit count rises with each call, whatever its kind.
    r.recordFileChange(" a.txt\n", FileChange::Kind::created);
    r.recordFileChange("a.txt", FileChange::Kind::deleted);
    r.recordFileChange("b.txt", FileChange::Kind::deleted);
    r.recordFileChange("b.txt", FileChange::Kind::edited);
    r.recordFileChange("c.txt", FileChange::Kind::created);
    r.recordFileChange("c.txt", FileChange::Kind::edited);
    EXPECT_EQ(r.filesChanged, (std::vector<FileChange>{{"a.txt", FileChange::Kind::deleted, 2},
                                                       {"b.txt", FileChange::Kind::deleted, 2},
                                                       {"c.txt", FileChange::Kind::created, 2}}));
}

TEST(SessionRecord, FileListStopsGrowingAtItsBound) {
    auto r = makeRecord();
    for (int i = 0; i < 400; ++i)
        r.recordFileChange("f" + std::to_string(i), FileChange::Kind::edited);
    // The list is full at 400, so the new path is dropped. Unlike the message and tool windows, it
    // does not evict its oldest entry, and paths already listed, such as f0, still count further
    // edits.
    r.recordFileChange("f400", FileChange::Kind::created);
    r.recordFileChange("f0", FileChange::Kind::edited);
    EXPECT_EQ(r.filesChanged.size(), SessionRecord::maxFilesTracked);
    EXPECT_EQ(r.filesChanged.front().edits, 2);
    EXPECT_EQ(r.filesChanged.back().path, "f399");
}

TEST(SessionRecord, ResetKeepsIdentityAndTheMonitorsFacts) {
    auto r = makeRecord();
    // The fields from here to hasCompletionSignals must survive the reset; those set after them
    // must go back to their fresh state.
    r.summaryPath = "/s.md";
    r.finishedAt = Date(9);
    r.finish = RecordedFinish{FinishReason::processExited, "Agent exited"};
    r.lastKnownStatus = SessionStatus::done;
    r.isSubagent = true;
    r.parentSessionId = "parent";
    r.hasCompletionSignals = false;
    r.cwd = "/w";
    r.firstPrompt = "hi";
    r.phase = ActivityPhase::streaming;
    r.turnCount = 3;
    r.noteTimestamp(Date(5), false);
    r.recordUsage("m", inputOnly(1), "a", day, PriceTier::standard, false);
    r.fallbackLedger.add(inputOnly(1), "a", day, PriceTier::standard);
    r.recordToolUse("Bash", "t");
    r.recordFileChange("f", FileChange::Kind::edited);
    r.pendingTools.push_back({"t", "Bash", std::nullopt});
    r.lastCumulativeUsage = inputOnly(7);

    r.resetKeepingIdentity();

    EXPECT_EQ(r.id, "claude:abc");
    EXPECT_EQ(r.sessionId, "abc");
    EXPECT_EQ(r.sourcePath, "/logs/proj/abc.jsonl");
    EXPECT_EQ(r.summaryPath, "/s.md");
    EXPECT_EQ(r.finishedAt, Date(9));
    EXPECT_EQ(r.finish, (RecordedFinish{FinishReason::processExited, "Agent exited"}));
    EXPECT_EQ(r.lastKnownStatus, SessionStatus::done);
    EXPECT_TRUE(r.isSubagent);
    EXPECT_EQ(r.parentSessionId, "parent");
    EXPECT_FALSE(r.hasCompletionSignals);

    const auto fresh = makeRecord();
    // Expected is a fresh record with just the surviving fields copied in. Comparing the encoded
    // forms covers the stored fields together, so one that the reset forgets to clear shows up
    // without a check of its own.
    auto expected = fresh;
    expected.summaryPath = r.summaryPath;
    expected.finishedAt = r.finishedAt;
    expected.finish = r.finish;
    expected.lastKnownStatus = r.lastKnownStatus;
    expected.isSubagent = true;
    expected.parentSessionId = r.parentSessionId;
    expected.hasCompletionSignals = false;
    EXPECT_EQ(r.encode(), expected.encode());
}

namespace {

// Gives the optional fields values and moves the flags and counters off their defaults, so that a
// field lost in encoding or decoding makes a visible difference.
SessionRecord fullyPopulated() {
    auto r = makeRecord();
    r.cwd = "/w/sub";
    r.launchCwd = "/w";
    r.projectLabel = "label";
    r.gitBranch = "main";
    r.customTitle = "custom";
    r.aiTitle = "ai";
    r.firstPrompt = "first";
    r.lastPrompt = "last";
    r.lastAssistantText = "answer";
    r.lastErrorText = "oops";
    // The quarter second shows whether fractions survive; 0.25 is exact in binary, so equality can
    // be tested directly.
    r.startedAt = Date(1'700'000'000.25);
    r.lastActivityAt = Date(1'700'000'100);
    r.turnStartedAt = Date(1'700'000'050);
    r.phase = ActivityPhase::toolRunning;
    r.phaseSince = Date(1'700'000'090);
    // One tool has a date and the other has none, which covers both shapes of an entry.
    r.pendingTools = {{"t1", "Bash", Date(1'700'000'090)}, {"t2", "Read", std::nullopt}};
    // Seven different counters, so that two swapped in the codec would not go unnoticed.
    r.recordUsage("m1", TokenUsage(1, 2, 3, 4, 5, 6, 7), "opus", day, PriceTier::fastLong, false);
    r.fallbackLedger.add(inputOnly(3), "gpt", day, PriceTier::standard);
    r.currentModel = "opus";
    r.turnCount = 4;
    r.recordToolUse("Bash", "t1");
    r.recordFileChange("a.txt", FileChange::Kind::created);
    r.isSubagent = true;
    r.parentSessionId = "parent";
    r.hasCompletionSignals = false;
    r.lastKnownStatus = SessionStatus::waiting;
    r.finishedAt = Date(1'700'000'200);
    r.finish = RecordedFinish{FinishReason::error, "Rate limited"};
    r.summaryPath = "/s.md";
    r.lastCumulativeUsage = TokenUsage(10, 20, 0, 0, 30, 4, 0);
    r.copiedHistory =
        CopiedHistory{"self", true, Date(1'700'000'050), Date(1'700'000'051), Date(1'700'000'040)};
    return r;
}

// Keys written even for a fresh record. Decoding fails when one is missing, so adding a key here
// makes records stored earlier unreadable.
const char* const requiredKeys[] = {
    "id",
    "agent",
    "sessionId",
    "sourcePath",
    "phase",
    "pendingTools",
    "ledger",
    "fallbackLedger",
    "turnCount",
    "toolCounts",
    "filesChanged",
    "isSubagent",
    "hasCompletionSignals",
    "recentMessages",
    "recentToolIDs",
};

// Keys left out altogether when their field has no value. Decoding takes a missing one as absent.
const char* const optionalKeys[] = {
    "cwd",
    "launchCwd",
    "projectLabel",
    "gitBranch",
    "customTitle",
    "aiTitle",
    "firstPrompt",
    "lastPrompt",
    "lastAssistantText",
    "lastErrorText",
    "startedAt",
    "lastActivityAt",
    "turnStartedAt",
    "phaseSince",
    "currentModel",
    "parentSessionId",
    "lastKnownStatus",
    "finishedAt",
    "finish",
    "summaryPath",
    "lastCumulativeUsage",
    "copiedHistory",
};

}  // namespace

TEST(SessionRecordCodec, FullyPopulatedRecordRoundTrips) {
    const auto original = fullyPopulated();
    const auto encoded = original.encode();
    const auto& keys = *encoded.asDictionary();
    // 15 required and 22 optional keys. The exact count also catches a key that is written but
    // listed in neither array.
    EXPECT_EQ(keys.size(), 37u);
    for (const char* key : requiredKeys) EXPECT_TRUE(keys.count(key)) << key;
    for (const char* key : optionalKeys) EXPECT_TRUE(keys.count(key)) << key;
    EXPECT_EQ(keys.at("agent"), PropertyValue("claude"));
    EXPECT_EQ(keys.at("phase"), PropertyValue("toolRunning"));
    EXPECT_EQ(keys.at("lastKnownStatus"), PropertyValue("waiting"));
    EXPECT_EQ(keys.at("startedAt"), PropertyValue(Date(1'700'000'000.25)));
    const auto& finish = *keys.at("finish").asDictionary();
    EXPECT_EQ(finish.at("reason"), PropertyValue("error"));
    EXPECT_EQ(finish.at("detail"), PropertyValue("Rate limited"));

    const auto decoded = SessionRecord::decode(encoded);
    EXPECT_EQ(decoded.encode(), encoded);
    EXPECT_EQ(decoded.pendingTools, original.pendingTools);
    EXPECT_EQ(decoded.ledger, original.ledger);
    EXPECT_EQ(decoded.recentMessages, original.recentMessages);
    EXPECT_EQ(decoded.toolCounts, original.toolCounts);
    EXPECT_EQ(decoded.hasCompletionSignals, false);
    EXPECT_EQ(decoded.lastCumulativeUsage, original.lastCumulativeUsage);
    EXPECT_EQ(decoded.copiedHistory, original.copiedHistory);
    EXPECT_EQ(decoded.finish, original.finish);
}

TEST(SessionRecordCodec, RecordWrittenBeforeTheNewerKeysExistedDecodes) {
    // The dictionary is copied out of the temporary before that is destroyed, which also makes it
    // free to edit.
    auto encoded = *fullyPopulated().encode().asDictionary();
    encoded.erase("lastCumulativeUsage");
    encoded.erase("copiedHistory");
    const auto decoded = SessionRecord::decode(encoded);
    // A missing key must read as no value, which is different from a usage of zero.
    EXPECT_FALSE(decoded.lastCumulativeUsage.has_value());
    EXPECT_FALSE(decoded.copiedHistory.has_value());
    EXPECT_EQ(decoded.turnCount, 4);
}

TEST(SessionRecordCodec, FreshRecordOmitsAbsentKeysAndReadsThemBackAbsent) {
    const auto encoded = makeRecord().encode();
    EXPECT_EQ(encoded.asDictionary()->size(), std::size(requiredKeys));
    const auto decoded = SessionRecord::decode(encoded);
    EXPECT_FALSE(decoded.cwd.has_value());
    EXPECT_FALSE(decoded.lastKnownStatus.has_value());
    EXPECT_FALSE(decoded.startedAt.has_value());
    EXPECT_TRUE(decoded.hasCompletionSignals);
}

TEST(SessionRecordCodec, EveryRequiredKeyIsRequired) {
    const auto encoded = *fullyPopulated().encode().asDictionary();
    for (const char* key : requiredKeys) {
        // A new copy for each round keeps exactly one key missing; otherwise the first erased key
        // would make all later rounds throw.
        auto damaged = encoded;
        damaged.erase(key);
        EXPECT_THROW(SessionRecord::decode(damaged), PropertyDecodeError) << key;
    }
}

TEST(SessionRecordCodec, WrongTypesFail) {
    const auto encoded = *fullyPopulated().encode().asDictionary();
    // Each row spoils one key of a valid record. Some have the right type but an unknown raw
    // value, such as "martian" or the capitalised "Working", and others hide the fault inside an
    // array or a nested dictionary. A wrongly typed optional key such as cwd fails too, and is not
    // read as absent.
    const std::pair<const char*, PropertyValue> damages[] = {
        {"turnCount", "four"},
        {"agent", "martian"},
        {"phase", std::int64_t{3}},
        {"isSubagent", "yes"},
        {"cwd", std::int64_t{5}},
        {"startedAt", "yesterday"},
        {"lastKnownStatus", "Working"},
        {"recentToolIDs", PropertyValue::Array{"ok", std::int64_t{1}}},
        {"pendingTools", PropertyValue::Array{PropertyValue::Dictionary{{"id", "t"}}}},
        {"toolCounts", PropertyValue::Dictionary{{"Bash", "many"}}},
        {"ledger", "empty"},
        {"lastCumulativeUsage", PropertyValue::Dictionary{{"input", std::int64_t{1}}}},
    };
    for (const auto& [key, value] : damages) {
        auto damaged = encoded;
        damaged[key] = value;
        EXPECT_THROW(SessionRecord::decode(damaged), PropertyDecodeError) << key;
    }
    EXPECT_THROW(SessionRecord::decode(PropertyValue::Array{}), PropertyDecodeError);
}

TEST(SessionRecordCodec, UnknownKeysAreIgnored) {
    auto encoded = *fullyPopulated().encode().asDictionary();
    // Taken before the extra keys go in. Equality afterwards shows that they are dropped on
    // decoding, so they do not come back when the record is encoded again.
    const auto expected = SessionRecord::decode(encoded).encode();
    encoded["futureField"] = "whatever";
    encoded["anotherOne"] = PropertyValue::Array{std::int64_t{1}};
    EXPECT_EQ(SessionRecord::decode(encoded).encode(), expected);
}
