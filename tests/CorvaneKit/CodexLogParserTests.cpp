/*
 * Feeds Codex session logs, one JSON object per line, to CodexLogParser and checks the
 * SessionRecord that consume() builds up. Some tests replay whole fixture files through
 * IncrementalFileReader and keep a copy of the record after each line, others feed short
 * hand-written lines to one parser, and the last group covers logs that repeat a parent session's
 * history. The record carries the state from line to line, so the order of the lines matters and a
 * test that wants a clean start assigns a new record. Expected statuses come from StatusEngine,
 * and expected usage is compared bucket by bucket, keyed by model, day and price tier.
 */
#include <gtest/gtest.h>

#include <simdjson.h>

#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "CorvaneKit/Logs/IncrementalFileReader.h"
#include "CorvaneKit/Logs/LogTime.h"
#include "CorvaneKit/Parsers/CodexLogParser.h"
#include "CorvaneKit/Status/StatusEngine.h"
#include "tests/TestSupport/ManualClock.h"

using namespace corvane;

namespace {

using Phase = ActivityPhase;

// CORVANE_FIXTURES_DIR has to be defined by the build. This string must stay above the paths made
// from it, because strings at namespace scope in one source file are initialised in the order they
// are defined.
const std::string fixtures = std::string(CORVANE_FIXTURES_DIR) + "/codex/";
const std::string sessionLog = fixtures + "rollout-2026-03-14T12-00-00-0199e1c2.jsonl";
const std::string subagentLog = fixtures + "rollout-2026-03-14T12-01-00-0199e1c3.jsonl";

// 2026-03-14T12:00:00Z, the start of the fixture session.
constexpr double t0 = 1'773'489'600.0;

constexpr StatusPolicy policy = StatusPolicy::standard();

// Holds a price row for gpt-6-sol only, with the long-context limit at 272'000. The tests stay
// clear of that limit on both sides: a request with 300'000 input tokens is expected in the long_
// tier, the small ones in the standard tier. The gpt-6-luna and gpt-6 usage in later tests has no
// row here and is still expected in a standard bucket.
PricingTable testPricing() {
    ModelPrice row;
    row.id = "gpt-6-sol";
    row.input = 2;
    row.output = 12;
    row.cacheRead = 0.2;
    row.longContext = LongContextPrice{272'000, 4, 18, 0, 0, 0.4};
    PricingTable table;
    table.models.push_back(row);
    return table;
}

// The identity is the same on every call, so two records built separately can be compared through
// encode() without differing in key, session or path.
SessionRecord freshRecord() {
    return SessionRecord(SessionRecord::recordKey(AgentKind::codex, "s"), AgentKind::codex, "s",
                         "/logs/sessions/rollout-s.jsonl");
}

// The fourth and seventh TokenUsage arguments are fixed at 0, as no expectation here gives them
// another value. The order is input, output, cache write, cache read, reasoning, so counts(400, 7,
// 0, 600, 0) means 400 uncached and 600 cached input tokens with 7 output tokens.
TokenUsage counts(std::int64_t input, std::int64_t output, std::int64_t cacheWrite5m,
                  std::int64_t cacheRead, std::int64_t reasoning) {
    return TokenUsage(input, output, cacheWrite5m, 0, cacheRead, reasoning, 0);
}

// A time on the fixture day, read the way the parser reads it: at("12:00:05.340").
Date at(std::string_view time) { return *LogTime::parse("2026-03-14T" + std::string(time) + "Z"); }

// Expected days come from LogTime::dayKey instead of literals, so the tests do not depend on how a
// day key is spelt.
std::string day(double seconds) { return LogTime::dayKey(Date(seconds)); }

// The tier is part of the key, so one model used on one day can own two buckets, one standard and
// one long_.
std::string bucket(std::string_view model, double seconds, PriceTier tier = PriceTier::standard) {
    return UsageLedger::key(model, day(seconds), tier);
}

// Drives a parser line by line, each line in its own padded buffer as the reader hands it out.
class CodexParserTest : public ::testing::Test {
protected:
    // Three days after the fixture session, so usage booked by the clock's day cannot land in the
    // same bucket as usage booked by a time near t0. It is declared before the parser because the
    // parser is constructed with its address.
    ManualClock clock{Date(t0 + 86'400 * 3)};
    CodexLogParser parser{testPricing(), &clock};
    // Tests that loop over cases assign freshRecord() here while the parser stays the same, so
    // nothing from an earlier case may leak through the parser into the next record.
    SessionRecord record = freshRecord();

    // Returns what consume() says: true for an accepted line, false for one left aside. The padded
    // copy is destroyed on return, so any text the record keeps must be its own copy and not a
    // view into the line.
    bool feed(std::string_view line) {
        const simdjson::padded_string padded(line);
        return parser.consume(padded, record);
    }

    // For lines that must be accepted. It uses EXPECT, so one refused line is reported with its
    // text and the remaining lines are still fed.
    void feedAll(std::initializer_list<std::string_view> lines) {
        for (const auto line : lines) EXPECT_TRUE(feed(line)) << line;
    }
};

// Every line of a log as the monitor reads it, with the record after each line.
struct Replay {
    // Index i here and in after belongs to the same delivered line, since both are appended once
    // per callback.
    std::vector<bool> consumed;
    std::vector<SessionRecord> after;
    SessionRecord record = freshRecord();
};

// The lines reach the parser through the real reader, so the reader's splitting into lines is
// exercised too. The outcome is checked with EXPECT because ASSERT macros return without a value
// and cannot be used in a function that returns a Replay.
Replay replay(const std::string& path) {
    const ManualClock clock;
    CodexLogParser parser(testPricing(), &clock);
    Replay run;
    const auto outcome = IncrementalFileReader::readNewLines(
        path, std::nullopt, IncrementalFileReader::defaultChunkSize,
        [&](simdjson::padded_string_view line) {
            run.consumed.push_back(parser.consume(line, run.record));
            // Pushes a full copy, so later lines do not alter the earlier snapshots that tests
            // look up by index.
            run.after.push_back(run.record);
        });
    EXPECT_TRUE(std::holds_alternative<IncrementalFileReader::Result>(outcome));
    return run;
}

// The process counts as alive and the policy is the standard one, which leaves the record and the
// moment of asking as the only inputs that vary.
DerivedStatus statusAt(const SessionRecord& record, double seconds) {
    return StatusEngine::derive(record, Liveness::alive, Date(seconds), policy);
}

}  // namespace

// One row per delivered line, in file order. The zero-based row numbers are also the indexes used
// on run.after below and in StatusOverTheSession, so a line added to or removed from the fixture
// shifts both.
TEST(CodexLogParserFixture, PhaseAndResultAfterEveryLine) {
    struct Step {
        bool consumed;
        Phase phase;
        // Calls still waiting for their output. This can differ from what the phase suggests:
        // exec_command_end already moves the phase to awaitingModel while the shell call stays
        // pending, and only the output line brings the count to 0.
        std::size_t pending;
    };
    const Step steps[] = {
        {true, Phase::unknown, 0},         // session_meta
        {true, Phase::unknown, 0},         // user message item (environment context)
        {true, Phase::unknown, 0},         // turn_context
        {true, Phase::awaitingModel, 0},   // task_started
        {true, Phase::awaitingModel, 0},   // user message item
        {true, Phase::awaitingModel, 0},   // user_message event
        {true, Phase::awaitingModel, 0},   // reasoning item
        {true, Phase::awaitingModel, 0},   // agent_reasoning event
        {true, Phase::toolRunning, 1},     // shell call
        {true, Phase::toolRunning, 1},     // exec_command_begin
        {true, Phase::awaitingModel, 1},   // exec_command_end
        {true, Phase::awaitingModel, 0},   // shell output
        {true, Phase::awaitingModel, 0},   // token_count
        {true, Phase::awaitingModel, 0},   // the same token_count again
        {true, Phase::awaitingModel, 0},   // token_count without info
        {false, Phase::awaitingModel, 0},  // malformed line
        {true, Phase::toolRunning, 1},     // apply_patch call
        {true, Phase::toolRunning, 1},     // patch_apply_begin
        {true, Phase::awaitingModel, 1},   // patch_apply_end
        {true, Phase::awaitingModel, 0},   // apply_patch output
        {true, Phase::awaitingModel, 0},   // the apply_patch call logged again
        {true, Phase::awaitingModel, 0},   // token_count
        {true, Phase::awaitingModel, 0},   // agent_message
        {true, Phase::awaitingModel, 0},   // assistant message item
        {true, Phase::turnEnded, 0},       // task_complete
        {false, Phase::turnEnded, 0},      // compacted: not an accepted type
        {true, Phase::awaitingModel, 0},   // task_started
        {true, Phase::awaitingModel, 0},   // user_message
        {true, Phase::askingUser, 1},      // request_user_input call
        {true, Phase::awaitingModel, 0},   // its output
        {true, Phase::awaitingModel, 0},   // long-context token_count
        {true, Phase::awaitingModel, 0},   // stream_error
        {true, Phase::apiError, 0},        // error with a blank message
    };
    const auto run = replay(sessionLog);
    // The truncated last line is never delivered.
    ASSERT_EQ(run.after.size(), std::size(steps));
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(run.consumed[i], steps[i].consumed) << "line " << i;
        EXPECT_EQ(run.after[i].phase, steps[i].phase) << "line " << i;
        EXPECT_EQ(run.after[i].pendingTools.size(), steps[i].pending) << "line " << i;
    }
    // Row 8 is the shell call. The phase and the pending entry both start at the call's own
    // timestamp, not at the time the log was read.
    EXPECT_EQ(run.after[8].phaseSince, at("12:00:05.340"));
    EXPECT_EQ(run.after[8].pendingTools[0],
              (PendingTool{"call_shell_1", "shell", at("12:00:05.340")}));
    EXPECT_EQ(run.after[29].phaseSince, at("12:05:40.340"));
    // stream_error stores its text but leaves the phase at awaitingModel, as row 31 shows, so a
    // retry does not make the session look failed.
    EXPECT_EQ(run.after[31].lastErrorText, "Reconnecting... 1/5");
}

TEST(CodexLogParserFixture, FinalRecord) {
    // Binding a const reference to a member of the returned temporary keeps the whole Replay alive
    // until the end of the test.
    const auto& r = replay(sessionLog).record;
    EXPECT_EQ(r.cwd, "/home/dev/widget");
    EXPECT_EQ(r.launchCwd, "/home/dev/widget");
    EXPECT_EQ(r.gitBranch, "fix/day-rollover");
    EXPECT_EQ(r.startedAt, Date(t0));
    EXPECT_EQ(r.lastActivityAt, at("12:05:55.120"));
    // The start of the second turn: the later task_started replaces the time of the first one,
    // while startedAt above keeps the start of the session.
    EXPECT_EQ(r.turnStartedAt, at("12:05:00.120"));
    EXPECT_EQ(r.currentModel, "gpt-6-sol");
    // Two user_message events make two turns. The user message items in the same log, one of them
    // the environment context, add nothing; otherwise a prompt logged both ways would count twice.
    EXPECT_EQ(r.turnCount, 2);
    EXPECT_EQ(r.firstPrompt, "Fix the flaky day rollover test");
    EXPECT_EQ(r.lastPrompt, "Now run the whole suite");
    EXPECT_EQ(r.lastAssistantText, "Fixed the off-by-one in the day rollover.");
    // The final error event has a blank message, so the fixed text replaces the reconnect message
    // that stream_error had stored one line earlier.
    EXPECT_EQ(r.lastErrorText, "Codex reported an error.");
    // apply_patch counts once although its call is logged twice in the fixture.
    EXPECT_EQ(r.toolCounts,
              (ToolCounts{{"apply_patch", 1}, {"request_user_input", 1}, {"shell", 1}}));
    EXPECT_EQ(r.filesChanged, (std::vector<FileChange>{
                                  {"src/date.c", FileChange::Kind::edited, 1},
                                  {"tests/date_rollover_test.c", FileChange::Kind::created, 1},
                              }));
    EXPECT_FALSE(r.isSubagent);
    EXPECT_FALSE(r.customTitle.has_value());
    // token_count events feed the fallback ledger. The main ledger is filled from
    // token_usage_record lines, as UsageRecords shows, and this session has none.
    EXPECT_TRUE(r.ledger.isEmpty());
}

TEST(CodexLogParserFixture, TokenCountsAreBookedOncePerAdvanceOfTheTotal) {
    const auto& r = replay(sessionLog).record;
    // Two standard-tier events (the repeated one adds nothing) and one long-context request.
    const std::map<std::string, TokenUsage, std::less<>> expected{
        {bucket("gpt-6-sol", t0), counts(10'000, 1'500, 0, 20'000, 500)},
        {bucket("gpt-6-sol", t0, PriceTier::long_), counts(300'000, 1'000, 0, 0, 200)},
    };
    // The parts add up to the running total checked below: 10'000 + 300'000 input gives 310'000,
    // 1'500 + 1'000 output gives 2'500, and 500 + 200 reasoning gives 700. Had the repeated event
    // been booked, the first bucket would be too large.
    EXPECT_EQ(r.fallbackLedger.buckets, expected);
    // Compares addresses, so it proves that effectiveLedger() hands out the fallback ledger itself
    // while the main ledger is empty, not an equal copy.
    EXPECT_EQ(&r.effectiveLedger(), &r.fallbackLedger);
    EXPECT_EQ(r.lastCumulativeUsage, counts(310'000, 2'500, 0, 20'000, 700));
}

TEST(CodexLogParserFixture, StatusOverTheSession) {
    const auto run = replay(sessionLog);
    const auto& shellRunning = statusAt(run.after[8], t0 + 15);
    // Just under ten seconds after the call at 12:00:05.340, a pending shell call still reads as
    // running.
    EXPECT_EQ(shellRunning.status, SessionStatus::working);
    EXPECT_EQ(shellRunning.detail, "Running " + StatusEngine::displayName("shell"));

    // The apply_patch call logged again after its output must not wait for an approval.
    const auto afterRepeat = statusAt(run.after[20], t0 + 11.34 + 60);
    // Row 20 has no pending call and is in awaitingModel, so a minute of silence still reads as
    // working. A call put back into pendingTools would be the thing that turns this into waiting.
    EXPECT_EQ(afterRepeat.status, SessionStatus::working);

    // A finished turn means the session waits for the user, as does an open question at row 28,
    // but only the question brings the detail text checked next.
    EXPECT_EQ(statusAt(run.after[24], t0 + 20).status, SessionStatus::waiting);
    EXPECT_EQ(statusAt(run.after[28], t0 + 303),
              DerivedStatus(SessionStatus::waiting, "Asked you a question"));
    // The detail shown to the user is the record's lastErrorText, here the fixed text for a blank
    // message.
    EXPECT_EQ(
        statusAt(run.after[32], t0 + 360),
        DerivedStatus(SessionStatus::errored, "Codex reported an error.", FinishReason::error));
}

// A sub-agent's log carries its parent's id and its own nickname in the metadata. The nickname
// becomes customTitle, which displayTitle() then returns.
TEST(CodexLogParserFixture, SubagentLog) {
    const auto& r = replay(subagentLog).record;
    EXPECT_TRUE(r.isSubagent);
    EXPECT_EQ(r.parentSessionId, "0199e1c2-7a31-7c40-9f1e-5b2d8c4a1e07");
    EXPECT_EQ(r.customTitle, "Reviewer");
    EXPECT_EQ(r.displayTitle(), "Reviewer");
    EXPECT_EQ(r.phase, Phase::turnEnded);
    EXPECT_EQ(r.lastAssistantText, "Leap years are handled; no further issues.");
    EXPECT_EQ(r.fallbackLedger.buckets,
              (std::map<std::string, TokenUsage, std::less<>>{
                  {bucket("gpt-6-luna", t0 + 60), counts(4'000, 400, 0, 1'000, 100)}}));
}

// Covers the ways a line can be refused: no JSON, an unlisted, missing or non-string top-level
// type, a top level that is not an object, an unclosed object, and text after the object. Many of
// the lines hold a task_started payload, which would move the phase to awaitingModel if the line
// were applied by mistake.
TEST_F(CodexParserTest, LinesLeftAside) {
    const std::string_view lines[] = {
        "",
        "not json",
        R"({"type":"compacted","payload":{}})",
        R"({"type":"ghost_snapshot","payload":{"type":"task_started"}})",
        R"({"payload":{"type":"task_started"}})",
        R"({"type":7,"payload":{"type":"task_started"}})",
        R"([{"type":"event_msg"}])",
        R"({"type":"event_msg","payload":{"type":"task_started"})",
        R"({"type":"event_msg","payload":{"type":"task_started"}} trailing)",
    };
    for (const auto line : lines) EXPECT_FALSE(feed(line)) << line;
    EXPECT_EQ(record.phase, Phase::unknown);
    EXPECT_FALSE(record.lastActivityAt.has_value());
    // Accepted, though nothing in it applies.
    EXPECT_TRUE(feed(R"({"type":"event_msg","payload":{"type":"mcp_startup_update"}})"));
    // For well-formed lines the top-level type alone decides acceptance. A payload type that is a
    // number, or a payload that is a plain string, still returns true and changes nothing checked
    // here.
    EXPECT_TRUE(feed(R"({"type":"event_msg","payload":{"type":5}})"));
    EXPECT_TRUE(feed(R"({"type":"response_item","payload":"text"})"));
    EXPECT_EQ(record.phase, Phase::unknown);
}

// An exact comparison, so a newly accepted type has to be added here too. The first five are line
// types that carry a payload; the other five are items that may also stand as a line of their own.
// local_shell_call is not among them, which is why later tests feed it inside a response_item.
TEST_F(CodexParserTest, KnownTypes) {
    EXPECT_EQ(CodexLogParser::knownTypes(),
              (CodexLogParser::TypeNames{"session_meta", "turn_context", "event_msg",
                                         "response_item", "token_usage_record", "message",
                                         "function_call", "function_call_output",
                                         "custom_tool_call", "custom_tool_call_output"}));
}

// A second parser reads the wrapped form, so neither reading can be influenced by the other.
// Comparing encode() covers whatever the encoding holds, not just the fields the test thought of.
TEST_F(CodexParserTest, FlatLineReadsLikeAWrappedItem) {
    CodexLogParser other(testPricing(), &clock);
    auto wrapped = freshRecord();
    const simdjson::padded_string wrappedLine(std::string_view(
        R"({"timestamp":"2026-03-14T12:00:05Z","type":"response_item","payload":{"type":"function_call","name":"shell","call_id":"c1"}})"));
    ASSERT_TRUE(other.consume(wrappedLine, wrapped));
    ASSERT_TRUE(feed(
        R"({"timestamp":"2026-03-14T12:00:05Z","type":"function_call","name":"shell","call_id":"c1"})"));
    EXPECT_EQ(record.encode(), wrapped.encode());
    EXPECT_EQ(record.phase, Phase::toolRunning);
}

// The number 1700000000000 is taken as milliseconds and gives 1'700'000'000 seconds, while the
// string "1700000005" is taken as seconds. "1e400" is too large for a double and true is no time
// at all: both lines are accepted, but lastActivityAt stays at the last usable timestamp.
TEST_F(CodexParserTest, Timestamps) {
    feedAll({R"({"timestamp":1700000000000,"type":"event_msg","payload":{"type":"task_started"}})",
             R"({"timestamp":"1700000005","type":"event_msg","payload":{"type":"agent_message"}})",
             R"({"timestamp":"1e400","type":"event_msg","payload":{"type":"agent_message"}})",
             R"({"timestamp":true,"type":"event_msg","payload":{"type":"agent_message"}})"});
    EXPECT_EQ(record.startedAt, Date(1'700'000'000));
    EXPECT_EQ(record.turnStartedAt, Date(1'700'000'000));
    EXPECT_EQ(record.lastActivityAt, Date(1'700'000'005));
}

// The first non-empty launch folder and branch stay, the turn context sets the current folder and
// model, and empty strings leave the earlier values standing. The payload's own timestamp of
// 12:00:00 becomes startedAt, ahead of the line's 12:00:10. The last line holds only empty values
// but still moves lastActivityAt to t0 + 13.
TEST_F(CodexParserTest, SessionMetadataAndTurnContext) {
    feedAll({
        R"({"timestamp":"2026-03-14T12:00:10Z","type":"session_meta","payload":{"timestamp":"2026-03-14T12:00:00Z","cwd":"/a","git":{"branch":"main"}}})",
        R"({"timestamp":"2026-03-14T12:00:11Z","type":"session_meta","payload":{"cwd":"/b","git":{"branch":""}}})",
        R"({"timestamp":"2026-03-14T12:00:12Z","type":"turn_context","payload":{"cwd":"/c","model":"gpt-6-sol"}})",
        R"({"timestamp":"2026-03-14T12:00:13Z","type":"turn_context","payload":{"cwd":"","model":""}})",
    });
    EXPECT_EQ(record.launchCwd, "/a");
    EXPECT_EQ(record.cwd, "/c");
    EXPECT_EQ(record.gitBranch, "main");
    EXPECT_EQ(record.currentModel, "gpt-6-sol");
    EXPECT_EQ(record.startedAt, Date(t0));
    EXPECT_EQ(record.lastActivityAt, Date(t0 + 13));
    EXPECT_FALSE(record.isSubagent);
}

// The presence of the subagent key under source is enough, even with a null value. source may also
// be a plain string, which marks nothing, and an empty parent id or nickname counts as absent
// instead of being stored as empty text.
TEST_F(CodexParserTest, SubagentMarks) {
    struct Case {
        const char* meta;
        bool isSubagent;
        std::optional<std::string> parent;
        std::optional<std::string> title;
    };
    const std::string longName(100, 'n');
    const Case cases[] = {
        {R"({"parent_thread_id":"p1","agent_nickname":"Ada"})", true, "p1", "Ada"},
        {R"({"source":{"subagent":null}})", true, std::nullopt, std::nullopt},
        {R"({"source":"cli","parent_thread_id":""})", false, std::nullopt, std::nullopt},
        {R"({"source":{"cli":true},"agent_nickname":""})", false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        record = freshRecord();
        ASSERT_TRUE(feed(std::string(R"({"type":"session_meta","payload":)") + c.meta + "}"));
        EXPECT_EQ(record.isSubagent, c.isSubagent) << c.meta;
        EXPECT_EQ(record.parentSessionId, c.parent) << c.meta;
        EXPECT_EQ(record.customTitle, c.title) << c.meta;
    }

    // 100 characters are cut to 79 plus the ellipsis, 80 in all. The limit counts the ellipsis as
    // one character although it takes several bytes in UTF-8. The first nickname stays when a
    // later metadata line brings another.
    record = freshRecord();
    feed(R"({"type":"session_meta","payload":{"agent_nickname":")" + longName + R"("}})");
    feed(R"({"type":"session_meta","payload":{"agent_nickname":"Later"}})");
    EXPECT_EQ(record.customTitle, std::string(79, 'n') + "…");
}

// Without total_token_usage there is nothing to recognise a repeat by, so both identical lines are
// booked: 2 x 100 input and 2 x 10 output. As no turn_context named a model, the usage goes to
// gpt-6.
TEST_F(CodexParserTest, TokenCountWithoutAModelOrATotal) {
    const std::string_view line =
        R"({"timestamp":"2026-03-14T12:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":100,"output_tokens":10}}}})";
    feedAll({line, line});
    EXPECT_EQ(record.fallbackLedger.buckets, (std::map<std::string, TokenUsage, std::less<>>{
                                                 {bucket("gpt-6", t0), counts(200, 20, 0, 0, 0)}}));
    EXPECT_FALSE(record.lastCumulativeUsage.has_value());
}

TEST_F(CodexParserTest, TokenCountTotals) {
    // Builds a token_count line with a running total and the size of the latest request. The
    // braces at the end close last_token_usage, info, payload and the line.
    const auto event = [](int total, int last) {
        return R"({"timestamp":"2026-03-14T12:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":)" +
               std::to_string(total) + R"(},"last_token_usage":{"input_tokens":)" +
               std::to_string(last) + "}}}}";
    };
    feed(R"({"type":"turn_context","payload":{"model":"gpt-6-sol"}})");
    struct Step {
        int total;
        int last;
        // The ledger's input after this step, not the amount the step added. A step adds last when
        // its total differs from the previous total, and nothing when they are equal.
        std::int64_t booked;
    };
    const Step steps[] = {
        {100, 100, 100},    // first event
        {100, 100, 100},    // repeated: the same total
        {1000, 900, 1000},  // advanced
        {1000, 900, 1000},  // repeated again
        {300, 300, 1300},   // the total went back (a restarted count): a new request all the same
        {300, 300, 1300},   // the restarted total repeated
        {600, 300, 1600},   // advancing from the restarted count
    };
    // From 1000 the total drops to 300, so booking the difference would subtract 700. Booking last
    // instead gives 1000 + 300 = 1300, and the stored total follows down to 300 so that the next
    // repeat is recognised.
    for (const auto& s : steps) {
        ASSERT_TRUE(feed(event(s.total, s.last)));
        EXPECT_EQ(record.fallbackLedger.total().input, s.booked) << s.total << "/" << s.last;
        EXPECT_EQ(record.lastCumulativeUsage, counts(s.total, 0, 0, 0, 0));
    }

    // Without last_token_usage nothing happens, the total included.
    feed(
        R"({"type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":999}}}})");
    EXPECT_EQ(record.lastCumulativeUsage, counts(600, 0, 0, 0, 0));
    EXPECT_EQ(record.fallbackLedger.total().input, 1600);
}

// An undated event takes its day from the record's lastActivityAt and, when that is unset, from
// the clock. The two days lie three days apart, so each bucket can only come from its own source.
TEST_F(CodexParserTest, TokenCountDayComesFromTheRecordOrTheClock) {
    const std::string_view undated =
        R"({"type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"output_tokens":5}}}})";
    ASSERT_TRUE(feed(undated));
    EXPECT_TRUE(
        record.fallbackLedger.buckets.contains(bucket("gpt-6", clock.now().secondsSince1970)));

    record = freshRecord();
    record.lastActivityAt = Date(t0);
    ASSERT_TRUE(feed(undated));
    EXPECT_TRUE(record.fallbackLedger.buckets.contains(bucket("gpt-6", t0)));
}

// A record's id is its response_id or else the turn id joined to the timestamp, with "turn" and
// 0.0 standing in for missing parts. A repeated id updates its entry: r1 ends with 9 output
// tokens, not 5 + 9 = 14. The total input is 10 + 20 + 40 + 300'000 = 300'070, and the last line
// adds no entry because it has no usage.
TEST_F(CodexParserTest, UsageRecords) {
    feedAll({
        R"({"timestamp":2.5,"type":"token_usage_record","payload":{"turn_id":"t","usage":{"input_tokens":10}}})",
        R"({"timestamp":2.5,"type":"token_usage_record","payload":{"turn_id":"t","usage":{"input_tokens":10}}})",
        R"({"type":"token_usage_record","payload":{"turn_id":"t","usage":{"input_tokens":20}}})",
        R"({"type":"token_usage_record","payload":{"usage":{"input_tokens":40}}})",
        R"({"timestamp":"2026-03-14T12:00:00Z","type":"token_usage_record","payload":{"response_id":"r1","model":"gpt-6-sol","usage":{"input_tokens":300000,"output_tokens":5}}})",
        R"({"timestamp":"2026-03-14T12:00:00Z","type":"token_usage_record","payload":{"response_id":"r1","model":"gpt-6-sol","usage":{"input_tokens":300000,"output_tokens":9}}})",
        R"({"type":"token_usage_record","payload":{"response_id":"r2"}})",
    });
    std::vector<std::string> ids;
    for (const auto& m : record.recentMessages) ids.push_back(m.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"t-2.5", "t-0.0", "turn-0.0", "r1"}));
    EXPECT_EQ(record.ledger.total(), counts(300'070, 9, 0, 0, 0));
    EXPECT_EQ(record.ledger.buckets.at(bucket("gpt-6-sol", t0, PriceTier::long_)),
              counts(300'000, 9, 0, 0, 0));
    // These lines fill the main ledger only, which keeps them apart from usage reported through
    // token_count.
    EXPECT_TRUE(record.fallbackLedger.isEmpty());
}

// Two requests of one turn can fall within the same second, and dropping the fraction would merge
// them under one id. Whole seconds are written with ".0", so t0 gives 1773489600.0.
TEST_F(CodexParserTest, UsageRecordIdsKeepTheTimestampsFraction) {
    feed(
        R"({"timestamp":"2026-03-14T12:00:00.25Z","type":"token_usage_record","payload":{"turn_id":"t","usage":{"input_tokens":1}}})");
    feed(
        R"({"timestamp":"2026-03-14T12:00:00Z","type":"token_usage_record","payload":{"turn_id":"t","usage":{"input_tokens":1}}})");
    ASSERT_EQ(record.recentMessages.size(), 2u);
    EXPECT_EQ(record.recentMessages[0].id, "t-1773489600.25");
    EXPECT_EQ(record.recentMessages[1].id, "t-1773489600.0");
}

// The reported input includes cached and cache-write tokens, so these are taken off: 1000 - 600 =
// 400, and 1000 - 800 - 300 stops at 0 instead of going negative. Reasoning tokens are stored
// without reducing the output. Negative counts become 0, and this must happen before the
// subtraction, as taking off the smallest 64-bit value would overflow. The value 1e300 is capped
// at the largest 64-bit integer, "7" reads as 7, true as 1 and null as 0.
TEST_F(CodexParserTest, TokenUsageFromCounts) {
    struct Case {
        const char* usage;
        TokenUsage expected;
    };
    const Case cases[] = {
        {R"({"input_tokens":1000,"cached_input_tokens":800,"cache_write_input_tokens":300,"output_tokens":50,"reasoning_output_tokens":20})",
         counts(0, 50, 300, 800, 20)},
        {R"({"input_tokens":1000,"cached_input_tokens":600,"output_tokens":"7"})",
         counts(400, 7, 0, 600, 0)},
        {R"({"input_tokens":-5,"cached_input_tokens":-100,"output_tokens":-1})", TokenUsage::zero},
        {R"({"input_tokens":9223372036854775807,"cached_input_tokens":-9223372036854775808})",
         counts(9'223'372'036'854'775'807, 0, 0, 0, 0)},
        {R"({"input_tokens":1e300,"output_tokens":true,"cached_input_tokens":null})",
         counts(9'223'372'036'854'775'807, 1, 0, 0, 0)},
        {R"({})", TokenUsage::zero},
    };
    // The parsed object refers to memory owned by this parser, so the parser must outlive its use,
    // and the next parse() makes the previous object invalid.
    simdjson::dom::parser json;
    for (const auto& c : cases) {
        simdjson::dom::object usage;
        // get() returns a simdjson error code whose zero value means success, hence ASSERT_FALSE.
        ASSERT_FALSE(json.parse(std::string_view(c.usage)).get(usage)) << c.usage;
        EXPECT_EQ(CodexLogParser::tokenUsage(usage), c.expected) << c.usage;
    }
}

TEST_F(CodexParserTest, EventsAndTheirPhases) {
    struct Case {
        const char* event;
        Phase phase;
    };
    const Case cases[] = {
        {R"({"type":"task_started"})", Phase::awaitingModel},
        {R"({"type":"task_complete"})", Phase::turnEnded},
        {R"({"type":"turn_aborted","reason":"interrupted"})", Phase::interrupted},
        {R"({"type":"error","message":"quota exceeded"})", Phase::apiError},
        {R"({"type":"exec_approval_request","call_id":"c"})", Phase::askingUser},
        {R"({"type":"apply_patch_approval_request"})", Phase::askingUser},
        {R"({"type":"request_user_input"})", Phase::askingUser},
        {R"({"type":"elicitation_request"})", Phase::askingUser},
        {R"({"type":"exec_command_begin"})", Phase::toolRunning},
        {R"({"type":"exec_command_end"})", Phase::awaitingModel},
        {R"({"type":"patch_apply_end"})", Phase::awaitingModel},
    };
    for (const auto& c : cases) {
        record = freshRecord();
        // None of the cases expects streaming, so a match shows that the event really set the
        // phase. The pending call shows that exec_command_end and patch_apply_end do not wait for
        // the list to empty before they set awaitingModel.
        record.phase = Phase::streaming;
        record.pendingTools = {{"x", "shell", std::nullopt}};
        ASSERT_TRUE(feed(
            std::string(R"({"timestamp":"2026-03-14T12:00:30Z","type":"event_msg","payload":)") +
            c.event + "}"));
        EXPECT_EQ(record.phase, c.phase) << c.event;
        EXPECT_EQ(record.phaseSince, Date(t0 + 30)) << c.event;
    }

    // These events may leave texts or usage in the record, but they must not touch the phase or
    // its start time. A user_message does not open a turn either; task_started does that.
    const char* unchanged[] = {
        R"({"type":"agent_message","message":"hi"})",
        R"({"type":"stream_error","message":"retrying"})",
        R"({"type":"token_count","info":{"last_token_usage":{"input_tokens":1}}})",
        R"({"type":"user_message","message":"go"})",
        R"({"type":"web_search_begin","call_id":"w"})",
    };
    for (const char* event : unchanged) {
        record = freshRecord();
        record.phase = Phase::streaming;
        ASSERT_TRUE(feed(
            std::string(R"({"timestamp":"2026-03-14T12:00:30Z","type":"event_msg","payload":)") +
            event + "}"));
        EXPECT_EQ(record.phase, Phase::streaming) << event;
        EXPECT_FALSE(record.phaseSince.has_value()) << event;
    }
}

// A turn's start or end drops calls that never got an output. Otherwise a call cut off by an abort
// or an error would stay pending into the next turn.
TEST_F(CodexParserTest, TurnEventsEmptyThePendingTools) {
    for (const char* event : {"task_started", "task_complete", "turn_aborted", "error"}) {
        record = freshRecord();
        record.pendingTools = {{"x", "shell", std::nullopt}};
        feed(std::string(R"({"type":"event_msg","payload":{"type":")") + event + R"("}})");
        EXPECT_TRUE(record.pendingTools.empty()) << event;
    }
    // An empty final message must leave the field unset and not store an empty text.
    feed(R"({"type":"event_msg","payload":{"type":"task_complete","last_agent_message":""}})");
    EXPECT_FALSE(record.lastAssistantText.has_value());
}

// A missing, empty, whitespace-only or non-string message gives a fixed text, and error and
// stream_error each have their own. The stored text is thus fit for display as it stands.
TEST_F(CodexParserTest, ErrorTexts) {
    struct Case {
        const char* event;
        std::string expected;
    };
    const Case cases[] = {
        {R"({"type":"error","message":"Rate limit reached"})", "Rate limit reached"},
        {R"({"type":"error"})", "Codex reported an error."},
        {R"({"type":"error","message":""})", "Codex reported an error."},
        {R"({"type":"error","message":" \n\t "})", "Codex reported an error."},
        {R"({"type":"error","message":42})", "Codex reported an error."},
        {R"({"type":"stream_error","message":"stream disconnected"})", "stream disconnected"},
        {R"({"type":"stream_error","message":"  "})", "Connection problem, retrying"},
        {R"({"type":"stream_error"})", "Connection problem, retrying"},
    };
    for (const auto& c : cases) {
        record = freshRecord();
        feed(std::string(R"({"type":"event_msg","payload":)") + c.event + "}");
        EXPECT_EQ(record.lastErrorText, c.expected) << c.event;
    }
    // 400 characters become 299 plus the ellipsis, 300 in all. The derived status must then show
    // that same text without shortening it again.
    record = freshRecord();
    feed(R"({"type":"event_msg","payload":{"type":"error","message":")" + std::string(400, 'e') +
         R"("}})");
    EXPECT_EQ(record.lastErrorText, std::string(299, 'e') + "…");
    EXPECT_EQ(StatusEngine::derive(record, Liveness::alive, Date(t0), policy).detail,
              record.lastErrorText);

    // Starting a new turn clears the old error text, so a problem that is over does not linger in
    // the record.
    feed(R"({"type":"event_msg","payload":{"type":"stream_error","message":"x"}})");
    feed(R"({"type":"event_msg","payload":{"type":"task_started"}})");
    EXPECT_FALSE(record.lastErrorText.has_value());
}

// Reminder blocks are removed before the text is judged, so a message made of nothing else is no
// turn and leaves firstPrompt unset for the first real one.
TEST_F(CodexParserTest, Prompts) {
    feedAll({
        R"({"type":"event_msg","payload":{"type":"user_message","message":"<system-reminder>only this</system-reminder>  "}})",
        R"({"type":"event_msg","payload":{"type":"user_message","message":""}})",
        R"({"type":"event_msg","payload":{"type":"user_message"}})",
    });
    EXPECT_EQ(record.turnCount, 0);
    EXPECT_FALSE(record.firstPrompt.has_value());

    // Inside these raw strings \n is a JSON escape that only the parser turns into a line break.
    // Runs of whitespace then shrink to one space. For a content list the texts are joined with a
    // space; the image part has no text and is skipped, while a part without a type still counts.
    feedAll({
        R"({"type":"event_msg","payload":{"type":"user_message","message":"first   one\n<system-reminder>x</system-reminder>"}})",
        R"({"type":"event_msg","payload":{"type":"item_completed","item":{"type":"UserMessage","content":[{"type":"text","text":"second"},{"type":"image"},{"text":"part"}]}}})",
    });
    EXPECT_EQ(record.turnCount, 2);
    EXPECT_EQ(record.firstPrompt, "first one");
    EXPECT_EQ(record.lastPrompt, "second part");
    // Prompts alone leave the phase and the turn's start alone, since no task_started was fed.
    EXPECT_EQ(record.phase, Phase::unknown);
    EXPECT_FALSE(record.turnStartedAt.has_value());

    // 700 characters are cut to 599 plus the ellipsis, 600 in all. Each prompt replaces
    // lastPrompt, but firstPrompt keeps the first.
    feed(R"({"type":"event_msg","payload":{"type":"user_message","message":")" +
         std::string(700, 'p') + R"("}})");
    EXPECT_EQ(record.lastPrompt, std::string(599, 'p') + "…");
    EXPECT_EQ(record.firstPrompt, "first one");
}

// Parts of an assistant message are joined with line breaks, and the bare "x" is skipped because
// it is not an object. An AgentMessage whose text is empty does not fall back to its content list.
// A user's message and a content that is not a list leave the field unset.
TEST_F(CodexParserTest, AssistantTexts) {
    struct Case {
        const char* line;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {R"({"type":"event_msg","payload":{"type":"agent_message","message":"done"}})", "done"},
        {R"({"type":"event_msg","payload":{"type":"agent_message","message":""}})", std::nullopt},
        {R"({"type":"event_msg","payload":{"type":"item_completed","item":{"type":"AgentMessage","text":"a"}}})",
         "a"},
        {R"({"type":"event_msg","payload":{"type":"item_completed","item":{"type":"AgentMessage","text":"","content":[{"text":"c"}]}}})",
         std::nullopt},
        {R"({"type":"message","role":"assistant","content":[{"type":"output_text","text":"one"},"x",{"type":"output_text","text":"two"}]})",
         "one\ntwo"},
        {R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"text":"mine"}]}})",
         std::nullopt},
        {R"({"type":"response_item","payload":{"type":"message","role":"assistant","content":"flat"}})",
         std::nullopt},
    };
    for (const auto& c : cases) {
        record = freshRecord();
        ASSERT_TRUE(feed(c.line)) << c.line;
        EXPECT_EQ(record.lastAssistantText, c.expected) << c.line;
    }
}

