// Writes a realistic corpus of agent logs for the indexing benchmark: Claude Code sessions with
// streamed messages logged several times, tool calls with their results and sub-agents; Codex
// rollouts with repeated token counts, forks and sub-agents that begin with a copy of their
// parent's history; busy Gemini chats in 14 projects and an Antigravity prompt history.
//
//   make_corpus OUT [--claude MB:FILES] [--codex MB:FILES] [--gemini MB:FILES] [--seed N]
//
// Writes OUT/claude (a projects root), OUT/codex (a sessions root) and OUT/gemini (tmp/ with the
// chats and antigravity-cli/history.jsonl), and OUT/codex-totals.jsonl, the usage per day and
// model that the Codex rollouts really spent. Sessions are spread over the 60 days before now.

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "CorvaneKit/Logs/LogTime.h"
#include "CorvaneKit/Support/InternetDateTime.h"

namespace {

using corvane::Date;

// Builds three trees of synthetic agent logs out of one seeded random source. Main turns each
// MB:FILES option into a budget, fileSizes splits it into a target size per file, and a writer per
// tool then adds whole turns until its file reaches that target. The one Text object is passed by
// reference through all the writers, so the order in which they draw from it decides what they
// write. Codex writers also share a totals map, filled as calls are generated and written out only
// after the last rollout.
constexpr std::string_view words[] = {
    "the",      "build",     "function", "returns",  "value",   "cache",   "request", "handler",
    "test",     "fails",     "because",  "config",   "missing", "update",  "module",  "import",
    "error",    "while",     "parsing",  "response", "server",  "client",  "token",   "session",
    "refactor", "extract",   "helper",   "into",     "shared",  "file",    "rename",  "variable",
    "async",    "await",     "promise",  "queue",    "retry",   "timeout", "logger",  "output",
    "schema",   "migration", "database", "index",    "query",   "join",    "filter",  "map",
    "reduce",   "component", "render",   "state",    "props",   "hook",    "effect",  "memo",
};

// Source of all randomness. Each draw moves the one generator on, so adding, removing or
// reordering a draw changes everything generated after it for the same seed.
class Text {
public:
    explicit Text(std::uint64_t seed) : random_(seed) {}

    std::mt19937_64& random() { return random_; }
    // Both ends are inclusive, which is why array picks pass size - 1. The low end must not exceed
    // the high end.
    std::size_t between(std::size_t low, std::size_t high) {
        return std::uniform_int_distribution<std::size_t>(low, high)(random_);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

    // JSON-escaped prose of about `length` bytes, with escaped line breaks and quotes.
    std::string prose(std::size_t length) {
        std::string text;
        // The longest separator is 3 bytes and the longest word 9, so text that was one byte short
        // can end at most 11 bytes over length. The 16 spare bytes cover that without a second
        // allocation.
        text.reserve(length + 16);
        while (text.size() < length) {
            if (!text.empty()) {
                // Three of the 41 outcomes give something other than a plain space, so roughly one
                // gap in 14 has a break, a full stop or a quote.
                const std::size_t r = between(0, 40);
                // The break is a backslash and an n, not a real newline. A raw one would split a
                // record of the line-based logs in two.
                text += r == 0 ? "\\n" : r == 1 ? ". " : r == 2 ? " \\\"" : " ";
            }
            // The words hold only plain letters, so they can go into a JSON string without
            // escaping. A new word with a quote or backslash would break that.
            text += words[between(0, std::size(words) - 1)];
        }
        return text;
    }
    std::string hex(std::size_t digits) {
        static constexpr char alphabet[] = "0123456789abcdef";
        std::string out(digits, '0');
        for (char& c : out) c = alphabet[between(0, 15)];
        return out;
    }
    // The fixed 4 and a sit where a random (version 4) UUID carries its version and variant; the
    // other digits are drawn.
    std::string uuid() {
        return hex(8) + "-" + hex(4) + "-4" + hex(3) + "-a" + hex(3) + "-" + hex(12);
    }

private:
    std::mt19937_64 random_;
};

std::string time(Date date) { return corvane::internetDateTime(date, true); }

std::string number(std::int64_t value) { return std::to_string(value); }

// A log file grown line by line until it reaches its size.
class LogWriter {
public:
    // Creates the missing folders first, since fopen does not. Mode "wb" empties a file that
    // already exists at this path.
    explicit LogWriter(const std::filesystem::path& path) {
        std::filesystem::create_directories(path.parent_path());
        file_ = std::fopen(path.c_str(), "wb");
    }
    ~LogWriter() {
        if (file_) std::fclose(file_);
    }
    // The object owns the open FILE; a copy would close the same handle a second time.
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // The text must be one complete record without a raw newline, because the line end is added
    // here.
    void line(const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), file_);
        std::fputc('\n', file_);
        // Counts the added newline too. The size loops read this counter, so they need neither a
        // flush nor a look at the file on disk.
        written_ += text.size() + 1;
    }
    std::size_t written() const { return written_; }

private:
    std::FILE* file_ = nullptr;
    std::size_t written_ = 0;
};

