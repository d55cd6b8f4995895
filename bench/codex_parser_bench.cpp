// Whole-log throughput of the Codex parser: a generated rollout log read from the page cache
// through the incremental reader and parsed line by line, as the first indexing does.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "CorvaneKit/Logs/IncrementalFileReader.h"
#include "CorvaneKit/Parsers/CodexLogParser.h"
#include "CorvaneKit/Pricing/PricingStore.h"

using namespace corvane;

namespace {

// One turn of a busy session: prompt, reasoning, a shell command with output, a patch, usage
// events (one of them repeated) and the closing message; about 12 KB.
std::string turn(int n) {
    const std::string id = std::to_string(n);
    // Minutes and seconds both stay within 10 to 59, so they need no zero padding: turn 1234 is
    // stamped 12:12:33. All lines of a turn share the stamp.
    const std::string ts = "\"timestamp\":\"2026-03-14T12:" + std::to_string(10 + n / 600 % 50) +
                           ":" + std::to_string(10 + n / 10 % 50) + ".123Z\"";
    // Filler for the reasoning record; its first 600 bytes also serve as the text of the
    // agent_reasoning event.
    const std::string blob(2000, 'Q');
    std::string output;
    // The doubled backslash leaves a JSON escape in the text instead of a real newline, which
    // would split the record in two.
    for (int i = 0; i < 40; ++i) output += "src/module_" + std::to_string(i) + ".c:42: match\\n";
    const std::string usage =
        "{\"input_tokens\":" + std::to_string(20000 + n) +
        ",\"cached_input_tokens\":15000,\"output_tokens\":900,\"reasoning_output_tokens\":300}";
    // The running input total, 60000 for turn 2. The LL makes the multiplication 64-bit.
    const std::string total =
        "{\"input_tokens\":" + std::to_string(20000LL * (n + 1)) +
        ",\"cached_input_tokens\":15000,\"output_tokens\":900,\"reasoning_output_tokens\":300}";
    const std::string tokenCount =
        "{" + ts +
        ",\"type\":\"event_msg\",\"payload\":{\"type\":\"token_count\","
        "\"info\":{\"total_token_usage\":" +
        total + ",\"last_token_usage\":" + usage +
        ",\"model_context_window\":400000},\"rate_limits\":{"
        "\"primary\":{\"used_percent\":12.0,\"window_minutes\":300}}}}\n";
    // The records follow the order of a turn, and those of one call are tied by its id: call_s
    // with the turn number for the shell command, call_p for the patch.
    std::string lines;
    lines += "{" + ts +
             ",\"type\":\"turn_context\",\"payload\":{\"cwd\":\"/home/dev/widget\","
             "\"model\":\"gpt-6-sol\",\"approval_policy\":\"on-request\"}}\n";
    lines += "{" + ts + ",\"type\":\"event_msg\",\"payload\":{\"type\":\"task_started\"}}\n";
    lines += "{" + ts +
             ",\"type\":\"event_msg\",\"payload\":{\"type\":\"user_message\","
             "\"message\":\"Please look at failing test number " +
             id + "\"}}\n";
    lines += "{" + ts +
             ",\"type\":\"response_item\",\"payload\":{\"type\":\"reasoning\","
             "\"summary\":[],\"encrypted_content\":\"" +
             blob + "\"}}\n";
    // The arguments are a JSON document inside a JSON string, hence the second level of escaped
    // quotes.
    lines += "{" + ts +
             ",\"type\":\"response_item\",\"payload\":{\"type\":\"function_call\","
             "\"name\":\"shell\",\"arguments\":\"{\\\"command\\\":[\\\"rg\\\",\\\"-n\\\","
             "\\\"match\\\"]}\",\"call_id\":\"call_s" +
             id + "\"}}\n";
    lines += "{" + ts +
             ",\"type\":\"event_msg\",\"payload\":{\"type\":\"exec_command_begin\","
             "\"call_id\":\"call_s" +
             id + "\"}}\n";
    lines += "{" + ts +
             ",\"type\":\"event_msg\",\"payload\":{\"type\":\"exec_command_end\","
             "\"call_id\":\"call_s" +
             id + "\",\"aggregated_output\":\"" + output + "\"}}\n";
    lines += "{" + ts +
             ",\"type\":\"response_item\",\"payload\":{\"type\":\"function_call_output\","
             "\"call_id\":\"call_s" +
             id + "\",\"output\":\"" + output + "\"}}\n";
    // Both copies are byte for byte the same. Adding up last_token_usage would count the turn
    // twice; the unchanged total shows that the second copy brings no new usage.
    lines += tokenCount;
    lines += tokenCount;
    // The patched file cycles through 300 names, so later turns touch earlier files again: turn
    // 305 patches module_5.c.
    lines += "{" + ts +
             ",\"type\":\"response_item\",\"payload\":{\"type\":\"custom_tool_call\","
             "\"name\":\"apply_patch\",\"call_id\":\"call_p" +
             id + "\",\"input\":\"*** Begin Patch\\n*** Update File: src/module_" +
             std::to_string(n % 300) + ".c\\n@@\\n-a\\n+b\\n*** End Patch\\n\"}}\n";
    lines += "{" + ts +
             ",\"type\":\"event_msg\",\"payload\":{\"type\":\"patch_apply_end\","
             "\"call_id\":\"call_p" +
             id + "\",\"success\":true}}\n";
    lines += "{" + ts +
             ",\"type\":\"response_item\",\"payload\":{\"type\":"
             "\"custom_tool_call_output\",\"call_id\":\"call_p" +
             id + "\",\"output\":\"Success.\"}}\n";
    lines += "{" + ts +
             ",\"type\":\"event_msg\",\"payload\":{\"type\":\"agent_reasoning\","
             "\"text\":\"" +
             blob.substr(0, 600) + "\"}}\n";
    lines += "{" + ts +
             ",\"type\":\"response_item\",\"payload\":{\"type\":\"message\","
             "\"role\":\"assistant\",\"content\":[{\"type\":\"output_text\",\"text\":"
             "\"Fixed test " +
             id + ".\"}]}}\n";
    lines += "{" + ts +
             ",\"type\":\"event_msg\",\"payload\":{\"type\":\"task_complete\","
             "\"last_agent_message\":\"Fixed test " +
             id + ".\"}}\n";
    return lines;
}

// Owns a temporary log file: the constructor writes it and the destructor removes it. Pass it by
// reference, since a copy would name the same file and remove it when destroyed.
class GeneratedLog {
public:
    GeneratedLog() {
        // A writable array, because mkstemp puts the chosen name in place of the X's.
        char name[] = "/tmp/codex_parser_bench_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        // mkstemp has already created the file, so the name stays reserved; the descriptor is not
        // needed, as the stream opens the file by path.
        close(fd);
        path_ = name;
        std::ofstream out(path_, std::ios::binary);
        out << "{\"timestamp\":\"2026-03-14T12:00:00Z\",\"type\":\"session_meta\",\"payload\":"
               "{\"id\":\"bench\",\"cwd\":\"/home/dev/widget\",\"git\":{\"branch\":\"main\"}}}\n";
        // Adds whole turns until 64 MiB is reached, so the last one may go past it. size_ counts
        // the bytes of the turns, without the session_meta line above.
        for (int n = 0; size_ < targetBytes; ++n) {
            const std::string lines = turn(n);
            out << lines;
            size_ += lines.size();
        }
    }
    ~GeneratedLog() { std::remove(path_.c_str()); }