// The paths appear in the JSON as b, a, c, d, e but are recorded sorted, so the result does not
// depend on the order in the log. A change without a readable type counts as an edit, as d.txt and
// e.txt show.
TEST_F(CodexParserTest, FileChangeItemsInPathOrder) {
    feed(
        R"({"type":"event_msg","payload":{"type":"item_completed","item":{"type":"FileChange","changes":{"b.txt":{"type":"update"},"a.txt":{"type":"add"},"c.txt":{"type":"delete"},"d.txt":"add","e.txt":{}}}}})");
    EXPECT_EQ(record.filesChanged, (std::vector<FileChange>{
                                       {"a.txt", FileChange::Kind::created, 1},
                                       {"b.txt", FileChange::Kind::edited, 1},
                                       {"c.txt", FileChange::Kind::deleted, 1},
                                       {"d.txt", FileChange::Kind::edited, 1},
                                       {"e.txt", FileChange::Kind::edited, 1},
                                   }));
}

// Files named in a patch keep the patch's order, unlike the sorted FileChange items: src/x.c comes
// before old.c. Logging the same call_id again adds neither a second change per file nor a second
// tool count.
TEST_F(CodexParserTest, ApplyPatchCalls) {
    const std::string_view call =
        R"({"type":"response_item","payload":{"type":"custom_tool_call","name":"apply_patch","call_id":"p1","input":"*** Begin Patch\n*** Update File: src/x.c\n*** Delete File: old.c\n*** End Patch"}})";
    feedAll({call, call});
    EXPECT_EQ(record.filesChanged, (std::vector<FileChange>{
                                       {"src/x.c", FileChange::Kind::edited, 1},
                                       {"old.c", FileChange::Kind::deleted, 1},
                                   }));
    EXPECT_EQ(record.toolCounts.at("apply_patch"), 1);

    // A function call carries the patch inside its JSON arguments, line breaks escaped.
    feed(
        R"({"type":"response_item","payload":{"type":"function_call","name":"apply_patch","call_id":"p2","arguments":"{\"input\":\"*** Begin Patch\\n*** Add File: new.c\\n+x\\n*** End Patch\"}"}})");
    // After the outer JSON is decoded the arguments are still JSON text with escaped line breaks,
    // so the file header has to be found through that second layer. Being last in the list shows
    // the change was appended after the two above.
    EXPECT_EQ(record.filesChanged.back(), (FileChange{"new.c", FileChange::Kind::created, 1}));
    // Other tools never record file changes.
    feed(R"({"type":"function_call","name":"shell","call_id":"s1","input":"*** Add File: no.c"})");
    EXPECT_EQ(record.filesChanged.size(), 3u);
}

