/*
 * Drives ClaudeLogParser with fixture logs and handmade lines and compares the SessionRecord it
 * builds with literal expectations. The parser takes one line at a time through consume, changes
 * the record in place and returns whether it used the line, so a result depends on the lines fed
 * before. The helpers supply a fresh record and a small price table, and parsedPrefix replays the
 * first lines of the main fixture into a new parser. Other tests pass such records on to
 * StatusEngine, go through IncrementalFileReader, or cover sub-agent logs, branches and price
 * tiers.
 */
#include <gtest/gtest.h>
#include <simdjson.h>

#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "CorvaneKit/Logs/IncrementalFileReader.h"
#include "CorvaneKit/Logs/LogTime.h"
#include "CorvaneKit/Parsers/ClaudeLogParser.h"
#include "CorvaneKit/Status/StatusEngine.h"
#include "CorvaneKit/Support/RawValue.h"
#include "tests/TestSupport/ManualClock.h"

using namespace corvane;

namespace {

const std::string sessionID = "5d1e7c2a-3b4f-4a6e-8d9c-0f2a6b7c8e91";
const std::string sessionLog =
    std::string(CORVANE_FIXTURES_DIR) + "/claude/" + sessionID + ".jsonl";
const std::string subagentLog =
    std::string(CORVANE_FIXTURES_DIR) + "/claude/" + sessionID + "/subagents/agent-a3f9.jsonl";

// Dereferences the parsed optional unchecked, so the text passed in has to be a valid timestamp.
Date at(std::string_view iso) { return *LogTime::parse(iso); }
std::string dayOf(std::string_view iso) { return LogTime::dayKey(at(iso)); }

// Of the three models only Sonnet has a long-context price, which lets the tests tell a model with
// a threshold from one without. The other prices keep their defaults, because the tests look at
// token buckets and tiers and not at costs.
PricingTable testPricing() {
    PricingTable table;
    ModelPrice opus;
    opus.id = "claude-opus-4-6";
    ModelPrice sonnet;
    sonnet.id = "claude-sonnet-4-5";
    // The first number is the threshold in tokens that decides the tier; the rest are prices,
    // which no expectation here depends on.
    sonnet.longContext = LongContextPrice{200'000, 6, 22.5, 7.5, 12, 0.6};
    ModelPrice haiku;
    haiku.id = "claude-haiku-4-5";
    table.models = {opus, sonnet, haiku};
    return table;
}

SessionRecord freshRecord(const std::string& id = sessionID, const std::string& path = sessionLog) {
    return SessionRecord("claude:" + id, AgentKind::claude, id, path);
}

// Every line of a file, the last one also when no line feed ends it.
std::vector<std::string> fileLines(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// Hands a line over with simdjson's padding behind it, as the log reader does.
bool feed(ClaudeLogParser& parser, std::string_view line, SessionRecord& record,
          bool auxiliary = false) {
    // The padded copy lives until this function returns, so whatever the record keeps of the line
    // has to be a copy of its own.
    const simdjson::padded_string padded(line);
    return parser.consume(padded, record, auxiliary);
}

SessionRecord parsedPrefix(std::size_t count, bool auxiliary = false,
                           const std::string& path = sessionLog) {
    // A new parser and record for every call, so a prefix carries nothing over from an earlier
    // one. A count beyond the end of the file reads all of it.
    ClaudeLogParser parser(testPricing());
    SessionRecord record = freshRecord();
    const auto lines = fileLines(path);
    for (std::size_t i = 0; i < count && i < lines.size(); ++i) {
        feed(parser, lines[i], record, auxiliary);
    }
    return record;
}

std::vector<std::string> pendingNames(const SessionRecord& record) {
    std::vector<std::string> names;
    for (const auto& tool : record.pendingTools) names.push_back(tool.name);
    return names;
}

constexpr StatusPolicy policy = StatusPolicy::standard();

}  // namespace

struct LineStep {
    bool consumed;
    ActivityPhase phase;
    std::vector<std::string> pending;
};

TEST(ClaudeLogParser, FixtureLineByLine) {
    using P = ActivityPhase;
    const std::vector<LineStep> steps = {
        {true, P::unknown, {}},                      // 1 summary
        {false, P::unknown, {}},                     // 2 file-history-snapshot: ignored type
        {true, P::awaitingModel, {}},                // 3 prompt
        {true, P::streaming, {}},                    // 4 thinking
        {true, P::streaming, {}},                    // 5 text, same message, more output
        {true, P::toolRunning, {"Read"}},            // 6 Read
        {true, P::awaitingModel, {}},                // 7 its result
        {true, P::toolRunning, {"Edit"}},            // 8 Edit
        {false, P::toolRunning, {"Edit"}},           // 9 malformed line
        {true, P::awaitingModel, {}},                // 10 Edit's result
        {true, P::streaming, {}},                    // 11 the Edit call logged again
        {true, P::turnEnded, {}},                    // 12 server-side web search, end_turn
        {true, P::turnEnded, {}},                    // 13 turn_duration
        {true, P::turnEnded, {}},                    // 14 ai-title
        {true, P::awaitingModel, {}},                // 15 second prompt
        {true, P::toolRunning, {"Bash"}},            // 16 Bash, no stop reason
        {true, P::toolRunning, {"Bash", "Task"}},    // 17 Task
        {true, P::toolRunning, {"Task"}},            // 18 Bash's result
        {true, P::toolRunning, {"Task"}},            // 19 queue-operation
        {true, P::awaitingModel, {}},                // 20 Task's result
        {true, P::askingUser, {"AskUserQuestion"}},  // 21
        {true, P::awaitingModel, {}},                // 22 the answer
        {true, P::toolRunning, {"Write"}},           // 23
        {true, P::interrupted, {}},                  // 24 Write rejected
        {true, P::interrupted, {}},                  // 25 "[Request interrupted by user ..."
        {true, P::awaitingModel, {}},                // 26 /compact command
        {true, P::awaitingModel, {}},                // 27 meta caveat
        {true, P::turnEnded, {}},                    // 28 local command output
        {true, P::turnEnded, {}},                    // 29 custom-title
        {true, P::awaitingModel, {}},                // 30 third prompt
        {true, P::awaitingModel, {}},                // 31 api_error: phase stays
        {true, P::awaitingModel, {}},                // 32 api_error without a message
        {true, P::apiError, {}},                     // 33 synthetic API error message
        {true, P::apiError, {}},                     // 34 turn_duration keeps the error
        {true, P::apiError, {}},                     // 35 sidechain line
        {false, P::apiError, {}},                    // 36 truncated last line
    };
    const auto lines = fileLines(sessionLog);
    // The loop indexes steps by line, so a difference in length has to stop the test first.
    ASSERT_EQ(lines.size(), steps.size());
    ClaudeLogParser parser(testPricing());
    SessionRecord record = freshRecord();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        EXPECT_EQ(feed(parser, lines[i], record), steps[i].consumed);
        EXPECT_EQ(rawValue(record.phase), rawValue(steps[i].phase));
        EXPECT_EQ(pendingNames(record), steps[i].pending);
    }
}

TEST(ClaudeLogParser, FixtureRecordFields) {
    const SessionRecord record = parsedPrefix(36);
    EXPECT_EQ(record.aiTitle, "Add dry-run flag to deploy");
    EXPECT_EQ(record.customTitle, "Dry-run flag");
    EXPECT_EQ(record.firstPrompt, "Add a --dry-run flag to the deploy command");
    EXPECT_EQ(record.lastPrompt, "Fix the lint warnings too");
    EXPECT_EQ(record.turnCount, 3);
    EXPECT_EQ(record.lastErrorText, "API Error: Repeated 529 Overloaded errors");
    EXPECT_EQ(record.lastAssistantText,
              "Dry-run is now supported: `harbor deploy --dry-run` prints the plan without "
              "applying it.");
    // Still Sonnet, although the sidechain line near the end reports Haiku usage: a sidechain does
    // not change the session's model.
    EXPECT_EQ(record.currentModel, "claude-sonnet-4-5");
    EXPECT_EQ(record.cwd, "/home/dev/harbor/packages/cli");
    EXPECT_EQ(record.launchCwd, "/home/dev/harbor");
    EXPECT_EQ(record.gitBranch, "dry-run");
    EXPECT_EQ(record.startedAt, at("2026-03-02T23:50:00.000Z"));
    EXPECT_EQ(record.lastActivityAt, at("2026-03-03T00:12:40.000Z"));
    EXPECT_EQ(record.turnStartedAt, at("2026-03-03T00:12:00.000Z"));
    // The phase dates from the error at 00:12:30, while activity runs on to 00:12:40: later lines
    // that keep the phase do not restart its time.
    EXPECT_EQ(record.phaseSince, at("2026-03-03T00:12:30.000Z"));
    EXPECT_TRUE(record.hasCompletionSignals);

    // The Edit logged again counts once; the server-side search counts as a call.
    const ToolCounts expectedTools = {{"AskUserQuestion", 1},
                                      {"Bash", 1},
                                      {"Edit", 1},
                                      {"Grep", 1},
                                      {"Read", 1},
                                      {"Task", 1},
                                      {"Write", 1},
                                      {"web_search", 1}};
    // Grep is listed although no step of the line-by-line test has it pending: a call can be
    // counted without being waited for.
    EXPECT_EQ(record.toolCounts, expectedTools);
    const std::vector<FileChange> expectedFiles = {
        {"/home/dev/harbor/src/commands/deploy.ts", FileChange::Kind::edited, 1},
        {"/home/dev/harbor/CHANGELOG.md", FileChange::Kind::edited, 1},
    };
    EXPECT_EQ(record.filesChanged, expectedFiles);
}

// The ledger adds up tokens per model, day and price tier. The TokenUsage numbers below are, in
// order, input, output, 5-minute cache writes, 1-hour cache writes, cache reads, reasoning tokens
// and web searches.
TEST(ClaudeLogParser, FixtureLedgerBuckets) {
    const SessionRecord record = parsedPrefix(36);
    const std::string firstDay = dayOf("2026-03-02T23:50:00Z");
    const std::string secondDay = dayOf("2026-03-03T00:05:00Z");
    // msg_01 (three reports, the last wins), msg_02 (reported twice) and msg_03 with its
    // reasoning tokens and web search.
    const TokenUsage opus{30, 625, 2900, 500, 38900, 64, 1};
    // msg_04: 1 h cache writes only, fast and above the long-context threshold.
    const TokenUsage sonnetFastLong{3, 160, 0, 4000, 210000, 0, 0};
    const TokenUsage sonnetStandard{7, 220, 0, 0, 61000, 0, 0};
    // The sidechain line's usage counts as well.
    const TokenUsage haiku{100, 20, 0, 0, 0, 0, 0};
    // For msg_04 the cache decides the tier: 3 + 4'000 + 210'000 tokens are above the threshold of
    // 200'000, though the uncached input is just 3. Judged by that input alone, the message would
    // not be long.
    const std::map<std::string, TokenUsage, std::less<>> expected = {
        {UsageLedger::key("claude-opus-4-6", firstDay, PriceTier::standard), opus},
        {UsageLedger::key("claude-sonnet-4-5", secondDay, PriceTier::fastLong), sonnetFastLong},
        {UsageLedger::key("claude-sonnet-4-5", secondDay, PriceTier::standard), sonnetStandard},
        {UsageLedger::key("claude-haiku-4-5", secondDay, PriceTier::standard), haiku},
    };
    EXPECT_EQ(record.ledger.buckets, expected);
    EXPECT_TRUE(record.fallbackLedger.isEmpty());
}

// Here the lines reach the parser as views handed out by the log reader, without the copy that
// feed makes.
TEST(ClaudeLogParser, ReadThroughTheLogReaderMatchesLineByLine) {
    ClaudeLogParser parser(testPricing());
    SessionRecord record = freshRecord();
    const auto outcome = IncrementalFileReader::readNewLines(
        sessionLog, std::nullopt, IncrementalFileReader::defaultChunkSize,
        [&](simdjson::padded_string_view line) { parser.consume(line, record, false); });
    // std::get throws when the variant holds another alternative, so the kind of outcome is
    // settled first.
    ASSERT_TRUE(std::holds_alternative<IncrementalFileReader::Result>(outcome));
    // The truncated last line waits for its line feed.
    EXPECT_EQ(std::get<IncrementalFileReader::Result>(outcome).linesRead, 35);
    EXPECT_EQ(record.encode(), parsedPrefix(35).encode());
}

// A moment in the life of the session: the first lines of the fixture, a clock reading and what is
// known of the process, with the status they must lead to.
struct StatusCase {
    std::size_t lines;  // how many lines of the fixture were read
    const char* now;
    Liveness liveness;
    SessionStatus status;
    std::optional<std::string> detail;
    std::optional<FinishReason> finishReason;
};

TEST(ClaudeLogParser, FixtureStatusAtGivenTimes) {
    using S = SessionStatus;
    const auto alive = Liveness::alive;
    const StatusCase cases[] = {
        {3, "2026-03-02T23:50:30Z", alive, S::working, "Thinking", {}},
        {5, "2026-03-02T23:50:10Z", alive, S::working, "Writing", {}},
        {5, "2026-03-03T00:10:05.100Z", alive, S::waiting, "No activity for a while", {}},
        {8, "2026-03-02T23:50:20Z", alive, S::working, "Running Edit", {}},
        {8, "2026-03-02T23:50:42Z", alive, S::waiting, "Needs approval: Edit", {}},
        // The Edit logged again after its result is no pending call.
        {11, "2026-03-02T23:51:25Z", alive, S::working, "Writing", {}},
        {13, "2026-03-02T23:52:00Z", alive, S::waiting, {}, {}},
        {13, "2026-03-02T23:51:40.500Z", Liveness::dead, S::done, "Agent exited",
         FinishReason::processExited},
        {18, "2026-03-03T01:00:00Z", alive, S::working, "Running a sub-agent", {}},
        {19, "2026-03-03T00:35:30Z", Liveness::unknown, S::done, {}, FinishReason::idleTimeout},
        {21, "2026-03-03T00:08:00Z", alive, S::waiting, "Asked you a question", {}},
        {25, "2026-03-03T00:09:30Z", alive, S::waiting, "Interrupted", {}},
        {30, "2026-03-03T00:12:01Z", alive, S::working, "Thinking", {}},
        {34, "2026-03-03T00:13:00Z", alive, S::errored, "API Error: Repeated 529 Overloaded errors",
         FinishReason::error},
        {36, "2026-03-03T02:00:00Z", Liveness::dead, S::errored,
         "API Error: Repeated 529 Overloaded errors", FinishReason::error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines at " + c.now);
        const auto derived =
            StatusEngine::derive(parsedPrefix(c.lines), c.liveness, at(c.now), policy);
        EXPECT_EQ(derived, DerivedStatus(c.status, c.detail, c.finishReason));
    }
}

// With the auxiliary flag set, a log adds its usage, tool counts, changed files and last activity.
// It leaves alone what describes the conversation itself: phase, start, titles, prompts, model,
// directory, branch and pending calls. Otherwise a sub-agent's log would overwrite the state of
// the session it is read into.
TEST(ClaudeLogParser, SubagentLog) {
    const auto lines = fileLines(subagentLog);
    ClaudeLogParser parser(testPricing());
    SessionRecord record = freshRecord(sessionID + "/agent-a3f9", subagentLog);
    std::vector<bool> consumed;
    for (const auto& line : lines) consumed.push_back(feed(parser, line, record, true));
    // The title line is the only one left aside.
    EXPECT_EQ(consumed, (std::vector<bool>{true, true, true, true, true, true, false, true}));

    EXPECT_EQ(rawValue(record.phase), "unknown");
    EXPECT_FALSE(record.phaseSince);
    EXPECT_FALSE(record.startedAt);
    EXPECT_EQ(record.lastActivityAt, at("2026-03-03T00:07:41.000Z"));
    EXPECT_FALSE(record.currentModel);
    EXPECT_FALSE(record.lastAssistantText);
    EXPECT_FALSE(record.firstPrompt);
    EXPECT_FALSE(record.aiTitle);
    EXPECT_FALSE(record.cwd);
    EXPECT_FALSE(record.gitBranch);
    EXPECT_EQ(record.turnCount, 0);
    // Edit and Grep are counted below but not pending here, so the session does not wait for a
    // sub-agent's calls.
    EXPECT_TRUE(record.pendingTools.empty());
    EXPECT_EQ(record.toolCounts, (ToolCounts{{"Edit", 1}, {"Grep", 1}}));
    EXPECT_EQ(record.filesChanged, (std::vector<FileChange>{{"/home/dev/harbor/test/deploy.test.ts",
                                                             FileChange::Kind::edited, 1}}));
    const std::map<std::string, TokenUsage, std::less<>> expected = {
        {UsageLedger::key("claude-haiku-4-5", dayOf("2026-03-03T00:05:09Z"), PriceTier::standard),
         TokenUsage{18, 160, 3000, 0, 6200, 0, 0}},
    };
    EXPECT_EQ(record.ledger.buckets, expected);
}

namespace {

// A line of the agent's shape around the given members.
std::string assistantLine(const std::string& message, const std::string& extra = "") {
    // The extra members go in front of "message", so each has to bring its own trailing comma. The
    // fixed time of 10:00:00 is the one that the checks below look for.
    return R"({"type":"assistant","timestamp":"2026-03-02T10:00:00Z",)" + extra + R"("message":)" +
           message + "}";
}

std::string toolUse(const std::string& id, const std::string& name) {
    return R"({"type":"tool_use","id":")" + id + R"(","name":")" + name + R"(","input":{}})";
}

}  // namespace

// One line under test, with the lines that prepare the record for it. The check runs after the
// return value has been compared and sees the record as that line left it.
struct LineCase {
    const char* name;
    std::vector<std::string> before;  // lines fed first
    std::string line;
    bool consumed;
    std::function<void(const SessionRecord&)> check;
};

// A line of a known type can be consumed and still change nothing, as the meta line and the prompt
// made of injected spans show. The return value and the effect on the record are therefore stated
// separately in each case.
TEST(ClaudeLogParser, SingleLines) {
    // Timed a minute before the lines from assistantLine, so that a check on phaseSince can tell
    // which of the two set it.
    const std::string prompt =
        R"({"type":"user","timestamp":"2026-03-02T09:59:00Z","message":{"content":"go"}})";
    const std::string aiTitle = R"({"type":"ai-title","aiTitle":"Generated"})";
    // The phase is captured by value, because the parameter is gone by the time the check runs.
    const auto phaseIs = [](ActivityPhase phase) {
        return [phase](const SessionRecord& r) { EXPECT_EQ(rawValue(r.phase), rawValue(phase)); };
    };
    const auto untouched = [](const SessionRecord& r) {
        EXPECT_EQ(r.encode(), freshRecord().encode());
    };
    // Several cases mark the two sides of one rule. An end_turn with a tool block keeps the tool
    // running, whereas max_tokens without one clears the pending calls. Usage reports with the
    // same request id replace each other, so 5 and then 9 output tokens give 9, while two messages
    // with empty ids add up to 14. A title of 200 characters is cut to 159 and an ellipsis, 160 in
    // all.
    const LineCase cases[] = {
        {"not JSON", {}, "hello", false, untouched},
        {"a top-level array", {}, R"([{"type":"user"}])", false, untouched},
        {"an ignored type",
         {},
         R"({"type":"progress","timestamp":"2026-03-02T10:00:00Z"})",
         false,
         untouched},
        {"a numeric type", {}, R"({"type":7,"message":{"content":"hi"}})", false, untouched},
        {"a known type, not JSON", {}, R"({"type":"user","message":})", false, untouched},
        {"an empty custom title",
         {},
         R"({"type":"custom-title","customTitle":""})",
         false,
         untouched},
        {"a summary after an AI title",
         {aiTitle},
         R"({"type":"summary","summary":"Other"})",
         false,
         [](const SessionRecord& r) { EXPECT_EQ(r.aiTitle, "Generated"); }},
        {"a long title is cut",
         {},
         R"({"type":"custom-title","customTitle":")" + std::string(200, 'x') + R"("})",
         true,
         [](const SessionRecord& r) { EXPECT_EQ(r.customTitle, std::string(159, 'x') + "…"); }},
        {"a queue operation without a timestamp",
         {},
         R"({"type":"queue-operation"})",
         true,
         untouched},
        {"a queue operation never starts the session",
         {},
         R"({"type":"queue-operation","timestamp":"2026-03-02T10:00:00Z"})",
         true,
         [](const SessionRecord& r) {
             EXPECT_FALSE(r.startedAt);
             EXPECT_EQ(r.lastActivityAt, at("2026-03-02T10:00:00Z"));
         }},
        {"a synthetic API error without text",
         {prompt},
         assistantLine(R"({"model":"<synthetic>","content":[]})", R"("isApiErrorMessage":true,)"),
         true,
         [](const SessionRecord& r) {
             EXPECT_EQ(rawValue(r.phase), "apiError");
             // With no text block to quote, a fixed sentence takes its place, so the error still
             // has something to show.
             EXPECT_EQ(r.lastErrorText, "The agent stopped on an API error.");
             EXPECT_EQ(r.phaseSince, at("2026-03-02T10:00:00Z"));
         }},
        {"a synthetic API error with blank text",
         {prompt},
         assistantLine(R"({"model":"<synthetic>","content":[{"type":"text","text":" \n "}]})",
                       R"("isApiErrorMessage":true,)"),
         true,
         [](const SessionRecord& r) {
             EXPECT_EQ(r.lastErrorText, "The agent stopped on an API error.");
         }},
        {"a synthetic message without the error flag ends the turn",
         {prompt, assistantLine(R"({"model":"m","content":[)" + toolUse("t1", "Bash") + "]}")},
         assistantLine(
             R"({"model":"<synthetic>","content":[{"type":"text","text":"No response"}]})"),
         true,
         [](const SessionRecord& r) {
             EXPECT_EQ(rawValue(r.phase), "turnEnded");
             // The turn is over, so the Bash call from the earlier message must not stay pending.
             EXPECT_TRUE(r.pendingTools.empty());
             EXPECT_FALSE(r.lastErrorText);
         }},
        {"a synthetic sidechain message",
         {prompt},
         assistantLine(R"({"model":"<synthetic>","content":[]})",
                       R"("isSidechain":true,"isApiErrorMessage":true,)"),
         true,
         phaseIs(ActivityPhase::awaitingModel)},
        {"an API error record with a blank message and content",
         {prompt},
         R"({"type":"system","subtype":"api_error","error":{"message":""},"content":" "})",
         true,
         [](const SessionRecord& r) {
             EXPECT_EQ(r.lastErrorText, "API error, retrying");
             // An api_error record reports a retry, so the turn goes on; it takes the synthetic
             // error message to end it.
             EXPECT_EQ(rawValue(r.phase), "awaitingModel");
         }},
        {"an API error record falls back to its content",
         {},
         R"({"type":"system","subtype":"api_error","error":"x","content":"Rate limited"})",
         true,
         [](const SessionRecord& r) { EXPECT_EQ(r.lastErrorText, "Rate limited"); }},
        {"no stop reason and no tool block",
         {prompt},
         assistantLine(R"({"model":"m","content":[{"type":"text","text":"Hi"}]})"),
         true,
         phaseIs(ActivityPhase::streaming)},
        {"end_turn with a tool block keeps the tool running",
         {prompt},
         assistantLine(R"({"model":"m","stop_reason":"end_turn","content":[)" +
                       toolUse("t1", "Bash") + "]}"),
         true,
         phaseIs(ActivityPhase::toolRunning)},
        {"a turn-ending stop reason clears what was pending",
         {prompt, assistantLine(R"({"model":"m","content":[)" + toolUse("t1", "Bash") + "]}")},
         assistantLine(R"({"model":"m","stop_reason":"max_tokens","content":[]})"),
         true,
         [](const SessionRecord& r) {
             EXPECT_EQ(rawValue(r.phase), "turnEnded");
             // The pending call came from an earlier message. A stop reason that ends the turn
             // drops it, as this message has no tool block of its own.
             EXPECT_TRUE(r.pendingTools.empty());
         }},
        {"a server-side tool alone never keeps the turn open",
         {prompt},
         assistantLine(
             R"({"model":"m","content":[{"type":"server_tool_use","id":"s1","name":"web_search"}]})"),
         true,
         [](const SessionRecord& r) {
             EXPECT_EQ(rawValue(r.phase), "streaming");
             // A server-side call is counted like any other but not waited for, so it cannot hold
             // the turn open.
             EXPECT_TRUE(r.pendingTools.empty());
             EXPECT_EQ(r.toolCounts.at("web_search"), 1);
         }},
        {"an asking tool, then its result",
         {prompt, assistantLine(R"({"model":"m","stop_reason":"tool_use","content":[)" +
                                toolUse("q1", "AskUserQuestion") + "]}")},
         R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"q1","content":"ok"}]}})",
         true,
         phaseIs(ActivityPhase::awaitingModel)},
        {"a result for a call never seen removes nothing",
         {prompt, assistantLine(R"({"model":"m","content":[)" + toolUse("t1", "Read") + "]}")},
         R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"zz"}]}})",
         true,
         [](const SessionRecord& r) {
             // The id zz matches no pending call, so t1 goes on waiting and the phase stays with
             // it.
             EXPECT_EQ(rawValue(r.phase), "toolRunning");
             EXPECT_EQ(r.pendingTools.size(), 1u);
         }},
        {"a tool call without an id is pending under a fresh id",
         {prompt},
         assistantLine(R"({"model":"m","content":[{"type":"tool_use","name":"Bash"}]})"),
         true,
         [](const SessionRecord& r) {
             ASSERT_EQ(r.pendingTools.size(), 1u);
             // The generated id is not known beforehand, so its length is checked instead: 36
             // characters, as in the text form of a UUID.
             EXPECT_EQ(r.pendingTools[0].id.size(), 36u);
             EXPECT_EQ(r.pendingTools[0].since, at("2026-03-02T10:00:00Z"));
         }},
        {"a tool call without a name",
         {prompt},
         assistantLine(R"({"model":"m","content":[{"type":"tool_use","id":"t9","name":5}]})"),
         true,
         [](const SessionRecord& r) { EXPECT_EQ(r.toolCounts.at("tool"), 1); }},
        {"a file edit of a call seen before is not recorded again",
         {assistantLine(
             R"({"model":"m","content":[{"type":"tool_use","id":"e1","name":"Edit","input":{"file_path":"a.txt"}}]})")},
         assistantLine(
             R"({"model":"m","content":[{"type":"tool_use","id":"e1","name":"Edit","input":{"file_path":"a.txt"}}]})"),
         true,
         [](const SessionRecord& r) { EXPECT_EQ(r.filesChanged.at(0).edits, 1); }},
        {"a notebook edit",
         {},
         assistantLine(
             R"({"model":"m","content":[{"type":"tool_use","id":"n1","name":"NotebookEdit","input":{"notebook_path":"x.ipynb"}}]})"),
         true,
         [](const SessionRecord& r) { EXPECT_EQ(r.filesChanged.at(0).path, "x.ipynb"); }},
        {"fast without a long-context price",
         {},
         assistantLine(
             R"({"id":"m1","model":"claude-opus-4-6","usage":{"input_tokens":500000,"speed":"fast"}})"),
         true,
         [](const SessionRecord& r) {
             // 500'000 tokens are far above Sonnet's threshold, but Opus has none in the test
             // table, so the tier is fast and not fastLong.
             EXPECT_TRUE(r.ledger.buckets.contains(UsageLedger::key(
                 "claude-opus-4-6", dayOf("2026-03-02T10:00:00Z"), PriceTier::fast)));
         }},
        {"long context without fast",
         {},
         assistantLine(
             R"({"id":"m1","model":"claude-sonnet-4-5","usage":{"input_tokens":200001}})"),
         true,
         [](const SessionRecord& r) {
             EXPECT_TRUE(r.ledger.buckets.contains(UsageLedger::key(
                 "claude-sonnet-4-5", dayOf("2026-03-02T10:00:00Z"), PriceTier::long_)));
         }},
        {"exactly at the threshold is not long",
         {},
         assistantLine(
             R"({"id":"m1","model":"claude-sonnet-4-5","usage":{"input_tokens":200000}})"),
         true,
         [](const SessionRecord& r) {
             // The comparison is strict: 200'000 tokens are standard, and one more makes the
             // message long, as in the case before.
             EXPECT_TRUE(r.ledger.buckets.contains(UsageLedger::key(
                 "claude-sonnet-4-5", dayOf("2026-03-02T10:00:00Z"), PriceTier::standard)));
         }},
        {"usage without a model is ignored",
         {},
         assistantLine(R"({"id":"m1","model":"","usage":{"input_tokens":5}})"),
         true,
         [](const SessionRecord& r) { EXPECT_TRUE(r.ledger.isEmpty()); }},
        {"the request id identifies a message without an id",
         {assistantLine(R"({"model":"m","usage":{"output_tokens":5}})", R"("requestId":"r1",)")},
         assistantLine(R"({"model":"m","usage":{"output_tokens":9}})", R"("requestId":"r1",)"),
         true,
         [](const SessionRecord& r) { EXPECT_EQ(r.ledger.total().output, 9); }},
        {"messages with empty ids are counted apart",
         {assistantLine(R"({"id":"","model":"m","usage":{"output_tokens":5}})")},
         assistantLine(R"({"id":"","model":"m","usage":{"output_tokens":9}})"),
         true,
         [](const SessionRecord& r) { EXPECT_EQ(r.ledger.total().output, 14); }},
        {"token counts as strings, Booleans and fractions",
         {},
         assistantLine(
             R"({"id":"m1","model":"m","usage":{"input_tokens":"42","output_tokens":true,"cache_read_input_tokens":7.9,"cache_creation_input_tokens":"x"}})"),
         true,
         [](const SessionRecord& r) {
             // The string "42" is read as 42, true as 1, 7.9 is cut to 7, and text that is no
             // number counts as 0.
             EXPECT_EQ(r.ledger.total(), (TokenUsage{42, 1, 0, 0, 7, 0, 0}));
         }},
        {"hostile token counts saturate and never go below zero",
         {},
         assistantLine(
             R"({"id":"m1","model":"m","usage":{"input_tokens":1e300,"output_tokens":-5,"cache_read_input_tokens":9223372036854775807,"cache_creation":{"ephemeral_5m_input_tokens":9223372036854775807,"ephemeral_1h_input_tokens":9223372036854775807}}})"),
         true,
         [](const SessionRecord& r) {
             const auto max = std::numeric_limits<std::int64_t>::max();
             // 1e300 is clamped to the largest 64-bit value and -5 to 0. The two cache_creation
             // members go to separate fields, so each stays at its limit instead of overflowing in
             // a sum.
             EXPECT_EQ(r.ledger.total(), (TokenUsage{max, 0, max, max, max, 0, 0}));
         }},
        {"members of the wrong type count as missing",
         {},
         R"({"type":"assistant","timestamp":5,"cwd":3,"isSidechain":"yes","message":{"model":["m"],"content":"text","usage":[]}})",
         true,
         [](const SessionRecord& r) {
             EXPECT_FALSE(r.lastActivityAt);
             EXPECT_FALSE(r.cwd);
             EXPECT_FALSE(r.currentModel);
             // The text "yes" is not the Boolean true, so the line counts as part of the main
             // conversation and moves the phase.
             EXPECT_EQ(rawValue(r.phase), "streaming");
         }},
        {"a user line without a message", {}, R"({"type":"user","message":"hi"})", true, untouched},
        {"a prompt of nothing but injected spans counts nothing",
         {},
         R"({"type":"user","message":{"content":"<system-reminder>x</system-reminder>  "}})",
         true,
         untouched},
        {"a meta line is no prompt",
         {},
         R"({"type":"user","isMeta":true,"message":{"content":"Caveat"}})",
         true,
         untouched},
        {"an interruption beats the meta flag",
         {prompt},
         R"({"type":"user","isMeta":true,"message":{"content":"[Request interrupted by user]"}})",
         true,
         phaseIs(ActivityPhase::interrupted)},
        {"text blocks of one prompt are joined",
         {},
         R"({"type":"user","message":{"content":[{"type":"text","text":"one"},{"type":"image"},{"type":"text","text":"two"}]}})",
         true,
         [](const SessionRecord& r) { EXPECT_EQ(r.firstPrompt, "one two"); }},
        {"a refusal found in the first text part of an array result",
         {prompt, assistantLine(R"({"model":"m","content":[)" + toolUse("t1", "Bash") + "," +
                                toolUse("t2", "Read") + "]}")},
         R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","is_error":true,"content":[7,{"type":"text","text":"The tool use was rejected"}]}]}})",
         true,
         [](const SessionRecord& r) {
             EXPECT_EQ(rawValue(r.phase), "interrupted");
             // A refusal ends the turn for both calls: t2 is dropped along with t1, though no
             // result for it was logged. The 7 in the content array is passed over in the search
             // for text.
             EXPECT_TRUE(r.pendingTools.empty());
         }},
        {"an error result that is no refusal",
         {prompt, assistantLine(R"({"model":"m","content":[)" + toolUse("t1", "Bash") + "]}")},
         R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","is_error":true,"content":"exit 1"}]}})",
         true,
         phaseIs(ActivityPhase::awaitingModel)},
        {"a local command record ends the turn",
         {prompt},
         R"({"type":"system","subtype":"local_command","timestamp":"2026-03-02T10:00:00Z"})",
         true,
         [](const SessionRecord& r) {
             EXPECT_EQ(rawValue(r.phase), "turnEnded");
             EXPECT_EQ(r.phaseSince, at("2026-03-02T10:00:00Z"));
         }},
        {"a stop hook summary after an interruption",
         {prompt, R"({"type":"user","message":{"content":"[Request interrupted by user]"}})"},
         R"({"type":"system","subtype":"stop_hook_summary"})",
         true,
         phaseIs(ActivityPhase::interrupted)},
        {"a system record without subtype",
         {prompt},
         R"({"type":"system","subtype":4})",
         true,
         phaseIs(ActivityPhase::awaitingModel)},
    };
    // A new parser and record for each case keep apart the ids that cases share, such as m1 and
    // t1. Carried over, they would make a later case look like a repetition of an earlier one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClaudeLogParser parser(testPricing());
        SessionRecord record = freshRecord();
        for (const auto& line : c.before) feed(parser, line, record);
        EXPECT_EQ(feed(parser, c.line, record), c.consumed);
        c.check(record);
    }
}

