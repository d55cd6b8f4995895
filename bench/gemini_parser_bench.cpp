// Whole-document parse throughput of a large generated Gemini chat, as the monitor re-reads one
// on every change, and line throughput of the Antigravity prompt history.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

#include "CorvaneKit/Parsers/GeminiLogParser.h"
#include "CorvaneKit/Pricing/PricingStore.h"

namespace {

using nlohmann::json;

// Generates synthetic input before the timed loops and measures two parser paths over it: a whole
// chat parsed from one padded buffer, and a prompt history cut into lines that are read and
// applied one at a time. Each benchmark keeps one record through all its iterations, so every pass
// after the first meets a record that is already filled. Message times are derived from a running
// count of seconds that starts at 08:00. Throughput is worked out from the real size of the
// buffer, not from the size asked for.
std::string timestamp(int second) {
    // The hour runs from 8 to 19 and then starts again, so a long chat still gets valid times:
    // 3725 gives 09:02:05, and 43200 is back at 08:00:00.
    const int minute = second / 60 % 60, hour = 8 + second / 3600 % 12;
    char text[32];
    std::snprintf(text, sizeof text, "2026-03-02T%02d:%02d:%02d.000Z", hour, minute, second % 60);
    return text;
}

// About `targetBytes` of turns: a prompt, then model messages with thoughts, usage and tool calls
// whose results carry file contents.
std::string generatedChat(std::size_t targetBytes) {
    const std::string fileBody(1500, 'x');
    json messages = json::array();
    std::size_t approximate = 0;
    // The estimate alone ends the loop, at 9600 bytes a turn: a target of 1 MiB gives 110 turns,
    // 40 MiB gives 4370.
    for (int turn = 0; approximate < targetBytes; ++turn) {
        // Forty seconds hold a whole turn: the model messages come at t + 5, t + 15 and t + 25,
        // each tool call a second after its message.
        const int t = turn * 40;
        messages.push_back({{"id", "u" + std::to_string(turn)},
                            {"timestamp", timestamp(t)},
                            {"type", "user"},
                            {"content", "Please refactor module " + std::to_string(turn) +
                                            " and keep the tests green"}});
        for (int step = 0; step < 3; ++step) {
            const std::string id = "call-" + std::to_string(turn) + "-" + std::to_string(step);
            const std::string path = "/home/dev/app/src/module" + std::to_string(turn) + ".ts";
            // The total is input, output and thoughts, 20000 + 300 + 120 in turn 0; the cached
            // tokens are not added again. The extra braces around the thought, the tool call and
            // its result make each an array of one object; with one pair fewer, nlohmann would
            // build a bare object.
            json message = {
                {"id", "g" + std::to_string(turn) + "-" + std::to_string(step)},
                {"timestamp", timestamp(t + 5 + step * 10)},
                {"type", "gemini"},
                {"content", step == 2 ? "Done with this module; the tests pass." : ""},
                {"thoughts", {{{"subject", "Planning"}, {"description", std::string(300, 'p')}}}},
                {"tokens",
                 {{"input", 20000 + turn},
                  {"output", 300},
                  {"cached", 15000},
                  {"thoughts", 120},
                  {"tool", 0},
                  {"total", 20420 + turn}}},
                {"model", "gemini-2.5-pro"},
                {"toolCalls",
                 {{{"id", id},
                   {"name", step == 0 ? "read_file" : "replace"},
                   {"args", {{"file_path", path}}},
                   {"result",
                    {{{"functionResponse",
                       {{"id", id},
                        {"name", "read_file"},
                        {"response", {{"output", fileBody}}}}}}}},
                   {"status", "success"},
                   {"timestamp", timestamp(t + 6 + step * 10)}}}}};
            messages.push_back(std::move(message));
        }
        approximate += 4 * 2400;
    }
    return json{{"sessionId", "6f1c2b9e"},
                {"projectHash", std::string(64, 'a')},
                {"startTime", timestamp(0)},
                {"lastUpdated", timestamp(999)},
                {"messages", messages}}
        .dump(2);
}

void BM_ParseChat(benchmark::State& state) {
    const simdjson::padded_string chat(generatedChat(static_cast<std::size_t>(state.range(0))));
    const corvane::PricingTable pricing = corvane::PricingStore::bundledDefaults();
    corvane::SessionRecord record("gemini:s", corvane::AgentKind::gemini, "s", "/chat.json");
    // Finds nothing for any argument, so no lookup of its own enters the measured time.
    const auto resolver = [](const std::string&) { return std::optional<std::string>(); };
    // As the monitor does: one parser for every ingestion.
    corvane::GeminiLogParser parser(pricing);
    for (auto _ : state) {
        parser.parseChat(chat, record, resolver);
        benchmark::DoNotOptimize(record);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(chat.size()));
    // The size really generated, since the argument is only a target for the estimate.
    state.counters["MiB"] = static_cast<double>(chat.size()) / (1 << 20);
    state.counters["turns"] = static_cast<double>(record.turnCount);
}
BENCHMARK(BM_ParseChat)->Arg(1 << 20)->Arg(40 << 20)->Unit(benchmark::kMillisecond);

void BM_HistoryLines(benchmark::State& state) {
    std::string history;
    for (int i = 0; i < 20000; ++i) {
        history += json{{"display", "fix the flaky test number " + std::to_string(i)},
                        {"timestamp", 1772463000000 + i * 1000},
                        {"workspace", "/home/dev/app"},
                        {"conversationId", "c-" + std::to_string(i % 50)}}
                       .dump();
        // The last line needs its newline too: the loop below takes every find() as a hit. With
        // npos, end + 1 would wrap to 0 and the scan would start over without end.
        history += '\n';
    }
    const simdjson::padded_string bytes(history);
    corvane::SessionRecord record("gemini:c", corvane::AgentKind::gemini, "c", "/history.jsonl");
    // As the monitor reads a history: one entry reused from line to line.
    corvane::GeminiLogParser::HistoryEntry entry;
    for (auto _ : state) {
        const std::string_view all(bytes.data(), bytes.size());
        for (std::size_t start = 0; start < all.size();) {
            const std::size_t end = all.find('\n', start);
            // Every line but the last is followed by the rest of the buffer and its padding.
            if (corvane::GeminiLogParser::readHistoryEntry(
                    simdjson::padded_string_view(all.data() + start, end - start,
                                                 all.size() - start + simdjson::SIMDJSON_PADDING),
                    entry)) {
                // All 50 conversation ids go to the same record; nothing is filtered by
                // conversation here.
                corvane::GeminiLogParser::apply(entry, record);
            }
            start = end + 1;
        }
        benchmark::DoNotOptimize(record);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_HistoryLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
