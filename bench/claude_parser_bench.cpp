// Whole-log parse throughput of the Claude Code parser over a generated session log: from memory
// (the parser alone) and from a file through the incremental reader (a first indexing).

#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <variant>

#include "CorvaneKit/Logs/IncrementalFileReader.h"
#include "CorvaneKit/Parsers/ClaudeLogParser.h"
#include "CorvaneKit/Pricing/PricingStore.h"

using namespace corvane;
// Members in the order the agent writes them.
using json = nlohmann::ordered_json;

namespace {

// A lower bound of 64 MiB: the generator checks it between turns, so the log ends with a whole
// turn and runs slightly over.
constexpr std::size_t targetBytes = 64u << 20;

// Maps a running second count to a date that is always valid: the day wraps after 28 and the
// milliseconds are derived from the second. 90061 gives 2026-03-02T01:01:01.427Z.
std::string timestamp(int second) {
    char text[32];
    std::snprintf(text, sizeof text, "2026-03-%02dT%02d:%02d:%02d.%03dZ", 1 + second / 86400 % 28,
                  second / 3600 % 24, second / 60 % 60, second % 60, second * 7 % 1000);
    return text;
}

// The members that lead every line; the type follows them, or the message for assistant lines.
json head() {
    return {{"parentUuid", "a0000000-0000-4000-8000-000000000000"},
            {"isSidechain", false},
            {"userType", "external"},
            {"cwd", "/home/dev/harbor"},
            {"sessionId", "5d1e7c2a-3b4f-4a6e-8d9c-0f2a6b7c8e91"},
            {"version", "2.0.14"},
            {"gitBranch", "main"}};
}

// Adds the closing members. An ordered_json appends new keys in the order of assignment, so the
// type must be set before this call. The uuid is unique because each line has its own second.
void tail(json& line, int second) {
    line["uuid"] = "b" + std::to_string(second) + "-0000-4000-8000-000000000000";
    line["timestamp"] = timestamp(second);
}

// Callers add their own members to the returned line, which puts them after the timestamp.
json base(const char* type, int second) {
    json line = head();
    line["type"] = type;
    tail(line, second);
    return line;
}

// Varies the counts a little by turn: turn 10 has 7 input tokens and 20130 read from the cache.
// The 1200 cache creation tokens must stay equal to the sum of the two ephemeral counts below
// them.
json usage(int turn, int output) {
    return {
        {"input_tokens", 4 + turn % 7},
        {"cache_creation_input_tokens", 1200},
        {"cache_read_input_tokens", 20000 + turn * 13},
        {"cache_creation", {{"ephemeral_5m_input_tokens", 1200}, {"ephemeral_1h_input_tokens", 0}}},
        {"output_tokens", output},
        {"service_tier", "standard"}};
}

// Builds on head and tail directly instead of base, because here the message comes before the
// type. A null `stop` is written as a JSON null, for a message that is still being streamed.
json assistant(int second, int turn, const std::string& id, const char* stop, json content,
               int output) {
    json line = head();
    line["message"] = {{"id", id},
                       {"type", "message"},
                       {"role", "assistant"},
                       {"model", "claude-opus-4-6"},
                       {"content", std::move(content)},
                       {"stop_reason", stop ? json(stop) : json()},
                       {"usage", usage(turn, output)}};
    // Derived from the message id, so lines that continue one message also share one request.
    line["requestId"] = "req_" + id;
    line["type"] = "assistant";
    tail(line, second);
    return line;
}

// A session log of turns: a prompt, streamed thinking and text, tool calls whose results carry
// file contents, progress and snapshot lines of ignored types, and a turn-end record.
std::string generatedLog() {
    // The fixed seed makes every run generate the same log, so that timings can be compared.
    std::mt19937 random(7);
    std::string source;
    for (int i = 0; i < 200; ++i) {
        source += "    const value" + std::to_string(i) + " = compute(\"item\", " +
                  std::to_string(i) + ");\n";
    }
    std::string log;
    int second = 0;
    // Callers read `second` for the line before this advances it, so no two lines share a second.
    // dump() escapes the newlines inside strings, which keeps each record on one line of the log.
    const auto add = [&](const json& line) {
        log += line.dump();
        log += '\n';
        second += 1;
    };
    // A turn adds 15 lines: the prompt, two streamed parts, three lines for each of three calls,
    // the answer, the duration and the snapshot.
    for (int turn = 0; log.size() < targetBytes; ++turn) {
        json prompt = base("user", second);
        prompt["message"] = {{"role", "user"},
                             {"content", "Refactor module " + std::to_string(turn) +
                                             " so that it no longer reads the clock directly"}};
        add(prompt);
        const std::string message = "msg_" + std::to_string(turn);
        // This line and the next carry the same message id while the output count goes from 20 to
        // 60: one message reported twice as it grows. json::array is spelled out because a brace
        // list made up only of string-keyed pairs would become an object.
        add(assistant(second, turn, message, nullptr,
                      json::array({{{"type", "thinking"}, {"thinking", source.substr(0, 600)}}}),
                      20));
        add(assistant(second, turn, message, nullptr,
                      json::array({{{"type", "text"}, {"text", "Let me read the files first."}}}),
                      60));
        // Each call is a message of its own, with output counts 90, 91 and 92. The tool id ties
        // the call to its result below.
        for (int call = 0; call < 3; ++call) {
            const std::string id = "toolu_" + std::to_string(turn) + "_" + std::to_string(call);
            const char* tool = call == 2 ? "Edit" : "Read";
            add(assistant(second, turn, message + "_" + std::to_string(call), "tool_use",
                          json::array({{{"type", "tool_use"},
                                        {"id", id},
                                        {"name", tool},
                                        {"input",
                                         {{"file_path", "/home/dev/harbor/src/m" +
                                                            std::to_string(turn % 50) + ".ts"}}}}}),
                          90 + call));
            json progress = base("progress", second);
            progress["data"] = {{"type", "hook_progress"}, {"hookEvent", "PostToolUse"}};
            add(progress);
            json result = base("user", second);
            // Lengths run from 1000 to 6999 bytes. `source` holds 8380, so substr never cuts a
            // result short of the length drawn.
            const std::size_t length = 1000 + random() % 6000;
            result["message"] = {
                {"role", "user"},
                {"content", json::array({{{"tool_use_id", id},
                                          {"type", "tool_result"},
                                          {"content", source.substr(0, length)}}})}};
            result["toolUseResult"] = {{"type", "text"}, {"file", {{"numLines", 200}}}};
            add(result);
        }
        add(assistant(
            second, turn, message + "_end", "end_turn",
            json::array({{{"type", "text"}, {"text", "Done: the module takes a clock."}}}), 240));
        json duration = base("system", second);
        duration["subtype"] = "turn_duration";
        duration["durationMs"] = 42000;
        add(duration);
        // Built without head and tail: this record has no session or uuid members, and its time
        // sits inside the snapshot.
        add({{"type", "file-history-snapshot"},
             {"messageId", message},
             {"snapshot",
              {{"trackedFileBackups", json::object()}, {"timestamp", timestamp(second)}}}});
    }
    return log;
}

// Generated on first use and kept for both benchmarks. Each calls it ahead of its timed loop, so
// the generation is not measured.
const std::string& logText() {
    static const std::string text = generatedLog();
    return text;
}

void BM_ConsumeFromMemory(benchmark::State& state) {
    const std::string& text = logText();
    // The reader's lines have simdjson's padding behind them; so does this buffer.
    const simdjson::padded_string buffer(text);
    const PricingTable pricing = PricingStore::bundledDefaults();
    for (auto _ : state) {
        // A new parser and record for each pass: state left from the previous one would make later
        // passes do different work.
        ClaudeLogParser parser(pricing);
        SessionRecord record("claude:s", AgentKind::claude, "s", "/tmp/s.jsonl");
        std::size_t start = 0;
        while (start < buffer.size()) {
            // The log ends with a newline, so the search always finds one and `end` is never npos.
            // In a 100-byte buffer, a line from 40 with its newline at 59 gets length 19 and a
            // capacity of 60 plus the padding.
            const std::size_t end = std::string_view(buffer).find('\n', start);
            // Every line is followed by the rest of the buffer and its padding.
            parser.consume(
                simdjson::padded_string_view(buffer.data() + start, end - start,
                                             buffer.size() - start + simdjson::SIMDJSON_PADDING),
                record, false);
            start = end + 1;
        }
        // Keeps the compiler from dropping the parse as unused work.
        benchmark::DoNotOptimize(record.turnCount);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ConsumeFromMemory)->Unit(benchmark::kMillisecond);

// The library may call this function several times while it settles on an iteration count; each
// call writes the file anew and removes it at the end.
void BM_ReadAndConsumeFile(benchmark::State& state) {
    // The process id keeps two runs at the same time from sharing a file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("claude_parser_bench_" + std::to_string(::getpid()) + ".jsonl");
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before the first read.
    std::ofstream(path, std::ios::binary) << logText();
    const PricingTable pricing = PricingStore::bundledDefaults();
    for (auto _ : state) {
        ClaudeLogParser parser(pricing);
        SessionRecord record("claude:s", AgentKind::claude, "s", path.string());
        // Every pass is given nullopt here, so no pass picks up from the one before it. The
        // callback parses each line while the read is still under way, so reading and parsing are
        // timed together.
        const auto outcome = IncrementalFileReader::readNewLines(
            path.string(), std::nullopt, IncrementalFileReader::defaultChunkSize,
            [&](simdjson::padded_string_view line) { parser.consume(line, record, false); });
        benchmark::DoNotOptimize(outcome.index());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * logText().size()));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadAndConsumeFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