// A result ends the phase only when no other call is left. The output of a arrives at second 5
// while b still waits for an answer, so the phase stays askingUser and keeps its start at second
// 4.
TEST_F(CodexParserTest, ToolCallsAndResults) {
    feed(
        R"({"timestamp":"2026-03-14T12:00:01Z","type":"function_call","name":"request_user_input","call_id":"q"})");
    EXPECT_EQ(record.phase, Phase::askingUser);
    feed(R"({"timestamp":"2026-03-14T12:00:02Z","type":"function_call_output","call_id":"q"})");
    EXPECT_EQ(record.phase, Phase::awaitingModel);
    EXPECT_EQ(record.phaseSince, Date(t0 + 2));

    feedAll({
        R"({"timestamp":"2026-03-14T12:00:03Z","type":"function_call","name":"shell","call_id":"a"})",
        R"({"timestamp":"2026-03-14T12:00:04Z","type":"function_call","name":"request_user_input_async","call_id":"b"})",
        R"({"timestamp":"2026-03-14T12:00:05Z","type":"function_call_output","call_id":"a"})",
    });
    EXPECT_EQ(record.phase, Phase::askingUser);
    EXPECT_EQ(record.phaseSince, Date(t0 + 4));
    ASSERT_EQ(record.pendingTools.size(), 1u);
    EXPECT_EQ(record.pendingTools[0].id, "b");

    // Calls without ids: default names, fresh ids, never merged.
    record = freshRecord();
    feedAll({
        R"({"type":"response_item","payload":{"type":"local_shell_call","action":{"command":["ls"]}}})",
        R"({"type":"custom_tool_call"})",
        R"({"type":"custom_tool_call"})",
        R"({"type":"response_item","payload":{"type":"function_call","name":"x","id":"fc_1"}})",
    });
    // A local_shell_call counts as "shell" and a call without a name as "tool". The two bare
    // custom_tool_call lines are identical, yet they count twice because without an id nothing
    // shows them to be the same call.
    EXPECT_EQ(record.toolCounts, (ToolCounts{{"shell", 1}, {"tool", 2}, {"x", 1}}));
    ASSERT_EQ(record.pendingTools.size(), 4u);
    // A call with neither call_id nor id gets a generated id of 36 characters. When only id is
    // present, as with fc_1, that one is used.
    EXPECT_EQ(record.pendingTools[0].id.size(), 36u);
    EXPECT_NE(record.pendingTools[1].id, record.pendingTools[2].id);
    EXPECT_EQ(record.pendingTools[3].id, "fc_1");
    EXPECT_EQ(record.phase, Phase::toolRunning);
}