// In an auxiliary log all three kinds of title line are refused. One record goes through the whole
// loop, so the comparison at the end covers them together.
TEST(ClaudeLogParser, SubagentTitlesAreLeftAside) {
    ClaudeLogParser parser(testPricing());
    SessionRecord record = freshRecord();
    for (const char* line :
         {R"({"type":"ai-title","aiTitle":"A"})", R"({"type":"custom-title","customTitle":"C"})",
          R"({"type":"summary","summary":"S"})"}) {
        EXPECT_FALSE(feed(parser, line, record, true)) << line;
    }
    EXPECT_EQ(record.encode(), freshRecord().encode());
}

TEST(ClaudeLogParser, UsageDayFallsBackToTheClock) {
    ManualClock clock(at("2026-05-01T12:00:00Z"));
    ClaudeLogParser parser(testPricing(), &clock);
    SessionRecord record = freshRecord();
    // The line has no timestamp, so the day to book its usage under has to come from the clock.
    feed(parser,
         R"({"type":"assistant","message":{"id":"m1","model":"m","usage":{"input_tokens":3}}})",
         record);
    EXPECT_TRUE(record.ledger.buckets.contains(
        UsageLedger::key("m", dayOf("2026-05-01T12:00:00Z"), PriceTier::standard)));
}