// Megabytes is the total for all the files of one tool, not the size of each, and one megabyte is
// 1,000,000 bytes.
struct Budget {
    double megabytes = 0;
    std::size_t files = 0;
};

// "20:100" gives 20 MB over 100 files. A missing colon, or a side that does not start with a
// number, gives nullopt, which main reports as a bad value.
std::optional<Budget> parseBudget(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    Budget budget;
    const auto mb = text.substr(0, colon);
    const auto files = text.substr(colon + 1);
    if (std::from_chars(mb.data(), mb.data() + mb.size(), budget.megabytes).ec != std::errc{} ||
        std::from_chars(files.data(), files.data() + files.size(), budget.files).ec != std::errc{})
        return std::nullopt;
    return budget;
}

// File sizes around the mean with a long tail, as real sessions have.
std::vector<std::size_t> fileSizes(Text& text, const Budget& budget) {
    // The median weight is 1 and large values are rare but far out, so a few files take much of
    // the budget.
    std::lognormal_distribution<double> spread(0, 1.1);
    std::vector<double> weights(budget.files);
    double sum = 0;
    for (double& w : weights) sum += (w = spread(text.random()));
    // Dividing by the sum makes the shares add up to the budget whatever was drawn. With 20:100, a
    // file of twice the average weight gets 400,000 bytes, plus the 600 that keep the smallest
    // share from being near zero. Zero files give an empty list, and the division is never
    // reached.
    std::vector<std::size_t> sizes;
    for (double w : weights)
        sizes.push_back(static_cast<std::size_t>(budget.megabytes * 1e6 * w / sum) + 600);
    return sizes;
}

// Claude Code: a session log and its sub-agents' logs.
class ClaudeSession {
public:
    ClaudeSession(Text& text, std::string project, std::string cwd, Date start)
        : text_(text),
          id_(text.uuid()),
          project_(std::move(project)),
          cwd_(std::move(cwd)),
          now_(start) {}

    const std::string& id() const { return id_; }

    // Appends turns until the log reaches size. It may be called again on the same session for a
    // sub-agent: the id, clock and last uuid carry over, so the new log continues in time and its
    // first line names the last line written before it as parent.
    void write(const std::filesystem::path& root, std::size_t size, bool sidechain,
               const std::string& logName) {
        // The main log lies directly in the project folder, a sub-agent's in a folder named after
        // the session id beside it.
        LogWriter log(root / project_ / (sidechain ? id_ + "/subagents/" + logName : logName));
        // The summary line does not go through common, so it has no timestamp and does not enter
        // the parent chain.
        if (!sidechain) {
            log.line(R"({"type":"summary","summary":")" + text_.prose(40) + R"(","leafUuid":")" +
                     text_.uuid() + "\"}");
        }
        while (log.written() < size) turn(log, sidechain, size);
    }

