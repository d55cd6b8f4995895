/*
 * Checks how GeminiLogParser turns chat documents and lines of a prompt history into a
 * SessionRecord. A chat test builds or loads JSON, hands it to the parser in a padded buffer and
 * compares the fields of the record; some pass the record on to StatusEngine to see the status
 * that follows. A chat is read as a whole and replaces what an earlier read found, while history
 * entries are applied one after another and add up. The ledger's keys hold local days, so the chat
 * fixture sets the time zone for each of its tests.
 */
#include <gtest/gtest.h>
#include <simdjson.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "CorvaneKit/Logs/IncrementalFileReader.h"
#include "CorvaneKit/Logs/LogTime.h"
#include "CorvaneKit/Parsers/GeminiLogParser.h"
#include "CorvaneKit/Status/StatusEngine.h"
#include "tests/TestSupport/ManualClock.h"

using namespace corvane;
using nlohmann::json;

namespace {

const std::string kFixtures = std::string(CORVANE_FIXTURES_DIR) + "/gemini/";
// The one hash that shopResolver knows. Any other leaves the project without a folder.
const std::string kProjectHash = "9c4e1a7b2f30d58e6a1b9c0d2e3f4a5b6c7d8e9f0a1b2c3d4e5f60718293a4b5";
// Some tests sit right on these limits, in seconds: FixtureStatusOverTime reaches staleModelWait
// with exactly 1200, and the last history test takes 119 and 120 around promptOnlyWorkingWindow.
// Changing a number here means changing those rows.
const StatusPolicy kPolicy{.approvalWait = 30,
                           .staleModelWait = 1200,
                           .idleTimeout = 1800,
                           .exitGrace = 10,
                           .promptOnlyWorkingWindow = 120};

// The text must be one that LogTime can read, since the optional is dereferenced directly.
Date at(const char* iso) { return *LogTime::parse(iso); }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Only the pro model has a long-context price, with a threshold of 200000 tokens. Flash is listed
// without one, so the tests can tell a model that has no such price from one that is not in the
// table at all. No amounts are set, because the tests look at tiers and not at costs.
PricingTable testPricing() {
    ModelPrice pro;
    pro.id = "gemini-2.5-pro";
    pro.longContext = LongContextPrice{};
    pro.longContext->thresholdTokens = 200000;
    ModelPrice flash;
    flash.id = "gemini-2.5-flash";
    PricingTable table;
    table.models = {pro, flash};
    return table;
}

SessionRecord freshRecord() {
    return SessionRecord("gemini:s1", AgentKind::gemini, "s1", "/logs/chats/session-s1.json");
}

std::optional<std::string> shopResolver(const std::string& hash) {
    if (hash == kProjectHash) return "/home/dev/shop";
    return std::nullopt;
}

// Days are local: the fixture's messages straddle midnight in Tokyo (15:00 UTC).
class GeminiChat : public ::testing::Test {
protected:
    // In a POSIX zone text the sign counts westward, so "JST-9" means nine hours ahead of UTC.
    // tzset() makes the C library take up the new value.
    void SetUp() override {
        if (const char* zone = std::getenv("TZ")) savedZone_ = zone;
        setenv("TZ", "JST-9", 1);
        tzset();
    }
    void TearDown() override {
        // A TZ that was unset must become unset again. An empty value would not do, as it means
        // UTC and not the system's zone.
        if (savedZone_) {
            setenv("TZ", savedZone_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    // Hands the document over as the monitor does: in a buffer with simdjson's padding.
    void parse(const std::string& document, SessionRecord& record,
               const GeminiLogParser::ProjectHashResolver& resolver = shopResolver) {
        // The padded string copies the document and adds room behind it, because simdjson may read
        // a little past the end of the text.
        const simdjson::padded_string padded(document);
        parser_.parseChat(padded, record, resolver);
    }

    SessionRecord parsed(const std::string& document) {
        SessionRecord record = freshRecord();
        parse(document, record);
        return record;
    }

    // A chat of the given messages, written as Gemini writes its files.
    SessionRecord parsedMessages(const std::vector<json>& messages) {
        // Serialises the messages and parses the text again, so the parser sees real JSON and not
        // the library's objects.
        return parsed(json{{"sessionId", "s1"}, {"messages", json(messages)}}.dump());
    }

    // Made without a clock. The test that needs a fixed current day builds a parser of its own.
    GeminiLogParser parser_{testPricing()};

private:
    std::optional<std::string> savedZone_;
};

// Takes the fields by value, so adding the type does not alter what the caller holds.
json model(json fields) {
    fields["type"] = "gemini";
    return fields;
}

// A null id stands for a call without a usable one, and such calls are never matched with each
// other.
json toolCall(const char* name, json id, const char* status, json args = json::object()) {
    return {{"name", name}, {"id", id}, {"status", status}, {"args", args}};
}

// --- The fixture, as the chat grows and as a whole -------------------------------------------

TEST_F(GeminiChat, FixtureGrowingMessageByMessage) {
    const json chat = json::parse(readFile(kFixtures + "chat.json"));
    struct Step {
        ActivityPhase phase;
        std::int64_t turns;
        std::optional<std::string> lastError;
    };
    const std::optional<std::string> noError;
    // Entry n is what the record must show after the first n messages, so the list starts with an
    // empty chat and is one longer than the messages.
    const std::vector<Step> steps = {
        {ActivityPhase::unknown, 0, noError},
        {ActivityPhase::awaitingModel, 1, noError},  // prompt
        {ActivityPhase::turnEnded, 1, noError},      // read_file over
        {ActivityPhase::toolRunning, 1, noError},    // replace executing
        {ActivityPhase::turnEnded, 1, noError},      // the same message again, call over
        {ActivityPhase::turnEnded, 1, noError},      // info: skipped
        {ActivityPhase::awaitingModel, 2, noError},  // prompt in parts
        {ActivityPhase::awaitingModel, 2, noError},  // an element that is not an object
        {ActivityPhase::askingUser, 2, noError},     // write_file awaiting approval
        {ActivityPhase::turnEnded, 2, noError},      // approved and done
        {ActivityPhase::awaitingModel, 2, noError},  // a reminder only: no turn
        {ActivityPhase::apiError, 2, "Gemini reported an error."},
        {ActivityPhase::awaitingModel, 3, noError},  // the error is cleared
        {ActivityPhase::turnEnded, 3, noError},
    };
    // Has to stop the test on a mismatch: with more steps than messages, begin() + count below
    // would run past the end of the array.
    ASSERT_EQ(steps.size(), chat["messages"].size() + 1);
    for (std::size_t count = 0; count < steps.size(); ++count) {
        json prefix = chat;
        // Each round parses a longer beginning of the chat from scratch into a fresh record, the
        // way a chat file looks while it grows.
        prefix["messages"] = json(chat["messages"].begin(), chat["messages"].begin() + count);
        const SessionRecord record = parsed(prefix.dump());
        SCOPED_TRACE("messages: " + std::to_string(count));
        EXPECT_EQ(record.phase, steps[count].phase);
        EXPECT_EQ(record.turnCount, steps[count].turns);
        EXPECT_EQ(record.lastErrorText, steps[count].lastError);
    }
}

TEST_F(GeminiChat, FixtureRecordFields) {
    const SessionRecord record = parsed(readFile(kFixtures + "chat.json"));

    EXPECT_EQ(record.id, "gemini:s1");
    EXPECT_EQ(record.launchCwd, "/home/dev/shop");
    EXPECT_EQ(record.cwd, "/home/dev/shop");
    // A resolved folder makes the label unnecessary, so the label stays empty here.
    EXPECT_EQ(record.projectLabel, std::nullopt);
    EXPECT_EQ(record.startedAt, at("2026-03-02T14:58:00Z"));
    EXPECT_EQ(record.lastActivityAt, at("2026-03-02T15:10:31Z"));
    EXPECT_EQ(record.turnStartedAt, at("2026-03-02T15:10:00Z"));
    EXPECT_EQ(record.phase, ActivityPhase::turnEnded);
    EXPECT_EQ(record.phaseSince, at("2026-03-02T15:10:30Z"));
    EXPECT_EQ(record.turnCount, 3);
    EXPECT_EQ(record.firstPrompt, "Add a retry to the fetch helper");
    EXPECT_EQ(record.lastPrompt, "Try again with the pro model");
    EXPECT_EQ(record.lastAssistantText, "Done: retries with backoff, tests pass.");
    EXPECT_EQ(record.lastErrorText, std::nullopt);
    EXPECT_EQ(record.currentModel, "gemini-2.5-pro");
    EXPECT_TRUE(record.pendingTools.empty());
    EXPECT_TRUE(record.hasCompletionSignals);

    // The message with the replace call is logged a second time once the call is over, yet the
    // call counts once.
    const ToolCounts tools = {
        {"read_file", 1}, {"replace", 1}, {"run_shell_command", 1}, {"write_file", 1}};
    EXPECT_EQ(record.toolCounts, tools);
    const std::vector<FileChange> files = {
        {"/home/dev/shop/src/fetch.ts", FileChange::Kind::edited, 1},
        {"/home/dev/shop/test/fetch.test.ts", FileChange::Kind::created, 1},
    };
    EXPECT_EQ(record.filesChanged, files);

    // g2 is logged twice with growing output: the second report replaces the first.
    const std::map<std::string, TokenUsage, std::less<>> buckets = {
        {"gemini-2.5-pro|2026-03-02|standard", TokenUsage(6500, 1090, 0, 0, 20000, 420, 0)},
        {"gemini-2.5-flash|2026-03-03|standard", TokenUsage(9800, 300, 0, 0, 9000, 10, 0)},
        {"gemini-2.5-pro|2026-03-03|long", TokenUsage(210000, 1000, 0, 0, 30000, 200, 0)},
    };
    EXPECT_EQ(record.ledger.buckets, buckets);
    EXPECT_TRUE(record.fallbackLedger.isEmpty());
}

TEST_F(GeminiChat, FixtureStatusOverTime) {
    const json chat = json::parse(readFile(kFixtures + "chat.json"));
    auto upTo = [&](std::size_t count) {
        json prefix = chat;
        // Without this every shortened chat would still carry the end time of the full one, and
        // lastActivityAt would not follow the messages that were kept.
        prefix.erase("lastUpdated");
        prefix["messages"] = json(chat["messages"].begin(), chat["messages"].begin() + count);
        return parsed(prefix.dump());
    };
    struct Case {
        std::size_t messages;
        double secondsLater;
        DerivedStatus expected;
    };
    // The second row waits exactly the 1200 seconds of staleModelWait and is already waiting, so
    // the limit itself counts as reached. In the row with eight messages the logged approval
    // status shows after one second, long before the 30 seconds of approvalWait.
    const std::vector<Case> cases = {
        {1, 5, {SessionStatus::working, "Thinking"}},
        {1, 1200, {SessionStatus::waiting, "No activity for a while"}},
        {3, 600, {SessionStatus::working, "Running a tool"}},
        {8, 1, {SessionStatus::waiting, "Needs approval"}},
        {11, 1, {SessionStatus::errored, "Gemini reported an error.", FinishReason::error}},
        {13, 1, {SessionStatus::waiting, std::nullopt}},
    };
    for (const auto& c : cases) {
        const SessionRecord record = upTo(c.messages);
        // Time is measured from the record's own last activity, so the rows hold whatever dates
        // the chat contains.
        const Date now = record.lastActivityAt->addingSeconds(c.secondsLater);
        SCOPED_TRACE("messages: " + std::to_string(c.messages));
        EXPECT_EQ(StatusEngine::derive(record, Liveness::alive, now, kPolicy), c.expected);
    }
}

// The monitor reads a chat again whenever it grows. If the parser added to what the record held,
// the second read would give six turns and double the tokens. Comparing the encoded records covers
// the other encoded fields as well.
TEST_F(GeminiChat, ParsingTwiceEqualsParsingOnce) {
    const std::string chat = readFile(kFixtures + "chat.json");
    SessionRecord record = freshRecord();
    parse(chat, record);
    const SessionRecord once = record;
    parse(chat, record);
    EXPECT_EQ(record.encode(), once.encode());
    EXPECT_EQ(record.turnCount, 3);
}

// --- Documents that are not a chat ------------------------------------------------------------

TEST_F(GeminiChat, DocumentsThatAreNotObjectsLeaveTheRecordAlone) {
    // The record is filled first, so a reset that came before the document was accepted would show
    // up in the comparison.
    const std::string chat = readFile(kFixtures + "chat.json");
    SessionRecord before = freshRecord();
    parse(chat, before);
    // The document cut in half begins like a real chat, as a file caught in the middle of a write
    // would. It must be refused before any of its messages reach the record.
    const std::vector<std::string> documents = {
        "",
        "not json",
        "[1, 2]",
        "\"text\"",
        "null",
        chat.substr(0, chat.size() / 2),
        "{\"messages\": [}",
    };
    for (const auto& document : documents) {
        SessionRecord record = before;
        parse(document, record);
        SCOPED_TRACE(document.substr(0, 40));
        EXPECT_EQ(record.encode(), before.encode());
    }
}

TEST_F(GeminiChat, ResetKeepsIdentityAndTheMonitorsFacts) {
    SessionRecord record = freshRecord();
    // The first three values are not found in a chat and must outlive the reset. The turn count,
    // the assistant text and the ledger entry come from parsing and must be gone afterwards.
    record.summaryPath = "/summaries/s1.md";
    record.finishedAt = Date(1'700'000'000);
    record.lastKnownStatus = SessionStatus::done;
    record.turnCount = 9;
    record.lastAssistantText = "from an older read";
    record.ledger.add(TokenUsage(1, 1, 0, 0, 0, 0, 0), "gemini", "2026-01-01", PriceTier::standard);
    // An empty chat is still a valid document, so it resets the record, unlike the documents in
    // the test above.
    parse(R"({"messages": []})", record);
    EXPECT_EQ(record.id, "gemini:s1");
    EXPECT_EQ(record.sourcePath, "/logs/chats/session-s1.json");
    EXPECT_EQ(record.summaryPath, "/summaries/s1.md");
    EXPECT_EQ(record.finishedAt, Date(1'700'000'000));
    EXPECT_EQ(record.lastKnownStatus, SessionStatus::done);
    EXPECT_EQ(record.turnCount, 0);
    EXPECT_EQ(record.lastAssistantText, std::nullopt);
    EXPECT_TRUE(record.ledger.isEmpty());
}

TEST_F(GeminiChat, MembersOfTheWrongTypeCountAsMissing) {
    // A message with an unusable type still counts for its time: startTime is no date here, so
    // both start and last activity come from the first message. The last message is a model's and
    // ends the turn although none of its other members can be used.
    const SessionRecord record = parsed(R"({
        "startTime": true, "lastUpdated": [], "projectHash": 12, "messages": [
            {"type": 7, "content": "typed as a number", "timestamp": "2026-03-02T10:00:00Z"},
            {"type": "user", "content": {"text": "not a text"}, "timestamp": false},
            {"type": "gemini", "model": 3, "tokens": [1, 2], "toolCalls": {"name": "x"},
             "content": 5}
        ]})");
    EXPECT_EQ(record.startedAt, at("2026-03-02T10:00:00Z"));
    EXPECT_EQ(record.lastActivityAt, at("2026-03-02T10:00:00Z"));
    EXPECT_EQ(record.projectLabel, std::nullopt);
    EXPECT_EQ(record.turnCount, 0);
    EXPECT_EQ(record.currentModel, "gemini");
    EXPECT_TRUE(record.ledger.isEmpty());
    EXPECT_TRUE(record.toolCounts.empty());
    EXPECT_EQ(record.lastAssistantText, std::nullopt);
    EXPECT_EQ(record.phase, ActivityPhase::turnEnded);
}

TEST_F(GeminiChat, NumericTimestamps) {
    // Three ways to write a time: 1772463480000 is taken as milliseconds and gives 1772463480, the
    // quoted number is read as seconds, and 1772463490.5 keeps its half second.
    const SessionRecord record = parsed(
        R"({"startTime": 1772463480000, "lastUpdated": "1772463600",
            "messages": [{"type": "user", "content": "hi", "timestamp": 1772463490.5}]})");
    EXPECT_EQ(record.startedAt, Date(1772463480));
    EXPECT_EQ(record.lastActivityAt, Date(1772463600));
    EXPECT_EQ(record.turnStartedAt, Date(1772463490.5));
}

// --- Project ------------------------------------------------------------------------------------

TEST_F(GeminiChat, ProjectFromTheHash) {
    struct Case {
        const char* hash;
        std::optional<std::string> label;
        std::optional<std::string> folder;
    };
    // The label takes the first six characters of the hash, or all of a shorter one. An empty hash
    // gives neither a label nor a folder, and a hash that resolves gives the folder only.
    const std::vector<Case> cases = {
        {"abcdef0123", "Gemini project abcdef", std::nullopt},
        {"abc", "Gemini project abc", std::nullopt},
        {"", std::nullopt, std::nullopt},
        {kProjectHash.c_str(), std::nullopt, "/home/dev/shop"},
    };
    for (const auto& c : cases) {
        const SessionRecord record = parsed(json{{"projectHash", c.hash}}.dump());
        SCOPED_TRACE(c.hash);
        EXPECT_EQ(record.projectLabel, c.label);
        EXPECT_EQ(record.launchCwd, c.folder);
        EXPECT_EQ(record.cwd, c.folder);
    }
}

TEST_F(GeminiChat, WithoutAResolverTheHashNamesTheProject) {
    SessionRecord record = freshRecord();
    // The same hash gives a folder elsewhere, so the label here comes only from the missing
    // resolver.
    parse(json{{"projectHash", kProjectHash}}.dump(), record, nullptr);
    EXPECT_EQ(record.projectLabel, "Gemini project 9c4e1a");
}

// --- Model messages -----------------------------------------------------------------------------

TEST_F(GeminiChat, TokenCounts) {
    struct Case {
        json tokens;
        TokenUsage expected;
    };
    // The first row: input 1000 + tool 200 - cached 300 = 900, and output 50 + thoughts 20 = 70,
    // with the thoughts also kept on their own. More cached tokens than input clamp the input to
    // 0. Numbers in quotes are read, negative ones count as 0, and huge ones stop at the largest
    // 64-bit value, as do their sums.
    const std::vector<Case> cases = {
        {{{"input", 1000}, {"tool", 200}, {"cached", 300}, {"output", 50}, {"thoughts", 20}},
         TokenUsage(900, 70, 0, 0, 300, 20, 0)},
        {{{"input", 1000}, {"tool", 200}, {"cached", 1500}, {"output", 50}, {"thoughts", 20}},
         TokenUsage(0, 70, 0, 0, 1500, 20, 0)},
        {{{"input", "1000"}, {"output", "50"}}, TokenUsage(1000, 50, 0, 0, 0, 0, 0)},
        {{{"input", -500}, {"tool", 100}, {"output", -3}, {"cached", -7}},
         TokenUsage(100, 0, 0, 0, 0, 0, 0)},
        {{{"input", 9.9e30}, {"tool", 9.9e30}, {"output", 1e300}, {"thoughts", 1e300}},
         TokenUsage(INT64_MAX, INT64_MAX, 0, 0, 0, INT64_MAX, 0)},
    };
    for (const auto& c : cases) {
        const SessionRecord record = parsedMessages(
            {model({{"model", "gemini-2.5-flash"}, {"id", "m"}, {"tokens", c.tokens}})});
        SCOPED_TRACE(c.tokens.dump());
        // The total adds up all buckets, so this test does not depend on the day or the tier.
        EXPECT_EQ(record.ledger.total(), c.expected);
    }
}

TEST_F(GeminiChat, ModelCarriesOverAndDefaultsToGemini) {
    const json tokens = {{"input", 10}};
    // The first message comes before any model is named and is booked under "gemini". The third
    // has a blank model and takes over the name from the second, so that bucket holds 10 + 10 = 20
    // tokens. The later two have no time of their own and land on the day of the last activity.
    const SessionRecord record = parsedMessages({
        model({{"id", "a"}, {"tokens", tokens}, {"timestamp", "2026-03-02T01:00:00Z"}}),
        model({{"id", "b"}, {"model", "gemini-2.5-flash"}, {"tokens", tokens}}),
        model({{"id", "c"}, {"model", " "}, {"tokens", tokens}}),
    });
    EXPECT_EQ(record.ledger.models(), (std::vector<std::string>{"gemini-2.5-flash", "gemini"}));
    EXPECT_EQ(record.ledger.buckets.at("gemini-2.5-flash|2026-03-02|standard").input, 20);
    EXPECT_EQ(record.currentModel, "gemini-2.5-flash");
}

TEST_F(GeminiChat, MessageIDsFromTimestamps) {
    const json tokens = {{"input", 10}};
    struct Case {
        std::vector<json> messages;
        std::vector<std::string> ids;
        std::int64_t input;
    };
    // A message without an id is known by its time in seconds, so messages with different times
    // stay apart. In the second case 1772463489123 is milliseconds and becomes "1772463489.123",
    // and an empty id counts as none. In the first case the tokens come to 25 and not 35, because
    // the later report replaces the earlier one.
    const std::vector<Case> cases = {
        // Neither id nor timestamp: both share "0.0", the second replaces the first.
        {{model({{"tokens", tokens}}), model({{"tokens", {{"input", 25}}}})}, {"0.0"}, 25},
        {{model({{"tokens", tokens}, {"timestamp", 1772463489}}),
          model({{"tokens", tokens}, {"timestamp", "2026-03-02T14:58:09.25Z"}}),
          model({{"tokens", tokens}, {"id", ""}, {"timestamp", 1772463489123}})},
         {"1772463489.0", "1772463489.25", "1772463489.123"},
         30},
    };
    for (const auto& c : cases) {
        const SessionRecord record = parsedMessages(c.messages);
        std::vector<std::string> ids;
        for (const auto& m : record.recentMessages) ids.push_back(m.id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(record.ledger.total().input, c.input);
    }
}

TEST_F(GeminiChat, LongContextTierAboveTheThreshold) {
    struct Case {
        const char* model;
        std::int64_t input;
        std::int64_t cached;
        PriceTier tier;
    };
    // The size compared with the threshold is the uncached input plus the cached tokens. The first
    // row gives 150000 + 50000 = 200000, which is not above the limit, and one token more tips the
    // second row over. In the third row the uncached part is 0, but 210000 cached tokens are
    // enough on their own.
    const std::vector<Case> cases = {
        {"gemini-2.5-pro", 200000, 50000, PriceTier::standard},  // exactly the threshold
        {"gemini-2.5-pro", 200001, 50000, PriceTier::long_},
        {"gemini-2.5-pro", 10000, 210000, PriceTier::long_},   // input clamps to 0
        {"gemini-2.5-flash", 900000, 0, PriceTier::standard},  // no long-context price
        {"unpriced-model", 900000, 0, PriceTier::standard},
    };
    for (const auto& c : cases) {
        const SessionRecord record =
            parsedMessages({model({{"model", c.model},
                                   {"id", "m"},
                                   {"tokens", {{"input", c.input}, {"cached", c.cached}}}})});
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.input));
        ASSERT_EQ(record.recentMessages.size(), 1u);
        EXPECT_EQ(record.recentMessages.front().tier, c.tier);
    }
}

TEST_F(GeminiChat, DayFallsBackToTheLastActivity) {
    const SessionRecord record =
        parsed(json{{"lastUpdated", "2026-03-02T16:00:00Z"},
                    {"messages", json::array({model({{"id", "m"}, {"tokens", {{"input", 10}}}})})}}
                   .dump());
    // 16:00 UTC on 2 March is 01:00 on 3 March in Tokyo, so the key carries the later day.
    EXPECT_EQ(record.ledger.buckets.count("gemini|2026-03-03|standard"), 1u);
}

TEST_F(GeminiChat, DayOfTheClockWithoutAnyTimestamp) {
    const ManualClock clock(at("2026-05-01T16:00:00Z"));
    // The clock is passed by address, so it has to live at least as long as the parser.
    GeminiLogParser parser(testPricing(), &clock);
    SessionRecord record = freshRecord();
    const simdjson::padded_string chat(
        json{{"messages", json::array({model({{"tokens", {{"input", 10}}}})})}}.dump());
    parser.parseChat(chat, record, nullptr);
    // With no time in the message or the chat, the day comes from the clock: 16:00 UTC on 1 May is
    // already 2 May in Tokyo.
    EXPECT_EQ(record.ledger.buckets.count("gemini|2026-05-02|standard"), 1u);
}

TEST_F(GeminiChat, AssistantText) {
    // Text parts are joined with a line break and parts without text are skipped. Messages that
    // hold no text leave the earlier answer in place.
    const SessionRecord record = parsedMessages({
        model({{"content", {{{"text", "first"}}, {{"thought", true}}, {{"text", "second"}}}}}),
        model({{"content", " \n "}}),  // blank: the earlier text stays
        model({{"content", json::array({{{"inlineData", "x"}}})}}),
    });
    EXPECT_EQ(record.lastAssistantText, "first\nsecond");

    const SessionRecord longText = parsedMessages({model({{"content", std::string(1300, 'x')}})});
    // The limit is 1200 characters with the ellipsis included, so 1199 of the 1300 remain.
    EXPECT_EQ(longText.lastAssistantText, std::string(1199, 'x') + "…");
}

// --- Tool calls and the phase -------------------------------------------------------------------

TEST_F(GeminiChat, PhaseFromToolStatuses) {
    struct Case {
        std::vector<const char*> statuses;
        ActivityPhase phase;
    };
    // An awaited approval outranks a running call, even one listed before it. A single unfinished
    // call outweighs finished ones, and a status that the parser does not know counts as finished.
    const std::vector<Case> cases = {
        {{"executing", "awaiting_approval"}, ActivityPhase::askingUser},
        {{"scheduled"}, ActivityPhase::toolRunning},
        {{"validating", "success"}, ActivityPhase::toolRunning},
        {{"success", "error", "cancelled"}, ActivityPhase::turnEnded},
        {{"something new"}, ActivityPhase::turnEnded},
        {{}, ActivityPhase::turnEnded},
    };
    for (const auto& c : cases) {
        json calls = json::array();
        for (const char* status : c.statuses) {
            // Without ids none of these calls can be taken for a repeat of another, so each status
            // counts.
            calls.push_back(toolCall("run_shell_command", nullptr, status));
        }
        const SessionRecord record =
            parsedMessages({model({{"toolCalls", calls}, {"timestamp", "2026-03-02T10:00:00Z"}})});
        EXPECT_EQ(record.phase, c.phase) << calls.dump();
        EXPECT_EQ(record.phaseSince, at("2026-03-02T10:00:00Z"));
        // The list of pending tools stays empty even while a call runs; for these chats the phase
        // alone carries that state.
        EXPECT_TRUE(record.pendingTools.empty());
    }
}

TEST_F(GeminiChat, ToolCallsThatAreNotObjectsOrLackAStatus) {
    const SessionRecord record = parsedMessages(
        {model({{"toolCalls",
                 {"read_file", {{"id", "a"}, {"status", 1}}, {{"id", "b"}, {"name", ""}}}}})});
    // The bare string is skipped. The two objects have a missing and an empty name and are both
    // counted as "tool". A status that is a number does not make a call unfinished, so the turn
    // has ended.
    EXPECT_EQ(record.toolCounts, (ToolCounts{{"tool", 2}}));
    EXPECT_EQ(record.phase, ActivityPhase::turnEnded);
}

TEST_F(GeminiChat, RepeatedCallCountsOnceButItsStatusCounts) {
    const json args = {{"file_path", "/p/a.txt"}};
    const SessionRecord record = parsedMessages({
        model({{"toolCalls", {toolCall("replace", "c1", "executing", args)}}}),
        model({{"toolCalls", {toolCall("replace", "c1", "awaiting_approval", args)}}}),
    });
    // The id is remembered across messages: the tool count and the file edit come from the first
    // report only, while the phase follows the newer status.
    EXPECT_EQ(record.toolCounts, (ToolCounts{{"replace", 1}}));
    EXPECT_EQ(record.filesChanged,
              (std::vector<FileChange>{{"/p/a.txt", FileChange::Kind::edited, 1}}));
    EXPECT_EQ(record.phase, ActivityPhase::askingUser);
}

// A finished quick call logged again with an old status must not ask for approval again.
TEST_F(GeminiChat, CallLoggedAgainAfterItWasOverStaysOver) {
    // c1 is over in the first message, so its later approval request is ignored and the second
    // message is merely running c2. The third message finishes c2, and its old status in the
    // fourth is ignored in the same way.
    const SessionRecord record = parsedMessages({
        model({{"toolCalls", {toolCall("write_file", "c1", "success")}}}),
        model({{"toolCalls",
                {toolCall("write_file", "c1", "awaiting_approval"),
                 toolCall("read_file", "c2", "executing")}},
               {"timestamp", "2026-03-02T10:00:00Z"}}),
        model({{"toolCalls", {toolCall("read_file", "c2", "success")}}}),
        model({{"toolCalls",
                {toolCall("read_file", "c2", "executing"),
                 toolCall("run_shell_command", nullptr, "success")}},
               {"timestamp", "2026-03-02T10:00:05Z"}}),
    });
    EXPECT_EQ(record.phase, ActivityPhase::turnEnded);
    // Five minutes later the session simply waits. Had the stale approval counted, the status
    // would carry a detail text.
    EXPECT_EQ(StatusEngine::derive(record, Liveness::alive, at("2026-03-02T10:05:00Z"), kPolicy),
              DerivedStatus(SessionStatus::waiting, std::nullopt));

    // The same start without the end of c2: the stale status of c1 is ignored, but the call that
    // really runs still sets the phase.
    const SessionRecord second = parsedMessages({
        model({{"toolCalls", {toolCall("write_file", "c1", "success")}}}),
        model({{"toolCalls",
                {toolCall("write_file", "c1", "awaiting_approval"),
                 toolCall("read_file", "c2", "executing")}}}),
    });
    EXPECT_EQ(second.phase, ActivityPhase::toolRunning);
}

TEST_F(GeminiChat, FileChangesOfEditTools) {
    struct Case {
        json call;
        std::vector<FileChange> files;
    };
    // write_file counts as creating a file, the other edit tools as editing one. file_path wins
    // over absolute_path, and a file_path that is not a string is passed over for path. A call
    // with no usable path, or with arguments that are not an object, still runs but changes no
    // file.
    const std::vector<Case> cases = {
        {toolCall("write_file", "1", "success", {{"file_path", "/p/new.txt"}}),
         {{"/p/new.txt", FileChange::Kind::created, 1}}},
        {toolCall("replace", "2", "success", {{"absolute_path", "/p/a.txt"}}),
         {{"/p/a.txt", FileChange::Kind::edited, 1}}},
        {toolCall("edit", "3", "success", {{"path", "/p/b.txt"}}),
         {{"/p/b.txt", FileChange::Kind::edited, 1}}},
        {toolCall("edit_file", "4", "success",
                  {{"file_path", "/p/first.txt"}, {"absolute_path", "/p/second.txt"}}),
         {{"/p/first.txt", FileChange::Kind::edited, 1}}},
        {toolCall("edit_file", "5", "success", {{"file_path", 4}, {"path", "/p/c.txt"}}),
         {{"/p/c.txt", FileChange::Kind::edited, 1}}},
        {toolCall("read_file", "6", "success", {{"absolute_path", "/p/a.txt"}}), {}},
        {toolCall("write_file", "7", "success", {{"content", "no path"}}), {}},
        {{{"name", "write_file"}, {"args", "/p/a.txt"}}, {}},
    };
    for (const auto& c : cases) {
        const SessionRecord record = parsedMessages({model({{"toolCalls", {c.call}}})});
        EXPECT_EQ(record.filesChanged, c.files) << c.call.dump();
    }

    // Calls without an id are never the same call: each counts and edits again.
    const json unnamed = {{"name", "replace"}, {"args", {{"file_path", "/p/a.txt"}}}};
    const SessionRecord twice = parsedMessages({model({{"toolCalls", {unnamed, unnamed}}})});
    EXPECT_EQ(twice.filesChanged,
              (std::vector<FileChange>{{"/p/a.txt", FileChange::Kind::edited, 2}}));
}

// --- User and error messages --------------------------------------------------------------------

TEST_F(GeminiChat, UserPartsAreJoinedBeforeCleaning) {
    // The injected block opens in the first part and closes in the third. Cleaned one by one, the
    // parts would let "still hidden" through, so they have to be joined first.
    const SessionRecord record = parsedMessages({{{"type", "user"},
                                                  {"content",
                                                   {{{"text", "fix <system-reminder>hidden"}},
                                                    {{"text", "still hidden"}},
                                                    {{"text", "</system-reminder> the build"}}}}}});
    EXPECT_EQ(record.firstPrompt, "fix the build");
    EXPECT_EQ(record.turnCount, 1);
}

// A message that cleans to nothing starts the model's turn but counts no prompt.
TEST_F(GeminiChat, UserMessageThatCleansToNothing) {
    for (const json& content :
         {json("<system-reminder>context</system-reminder>"), json(" \n\t"), json(""),
          json::array({{{"text", ""}}}), json::array({{{"inlineData", "x"}}})}) {
        // The error comes first so that the test can see it cleared: even a user message that
        // counts no prompt ends the error state.
        const SessionRecord record = parsedMessages({
            {{"type", "error"}, {"content", "quota"}},
            {{"type", "user"}, {"content", content}, {"timestamp", "2026-03-02T10:00:00Z"}},
        });
        SCOPED_TRACE(content.dump());
        EXPECT_EQ(record.turnCount, 0);
        EXPECT_EQ(record.firstPrompt, std::nullopt);
        EXPECT_EQ(record.lastPrompt, std::nullopt);
        EXPECT_EQ(record.lastErrorText, std::nullopt);
        EXPECT_EQ(record.phase, ActivityPhase::awaitingModel);
        EXPECT_EQ(record.turnStartedAt, at("2026-03-02T10:00:00Z"));
    }
}

TEST_F(GeminiChat, PromptsAreCutAndTheFirstOneStays) {
    const SessionRecord record = parsedMessages({
        {{"type", "user"}, {"content", std::string(700, 'a')}},
        {{"type", "user"}, {"content", "second"}},
    });
    // The limit for prompts is 600 characters including the ellipsis. Later prompts replace only
    // lastPrompt.
    EXPECT_EQ(record.firstPrompt, std::string(599, 'a') + "…");
    EXPECT_EQ(record.lastPrompt, "second");
    EXPECT_EQ(record.turnCount, 2);
}

// A blank error message would read as an empty detail: the default text stands in.
TEST_F(GeminiChat, ErrorTexts) {
    struct Case {
        json content;
        std::string expected;
    };
    // The last row shows the limit of 300 characters, again with the ellipsis inside it.
    const std::vector<Case> cases = {
        {nullptr, "Gemini reported an error."},
        {"", "Gemini reported an error."},
        {"  \n ", "Gemini reported an error."},
        {json::array({{{"text", " "}}}), "Gemini reported an error."},
        {"[API Error: quota exceeded]", "[API Error: quota exceeded]"},
        {std::string(400, 'e'), std::string(299, 'e') + "…"},
    };
    for (const auto& c : cases) {
        json error = {{"type", "error"}, {"timestamp", "2026-03-02T10:00:00Z"}};
        // The null row means a message without any content member, so the member is left out and
        // not written as null.
        if (!c.content.is_null()) error["content"] = c.content;
        const SessionRecord record = parsedMessages({error});
        EXPECT_EQ(record.lastErrorText, c.expected) << c.content.dump();
        EXPECT_EQ(record.phase, ActivityPhase::apiError);
        EXPECT_EQ(record.phaseSince, at("2026-03-02T10:00:00Z"));
        // The status shows the same text as its detail, which is why a blank one must not get
        // through.
        EXPECT_EQ(StatusEngine::derive(record, Liveness::alive, at("2026-03-02T10:00:01Z"), kPolicy)
                      .detail,
                  c.expected);
    }
}

// --- Prompt history -----------------------------------------------------------------------------

using HistoryEntry = GeminiLogParser::HistoryEntry;

std::optional<HistoryEntry> entryOf(const std::string& line) {
    // The buffer ends with this call, so the entry that is returned must own its strings.
    const simdjson::padded_string padded(line);
    return GeminiLogParser::historyEntry(padded);
}

TEST(GeminiHistory, EntriesFromLines) {
    struct Case {
        const char* line;
        std::optional<HistoryEntry> expected;
    };
    // Each field has two names, and the first usable one wins: conversationId before sessionId,
    // display before prompt, workspace before cwd. An empty id or a value of the wrong type gives
    // way to the second name. Without any id there is no entry, while a missing prompt, time or
    // folder is allowed. The line that lacks only its closing brace is refused although its id
    // could be read.
    const std::vector<Case> cases = {
        {R"({"display":"hi","timestamp":1772463000000,"workspace":"/w","conversationId":"c1"})",
         HistoryEntry{"c1", "hi", Date(1772463000), "/w"}},
        {R"({"prompt":"p","cwd":"/c","sessionId":"s1","timestamp":"2026-03-02T14:50:00Z"})",
         HistoryEntry{"s1", "p", Date(1772463000), "/c"}},
        {R"({"conversationId":"c1","sessionId":"s1"})", HistoryEntry{"c1", "", {}, {}}},
        {R"({"conversationId":"","sessionId":"s1"})", HistoryEntry{"s1", "", {}, {}}},
        {R"({"conversationId":5,"display":3,"prompt":"p","workspace":[],"cwd":"/c"})",
         std::nullopt},
        {R"({"sessionId":"s1","display":3,"prompt":"p","workspace":[],"cwd":"/c"})",
         HistoryEntry{"s1", "p", {}, "/c"}},
        {R"({"display":"no id"})", std::nullopt},
        {R"({"conversationId":""})", std::nullopt},
        {R"(["conversationId","c1"])", std::nullopt},
        {"not json", std::nullopt},
        {R"({"conversationId":"c1")", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(entryOf(c.line), c.expected) << c.line;

    // One entry reused through the lines, as the monitor reads a history: every field is
    // the line's own, whatever the line before held.
    HistoryEntry reused{"an earlier conversation", "an earlier prompt", Date(5), "/earlier"};
    for (const auto& c : cases) {
        const simdjson::padded_string padded(std::string(c.line));
        const bool read = GeminiLogParser::readHistoryEntry(padded, reused);
        EXPECT_EQ(read, c.expected.has_value()) << c.line;
        // After a line that was refused, the content of the reused entry is not relied on.
        if (read && c.expected) {
            EXPECT_EQ(reused, *c.expected) << c.line;
        }
    }
}

TEST(GeminiHistory, ApplyingEntries) {
    SessionRecord record("gemini:c1", AgentKind::gemini, "c1", "/h/history.jsonl");
    GeminiLogParser::apply({"c1", "first   prompt", Date(100), "/w/one"}, record);
    // A prompt history never says when an answer is finished, so the record must say that it has
    // no completion signals.
    EXPECT_FALSE(record.hasCompletionSignals);
    EXPECT_EQ(record.turnCount, 1);
    EXPECT_EQ(record.firstPrompt, "first prompt");
    EXPECT_EQ(record.launchCwd, "/w/one");
    EXPECT_EQ(record.cwd, "/w/one");
    EXPECT_EQ(record.phase, ActivityPhase::awaitingModel);
    EXPECT_EQ(record.phaseSince, Date(100));
    EXPECT_EQ(record.turnStartedAt, Date(100));

    // No timestamp, an empty workspace and a prompt of injected text only.
    GeminiLogParser::apply({"c1", "<system-reminder>x</system-reminder>", {}, ""}, record);
    EXPECT_EQ(record.turnCount, 1);
    EXPECT_EQ(record.lastPrompt, "first prompt");
    EXPECT_EQ(record.cwd, "/w/one");
    EXPECT_EQ(record.turnStartedAt, Date(100));

    // This entry is dated before the first one. The start moves back to 50 and the last activity
    // stays at 100, but the turn starts at 50, because it follows the entry applied last and not
    // the latest date. The launch folder stays with the first entry while the current one moves
    // on.
    GeminiLogParser::apply({"c1", "second", Date(50), "/w/two"}, record);
    EXPECT_EQ(record.turnCount, 2);
    EXPECT_EQ(record.firstPrompt, "first prompt");
    EXPECT_EQ(record.lastPrompt, "second");
    EXPECT_EQ(record.launchCwd, "/w/one");
    EXPECT_EQ(record.cwd, "/w/two");
    EXPECT_EQ(record.startedAt, Date(50));
    EXPECT_EQ(record.lastActivityAt, Date(100));
    EXPECT_EQ(record.turnStartedAt, Date(50));
}

// The history file read as the monitor reads it: line by line, one record per conversation.
TEST(GeminiHistory, FixtureReadIncrementally) {
    std::map<std::string, SessionRecord> records;
    int skipped = 0;
    const std::string path = kFixtures + "history.jsonl";
    const auto outcome = IncrementalFileReader::readNewLines(
        path, std::nullopt, IncrementalFileReader::defaultChunkSize,
        [&](simdjson::padded_string_view line) {
            const auto entry = GeminiLogParser::historyEntry(line);
            if (!entry) {
                ++skipped;
                return;
            }
            const std::string id = "gemini:" + entry->conversationID;
            auto found = records.find(id);
            // A record is made only for the first entry of a conversation. Later entries have to
            // reach that same record, or the turns would not add up.
            if (found == records.end()) {
                found = records
                            .emplace(id, SessionRecord(id, AgentKind::gemini, entry->conversationID,
                                                       path))
                            .first;
            }
            GeminiLogParser::apply(*entry, found->second);
        });
    // The outcome is a variant, and only Result means that the lines were read. The test stops
    // here otherwise, since the lookups below would throw.
    ASSERT_TRUE(std::holds_alternative<IncrementalFileReader::Result>(outcome));
    EXPECT_EQ(skipped, 3);  // no conversation, not JSON, not an object; the cut line is unread
    ASSERT_EQ(records.size(), 2u);

    const SessionRecord& shop = records.at("gemini:c-7a1");
    EXPECT_EQ(shop.turnCount, 2);
    EXPECT_EQ(shop.firstPrompt, "refactor the cart reducer");
    EXPECT_EQ(shop.lastPrompt, "now fix it");
    EXPECT_EQ(shop.launchCwd, "/home/dev/shop");
    EXPECT_EQ(shop.cwd, "/home/dev/shop/web");
    EXPECT_EQ(shop.startedAt, Date(1772463000));
    EXPECT_EQ(shop.lastActivityAt, Date(1772463300));

    const SessionRecord& api = records.at("gemini:s-33b");
    EXPECT_EQ(api.lastPrompt, "explain the build failure");
    EXPECT_EQ(api.cwd, "/home/dev/api");
    EXPECT_EQ(api.turnStartedAt, at("2026-03-02T14:52:00Z"));

    // Prompts only: working for a while after the last prompt, then waiting.
    const Date last = *shop.lastActivityAt;
    EXPECT_EQ(StatusEngine::derive(shop, Liveness::alive, last.addingSeconds(119), kPolicy),
              DerivedStatus(SessionStatus::working, "Working"));
    EXPECT_EQ(StatusEngine::derive(shop, Liveness::alive, last.addingSeconds(120), kPolicy),
              DerivedStatus(SessionStatus::waiting, std::nullopt));
}

}  // namespace