TEST(ClaudeLogParser, ToolResultTextTakesTheFirst400Characters) {
    // Strings handed out by simdjson live in this parser and are valid until its next parse, which
    // is why the lambda copies the result into a std::string.
    simdjson::dom::parser json;
    const std::string longText(500, 'y');
    const auto text = [&](const std::string& block) {
        return std::string(ClaudeLogParser::toolResultText(json.parse(block).get_object().value()));
    };
    EXPECT_EQ(text(R"({"content":")" + longText + R"("})"), std::string(400, 'y'));
    // The image block has no text and is skipped. The first text found is the result and "c" is
    // not appended, unlike the text blocks of a prompt, which are joined.
    EXPECT_EQ(text(R"({"content":[{"type":"image"},{"text":"b"},{"text":"c"}]})"), "b");
    // Content of another kind and content that is absent both give an empty text rather than an
    // error.
    EXPECT_EQ(text(R"({"content":5})"), "");
    EXPECT_EQ(text(R"({})"), "");
}

TEST(ClaudeLogParser, BranchCountsOnlyItsOwnTurn) {
    // The parent's turn copied in with "forkedFrom", the same four lines again without the mark,
    // then the branch's own turn.
    const std::string branchID = "7a2b9c4d-1e3f-4a5b-8c6d-9e0f1a2b3c4d";
    const std::string branchLog =
        std::string(CORVANE_FIXTURES_DIR) + "/claude/" + branchID + ".jsonl";
    ClaudeLogParser parser(testPricing());
    SessionRecord record = freshRecord(branchID, branchLog);
    for (const auto& line : fileLines(branchLog)) EXPECT_TRUE(feed(parser, line, record));

    // The 110 input and 11 output tokens belong to the branch's own turn. Adding the copied lines
    // would count the parent's usage a second time, once in each session.
    const std::map<std::string, TokenUsage, std::less<>> own{
        {UsageLedger::key("claude-opus-4-6", dayOf("2026-03-02T12:00:00Z"), PriceTier::standard),
         TokenUsage(110, 11, 0, 0, 0, 0, 0)}};
    EXPECT_EQ(record.ledger.buckets, own);
    EXPECT_EQ(record.turnCount, 1);
    EXPECT_EQ(record.firstPrompt, "Try the flag on staging instead");
    EXPECT_EQ(record.toolCounts, (ToolCounts{{"Write", 1}}));
    EXPECT_EQ(
        record.filesChanged,
        (std::vector<FileChange>{{"/home/dev/harbor/staging.env", FileChange::Kind::edited, 1}}));
    EXPECT_EQ(record.startedAt, at("2026-03-02T12:00:00Z"));
    EXPECT_EQ(record.phase, ActivityPhase::turnEnded);
    EXPECT_EQ(record.lastAssistantText, "Staging uses the flag");
    EXPECT_EQ(record.cwd, "/home/dev/harbor");
    EXPECT_EQ(record.gitBranch, "try-branch");

    // Resumed from the index between the copies, the unmarked ones are still known as copies.
    const auto lines = fileLines(branchLog);
    ClaudeLogParser first(testPricing());
    SessionRecord resumed = freshRecord(branchID, branchLog);
    for (std::size_t i = 0; i < 4; ++i) feed(first, lines[i], resumed);
    // The round trip through encode and decode stands for saving and loading the index. The second
    // parser starts empty, so whatever identifies the copies has to travel in the record.
    resumed = SessionRecord::decode(resumed.encode());
    ClaudeLogParser second(testPricing());
    for (std::size_t i = 4; i < lines.size(); ++i) feed(second, lines[i], resumed);
    EXPECT_EQ(resumed.encode(), record.encode());
}