private:
    // Returns the start of a record and leaves its object open: each caller adds its own fields
    // and the closing brace. Every call also moves the clock on by 1 to 40 seconds and links the
    // record to the previous one.
    std::string common(bool sidechain, const std::string& type) {
        now_ = now_.addingTimeInterval(static_cast<double>(text_.between(1, 40)));
        // Must be built before lastUuid_ is replaced, or the record would name itself as its
        // parent. The first record has null here.
        std::string parent = lastUuid_.empty() ? "null" : "\"" + lastUuid_ + "\"";
        lastUuid_ = text_.uuid();
        return R"({"parentUuid":)" + parent + R"(,"isSidechain":)" +
               (sidechain ? "true" : "false") + R"(,"userType":"external","cwd":")" + cwd_ +
               R"(","sessionId":")" + id_ + R"(","version":"2.0.14","gitBranch":"main","type":")" +
               type + R"(","uuid":")" + lastUuid_ + R"(","timestamp":")" + time(now_) + "\"";
    }

    // The combined cache creation field is computed from the two parts, so the three numbers agree
    // in every record.
    static std::string usage(std::int64_t input, std::int64_t output, std::int64_t read,
                             std::int64_t write5m, std::int64_t write1h) {
        return R"("usage":{"input_tokens":)" + number(input) +
               R"(,"cache_creation_input_tokens":)" + number(write5m + write1h) +
               R"(,"cache_read_input_tokens":)" + number(read) +
               R"(,"cache_creation":{"ephemeral_5m_input_tokens":)" + number(write5m) +
               R"(,"ephemeral_1h_input_tokens":)" + number(write1h) + R"(},"output_tokens":)" +
               number(output) + R"(,"service_tier":"standard"})";
    }

    // One assistant message logged once per content block, with its usage growing.
    void assistant(LogWriter& log, bool sidechain, const std::vector<std::string>& blocks,
                   const std::string& stopReason) {
        // Both ids are drawn once and repeated on the line of each block, while common gives every
        // line its own uuid. The repeated ids are what shows that these lines are one message.
        const std::string messageID = "msg_" + text_.hex(24);
        const std::string requestID = "req_" + text_.hex(24);
        const std::int64_t input = static_cast<std::int64_t>(text_.between(3, 40));
        const std::int64_t read = static_cast<std::int64_t>(text_.between(5000, 90000));
        // Split below into 4/5 and 1/5 with integer division. For 1001 the parts are 800 and 200,
        // and usage then reports 1000 as their sum.
        const std::int64_t write = static_cast<std::int64_t>(text_.between(0, 4000));
        std::int64_t output = 0;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            // Output is cumulative. Blocks that add 100, 50 and 200 are logged as 100, 150 and
            // 350, and the message spent 350, not 600. Input and cache counts are repeated
            // unchanged on each line.
            output += static_cast<std::int64_t>(text_.between(10, 600));
            const bool last = i + 1 == blocks.size();
            // Only the line of the last block has the stop reason; the earlier ones show a message
            // still being streamed.
            const std::string stop =
                last && !stopReason.empty() ? "\"" + stopReason + "\"" : "null";
            log.line(common(sidechain, "assistant") + R"(,"message":{"id":")" + messageID +
                     R"(","type":"message","role":"assistant","model":")" + model_ +
                     R"(","content":[)" + blocks[i] + R"(],"stop_reason":)" + stop +
                     R"(,"stop_sequence":null,)" +
                     usage(input, output, read, write * 4 / 5, write / 5) + R"(},"requestId":")" +
                     requestID + "\"}");
        }
    }

    // Writes one prompt, up to eight tool rounds and a closing answer. The size is checked before
    // each round only, so the answer is still written once the target is passed and no log stops
    // in the middle of a turn.
    void turn(LogWriter& log, bool sidechain, std::size_t size) {
        log.line(common(sidechain, "user") + R"(,"message":{"role":"user","content":")" +
                 text_.prose(text_.between(20, 400)) + "\"}}");
        const std::size_t tools = text_.between(0, 8);
        for (std::size_t t = 0; t < tools && log.written() < size; ++t) {
            static constexpr std::string_view names[] = {"Read", "Edit", "Bash", "Grep", "Write"};
            const std::string name(names[text_.between(0, std::size(names) - 1)]);
            const std::string toolID = "toolu_" + text_.hex(24);
            const std::string file = cwd_ + "/src/" + text_.prose(8) + ".ts";
            // Bash takes a command; the other four tools share the file_path form.
            std::string input = name == "Bash"
                                    ? R"({"command":"npm test -- )" + text_.prose(20) + "\"}"
                                    : R"({"file_path":")" + file + "\"}";
            // Holds one to three blocks. The tool_use block goes in last because assistant puts
            // the "tool_use" stop reason on the final line.
            std::vector<std::string> blocks;
            if (text_.chance(0.5)) {
                blocks.push_back(R"({"type":"thinking","thinking":")" +
                                 text_.prose(text_.between(50, 800)) + R"(","signature":")" +
                                 text_.hex(64) + "\"}");
            }
            if (text_.chance(0.6))
                blocks.push_back(R"({"type":"text","text":")" +
                                 text_.prose(text_.between(20, 300)) + "\"}");
            blocks.push_back(R"({"type":"tool_use","id":")" + toolID + R"(","name":")" + name +
                             R"(","input":)" + input + "}");
            assistant(log, sidechain, blocks, "tool_use");
            // The result is logged as a user record and points back to the call through the same
            // toolID, so it has to follow the assistant lines.
            log.line(
                common(sidechain, "user") +
                R"(,"message":{"role":"user","content":[{"tool_use_id":")" + toolID +
                R"(","type":"tool_result","content":")" + text_.prose(text_.between(100, 12000)) +
                R"(","is_error":false}]},)"
                R"("toolUseResult":{"stdout":")" +
                text_.prose(text_.between(50, 3000)) + R"(","stderr":"","interrupted":false}})");
        }
        assistant(log, sidechain,
                  {R"({"type":"text","text":")" + text_.prose(text_.between(40, 1500)) + "\"}"},
                  "end_turn");
        // Only main logs end a turn with this record; a sub-agent's turn ends with its answer.
        if (!sidechain) {
            log.line(common(false, "system") + R"(,"subtype":"turn_duration","durationMs":)" +
                     number(static_cast<std::int64_t>(text_.between(1000, 200000))) + "}");
        }
    }

    Text& text_;
    std::string id_;
    std::string project_;
    std::string cwd_;
    Date now_;
    // Empty until the first record goes through common, then the uuid of the latest one, across
    // all logs of this session.
    std::string lastUuid_;
    std::string model_ = "claude-opus-4-6";
};