    const std::string& path() const { return path_; }
    std::size_t size() const { return size_; }

private:
    static constexpr std::size_t targetBytes = 64u << 20;
    std::string path_;
    // Must start at zero: the constructor's loop tests it before the first turn is written.
    std::size_t size_ = 0;
};

// The log is written on the first call and shared after that. Being static, it is destroyed at
// normal exit, which removes the file.
const GeneratedLog& generatedLog() {
    static const GeneratedLog log;
    return log;
}

// The log and the pricing table are prepared before the timed loop, so a pass covers only reading
// and parsing.
void BM_CodexWholeLog(benchmark::State& state) {
    const auto& log = generatedLog();
    const PricingTable pricing = PricingStore::bundledDefaults();
    std::int64_t accepted = 0;
    for (auto _ : state) {
        // Parser and record start empty in each pass, so that every pass handles the log as a
        // first indexing would.
        CodexLogParser parser(pricing);
        SessionRecord record("codex:bench", AgentKind::codex, "bench", log.path());
        // What consume returns for each line is added to `accepted`, which keeps growing across
        // passes.
        IncrementalFileReader::readNewLines(
            log.path(), std::nullopt, IncrementalFileReader::defaultChunkSize,
            [&](simdjson::padded_string_view line) { accepted += parser.consume(line, record); });
        benchmark::DoNotOptimize(record.fallbackLedger.buckets.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
    // kAvgIterations divides the sum by the number of passes: 300 accepted over 3 passes is shown
    // as 100, whatever the iteration count.
    state.counters["accepted_lines"] =
        benchmark::Counter(static_cast<double>(accepted), benchmark::Counter::kAvgIterations);
}

}  // namespace

// Asks for at least two seconds of measuring, so that the result averages more passes over the
// large log.
BENCHMARK(BM_CodexWholeLog)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