// One parser prices line after line of the same model, and keeps pricing by the table it was
// last given.
TEST(ClaudeLogParser, TiersFollowTheModelOfEachLineAndTheLatestPricing) {
    ClaudeLogParser parser(testPricing());
    SessionRecord record = freshRecord();
    const auto usage = [](const char* id, const char* model, int input) {
        return assistantLine(std::string(R"({"id":")") + id + R"(","model":")" + model +
                             R"(","usage":{"input_tokens":)" + std::to_string(input) + "}}");
    };
    // With the same model and parser, m1 is long at 300'000 tokens and m2 is standard at 10. m3 is
    // as large as m1, but Opus has no threshold, and m4 returns to Sonnet, whose threshold must
    // apply again after the switch.
    feed(parser, usage("m1", "claude-sonnet-4-5", 300'000), record);
    feed(parser, usage("m2", "claude-sonnet-4-5", 10), record);
    feed(parser, usage("m3", "claude-opus-4-6", 300'000), record);
    feed(parser, usage("m4", "claude-sonnet-4-5", 300'001), record);
    PricingTable withoutLongContext = testPricing();
    for (ModelPrice& row : withoutLongContext.models) row.longContext.reset();
    // The new table applies from the next line on; what was booked before keeps its tier.
    parser.setPricing(withoutLongContext);
    feed(parser, usage("m5", "claude-sonnet-4-5", 300'000), record);

    const std::string day = dayOf("2026-03-02T10:00:00Z");
    // The sum of m1 and m4, 300'000 + 300'001. A long message counts in full, not just the part
    // above the threshold.
    EXPECT_EQ(record.ledger.buckets.at(UsageLedger::key("claude-sonnet-4-5", day, PriceTier::long_))
                  .input,
              600'001);
    // The sum of m2 under the first table and m5 under the second, 10 + 300'000.
    EXPECT_EQ(
        record.ledger.buckets.at(UsageLedger::key("claude-sonnet-4-5", day, PriceTier::standard))
            .input,
        300'010);
    EXPECT_EQ(
        record.ledger.buckets.at(UsageLedger::key("claude-opus-4-6", day, PriceTier::standard))
            .input,
        300'000);
}