// Each entry of sizes becomes exactly one file, whether a main log or a sub-agent's, so sub-agents
// use up the budget instead of adding to it.
void writeClaude(Text& text, const std::filesystem::path& root, const Budget& budget, Date from) {
    const auto sizes = fileSizes(text, budget);
    std::size_t next = 0;
    while (next < sizes.size()) {
        const std::string project =
            "-home-dev-project" + number(static_cast<std::int64_t>(text.between(0, 40)));
        ClaudeSession session(
            text, project, "/home/dev/" + project,
            from.addingTimeInterval(static_cast<double>(text.between(0, 59 * 86400))));
        session.write(root, sizes[next++], false, session.id() + ".jsonl");
        // Some sessions start sub-agents, each with a log of its own.
        const std::size_t subagents = text.chance(0.2) ? text.between(1, 3) : 0;
        // The second condition ends the sub-agents early when the last planned file has been
        // handed out.
        for (std::size_t s = 0; s < subagents && next < sizes.size(); ++s)
            session.write(root, sizes[next++], true, "agent-" + text.hex(8) + ".jsonl");
    }
}

// Usage per day and model that a Codex corpus really spent, each request once.
using CodexTotals = std::map<std::pair<std::string, std::string>, std::array<std::int64_t, 4>>;

// One Codex rollout being written: every line stamped a little after the previous one, its own
// turns with running token totals, and a note of what it spent.
class CodexRollout {
public:
    // The body is kept apart from its time so that a child can write the same record again under
    // another timestamp.
    struct Line {
        Date time;
        std::string body;  // everything after the timestamp
    };

    // The members are initialised in the order they are declared. id_ has to stay declared before
    // log_, because the file path is built from id_ after the parameter was moved into it.
    CodexRollout(Text& text, const std::filesystem::path& root, Date start, std::string id)
        : text_(text), id_(std::move(id)), now_(start), log_(path(root, start, id_)) {}