// The same call may be logged again while it is pending or after its output. In neither case does
// it count again, so the record has to remember a call's id beyond its time in pendingTools.
// phaseSince stays at second 2, when the output arrived; neither the message at second 3 nor the
// repeat at second 9 moves it.
TEST_F(CodexParserTest, ACallLoggedAgainNeverPendsAgain) {
    const std::string_view call =
        R"({"timestamp":"2026-03-14T12:00:01Z","type":"function_call","name":"shell","call_id":"c"})";
    feedAll({call, call});
    EXPECT_EQ(record.pendingTools.size(), 1u);
    feed(R"({"timestamp":"2026-03-14T12:00:02Z","type":"function_call_output","call_id":"c"})");
    feed(
        R"({"timestamp":"2026-03-14T12:00:03Z","type":"event_msg","payload":{"type":"agent_message","message":"ok"}})");
    ASSERT_TRUE(feed(
        R"({"timestamp":"2026-03-14T12:00:09Z","type":"function_call","name":"shell","call_id":"c"})"));
    EXPECT_TRUE(record.pendingTools.empty());
    EXPECT_EQ(record.phase, Phase::awaitingModel);
    EXPECT_EQ(record.phaseSince, Date(t0 + 2));
    EXPECT_EQ(record.toolCounts.at("shell"), 1);
}

