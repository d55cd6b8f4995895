// Throughput of the line scanner on ~100 MB of generated Claude Code log lines: the top-level
// "type" of lines the parsers ignore, and the type plus the whole-line parse of lines they keep;
// for comparison, the whole-line parse alone of either kind.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "CorvaneKit/Logs/JSONAccessors.h"
#include "CorvaneKit/Logs/JSONLineScanner.h"

using namespace corvane;

namespace {

// Times the line scanner and the whole-line parser on the same generated text. The first call to
// corpus() has a seeded LineWriter fill one large buffer, checks each line with both scanner and
// parser, and sorts views of the lines into ignored and handled. The four benchmarks fetch that
// shared, read-only corpus before their timed loops, so building it is not measured. Each passes
// the size of its own group to reportRate(), whose counter MegabytesReporter reads back for the
// closing summary.
constexpr std::array<std::string_view, 3> ignoredTypes = {"progress", "file-history-snapshot",
                                                          "queue-operation"};

// Exact, case-sensitive comparison. corpus() sorts lines with it and the benchmarks test scanned
// types with it, so both sides agree on what is ignored.
bool isIgnored(std::string_view type) {
    for (std::string_view t : ignoredTypes) {
        if (t == type) return true;
    }
    return false;
}

// Writes JSON text of log lines: ids, paths, timestamps and long string bodies that look like
// code, shell output and prose, with the escapes such text carries.
class LineWriter {
public:
    // The same seed and the same sequence of calls give the same text again, so runs of one build
    // measure the same corpus.
    explicit LineWriter(std::uint64_t seed) : random_(seed) {}

    // Mutable on purpose: corpus() reads the growing size to find line boundaries and finally
    // moves the buffer out.
    std::string& out() { return out_; }

    // Gives 0 to n - 1. n must not be zero, since the remainder would be undefined.
    std::size_t pick(std::size_t n) { return random_() % n; }
    // Both ends are included: between(1, 12) is 1 + pick(12), so 1 to 12. low must not exceed
    // high.
    std::size_t between(std::size_t low, std::size_t high) { return low + pick(high - low + 1); }

    // Nothing is escaped here, so callers pass text that is already valid JSON.
    void raw(std::string_view s) { out_ += s; }
    void number(std::uint64_t n) { out_ += std::to_string(n); }

    void uuid() {
        static constexpr char hex[] = "0123456789abcdef";
        out_ += '"';
        for (int i = 0; i < 36; ++i) {
            // Hyphens at 8, 13, 18 and 23 split the 36 characters into groups of 8, 4, 4, 4 and
            // 12.
            out_ += (i == 8 || i == 13 || i == 18 || i == 23) ? '-' : hex[pick(16)];
        }
        out_ += '"';
    }

    void toolID() {
        static constexpr char alphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        out_ += "\"toolu_01";
        // sizeof counts the terminating NUL as well; without the - 1 a NUL could be picked and
        // land inside the JSON string.
        for (int i = 0; i < 22; ++i) out_ += alphabet[pick(sizeof alphabet - 1)];
        out_ += '"';
    }

    void timestamp() {
        char text[40];
        // Days stop at 28 so that the date exists in every month. The text is 26 characters with
        // its quotes, which fits the buffer along with the NUL.
        std::snprintf(text, sizeof text, "\"2025-%02zu-%02zuT%02zu:%02zu:%02zu.%03zuZ\"",
                      between(1, 12), between(1, 28), pick(24), pick(60), pick(60), pick(1000));
        out_ += text;
    }

    void path() {
        static constexpr std::array<std::string_view, 6> folders = {
            "Sources/Core", "Sources/App", "Tests/CoreTests", "scripts", "docs", "Sources/UI"};
        out_ += "\"/home/dev/src/corvane/";
        out_ += folders[pick(folders.size())];
        out_ += "/File";
        // 6 folders times 500 numbers make 3,000 possible paths, so a path can come up twice
        // within one snapshot.
        number(pick(500));
        out_ += ".swift\"";
    }