    const std::string& id() const { return id_; }
    // Every line written so far stays in memory, since a child copies its parent's history from
    // here and not from the file.
    const std::vector<Line>& lines() const { return lines_; }
    std::size_t written() const { return log_.written(); }
    Date now() const { return now_; }
    std::pair<std::int64_t, std::int64_t> totals() const { return {totalInput_, totalOutput_}; }
    void setTotals(std::int64_t input, std::int64_t output) {
        totalInput_ = input;
        totalOutput_ = output;
    }

    // Writes a record at the given time without touching now_, which lets copied history carry old
    // times. Own records go through next, which moves the clock first.
    void line(Date at, const std::string& body) {
        log_.line(R"({"timestamp":")" + time(at) + "\"," + body);
        lines_.push_back({at, body});
    }
    void next(const std::string& body, std::size_t low = 1, std::size_t high = 30) {
        now_ = now_.addingTimeInterval(static_cast<double>(text_.between(low, high)));
        line(now_, body);
    }
    // The argument is built before next moves the clock, so the payload holds the session's start
    // time and the line itself is stamped 1 to 30 seconds later.
    void meta(const std::string& cwd, const std::string& extra) {
        next(R"("type":"session_meta","payload":{"id":")" + id_ + R"(","timestamp":")" +
             time(now_) + R"(","cwd":")" + cwd +
             R"(","originator":"codex_cli_rs","cli_version":"0.61.0","git":{"branch":"main"})" +
             extra + "}}");
    }
    // Own turns until the file reaches `size`.
    void turns(const std::string& cwd, std::size_t size, CodexTotals& spent) {
        next(R"("type":"turn_context","payload":{"cwd":")" + cwd +
             R"(","model":"gpt-6-sol","approval_policy":"on-request"}})");
        // Checked between turns only, so the last turn is completed even when it passes the
        // target.
        while (written() < size) {
            next(R"("type":"event_msg","payload":{"type":"task_started"}})");
            next(R"("type":"event_msg","payload":{"type":"user_message","message":")" +
                 text_.prose(text_.between(20, 300)) + "\"}}");
            // The count is drawn once, at the start of the loop. A turn that draws 0 spends no
            // tokens, because usage comes only from toolCall.
            for (std::size_t t = text_.between(0, 6); t > 0; --t) toolCall(spent);
            next(R"("type":"event_msg","payload":{"type":"task_complete","last_agent_message":")" +
                 text_.prose(text_.between(40, 800)) + "\"}}");
        }
    }

private:
    static std::filesystem::path path(const std::filesystem::path& root, Date start,
                                      const std::string& id) {
        // Relies on the timestamp starting with the date: 2025-03-07 becomes the folders
        // 2025/03/07. The time in the file name is a constant, so the id is what keeps names of
        // one day apart.
        const auto day = time(start).substr(0, 10);
        return root / day.substr(0, 4) / day.substr(5, 2) / day.substr(8, 2) /
               ("rollout-" + day + "T10-00-00-" + id + ".jsonl");
    }

    // Logs a call, its output and the token count, and books the spending. History copied into a
    // child never passes through here, so a parent's calls are not booked twice.
    void toolCall(CodexTotals& spent) {
        const std::string call = "call_" + text_.hex(20);
        next(
            R"("type":"response_item","payload":{"type":"function_call","name":"shell","arguments":"{\"command\":[\"bash\",\"-lc\",\")" +
            text_.prose(30) + R"(\"]}","call_id":")" + call + "\"}}");
        next(R"("type":"response_item","payload":{"type":"function_call_output","call_id":")" +
             call + R"(","output":")" + text_.prose(text_.between(100, 8000)) + "\"}}");
        const auto input = static_cast<std::int64_t>(text_.between(2000, 40000));
        const auto output = static_cast<std::int64_t>(text_.between(50, 900));
        totalInput_ += input;
        totalOutput_ += output;
        // Holds this call alone, while the total in the event runs over the whole rollout,
        // including what a child took over from its parent.
        const std::string last = R"({"input_tokens":)" + number(input) +
                                 R"(,"cached_input_tokens":)" + number(input / 2) +
                                 R"(,"output_tokens":)" + number(output) +
                                 R"(,"reasoning_output_tokens":)" + number(output / 3) + "}";
        const std::string event =
            R"("type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":)" +
            number(totalInput_) + R"(,"output_tokens":)" + number(totalOutput_) +
            R"(},"last_token_usage":)" + last + "}}}";
        // Codex logs the same count more than once.
        next(event);
        // Booked on the day of its first report.
        auto& bucket = spent[{corvane::LogTime::dayKey(now_), "gpt-6-sol"}];
        // The repeat moves the clock and may pass midnight. The bucket was chosen before it, so
        // the call stays on the day of the first report, and the amounts below are added once
        // however often the event is logged.
        if (text_.chance(0.5)) next(event);
        // Cached input is booked apart from the rest: an input of 2001 adds 1001 here and 1000 to
        // slot 2. The slots are uncached input, output, cached input and reasoning; reasoning is a
        // third of the output and is also contained in slot 1.
        bucket[0] += input - input / 2;
        bucket[1] += output;
        bucket[2] += input / 2;
        bucket[3] += output / 3;
    }

    Text& text_;
    std::string id_;
    Date now_;
    LogWriter log_;
    std::vector<Line> lines_;
    std::int64_t totalInput_ = 0, totalOutput_ = 0;
};