// The search is already completed when its item is logged and no output line follows here, so an
// entry in pendingTools would have nothing to remove it. It is not counted as a tool use either.
TEST_F(CodexParserTest, ServerSideSearchesKeepNoTurnOpen) {
    feedAll({
        R"({"timestamp":"2026-03-14T12:00:01Z","type":"event_msg","payload":{"type":"task_started"}})",
        R"({"timestamp":"2026-03-14T12:00:02Z","type":"response_item","payload":{"type":"web_search_call","status":"completed","action":{"type":"search","query":"leap years"}}})",
        R"({"timestamp":"2026-03-14T12:00:03Z","type":"event_msg","payload":{"type":"web_search_end","call_id":"ws","query":"leap years"}})",
    });
    EXPECT_TRUE(record.pendingTools.empty());
    EXPECT_EQ(record.phase, Phase::awaitingModel);
    EXPECT_TRUE(record.toolCounts.empty());
}

// With nothing pending, even a result without an id moves the phase on to awaitingModel. With call
// a still open, a result for an unknown id must neither remove that call nor end toolRunning.
TEST_F(CodexParserTest, ResultWithoutCallIdStillEndsAnIdleToolPhase) {
    feed(R"({"type":"function_call_output"})");
    EXPECT_EQ(record.phase, Phase::awaitingModel);
    feed(R"({"type":"function_call","name":"shell","call_id":"a"})");
    feed(R"({"type":"function_call_output","call_id":"zzz"})");
    EXPECT_EQ(record.phase, Phase::toolRunning);
    EXPECT_EQ(record.pendingTools.size(), 1u);
}