    // A string body of about `length` bytes of escaped text.
    void text(std::size_t length) {
        // The entries are already in escaped form: the literal for ok puts a backslash before each
        // quote in the output. Quotes, braces and brackets inside strings make sure a scanner
        // cannot find the structure by counting those characters alone.
        static constexpr std::array<std::string_view, 24> words = {
            "let", "value", "return",     "func",     "guard", "self",    "session", "record",
            "if",  "else",  "for",        "in",       "the",   "monitor", "reads",   "lines",
            "é",   "cost",  "\\\"ok\\\"", "\\\\path", "{",     "}",       "[index]", "token:"};
        out_ += '"';
        // Measured after the opening quote. Pieces are appended whole, so no escape is cut in
        // half, and the body may overrun: the longest piece is a line break with 8 spaces, 10
        // bytes, so by at most 9.
        const std::size_t end = out_.size() + length;
        while (out_.size() < end) {
            const std::size_t r = pick(100);
            if (r < 8) {
                out_ += "\\n";
                // Indents the new line by 0, 4 or 8 spaces, like nested code.
                for (std::size_t i = pick(3); i > 0; --i) out_ += "    ";
            } else if (r < 10) {
                out_ += "\\t";
            } else if (r == 10) {
                out_ += "\\u2014";
            } else {
                out_ += words[pick(words.size())];
                out_ += ' ';
            }
        }
        out_ += '"';
    }

private:
    std::mt19937_64 random_;
    std::string out_;
};

// Writes members only, ending in a comma: the caller must have opened the object and must add at
// least one more member.
void common(LineWriter& w) {
    w.raw("\"parentUuid\":");
    w.uuid();
    w.raw(
        ",\"isSidechain\":false,\"userType\":\"external\",\"cwd\":\"/home/dev/src/corvane\","
        "\"sessionId\":");
    w.uuid();
    w.raw(",\"version\":\"2.0.31\",\"gitBranch\":\"main\",");
}

// The top-level type comes last, after two long bodies, and "data" holds a "type" of its own.
// Taking the first "type" in the line would give bash_progress instead of progress.
void progressLine(LineWriter& w) {
    w.raw("{");
    common(w);
    w.raw("\"data\":{\"type\":\"bash_progress\",\"output\":");
    w.text(w.between(300, 3000));
    w.raw(",\"fullOutput\":");
    w.text(w.between(1000, 12000));
    w.raw(",\"elapsedTimeSeconds\":");
    w.number(w.pick(300));
    w.raw(",\"totalLines\":");
    w.number(w.pick(5000));
    w.raw("},\"toolUseID\":");
    w.toolID();
    w.raw(",\"parentToolUseID\":");
    w.toolID();
    w.raw(",\"uuid\":");
    w.uuid();
    w.raw(",\"timestamp\":");
    w.timestamp();
    w.raw(",\"type\":\"progress\"}");
}

void snapshotLine(LineWriter& w) {
    w.raw("{\"messageId\":");
    w.uuid();
    w.raw(",\"snapshot\":{\"messageId\":");
    w.uuid();
    w.raw(",\"trackedFileBackups\":{");
    // Counts down so that i is 1 on the last entry, which is the one written without a trailing
    // comma.
    for (std::size_t i = w.between(3, 25); i > 0; --i) {
        w.path();
        w.raw(":{\"backupFileName\":\"3f9a1c2b7e6d5a40@v");
        w.number(w.between(1, 9));
        w.raw("\",\"version\":");
        w.number(w.between(1, 9));
        w.raw(",\"backupTime\":");
        w.timestamp();
        w.raw(i > 1 ? "}," : "}");
    }
    w.raw("},\"timestamp\":");
    w.timestamp();
    w.raw("},\"isSnapshotUpdate\":true,\"type\":\"file-history-snapshot\"}");
}

void queueLine(LineWriter& w) {
    w.raw("{\"operation\":\"enqueue\",\"timestamp\":");
    w.timestamp();
    w.raw(",\"content\":");
    w.text(w.between(40, 400));
    w.raw(",\"sessionId\":");
    w.uuid();
    w.raw(",\"type\":\"queue-operation\"}");
}

// Ends without a comma, so it must be the last member of the object it is written into.
void usage(LineWriter& w) {
    w.raw("\"usage\":{\"input_tokens\":");
    w.number(w.pick(20));
    w.raw(",\"cache_creation_input_tokens\":");
    w.number(w.pick(30000));
    w.raw(",\"cache_read_input_tokens\":");
    w.number(w.pick(200000));
    w.raw(",\"cache_creation\":{\"ephemeral_5m_input_tokens\":");
    w.number(w.pick(30000));
    w.raw(",\"ephemeral_1h_input_tokens\":0},\"output_tokens\":");
    w.number(w.pick(4000));
    w.raw(",\"service_tier\":\"standard\"}");
}

// Carries "type" at three depths: in the message, in its content block and at the top level, where
// it follows the whole message.
void assistantLine(LineWriter& w) {
    w.raw("{");
    common(w);
    w.raw("\"message\":{\"model\":\"claude-sonnet-4-5-20250929\",\"id\":\"msg_01");
    w.number(w.pick(1'000'000'000));
    w.raw("\",\"type\":\"message\",\"role\":\"assistant\",\"content\":[");
    // Half the lines hold one text block, the other half one Edit call with two bodies.
    if (w.pick(2) == 0) {
        w.raw("{\"type\":\"text\",\"text\":");
        w.text(w.between(100, 2500));
        w.raw("}");
    } else {
        w.raw("{\"type\":\"tool_use\",\"id\":");
        w.toolID();
        w.raw(",\"name\":\"Edit\",\"input\":{\"file_path\":");
        w.path();
        w.raw(",\"old_string\":");
        w.text(w.between(100, 1500));
        w.raw(",\"new_string\":");
        w.text(w.between(100, 1500));
        w.raw("}}");
    }
    w.raw("],\"stop_reason\":null,\"stop_sequence\":null,");
    usage(w);
    w.raw("},\"requestId\":\"req_011CU");
    w.number(w.pick(1'000'000'000));
    w.raw("\",\"type\":\"assistant\",\"uuid\":");
    w.uuid();
    w.raw(",\"timestamp\":");
    w.timestamp();
    w.raw("}");
}

// Here the top-level type stands before the long bodies, unlike in the ignored lines, and a nested
// tool_result type follows it.
void toolResultLine(LineWriter& w) {
    w.raw("{");
    common(w);
    w.raw("\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":[{\"tool_use_id\":");
    w.toolID();
    w.raw(",\"type\":\"tool_result\",\"content\":");
    w.text(w.between(200, 6000));
    w.raw(",\"is_error\":false}]},\"uuid\":");
    w.uuid();
    w.raw(",\"timestamp\":");
    w.timestamp();
    w.raw(",\"toolUseResult\":{\"stdout\":");
    w.text(w.between(100, 3000));
    w.raw(",\"stderr\":\"\",\"interrupted\":false,\"isImage\":false}}");
}

// The content is a plain string here, not an array of blocks as in a tool result.
void promptLine(LineWriter& w) {
    w.raw("{");
    common(w);
    w.raw("\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":");
    w.text(w.between(20, 600));
    w.raw("},\"uuid\":");
    w.uuid();
    w.raw(",\"timestamp\":");
    w.timestamp();
    w.raw("}");
}

struct Corpus {
    // Lines separated by line feeds with SIMDJSON_PADDING after the last, as the reader hands
    // them out; views point into it.
    std::string bytes;
    // These views hold raw pointers into bytes. Moving the struct keeps them valid because a
    // string this large hands over its heap buffer; a copy's views would still point into the
    // original.
    std::vector<simdjson::padded_string_view> ignored, handled;
    std::size_t ignoredBytes = 0, handledBytes = 0;
};

const Corpus& corpus() {
    // A function-local static, so the work is done once, by whichever benchmark asks first.
    static const Corpus built = [] {
        // 104,857,600 bytes. The loop checks before each line, so the last line may run past it.
        constexpr std::size_t target = 100u << 20;
        LineWriter w(20250131);
        // Offsets rather than pointers, because the buffer moves in memory as it grows.
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        while (w.out().size() < target) {
            const std::size_t start = w.out().size();
            // By count this gives 30% progress, 10% snapshots, 10% queue operations, 20%
            // assistant, 20% tool results and 10% prompts: half ignored, half handled. By bytes
            // the shares differ, as the line lengths do.
            switch (w.pick(10)) {
                case 0:
                case 1:
                case 2:
                    progressLine(w);
                    break;
                case 3:
                    snapshotLine(w);
                    break;
                case 4:
                    queueLine(w);
                    break;
                case 5:
                case 6:
                    assistantLine(w);
                    break;
                case 7:
                case 8:
                    toolResultLine(w);
                    break;
                default:
                    promptLine(w);
                    break;
            }
            // Recorded before the line feed is added, so the span covers the JSON alone.
            spans.emplace_back(start, w.out().size() - start);
            w.raw("\n");
        }
        Corpus c;
        c.bytes = std::move(w.out());
        // Must come before any view is made, since appending can reallocate the buffer.
        c.bytes.append(simdjson::SIMDJSON_PADDING, '\0');

        // Every line must be valid JSON whose type the scanner reads as the parser does.
        simdjson::dom::parser parser;
        for (const auto& [start, length] : spans) {
            // The capacity runs to the end of the buffer: for an inner line the bytes after it are
            // later lines, for the last one its line feed and the zero padding.
            const simdjson::padded_string_view line(c.bytes.data() + start, length,
                                                    c.bytes.size() - start);
            // The object lives in the parser's own storage and is overwritten by the next parse,
            // so it is used up within this pass.
            const auto object = JSONLineScanner::object(parser, line);
            const auto scanned = JSONLineScanner::topLevelString("type", line);
            if (!object || !scanned || jsonString("type", *object) != *scanned) {
                std::fprintf(stderr, "generated line at %zu is not what it should be\n", start);
                std::abort();
            }
            if (isIgnored(*scanned)) {
                c.ignored.push_back(line);
                c.ignoredBytes += length;
            } else {
                c.handled.push_back(line);
                c.handledBytes += length;
            }
        }
        // Goes to stderr, apart from the results on stdout. The total also counts line feeds and
        // padding, so it is slightly above the sum of the two groups.
        std::fprintf(stderr,
                     "corpus: %.1f MB, %zu ignored lines (%.1f MB), %zu handled (%.1f MB)\n",
                     c.bytes.size() / 1e6, c.ignored.size(), c.ignoredBytes / 1e6, c.handled.size(),
                     c.handledBytes / 1e6);
        return c;
    }();
    return built;
}

// Call it after the timed loop, when iterations() is final. The library divides a kIsRate counter
// by the measured time: 50 MB per pass over 40 passes in 2 seconds shows as 1000 MB/s.
void reportRate(benchmark::State& state, std::size_t bytesPerIteration) {
    const double bytes =
        static_cast<double>(bytesPerIteration) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
}

void BM_ScanIgnoredLines(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        std::size_t skipped = 0;
        for (const auto& line : c.ignored) {
            const auto type = JSONLineScanner::topLevelString("type", line);
            // Adds 1 only if a type was found and is on the ignored list, so a full pass must
            // count every line in the group.
            skipped += type && isIgnored(*type);
        }
        if (skipped != c.ignored.size()) state.SkipWithError("scanner missed a type");
        benchmark::DoNotOptimize(skipped);
    }
    reportRate(state, c.ignoredBytes);
}

void BM_ScanAndParseHandledLines(benchmark::State& state) {
    const Corpus& c = corpus();
    // Kept outside the loop so that its buffers are reused from line to line rather than allocated
    // anew.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        std::size_t stamped = 0;
        for (const auto& line : c.handled) {
            const auto type = JSONLineScanner::topLevelString("type", line);
            if (!type || isIgnored(*type)) continue;
            if (const auto object = JSONLineScanner::object(parser, line)) {
                // Each handled kind is written with a top-level timestamp, so a line that fails to
                // scan, parse or yield one leaves the count short.
                stamped += jsonString("timestamp", *object).has_value();
            }
        }
        if (stamped != c.handled.size()) state.SkipWithError("a handled line did not parse");
        benchmark::DoNotOptimize(stamped);
    }
    reportRate(state, c.handledBytes);
}

// Covers the same bytes as BM_ScanIgnoredLines, so the gap between the two rates is what scanning
// saves over parsing.
void BM_ParseIgnoredLinesWhole(benchmark::State& state) {
    const Corpus& c = corpus();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        std::size_t parsed = 0;
        for (const auto& line : c.ignored) {
            parsed += JSONLineScanner::object(parser, line).has_value();
        }
        benchmark::DoNotOptimize(parsed);
    }
    reportRate(state, c.ignoredBytes);
}

// The baseline for BM_ScanAndParseHandledLines, which adds the scan, the type check and the
// timestamp lookup to this parse.
void BM_ParseHandledLinesOnly(benchmark::State& state) {
    const Corpus& c = corpus();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        std::size_t parsed = 0;
        for (const auto& line : c.handled) {
            parsed += JSONLineScanner::object(parser, line).has_value();
        }
        benchmark::DoNotOptimize(parsed);
    }
    reportRate(state, c.handledBytes);
}

// The console table, then each benchmark's throughput in plain MB/s (10^6 bytes per second).
class MegabytesReporter : public benchmark::ConsoleReporter {
public:
    MegabytesReporter() : ConsoleReporter(OO_Tabular) {}

    // Called as results come in, so the summary lines are only collected here and printed in
    // Finalize(), below the finished table.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (const auto it = run.counters.find("MB/s"); it != run.counters.end()) {
                // The rate has already been divided by time at this point; the cast drops its
                // fraction.
                lines_.push_back(run.benchmark_name() + ": " +
                                 std::to_string(static_cast<long>(it->second.value)) + " MB/s");
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const std::string& line : lines_) std::printf("%s\n", line.c_str());
    }

private:
    std::vector<std::string> lines_;
};

}  // namespace

// A minimum of 2 seconds per benchmark gives several passes over the corpus to average.
BENCHMARK(BM_ScanIgnoredLines)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ScanAndParseHandledLines)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ParseIgnoredLinesWhole)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ParseHandledLinesOnly)->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize() has taken out the flags it knows; anything left over is reported and ends the
    // program before the corpus is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MegabytesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