// A fork or a sub-agent of `parent`: its own metadata, the parent's history copied in (with the
// parent's metadata or naming it in "forked_from_id"; re-stamped to the moment of the fork or
// with the old timestamps), then turns of its own that continue the parent's totals.
void writeCodexChild(Text& text, const std::filesystem::path& root, const CodexRollout& parent,
                     std::size_t size, const std::string& cwd, CodexTotals& spent) {
    // The three draws give 30% sub-agents, 35% forks that name their parent, half of those with
    // the old timestamps, and 35% forks that do not name it.
    const bool subagent = text.chance(0.3);
    const bool namesParent = !subagent && text.chance(0.5);
    const bool keepsStamps = namesParent && text.chance(0.5);
    // Starts one minute to about two hours after the parent's last line, so the child never begins
    // before the history it copies has ended.
    CodexRollout child(text, root, parent.now().addingTimeInterval(60 + text.between(0, 7200)),
                       text.uuid());
    std::string extra;
    // Each variant starts with a comma, because meta inserts it right after a finished field.
    if (namesParent) extra = R"(,"forked_from_id":")" + parent.id() + "\"";
    if (subagent) {
        extra = R"(,"parent_thread_id":")" + parent.id() +
                R"(","source":{"subagent":{"thread_spawn":{"depth":1}}},"agent_nickname":"Scout")";
    }
    child.meta(cwd, extra);
    // Read after meta has moved the clock, so that re-stamped copies come after the child's own
    // metadata line.
    const Date fork = child.now();
    std::size_t millis = 0;
    for (const auto& copied : parent.lines()) {
        // Only a fork that names its parent leaves out the parent's metadata. Other children hold
        // two session_meta records, their own first.
        if (namesParent && copied.body.find(R"("type":"session_meta")") != std::string::npos)
            continue;
        // The whole copy is written within a second of the fork.
        millis = std::min<std::size_t>(millis + 1, 900);
        // Copies are one millisecond apart up to 0.9 seconds, and all later ones share that last
        // stamp. Going through line leaves the child's clock at the fork.
        child.line(keepsStamps ? copied.time : fork.addingTimeInterval(millis / 1000.0),
                   copied.body);
    }
    // Must come before the child's first turn. After a parent total of 100,000 input tokens, a
    // call of 5,000 reports a total of 105,000, and only the 5,000 are booked.
    child.setTotals(parent.totals().first, parent.totals().second);
    // The child's own work starts a few seconds after the fork.
    child.next(R"("type":"event_msg","payload":{"type":"agent_message","message":"ready"}})", 3,
               20);
    // The copied history already counts as written, so the target is set on top of it. With size
    // alone, a long copy could leave the child without turns of its own.
    child.turns(cwd, child.written() + size, spent);
}