// Tries each prefix of each delivered line, from the empty one to one byte short of the full line.
// A line seen while it is still being written must have no effect, as the record would otherwise
// hold half of it before the full line arrives.
TEST_F(CodexParserTest, EveryCutOffLineIsLeftAside) {
    std::vector<std::string> lines;
    IncrementalFileReader::readNewLines(
        sessionLog, std::nullopt, IncrementalFileReader::defaultChunkSize,
        [&](simdjson::padded_string_view line) { lines.emplace_back(line); });
    ASSERT_FALSE(lines.empty());
    const auto fresh = freshRecord().encode();
    for (const auto& line : lines) {
        for (std::size_t cut = 0; cut < line.size(); ++cut) {
            ASSERT_FALSE(feed(std::string_view(line).substr(0, cut))) << line.substr(0, cut);
        }
    }
    // The encoding is compared with that of an untouched record, so a refused line that still
    // changed an encoded field would show up here.
    EXPECT_EQ(record.encode(), fresh);
}

namespace {

// 2026-03-14T11:00:00Z, when the forks below were made from the parent's session of 10:00.
constexpr double forkedAt = t0 - 3600;
const std::string parentLog =
    fixtures + "rollout-2026-03-14T10-00-00-0199f0a0-1111-7000-8000-00000000000a.jsonl";

// Opened as binary so the bytes stay as stored. Unlike the reader, getline also returns a last
// line that has no line break.
std::vector<std::string> rolloutLines(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// The record after lines [0, split) went through one parser and, resumed from the encoded
// record as the monitor does from its index, the rest through another.
SessionRecord readInTwoPieces(const std::vector<std::string>& lines, std::size_t split) {
    const ManualClock clock;
    SessionRecord record = freshRecord();
    {
        // The inner scope destroys the first parser before the second exists, so nothing but the
        // record can carry state across the split.
        CodexLogParser first(testPricing(), &clock);
        for (std::size_t i = 0; i < split; ++i)
            first.consume(simdjson::padded_string(lines[i]), record);
    }
    // The round trip is made for a split of 0 too, so the whole reading used for comparison has
    // gone through the same steps as the others. Anything the second parser needs, such as whether
    // it is still inside copied history, must survive the encoding.
    record = SessionRecord::decode(record.encode());
    CodexLogParser second(testPricing(), &clock);
    for (std::size_t i = split; i < lines.size(); ++i) {
        second.consume(simdjson::padded_string(lines[i]), record);
    }
    return record;
}

// What a child's own records add up to, whatever it copied from its parent.
struct OwnRecords {
    // Names the case in failure messages, as the fixture paths differ only in their ids.
    const char* shape;
    std::string file;
    TokenUsage usage;
    std::int64_t turns;
    ToolCounts tools;
    double startedAt;
};

// The order matters to the tests below: the first three are children of parentLog, and index 2 is
// the sub-agent. The last entry has no copied history but logs its metadata a second time, so its
// two turns and its 1000 input tokens must count in full; treating repeated metadata as the start
// of a copy would lose some of them.
const OwnRecords forks[] = {
    {"fork replaying the parent's metadata, re-stamped",
     fixtures + "rollout-2026-03-14T11-00-00-0199f0a0-2222-7000-8000-00000000000b.jsonl",
     counts(500, 50, 0, 0, 0),
     1,
     {{"shell", 1}},
     forkedAt},
    {"fork naming its parent, old timestamps kept",
     fixtures + "rollout-2026-03-14T11-00-00-0199f0a0-3333-7000-8000-00000000000c.jsonl",
     counts(500, 50, 0, 0, 0),
     1,
     {{"shell", 1}},
     forkedAt},
    {"sub-agent with the parent's history",
     fixtures + "rollout-2026-03-14T11-00-00-0199f0a0-4444-7000-8000-00000000000d.jsonl",
     counts(500, 50, 0, 0, 0),
     1,
     {{"shell", 1}},
     forkedAt},
    {"fork of a session whose log is gone",
     fixtures + "rollout-2026-03-14T11-00-00-0199f0a0-5555-7000-8000-00000000000e.jsonl",
     counts(500, 50, 0, 0, 0),
     1,
     {{"shell", 1}},
     forkedAt},
    {"no copy, metadata logged again on resume",
     fixtures + "rollout-2026-03-14T11-00-00-0199f0a0-6666-7000-8000-000000000010.jsonl",
     counts(1000, 100, 0, 0, 0),
     2,
     {{"shell", 1}},
     forkedAt},
};

}  // namespace

// The parent's history in a child's log must leave no trace in the counts. The parent created
// notes/parent.md, for example, so an empty filesChanged shows that the copied patch was not
// applied, and startedAt is the time of the fork and not the parent's 10:00.
TEST(CodexLogParserCopiedHistory, OnlyTheChildsOwnRecordsCount) {
    for (const auto& c : forks) {
        SCOPED_TRACE(c.shape);
        const SessionRecord r = replay(c.file).record;
        EXPECT_EQ(r.fallbackLedger.buckets, (std::map<std::string, TokenUsage, std::less<>>{
                                                {bucket("gpt-6-sol", forkedAt), c.usage}}));
        EXPECT_TRUE(r.ledger.isEmpty());
        EXPECT_EQ(r.turnCount, c.turns);
        EXPECT_EQ(r.firstPrompt, "Now check the child branch");
        EXPECT_EQ(r.toolCounts, c.tools);
        EXPECT_TRUE(r.filesChanged.empty());
        EXPECT_EQ(r.startedAt, Date(c.startedAt));
        EXPECT_EQ(r.phase, Phase::turnEnded);
        EXPECT_EQ(r.lastAssistantText, "Child checked");
        // The first session metadata names the folder and branch, the child's turn the folder.
        EXPECT_EQ(r.launchCwd, "/home/dev/child");
        EXPECT_EQ(r.cwd, "/home/dev/child");
        EXPECT_EQ(r.gitBranch, "feature");
        EXPECT_TRUE(r.pendingTools.empty());
        // The optional may be empty, as for a log without a copy. If it is set, copying must have
        // ended by the last line, or the child's own records would be skipped as well.
        EXPECT_FALSE(r.copiedHistory && r.copiedHistory->copying);
    }
}

// The link and the title belong to the child itself and must hold although the log also contains
// the parent's history.
TEST(CodexLogParserCopiedHistory, SubagentKeepsItsOwnLinkAndName) {
    const SessionRecord r = replay(forks[2].file).record;
    EXPECT_TRUE(r.isSubagent);
    EXPECT_EQ(r.parentSessionId, "0199f0a0-1111-7000-8000-00000000000a");
    EXPECT_EQ(r.customTitle, "Scout");
}

TEST(CodexLogParserCopiedHistory, ParentAndChildrenAddUpToWhatWasSpent) {
    const SessionRecord parent = replay(parentLog).record;
    EXPECT_EQ(parent.fallbackLedger.total(), counts(1000, 100, 0, 0, 0));
    EXPECT_EQ(parent.turnCount, 1);
    EXPECT_EQ(parent.firstPrompt, "Add the parent notes");
    EXPECT_EQ(parent.filesChanged,
              (std::vector<FileChange>{{"notes/parent.md", FileChange::Kind::created, 1}}));
    // 7200 seconds before t0 is 10:00, one hour before the forks were made.
    EXPECT_EQ(parent.startedAt, Date(t0 - 7200));
    // Each of the first three children forked from it: 1000 + 500 in, 100 + 50 out were spent.
    for (std::size_t i = 0; i < 3; ++i) {
        // Counting the parent's 1000 input tokens again in the child would bring this sum to 2500
        // instead of 1500.
        const TokenUsage sum =
            parent.fallbackLedger.total() + replay(forks[i].file).record.fallbackLedger.total();
        EXPECT_EQ(sum, counts(1500, 150, 0, 0, 0)) << forks[i].shape;
    }
}

// Splits each log after every line but the last, so some splits fall inside the copied history.
// The result must match the unsplit reading exactly, which holds only if the encoded record keeps
// track of how far the copy has been read.
TEST(CodexLogParserCopiedHistory, ReadInTwoPiecesLikeInOne) {
    for (const auto& c : forks) {
        const auto lines = rolloutLines(c.file);
        const auto whole = readInTwoPieces(lines, 0).encode();
        for (std::size_t split = 1; split < lines.size(); ++split) {
            EXPECT_EQ(readInTwoPieces(lines, split).encode(), whole)
                << c.shape << ", split " << split;
        }
    }
}