void writeCodex(Text& text, const std::filesystem::path& root, const Budget& budget, Date from,
                const std::filesystem::path& totalsFile) {
    CodexTotals spent;
    for (std::size_t size : fileSizes(text, budget)) {
        const std::string cwd =
            "/home/dev/service" + number(static_cast<std::int64_t>(text.between(0, 20)));
        CodexRollout rollout(
            text, root, from.addingTimeInterval(static_cast<double>(text.between(0, 59 * 86400))),
            text.uuid());
        rollout.meta(cwd, "");
        rollout.turns(cwd, size, spent);
        // Some sessions are forked or spawn sub-agents that begin with a copy of their history.
        if (text.chance(0.15)) {
            // A child comes on top of the budget: its copy of the parent plus about a quarter of
            // the parent's planned size in new turns. It is made after the parent's turns, so it
            // copies the complete history.
            writeCodexChild(text, root, rollout, size / 4, cwd, spent);
        }
    }
    // What the rollouts really spent, for checking `index_bench --totals` against.
    std::ofstream out(totalsFile);
    // The map is ordered by day and then model, so the lines come out sorted.
    for (const auto& [key, counts] : spent) {
        out << R"({"day":")" << key.first << R"(","model":")" << key.second << R"(","input":)"
            << counts[0] << R"(,"output":)" << counts[1] << R"(,"cacheRead":)" << counts[2]
            << R"(,"reasoning":)" << counts[3] << "}\n";
    }
}

// One model turn of a busy chat: thoughts, cached tokens, several tool calls, now and then
// another model.
std::string geminiModelMessage(Text& text, Date& now, std::string& model) {
    // The clock and the model are the caller's variables: both carry over to the next message, so
    // a switch of model lasts until another one is drawn.
    static constexpr std::string_view models[] = {"gemini-2.5-pro", "gemini-2.5-flash",
                                                  "gemini-3-pro-preview"};
    static constexpr std::string_view tools[] = {
        "read_file", "replace", "write_file", "run_shell_command", "glob", "search_file_content"};
    if (text.chance(0.05)) model = models[text.between(0, std::size(models) - 1)];
    now = now.addingTimeInterval(static_cast<double>(text.between(2, 60)));
    std::string message = R"({"id":")" + text.uuid() + R"(","timestamp":")" + time(now) +
                          R"(","type":"gemini","model":")" + model + R"(","content":")" +
                          text.prose(text.between(40, 700)) + R"(","thoughts":[)";
    // Counts down so that t > 1 means another entry follows; this keeps a comma from ending the
    // list. The tool calls below work the same way, and there a count of 0 leaves an empty array.
    for (std::size_t t = text.between(1, 3); t > 0; --t) {
        message += R"({"subject":")" + text.prose(20) + R"(","description":")" +
                   text.prose(text.between(40, 250)) + R"(","timestamp":")" + time(now) + "\"}";
        if (t > 1) message += ',';
    }
    // The cached count is this value divided by 2 to 8, so it is always below the input it belongs
    // to.
    const auto input = static_cast<std::int64_t>(text.between(2000, 120000));
    message += R"(],"tokens":{"input":)" + number(input) + R"(,"output":)" +
               number(static_cast<std::int64_t>(text.between(20, 3000))) + R"(,"cached":)" +
               number(input / static_cast<std::int64_t>(text.between(2, 8))) + R"(,"thoughts":)" +
               number(static_cast<std::int64_t>(text.between(0, 1500))) + R"(,"tool":)" +
               number(static_cast<std::int64_t>(text.between(0, 400))) + R"(,"total":0})";
    message += R"(,"toolCalls":[)";
    for (std::size_t c = text.between(0, 4); c > 0; --c) {
        const std::string_view tool = tools[text.between(0, std::size(tools) - 1)];
        message += R"({"id":")" + std::string(tool) + "-" + text.hex(12) + R"(","name":")" +
                   std::string(tool) + R"(","args":{"file_path":"/home/dev/app/)" + text.hex(6) +
                   R"(.ts"},"result":[{"functionResponse":{"response":{"output":")" +
                   text.prose(text.between(30, 400)) + R"("}}}],"status":")" +
                   (text.chance(0.1) ? "error" : "success") + R"(","timestamp":")" + time(now) +
                   "\"}";
        if (c > 1) message += ',';
    }
    return message + "]}";
}

// A chat as busy as real ones: hundreds of messages until the file reaches `size`.
std::string geminiChat(Text& text, const std::string& hash, std::size_t size, Date now) {
    // The chat is one JSON document and not a record per line, so it is built in memory and closed
    // at the end, when the time of the last message is known.
    std::string chat = R"({"sessionId":")" + text.uuid() + R"(","projectHash":")" + hash +
                       R"(","startTime":")" + time(now) + R"(","messages":[)";
    std::string model = "gemini-2.5-pro";
    bool first = true;
    // Checked before each prompt only. A prompt always gets its one to four replies, which takes
    // the chat somewhat past size.
    while (chat.size() < size) {
        now = now.addingTimeInterval(static_cast<double>(text.between(2, 60)));
        // A prompt is sometimes a list of parts.
        const std::string content =
            text.chance(0.3) ? R"([{"text":")" + text.prose(text.between(20, 300)) + R"("}])"
                             : "\"" + text.prose(text.between(20, 300)) + "\"";
        chat += std::string(first ? "" : ",") + R"({"id":")" + text.uuid() + R"(","timestamp":")" +
                time(now) + R"(","type":"user","content":)" + content + "}";
        first = false;
        for (std::size_t turn = text.between(1, 4); turn > 0; --turn)
            chat += "," + geminiModelMessage(text, now, model);
    }
    return chat + R"(],"lastUpdated":")" + time(now) + "\"}";
}

void writeGemini(Text& text, const std::filesystem::path& root, const Budget& budget, Date from) {
    std::vector<std::string> projects;
    // The hashes are drawn before any chat, so that many chats can share a project.
    for (int p = 0; p < 14; ++p) projects.push_back(text.hex(64));
    for (std::size_t size : fileSizes(text, budget)) {
        const std::string& hash = projects[text.between(0, projects.size() - 1)];
        LogWriter log(root / "tmp" / hash / "chats" / ("session-" + text.uuid() + ".json"));
        // The whole document goes out as a single line.
        log.line(
            geminiChat(text, hash, size,
                       from.addingTimeInterval(static_cast<double>(text.between(0, 59 * 86400)))));
    }
    LogWriter history(root / "antigravity-cli" / "history.jsonl");
    // Four prompts per chat file of the budget, with times drawn independently, so the history is
    // not in time order.
    for (std::size_t i = 0; i < budget.files * 4; ++i) {
        const auto millis = static_cast<std::int64_t>(
            from.addingTimeInterval(static_cast<double>(text.between(0, 59 * 86400)))
                .secondsSince1970 *
            1000);
        // The ids repeat in a cycle: 3 files give 12 prompts that use c-0 to c-3 three times each.
        history.line(R"({"display":")" + text.prose(text.between(20, 200)) + R"(","timestamp":)" +
                     number(millis) + R"(,"workspace":"/home/dev/app","conversationId":"c-)" +
                     number(static_cast<std::int64_t>(i % (budget.files + 1))) + "\"}");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s OUT [--claude MB:FILES] [--codex MB:FILES] [--gemini MB:FILES] "
                     "[--seed N]\n",
                     argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::optional<Budget> claude, codex, gemini;
    std::uint64_t seed = 1;
    // Options are read in pairs, so a last flag without a value is not looked at.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        const std::string_view value = argv[i + 1];
        if (flag == "--seed") {
            std::from_chars(value.data(), value.data() + value.size(), seed);
            continue;
        }
        const auto budget = parseBudget(value);
        if (!budget) {
            std::fprintf(stderr, "bad value for %s: %s\n", argv[i], argv[i + 1]);
            return 2;
        }
        if (flag == "--claude")
            claude = budget;
        else if (flag == "--codex")
            codex = budget;
        else if (flag == "--gemini")
            gemini = budget;
    }
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Sessions start at most 59 days after this point, which leaves at least two days before now
    // for their clocks to advance.
    const Date from(now - 61 * 86400.0);
    Text text(seed);
    // The three writers draw from the same generator in this order, so the Codex and Gemini
    // content for a seed also depends on which options come before them here.
    if (claude) writeClaude(text, out / "claude", *claude, from);
    if (codex) writeCodex(text, out / "codex", *codex, from, out / "codex-totals.jsonl");
    if (gemini) writeGemini(text, out / "gemini", *gemini, from);
    return 0;
}
